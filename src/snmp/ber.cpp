#include "snmp/ber.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>

namespace divezor {
namespace {

constexpr std::uint64_t kMaxLength = 0x7FFFFFFF;

/// The bytes of one sub-identifier in base 128.
std::size_t Base128Size(std::uint64_t value)
{
    std::size_t size = 1;
    for (value >>= 7; value != 0; value >>= 7)
        ++size;
    return size;
}

/// One sub-identifier in base 128, most significant group first, bit 7 on all but the last.
char *WriteBase128(char *out, std::uint64_t value)
{
    const std::size_t size = Base128Size(value);
    out[size - 1] = static_cast<char>(value & 0x7F);
    for (std::size_t at = size - 1; at > 0; --at) {
        value >>= 7;
        out[at - 1] = static_cast<char>(0x80 | (value & 0x7F));
    }
    return out + size;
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

/// Calls `take` with each sub-identifier of the dotted object identifier `text`, in order.
template <class Take> void ForEachSubidentifier(std::string_view text, Take &&take)
{
    const char *at = text.data();
    const char *const end = at + text.size();
    // The arc at `at`, as ArcValue reads it; `at` moves past the arc and its dot. Up to nine
    // plain digits, every arc of a usual object identifier, are always in range and are read
    // on the way.
    const auto next = [&at, end]() -> std::uint64_t {
        const char *const start = at;
        std::uint32_t value = 0;
        while (at != end && at - start < 9 && *at >= '0' && *at <= '9')
            value = 10 * value + static_cast<std::uint32_t>(*at++ - '0');
        if (at != start && (at == end || *at == '.')) {
            at += at != end;
            return value;
        }
        const char *const dot = std::find(start, end, '.');
        at = dot == end ? end : dot + 1;
        return ArcValue(std::string_view(start, static_cast<std::size_t>(dot - start)));
    };
    const std::uint64_t first = next();
    const std::uint64_t second = at == end ? 0 : next();
    take(40 * first + second);
    while (at != end)
        take(next());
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

/// Writes `value` in decimal at `out`, which has room for 20 digits, and gives the position
/// after it. The arcs of an object identifier and the bytes of an address are mostly below 100
/// and take the short way.
inline char *WriteDecimal(char *out, std::uint64_t value)
{
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 100) {
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        return out + 2;
    }
    return std::to_chars(out, out + 20, value).ptr;
}

/// Every byte of `content` in decimal, joined by ".".
void DottedBytesInto(std::string_view content, std::string &text)
{
    if (content.empty()) {
        text.clear();
        return;
    }
    text.resize(4 * content.size());
    char *const begin = text.data();
    char *at = begin;
    for (const char byte : content) {
        at = WriteDecimal(at, static_cast<unsigned char>(byte));
        *at++ = '.';
    }
    text.resize(static_cast<std::size_t>(at - 1 - begin));
}

/// The next sub-identifier of object identifier content, in its low 32 bits; one left open by
/// the end of the content ends there.
std::uint32_t ReadSubidentifier(const unsigned char *&at, const unsigned char *end)
{
    std::uint32_t value = 0;
    bool more = true;
    while (more && at != end) {
        value = (value << 7) | (*at & 0x7F);
        more = (*at++ & 0x80) != 0;
    }
    return value;
}

void BytesToOidInto(std::string_view content, std::string &text)
{
    if (content.empty()) {
        text.clear();
        return;
    }
    // Room for the worst case, cut to the text afterwards: a one-byte sub-identifier takes at
    // most three digits and a dot, a longer one at most ten digits and a dot for its two or
    // more bytes, and the first one adds an arc of one digit and a dot.
    text.resize(4 * content.size() + 16);
    char *const begin = text.data();
    char *out = begin;
    const auto *at = reinterpret_cast<const unsigned char *>(content.data());
    const auto *const end = at + content.size();
    // X.690: the first sub-identifier holds the first two arcs.
    const std::uint32_t first = ReadSubidentifier(at, end);
    const std::uint32_t top = first < 40 ? 0 : first < 80 ? 1 : 2;
    *out++ = static_cast<char>('0' + top);
    *out++ = '.';
    out = WriteDecimal(out, first - 40 * top);
    while (at != end) {
        *out++ = '.';
        out = WriteDecimal(out, ReadSubidentifier(at, end));
    }
    text.resize(static_cast<std::size_t>(out - begin));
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

std::string EncodeLength(std::size_t length)
{
    char field[1 + sizeof length];
    return std::string(field, WriteLength(field, length));
}

std::string EncodeObject(std::string_view content, std::int32_t tag)
{
    std::string item(ObjectSize(content.size()), '\0');
    std::copy(content.begin(), content.end(), WriteHeader(item.data(), tag, content.size()));
    return item;
}

std::string EncodeSigned(std::int64_t value)
{
    std::string bytes(SignedSize(value), '\0');
    WriteSigned(bytes.data(), value);
    return bytes;
}

std::size_t UnsignedSize(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    return bits == 0 ? 1 : (static_cast<std::size_t>(std::bit_width(bits)) + 7) / 8;
}

char *WriteUnsigned(char *out, std::int32_t value)
{
    const std::size_t size = UnsignedSize(value);
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t at = 0; at < size; ++at)
        out[at] = static_cast<char>(bits >> (8 * (size - 1 - at)));
    return out + size;
}

std::string EncodeUnsigned(std::int32_t value)
{
    std::string bytes(UnsignedSize(value), '\0');
    WriteUnsigned(bytes.data(), value);
    return bytes;
}

std::size_t OidSize(std::string_view text)
{
    std::size_t size = 0;
    ForEachSubidentifier(text, [&size](std::uint64_t value) { size += Base128Size(value); });
    return size;
}

char *WriteOid(char *out, std::string_view text)
{
    ForEachSubidentifier(text, [&out](std::uint64_t value) { out = WriteBase128(out, value); });
    return out;
}

std::string OidToBytes(std::string_view text)
{
    std::string bytes(OidSize(text), '\0');
    WriteOid(bytes.data(), text);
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
    std::string text;
    BytesToOidInto(content, text);
    return text;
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

std::string ItemText(const BerSpan &item)
{
    std::string text;
    ItemTextInto(item, text);
    return text;
}

void ItemTextInto(const BerSpan &item, std::string &text)
{
    if (!item.complete || item.tag == 0x05) {
        text.clear();
        return;
    }
    if (item.tag & 0x20) {
        text.assign(item.content);
        return;
    }
    char digits[24];
    switch (item.tag) {
    case 0x01:
    case 0x02:
    case 0x0A:
        text.assign(digits, std::to_chars(digits, digits + sizeof digits,
                                          SignedContent(item.content)).ptr);
        return;
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x46:
        text.assign(digits, std::to_chars(digits, digits + sizeof digits,
                                          UnsignedContent(item.content)).ptr);
        return;
    case 0x06: BytesToOidInto(item.content, text); return;
    case 0x40: DottedBytesInto(item.content, text); return;
    default: text.assign(item.content);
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
