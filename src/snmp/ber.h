// BER routines of the SNMP codec: lengths, numbers, object identifiers and addresses to bytes,
// and a reader that takes one item at a time out of a received message.
//
// Byte strings are std::string holding any byte value. The item reader never reads outside its
// buffer, whatever the length fields claim.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divezor {

/// A text read as a 32-bit signed decimal number: an optional "+" or "-" and at least one
/// digit, nothing else; 0 when the text is not such a number or lies outside the 32-bit range.
std::int32_t TextToInt32(std::string_view text);

/// A text read as an unsigned 32-bit decimal number (digits only, at most 4294967295), or none.
std::optional<std::uint32_t> TextToUInt32(std::string_view text);

/// The BER length field: one byte below 128, else 0x80 plus the count of the big-endian bytes
/// that follow (128 gives 81 80, 300 gives 82 01 2C).
std::string EncodeLength(std::size_t length);

/// One item: the low eight bits of `tag`, the length of `content`, the content.
std::string EncodeObject(std::string_view content, std::int32_t tag);

// The writers below are inline: a request is a dozen short items, and their headers are most
// of its encoding.

/// The bytes of the length field for `length`: one below 128, else one more than the length's
/// big-endian bytes.
inline std::size_t LengthFieldSize(std::size_t length)
{
    std::size_t size = 1;
    if (length >= 0x80)
        for (std::size_t rest = length; rest != 0; rest >>= 8)
            ++size;
    return size;
}

/// Writes the length field of `length` at `out`, which has room for it, and gives the position
/// after it.
inline char *WriteLength(char *out, std::size_t length)
{
    const std::size_t size = LengthFieldSize(length);
    if (size == 1) {
        *out = static_cast<char>(length);
        return out + 1;
    }
    out[0] = static_cast<char>(0x80 | (size - 1));
    for (std::size_t at = 1; at < size; ++at)
        out[at] = static_cast<char>(length >> (8 * (size - 1 - at)));
    return out + size;
}

/// The bytes of an item with `length` bytes of content: its tag, length field and content.
inline std::size_t ObjectSize(std::size_t length)
{
    return 1 + LengthFieldSize(length) + length;
}

/// Writes an item's tag and length field for `length` bytes of content at `out`, which has
/// room for them, and gives the position after them.
inline char *WriteHeader(char *out, std::int32_t tag, std::size_t length)
{
    *out = static_cast<char>(tag & 0xFF);
    return WriteLength(out + 1, length);
}

/// The fewest big-endian two's-complement bytes that hold `value` (128 gives 00 80, -129 FF 7F).
std::string EncodeSigned(std::int64_t value);

/// The number of bytes EncodeSigned gives for `value`.
inline std::size_t SignedSize(std::int64_t value)
{
    // The value's bits without its sign, one sign bit, rounded up to whole bytes.
    const auto magnitude = static_cast<std::uint64_t>(value < 0 ? ~value : value);
    return (static_cast<std::size_t>(std::bit_width(magnitude)) + 8) / 8;
}

/// Writes EncodeSigned's bytes of `value` at `out`, which has room for them, and gives the
/// position after them.
inline char *WriteSigned(char *out, std::int64_t value)
{
    const std::size_t size = SignedSize(value);
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t at = 0; at < size; ++at)
        out[at] = static_cast<char>(bits >> (8 * (size - 1 - at)));
    return out + size;
}

/// `value` as an unsigned 32-bit number in the fewest big-endian bytes, at least one, with no
/// sign byte (200 gives C8; a negative value is its 32-bit pattern, -1 gives FF FF FF FF).
std::string EncodeUnsigned(std::int32_t value);

/// The number of bytes EncodeUnsigned gives for `value`.
std::size_t UnsignedSize(std::int32_t value);

/// Writes EncodeUnsigned's bytes of `value` at `out`, which has room for them, and gives the
/// position after them.
char *WriteUnsigned(char *out, std::int32_t value);

/// The content bytes of a dotted object identifier. The first two arcs make the first
/// sub-identifier (40 * first + second); an empty, missing or non-numeric arc, or one above
/// 2^31 - 1, counts as 0; a final "." adds nothing. An arc with a minus sign (down to -2^31)
/// is taken as its 32-bit two's-complement pattern, so "-1" is written as 4294967295.
std::string OidToBytes(std::string_view text);

