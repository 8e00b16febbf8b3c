// Chunked transfer coding of received HTTP messages, rewritten for reading.
#pragma once

#include <string>
#include <string_view>

namespace divezor {

/// The message with a chunked body replaced by its plain data: the header block
/// (up to and including its CR LF CR LF, unchanged) followed by the chunk data joined.
/// A message without an empty line, or whose header block lacks "chunked" in any
/// case, comes back unchanged. Size lines are trusted, read as at most ten hex digits;
/// a size line that does not read as a number (an extension included) ends the body.
/// Never reads past the end of message, whatever the size lines claim.
std::string DecodeChunked(std::string_view message);

}  // namespace divezor
