#include "comm/chunked.h"

#include "comm/httphead.h"
#include "util/format.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace divezor {

namespace {

constexpr std::size_t kMaxSizeDigits = 10;

bool ContainsChunked(std::string_view header) {
    return AsciiUpper(header).find("CHUNKED") != std::string::npos;
}

// The chunk size as a hex number; nothing for an empty text, any non-hex byte
// (a chunk extension included) or a value beyond the non-negative 32-bit range.
std::optional<std::uint32_t> ParseChunkSize(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;  // ten hex digits fit in 40 bits
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    if (value > 0x7FFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string DecodeChunked(std::string_view message) {
    const std::size_t length = message.size();
    const std::size_t emptyLine = message.find(kHttpEmptyLine);
    if (emptyLine == std::string_view::npos) return std::string(message);
    // The header block up to and including the CR that starts the empty line.
    if (!ContainsChunked(message.substr(0, emptyLine + 1))) return std::string(message);

    std::size_t pos = emptyLine + kHttpEmptyLine.size();
    std::string out(message.substr(0, pos));
    // pos <= length holds at the top of every pass.
    do {
        // Size line: up to a CR within ten bytes. Without one, the ten bytes are the
        // size and the CR LF is assumed to follow them, unchecked.
        const std::size_t scanEnd = std::min(pos + kMaxSizeDigits, length);
        std::size_t cr = pos;
        while (cr < scanEnd && message[cr] != '\r') ++cr;
        const std::optional<std::uint32_t> size = ParseChunkSize(message.substr(pos, cr - pos));
        if (!size || *size == 0) break;
        const std::size_t lineEnd = cr < scanEnd ? cr : pos + kMaxSizeDigits;

        pos = lineEnd + 2;
        const std::size_t available = pos < length ? length - pos : 0;
        if (*size >= available) {
            // The data runs to (or past) the end of the message: keep what is there.
            if (available > 0) out.append(message.substr(pos));
            break;
        }
        out.append(message.substr(pos, *size));
        pos += *size + std::size_t{2};
    } while (pos < length);
    return out;
}

}  // namespace divezor