/// The number of bytes OidToBytes gives for `text`.
std::size_t OidSize(std::string_view text);

/// Writes OidToBytes's bytes of `text` at `out`, which has room for them, and gives the
/// position after them.
char *WriteOid(char *out, std::string_view text);

/// The largest arc that OidToBytes writes as it is (a larger one is written as 0).
inline constexpr std::uint32_t kLargestSentOidArc = 2147483647;

/// An object identifier read strictly from its dotted text, or why it was refused.
struct StrictOid {
    std::string text;                ///< the text without its leading dot; empty when refused
    std::vector<std::uint32_t> arcs; ///< the arcs as written
    std::string problem;             ///< why the text is refused; empty when it is accepted
};

/// Reads an object identifier as a user types it (what `snmpget -On` prints): an optional
/// leading ".", then at least two decimal arcs joined by single dots, each at most 4294967295;
/// the first arc 0, 1 or 2 and, after 0 or 1, the second below 40 (the first two arcs share
/// one sub-identifier). Anything else is refused with the reason.
StrictOid ParseOidStrictly(std::string_view text);

/// Four bytes from a dotted IPv4 address: each part trimmed of blanks, read as a decimal number
/// (0 when empty or not a number), its low eight bits; missing parts give 0, extra ones are
/// ignored (300.1.1.1 gives 2C 01 01 01).
std::string AddressToBytes(std::string_view text);

/// The dotted text of object identifier content bytes (2B 06 01 gives 1.3.6.1). Each
/// sub-identifier keeps its low 32 bits; one left open at the end of the content ends there;
/// empty content gives empty text.
std::string BytesToOid(std::string_view content);

/// Reads a BER length field starting at `cursor` (1-based) and moves the cursor past it, but
/// never beyond the end of `buffer`. None when the field or its length bytes lie beyond the
/// buffer, or when the length does not fit in 31 bits.
std::optional<std::size_t> ReadLength(std::string_view buffer, std::size_t &cursor);

/// One item as the reader returns it.
struct BerItem {
    std::string text;        ///< the content as text (see ReadItem)
    std::int32_t tag = 0x05; ///< the item's tag byte; 0x05 when no item could be read
};

/// An item found by LocateItem, not yet turned into text.
struct BerSpan {
    std::int32_t tag = 0x05;  ///< the item's tag byte; 0x05 when no item could be read
    std::string_view content; ///< the content bytes, when `complete`
    bool complete = false;    ///< the content lies within the buffer
};

/// Finds the item at `cursor` and moves the cursor exactly as ReadItem does, without making
/// its text: the way to step over an item or to read only its tag. Inline: a message is read
/// one item at a time.
inline BerSpan LocateItem(std::string_view buffer, std::size_t &cursor)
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

/// The text that ReadItem gives for the item.
std::string ItemText(const BerSpan &item);

/// Puts the text that ReadItem gives for the item into `text`, reusing the storage it has.
void ItemTextInto(const BerSpan &item, std::string &text);

/// TextToInt32 of the item's text, without making the text for the number tags.
std::int32_t ItemNumber(const BerSpan &item);

/// Reads the item at `cursor`, a 1-based position into `buffer`, and moves the cursor.
///
/// With fewer than two bytes left the result is empty text with tag 0x05 and the cursor stays.
/// When the content would run past the end of the buffer (or its length bytes do, or the
/// length does not fit in 31 bits) the text is empty and the cursor is left on the first
/// content byte. A constructed item (tag bit 0x20) yields its content bytes and leaves the
/// cursor at the start of its content, so that the next read enters it. Any other item moves
/// the cursor past its content; its text is a signed decimal for tags 0x01, 0x02 and 0x0A, an
/// unsigned decimal for 0x41, 0x42, 0x43 and 0x46, dotted decimal for 0x06 and for 0x40
/// (every byte, whatever their count), empty for 0x05, and the content bytes otherwise.
BerItem ReadItem(std::string_view buffer, std::size_t &cursor);

} // namespace divezor
