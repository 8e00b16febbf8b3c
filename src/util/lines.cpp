/*
 * Turns CR LF and lone CR into LF in a single pass.
 */
#include "util/lines.h"

namespace divezor {

std::string MemoLines(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            // Skipping the LF of a pair keeps it from becoming a second line end.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

} // namespace divezor
