// The header block of a received HTTP message: pure functions over the bytes received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace divezor {

/// The end of every line of an HTTP message, received or sent.
inline constexpr std::string_view kHttpLineEnd = "\r\n";
/// The last line end of a header block and the empty line that ends the block.
inline constexpr std::string_view kHttpEmptyLine = "\r\n\r\n";
/// Where the empty line that ends a header block is looked for, by default.
inline constexpr std::size_t kHttpHeaderSearchLimit = 65536;

/// The value of a header field (name compared without regard to case), blanks and tabs around
/// it removed; nothing when the header block has no such field. The first line (request or
/// status line) holds no field.
std::optional<std::string_view> HeaderField(std::string_view header, std::string_view name);

/// True when the header block's Transfer-Encoding names the chunked coding.
bool IsChunked(std::string_view header);

/// The Content-Length of the header block; nothing when it is missing or is no number.
std::optional<std::uint64_t> ContentLength(std::string_view header);

/// The size of the whole message that `received` starts with, as its header declares it:
/// header block and Content-Length body. Nothing while the header block is incomplete, when
/// it does not end within the first `searchLimit` bytes, when the body is chunked, or when no
/// readable length is declared.
std::optional<std::uint64_t> DeclaredMessageSize(std::string_view received,
                                                 std::size_t searchLimit = kHttpHeaderSearchLimit);

} // namespace divezor
