#include "snmp/ber.h"

#include <charconv>
#include <climits>

namespace divezor {
namespace {

constexpr std::uint64_t kMaxLength = 0x7FFFFFFF;

/// Big-endian bytes of `value` without leading zero bytes; one zero byte for 0.
std::string MinimalBigEndian(std::uint64_t value)
{
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
        value >>= 8;
    } while (value != 0);
    return bytes;
}

/// One sub-identifier in base 128, most significant group first, bit 7 on all but the last.
void AppendBase128(std::string &out, std::uint64_t value)
{
    char groups[10];
    std::size_t first = sizeof groups - 1;
    groups[first] = static_cast<char>(value & 0x7F);
    for (value >>= 7; value != 0; value >>= 7)
        groups[--first] = static_cast<char>(0x80 | (value & 0x7F));
    out.append(groups + first, sizeof groups - first);
}

/// An arc of an object identifier: 0 to 2^31 - 1 as written, -2^31 to -1 as its 32-bit
/// pattern, anything else 0.
std::uint64_t ArcValue(std::string_view arc)
{
    if (arc.empty() || (arc.front() != '-' && (arc.front() < '0' || arc.front() > '9')))
        return 0;
    return static_cast<std::uint32_t>(TextToInt32(arc));
}

/// Cuts the text before the next "." off `rest`; the dot goes too.
std::string_view TakeArc(std::string_view &rest)
{
    const auto dot = rest.find('.');
    const std::string_view arc = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    return arc;
}

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::int64_t SignedContent(std::string_view content)
{
    std::uint64_t value = 0;
    if (!content.empty() && (static_cast<unsigned char>(content.front()) & 0x80))
        value = ~std::uint64_t{0};
    for (const char byte : content)
        value = (value << 8) | static_cast<unsigned char>(byte);
    return static_cast<std::int64_t>(value);
}

std::uint64_t UnsignedContent(std::string_view content)
{
    std::uint64_t value = 0;
    for (const char byte : content)
        value = (value << 8) | static_cast<unsigned char>(byte);
    return value;
}

void AppendDecimal(std::string &text, std::uint64_t value)
{
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, static_cast<std::size_t>(end - digits));
}

std::string DottedBytes(std::string_view content)
{
    std::string text;
    text.reserve(content.size() * 4);
    for (const char byte : content) {
        if (!text.empty())
            text += '.';
        AppendDecimal(text, static_cast<unsigned char>(byte));
    }
    return text;
}

} // namespace

std::int32_t TextToInt32(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return 0;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return 0;
    return value;
}

