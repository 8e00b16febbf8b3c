// Chunked transfer coding of received HTTP messages: one walk over the chunks of a body, and
// the rewrite of a message for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace divezor {

/// How a chunk walk reads a body.
enum class ChunkRules {
    /// For reading what came: a size line ends at a CR found within its first ten bytes, else
    /// it is those ten bytes; the CR LF that ends it and the two bytes after a chunk's data
    /// are skipped unchecked; data cut short by the end of the body is given as far as it goes.
    Trusting,
    /// For finding where a body ends: a size line ends at its CR LF, a chunk extension after
    /// ";" and blanks before the line end do not count, at most 15 hex digits; a chunk's data
    /// must be there whole and followed by CR LF.
    Framing,
};

/// Why a chunk walk ended.
enum class ChunkEnd {
    LastChunk,  ///< a size line read as 0: the body's last chunk
    Unreadable, ///< a size line that does not read as a chunk size
    Cut,        ///< the body ends inside a size line, inside data or before its CR LF
    Malformed,  ///< (Framing) a chunk's data is not followed by CR LF
    Exhausted,  ///< (Trusting) the body ends where a size line would start
};

/// Steps through the chunks of a chunked body, one chunk's data per Next. Never reads outside
/// the body, whatever its size lines claim.
class ChunkWalker {
public:
    ChunkWalker(std::string_view body, ChunkRules rules) : body_(body), rules_(rules) {}

    /// The next chunk's data; none once the walk is over, then End says why. Under Trusting
    /// rules, data that the body cuts short comes as far as it goes, and the walk ends after it.
    std::optional<std::string_view> Next();

    /// Why the walk ended; meaningful once Next has given none.
    ChunkEnd End() const { return end_.value_or(ChunkEnd::Exhausted); }

    /// Where the walk stands in the body: after LastChunk, just past the last chunk's size
    /// line; may lie beyond the body under Trusting rules.
    std::size_t Position() const { return position_; }

private:
    std::string_view body_;
    ChunkRules rules_;
    std::size_t position_ = 0;
    std::optional<ChunkEnd> end_;
};

/// The message with a chunked body replaced by its plain data: the header block
/// (up to and including its CR LF CR LF, unchanged) followed by the chunk data joined.
/// A message without an empty line, or whose header block lacks "chunked" in any
/// case, comes back unchanged. Size lines are trusted, read as at most ten hex digits;
/// a size line that does not read as a number (an extension included) ends the body, and so
/// does a size beyond the non-negative 32-bit range.
/// Never reads past the end of message, whatever the size lines claim.
std::string DecodeChunked(std::string_view message);

} // namespace divezor
