// Line ends read as a memo reads them.
#include "util/lines.h"

#include <gtest/gtest.h>

#include <string>

namespace divezor {
namespace {

// A CR takes a directly following LF with it. So CR CR LF LF is three line ends: the lone CR, the
// pair and the lone LF.
TEST(MemoLines, CrLfAndALoneCrEachEndOneLine)
{
    struct Case {
        std::string text;
        std::string lines;
    };
    // A last line without a line end gets none added.
    const Case cases[] = {
        {"", ""},
        {"no line end", "no line end"},
        {"a\r\nb\rc\nd", "a\nb\nc\nd"},
        {"\r\r\n\n", "\n\n\n"},
        {"\n\r", "\n\n"},
        {"ends with CR\r", "ends with CR\n"},
        {std::string("\x00\r\xff", 3), std::string("\x00\n\xff", 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(MemoLines(c.text), c.lines);
    }
}

} // namespace
} // namespace divezor