std::optional<std::uint32_t> TextToUInt32(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

namespace {

// The bytes of the long form's big-endian length that follow its first byte; 0 for the short
// form (below 128).
std::size_t LongLengthBytes(std::size_t length)
{
    std::size_t count = 0;
    for (std::size_t rest = length; length >= 0x80 && rest != 0; rest >>= 8)
        ++count;
    return count;
}

// Writes the length field of `length` at `out` and gives its size.
std::size_t WriteLength(char *out, std::size_t length)
{
    const std::size_t count = LongLengthBytes(length);
    if (count == 0) {
        out[0] = static_cast<char>(length);
        return 1;
    }
    out[0] = static_cast<char>(0x80 | count);
    for (std::size_t at = 0; at < count; ++at)
        out[1 + at] = static_cast<char>(length >> (8 * (count - 1 - at)));
    return 1 + count;
}

} // namespace

std::string EncodeLength(std::size_t length)
{
    char field[1 + sizeof length];
    return std::string(field, WriteLength(field, length));
}

std::string EncodeObject(std::string_view content, std::int32_t tag)
{
    std::string item;
    AppendObject(item, tag, content);
    return item;
}

std::size_t ObjectSize(std::size_t length)
{
    return 2 + LongLengthBytes(length) + length;
}

void AppendHeader(std::string &out, std::int32_t tag, std::size_t length)
{
    char header[2 + sizeof length];
    header[0] = static_cast<char>(tag & 0xFF);
    out.append(header, 1 + WriteLength(header + 1, length));
}

void AppendObject(std::string &out, std::int32_t tag, std::string_view content)
{
    out.reserve(out.size() + ObjectSize(content.size()));
    AppendHeader(out, tag, content.size());
    out += content;
}

std::string EncodeSigned(std::int64_t value)
{
    std::uint8_t bytes[8];
    for (int at = 0; at < 8; ++at)
        bytes[at] = static_cast<std::uint8_t>(value >> (56 - 8 * at));
    // Bytes are dropped from the top while the next byte's sign bit still carries the sign.
    int first = 0;
    while (first < 7 && ((bytes[first] == 0x00 && !(bytes[first + 1] & 0x80)) ||
                         (bytes[first] == 0xFF && (bytes[first + 1] & 0x80))))
        ++first;
    return std::string(reinterpret_cast<const char *>(bytes) + first,
                       static_cast<std::size_t>(8 - first));
}

std::string EncodeUnsigned(std::int32_t value)
{
    return MinimalBigEndian(static_cast<std::uint32_t>(value));
}

std::string OidToBytes(std::string_view text)
{
    std::string_view rest = text;
    const std::uint64_t first = ArcValue(TakeArc(rest));
    const std::uint64_t second = rest.empty() ? 0 : ArcValue(TakeArc(rest));
    std::string bytes;
    AppendBase128(bytes, 40 * first + second);
    while (!rest.empty())
        AppendBase128(bytes, ArcValue(TakeArc(rest)));
    return bytes;
}

StrictOid ParseOidStrictly(std::string_view text)
{
    StrictOid oid;
    const auto refuse = [&oid](std::string problem) {
        oid.arcs.clear();
        oid.problem = std::move(problem);
        return oid;
    };
    if (!text.empty() && text.front() == '.')
        text.remove_prefix(1);
    if (text.empty())
        return refuse("it has no arc");
    std::string_view rest = text;
    do {
        const std::string_view arc = TakeArc(rest);
        if (arc.empty())
            return refuse("an arc is empty (two dots in a row, or a dot at an end)");
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(arc.data(), arc.data() + arc.size(), value);
        if (end != arc.data() + arc.size() || arc.front() < '0' || arc.front() > '9')
            return refuse("the arc \"" + std::string(arc) + "\" is not a decimal number");
        if (error != std::errc{})
            return refuse("the arc " + std::string(arc) + " is above 4294967295");
        oid.arcs.push_back(value);
        // A dot that ends the text leaves an empty arc behind it.
        if (rest.empty() && arc.data() + arc.size() != text.data() + text.size())
            return refuse("an arc is empty (two dots in a row, or a dot at an end)");
    } while (!rest.empty());
    if (oid.arcs.size() < 2)
        return refuse("it needs at least two arcs");
    if (oid.arcs[0] > 2)
        return refuse("the first arc must be 0, 1 or 2");
    if (oid.arcs[0] < 2 && oid.arcs[1] >= 40)
        return refuse("after a first arc of 0 or 1 the second must be below 40");
    oid.text = std::string(text);
    return oid;
}

std::string AddressToBytes(std::string_view text)
{
    std::string bytes;
    std::string_view rest = text;
    for (int part = 0; part < 4; ++part) {
        const std::int32_t value = TextToInt32(TrimBlanks(TakeArc(rest)));
        bytes += static_cast<char>(value & 0xFF);
    }
    return bytes;
}

std::string BytesToOid(std::string_view content)
{
    // The text is written into a buffer first and copied out once. Bound: a one-byte
    // sub-identifier takes at most three digits and a dot, a longer one at most ten digits
    // and a dot for its two or more bytes, and the first one adds an arc of one digit and a dot.
    const std::size_t bound = 4 * content.size() + 16;
    char local[512];
    std::string spill;
    char *out = local;
    if (bound > sizeof local) {
        spill.resize(bound);
        out = spill.data();
    }
    char *at = out;
    std::uint32_t value = 0;
    bool first = true;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const auto byte = static_cast<unsigned char>(content[i]);
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) && i + 1 < content.size())
            continue;
        if (first) {
            // X.690: the first sub-identifier holds the first two arcs.
            const std::uint32_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
            *at++ = static_cast<char>('0' + top);
            *at++ = '.';
            at = std::to_chars(at, out + bound, value - 40 * top).ptr;
            first = false;
        } else {
            *at++ = '.';
            at = std::to_chars(at, out + bound, value).ptr;
        }
        value = 0;
    }
    return std::string(out, at);
}

