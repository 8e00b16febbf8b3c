#include "comm/chunked.h"

#include "comm/httphead.h"
#include "util/format.h"

#include <algorithm>

namespace divezor {

namespace {

// Trusting rules: the longest size text, and the largest size that does not end the body.
constexpr std::size_t kTrustedSizeDigits = 10;
constexpr std::uint64_t kLargestTrustedSize = 0x7FFFFFFF;
// Framing rules: more hex digits than this cannot be a chunk size that a sender means.
constexpr std::size_t kFramedSizeDigits = 15;

bool ContainsChunked(std::string_view header)
{
    return AsciiUpper(header).find("CHUNKED") != std::string::npos;
}

// `text` as a hex number; nothing for an empty text, one of more than 15 digits, or any byte
// that is no hex digit (a chunk extension, a blank, a sign, "0x").
std::optional<std::uint64_t> HexSize(std::string_view text)
{
    if (text.empty() || text.size() > kFramedSizeDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// A size line: `complete` once its end has come, its size when it reads as one, and where
// the chunk's data starts.
struct SizeLine {
    bool complete = false;
    std::optional<std::uint64_t> size;
    std::size_t next = 0;
};

SizeLine TrustedSizeLine(std::string_view body, std::size_t pos)
{
    const std::size_t scanEnd = std::min(pos + kTrustedSizeDigits, body.size());
    std::size_t cr = pos;
    while (cr < scanEnd && body[cr] != '\r')
        ++cr;
    // Without a CR the ten bytes are the size and the CR LF is assumed to follow them.
    const std::size_t lineEnd = cr < scanEnd ? cr : pos + kTrustedSizeDigits;
    std::optional<std::uint64_t> size = HexSize(body.substr(pos, cr - pos));
    if (size && *size > kLargestTrustedSize)
        size.reset();
    return {true, size, lineEnd + kHttpLineEnd.size()};
}

SizeLine FramedSizeLine(std::string_view body, std::size_t pos)
{
    const std::size_t lineEnd = body.find(kHttpLineEnd, pos);
    if (lineEnd == std::string_view::npos)
        return {};
    std::string_view text = body.substr(pos, lineEnd - pos);
    text = text.substr(0, text.find(';'));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return {true, HexSize(text), lineEnd + kHttpLineEnd.size()};
}

} // namespace

std::optional<std::string_view> ChunkWalker::Next()
{
    if (end_)
        return std::nullopt;
    const bool trusting = rules_ == ChunkRules::Trusting;
    // Trusting positions may run past the end; nothing is read there.
    if (trusting && position_ >= body_.size()) {
        end_ = ChunkEnd::Exhausted;
        return std::nullopt;
    }
    const SizeLine line =
        trusting ? TrustedSizeLine(body_, position_) : FramedSizeLine(body_, position_);
    if (!line.complete || !line.size) {
        end_ = line.complete ? ChunkEnd::Unreadable : ChunkEnd::Cut;
        return std::nullopt;
    }
    position_ = line.next;
    if (*line.size == 0) {
        end_ = ChunkEnd::LastChunk;
        return std::nullopt;
    }
    const std::uint64_t size = *line.size;
    const std::size_t available = position_ < body_.size() ? body_.size() - position_ : 0;
    if (trusting && size >= available) {
        // The data runs to (or past) the end of the body: what is there.
        end_ = ChunkEnd::Cut;
        return body_.substr(std::min(position_, body_.size()));
    }
    if (!trusting && size + kHttpLineEnd.size() > available) {
        end_ = ChunkEnd::Cut;
        return std::nullopt;
    }
    const std::string_view data = body_.substr(position_, size);
    position_ += size;
    if (!trusting && body_.compare(position_, kHttpLineEnd.size(), kHttpLineEnd) != 0) {
        end_ = ChunkEnd::Malformed;
        return std::nullopt;
    }
    position_ += kHttpLineEnd.size();
    return data;
}

std::string DecodeChunked(std::string_view message)
{
    const std::size_t emptyLine = message.find(kHttpEmptyLine);
    if (emptyLine == std::string_view::npos)
        return std::string(message);
    // The header block up to and including the CR that starts the empty line.
    if (!ContainsChunked(message.substr(0, emptyLine + 1)))
        return std::string(message);

    const std::size_t bodyStart = emptyLine + kHttpEmptyLine.size();
    std::string out(message.substr(0, bodyStart));
    ChunkWalker walker(message.substr(bodyStart), ChunkRules::Trusting);
    while (const std::optional<std::string_view> data = walker.Next())
        out.append(*data);
    return out;
}

} // namespace divezor
