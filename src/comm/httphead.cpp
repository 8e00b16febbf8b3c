/*
 * Works out from the bytes received so far how long an HTTP message will be. DeclaredMessageSize
 * isolates the header block, then asks IsChunked and ContentLength, which both look up their field
 * through HeaderField. Field values are views into the caller's buffer and are valid only while it
 * stays unchanged.
 */
#include "comm/httphead.h"

#include "util/format.h"

#include <charconv>
#include <limits>

namespace divezor {

std::optional<std::string_view> HeaderField(std::string_view header, std::string_view name)
{
    // Starting at the first line end skips the request or status line; a block without a line end
    // has no fields.
    std::size_t line = header.find(kHttpLineEnd);
    while (line != std::string_view::npos) {
        line += kHttpLineEnd.size();
        std::size_t end = header.find(kHttpLineEnd, line);
        const std::string_view field = header.substr(
            line, end == std::string_view::npos ? std::string_view::npos : end - line);
        const std::size_t colon = field.find(':');
        // The name must fill everything before the colon, and the first match wins over later
        // duplicates.
        if (colon != std::string_view::npos && AsciiEqualNoCase(field.substr(0, colon), name)) {
            std::string_view value = field.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            return value;
        }
        line = end;
    }
    return std::nullopt;
}

bool IsChunked(std::string_view header)
{
    const auto coding = HeaderField(header, "Transfer-Encoding");
    return coding && AsciiFindNoCase(*coding, "chunked") != std::string_view::npos;
}

std::optional<std::uint64_t> ContentLength(std::string_view header)
{
    const auto length = HeaderField(header, "Content-Length");
    if (!length)
        return std::nullopt;
    std::uint64_t declared = 0;
    const auto [end, error] =
        std::from_chars(length->data(), length->data() + length->size(), declared);
    // Parsing stops at the first non-digit, so the end check rejects "12x"; an empty or
    // overflowing number sets the error.
    if (error != std::errc() || end != length->data() + length->size())
        return std::nullopt;
    return declared;
}

std::optional<std::uint64_t> DeclaredMessageSize(std::string_view received, std::size_t searchLimit)
{
    const std::size_t emptyLine = received.substr(0, searchLimit).find(kHttpEmptyLine);
    if (emptyLine == std::string_view::npos)
        return std::nullopt;
    // Keeps the last field's own line end and leaves out the empty line.
    const std::string_view header = received.substr(0, emptyLine + kHttpLineEnd.size());
    if (IsChunked(header))
        return std::nullopt;
    const auto length = ContentLength(header);
    const std::uint64_t headerSize = emptyLine + kHttpEmptyLine.size();
    // Keeps the sum below from wrapping round to a small size. With the empty line at offset 34
    // and a length of 5, the result is 38 + 5 = 43.
    if (!length || *length > std::numeric_limits<std::uint64_t>::max() - headerSize)
        return std::nullopt;
    return headerSize + *length;
}

} // namespace divezor