std::optional<std::size_t> ReadLength(std::string_view buffer, std::size_t &cursor)
{
    const std::size_t size = buffer.size();
    if (cursor < 1 || cursor > size)
        return std::nullopt;
    const auto first = static_cast<unsigned char>(buffer[cursor - 1]);
    ++cursor;
    if (first < 0x80)
        return first;
    const std::size_t count = first & 0x7F;
    if (count > size + 1 - cursor) {
        cursor = size + 1;
        return std::nullopt;
    }
    std::uint64_t length = 0;
    bool too_long = false;
    for (std::size_t i = 0; i < count; ++i) {
        length = (length << 8) | static_cast<unsigned char>(buffer[cursor - 1 + i]);
        if (length > kMaxLength) {
            too_long = true;
            length = 0;
        }
    }
    cursor += count;
    if (too_long)
        return std::nullopt;
    return static_cast<std::size_t>(length);
}

BerSpan LocateItem(std::string_view buffer, std::size_t &cursor)
{
    BerSpan item;
    const std::size_t size = buffer.size();
    if (cursor < 1 || cursor >= size)
        return item;
    item.tag = static_cast<unsigned char>(buffer[cursor - 1]);
    ++cursor;
    // The short form, nearly every length in a message, is read here at once.
    std::optional<std::size_t> length;
    if (const auto first = static_cast<unsigned char>(buffer[cursor - 1]); first < 0x80) {
        length = first;
        ++cursor;
    } else {
        length = ReadLength(buffer, cursor);
    }
    if (!length || *length > size + 1 - cursor)
        return item;
    item.content = buffer.substr(cursor - 1, *length);
    item.complete = true;
    // A constructed item is entered: the next read starts at its content.
    if (!(item.tag & 0x20))
        cursor += *length;
    return item;
}

std::string ItemText(const BerSpan &item)
{
    if (!item.complete || item.tag == 0x05)
        return {};
    if (item.tag & 0x20)
        return std::string(item.content);
    char digits[24];
    switch (item.tag) {
    case 0x01:
    case 0x02:
    case 0x0A:
        return std::string(
            digits, std::to_chars(digits, digits + sizeof digits, SignedContent(item.content)).ptr);
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x46:
        return std::string(
            digits,
            std::to_chars(digits, digits + sizeof digits, UnsignedContent(item.content)).ptr);
    case 0x06: return BytesToOid(item.content);
    case 0x40: return DottedBytes(item.content);
    default: return std::string(item.content);
    }
}

std::int32_t ItemNumber(const BerSpan &item)
{
    if (!item.complete)
        return 0;
    switch (item.tag) {
    case 0x01:
    case 0x02:
    case 0x0A: {
        const std::int64_t value = SignedContent(item.content);
        return value >= INT32_MIN && value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
    }
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x46: {
        const std::uint64_t value = UnsignedContent(item.content);
        return value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
    }
    default: return TextToInt32(ItemText(item));
    }
}

BerItem ReadItem(std::string_view buffer, std::size_t &cursor)
{
    const BerSpan item = LocateItem(buffer, cursor);
    return {ItemText(item), item.tag};
}

} // namespace divezor
