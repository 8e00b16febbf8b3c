// The SNMP codec's BER routines: lengths, numbers, object identifiers, addresses and the item
// reader, including its cut-off cases.
#include "snmp/ber.h"

#include "snmp_captures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace divezor {
namespace {

using snmptest::HexBytes;

// The rows sit on both sides of every size step. Up to 127 the length is its own byte; from 128
// the first byte is 80 plus the number of length bytes that follow. So 128 becomes 81 80, and 300,
// which is 1 * 256 + 44, becomes 82 01 2C.
TEST(SnmpBer, EncodeLengthUsesOneByteBelow128AndTheLongFormAbove)
{
    const std::vector<std::pair<std::size_t, const char *>> cases = {
        {0, "00"},         {127, "7F"},         {128, "8180"},
        {255, "81FF"},     {256, "820100"},     {300, "82012C"},
        {65535, "82FFFF"}, {65536, "83010000"}, {0x7FFFFFFF, "847FFFFFFF"},
    };
    for (const auto &[length, hex] : cases) {
        SCOPED_TRACE(length);
        EXPECT_EQ(EncodeLength(length), HexBytes(hex));
    }
}

TEST(SnmpBer, EncodeObjectWritesTheLowTagByteTheLengthAndTheContent)
{
    EXPECT_EQ(EncodeObject("", 0x05), HexBytes("0500"));
    // A tag wider than a byte loses its upper bits, so 0x1A4 goes out as A4. The content needs the
    // explicit size 2, because its first byte is NUL and would end a plain C string.
    EXPECT_EQ(EncodeObject(std::string("\x00\xFF", 2), 0x1A4), HexBytes("A40200FF"));
    const std::string content(200, 'x');
    // 200 content bytes are past the short form, so the header is three bytes: the tag, 81 and C8.
    EXPECT_EQ(EncodeObject(content, 0x04), HexBytes("0481C8") + content);
}

TEST(SnmpBer, EncodeSignedTakesTheFewestTwosComplementBytes)
{
    // The top bit of the first byte is the sign. 128 therefore needs a leading 00 (00 80), while
    // -128 fits in 80 alone and -129 is the first negative number to need two bytes, FF 7F.
    const std::vector<std::pair<std::int64_t, const char *>> cases = {
        {0, "00"},
        {127, "7F"},
        {128, "0080"},
        {256, "0100"},
        {-1, "FF"},
        {-128, "80"},
        {-129, "FF7F"},
        {-32768, "8000"},
        {32768, "008000"},
        {2147483647, "7FFFFFFF"},
        {-2147483648LL, "80000000"},
        {std::numeric_limits<std::int64_t>::max(), "7FFFFFFFFFFFFFFF"},
        {std::numeric_limits<std::int64_t>::min(), "8000000000000000"},
    };
    for (const auto &[value, hex] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(EncodeSigned(value), HexBytes(hex));
    }
}

TEST(SnmpBer, EncodeUnsignedWritesThe32BitPatternWithoutASignByte)
{
    // Without a sign byte 200 is C8, where EncodeSigned would have to write 00 C8. A negative
    // argument stands for its bit pattern: -1 goes out as FF FF FF FF, the way to send 4294967295
    // through a signed parameter.
    const std::vector<std::pair<std::int32_t, const char *>> cases = {
        {0, "00"},        {200, "C8"},
        {65535, "FFFF"},  {2147483647, "7FFFFFFF"},
        {-1, "FFFFFFFF"}, {std::numeric_limits<std::int32_t>::min(), "80000000"},
    };
    for (const auto &[value, hex] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(EncodeUnsigned(value), HexBytes(hex));
    }
}

TEST(SnmpBer, TextToInt32ReadsOnlyWholeSigned32BitDecimals)
{
    // One bad character spoils the whole text, and a number outside the range gives 0 instead of
    // wrapping or stopping at the limit: 4294967295 does not turn into -1. A caller cannot tell a
    // refused text from a real "0" by the result.
    const std::vector<std::pair<const char *, std::int32_t>> cases = {
        {"0", 0},
        {"42", 42},
        {"-5", -5},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", 0},
        {"4294967295", 0},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"+-3", 0},
        {"12a", 0},
        {" 12", 0},
        {"0x10", 0},
    };
    for (const auto &[text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextToInt32(text), value);
    }
}

TEST(SnmpBer, OidToBytesJoinsTheFirstTwoArcsAndWritesBase128)
{
    // The first two arcs share one number, 40 * first + second: 1.3 gives 43 (2B), and 2.999 gives
    // 1079 = 8 * 128 + 55, written 88 37. An empty or unreadable arc counts as 0, so "1.3..6"
    // gives 2B 00 06, but a dot at the end adds nothing. 38783 is 2 * 16384 + 46 * 128 + 127,
    // hence 82 AE 7F.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"1.3.6.1.4.1.38783.5.1.1.0", "2B06010401 82AE7F 05010100"},
        {"1.3", "2B"},
        {"1.3.", "2B"},
        {"1.3..6", "2B0006"},
        {"", "00"},
        {"1", "28"},
        {".", "00"},
        {"2.999.3", "883703"},
        {"1.3.x.y6", "2B0000"},
        {"1.3.2147483647", "2B87FFFFFF7F"},
        {"1.3.2147483648", "2B00"},
        {"1.3.99999999999999999999", "2B00"},
        // A minus sign keeps the arc's 32-bit pattern, still plain base 128.
        {"1.3.-1", "2B8FFFFFFF7F"},
        {"1.3.-2147483648", "2B8880808000"},
        {"1.3.-", "2B00"},
        {"1.3.+5", "2B00"},
        {"2.2147483647", "888080804F"},
    };
    for (const auto &[text, hex] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(OidToBytes(text), HexBytes(hex));
    }
}

TEST(SnmpBer, BytesToOidSplitsTheFirstSubIdentifierAsX690Says)
{
    // Values below 40 belong to first arc 0, 40 to 79 to first arc 1, and all from 80 up to first
    // arc 2, whose second arc has no limit of 39. So 4F (79) is 1.39, 50 (80) is 2.0 and 7F (127)
    // is 2.47.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"2B", "1.3"},
        {"883703", "2.999.3"},
        {"7F", "2.47"},
        {"00", "0.0"},
        {"27", "0.39"},
        {"28", "1.0"},
        {"4F", "1.39"},
        {"50", "2.0"},
        {"2B06010201010300", "1.3.6.1.2.1.1.3.0"},
        {"2B0601040182AE7F05010100", "1.3.6.1.4.1.38783.5.1.1.0"},
        {"", ""},
        {"2B86", "1.3.6"}, // left open by the end of the content
        {"2B8FFFFFFF7F", "1.3.4294967295"},
        {"2B9080808000", "1.3.0"}, // 2^32 keeps its low 32 bits
        {"2BFFFFFFFFFF7F", "1.3.4294967295"},
    };
    for (const auto &[hex, text] : cases) {
        SCOPED_TRACE(hex);
        EXPECT_EQ(BytesToOid(HexBytes(hex)), text);
    }
}

TEST(SnmpBer, OidTextSurvivesTheRoundTrip)
{
    // Only texts in normal form come back unchanged; "1.3." or "1" would return as something else.
    // The last one has 127, 128, 16383 and 16384, the values on either side of the steps from one
    // to two and from two to three base-128 bytes.
    for (const char *oid : {"1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.38783.5.1.1.0", "0.0", "2.999.3",
                            "1.3.6.1.4.1.2147483647", "1.3.0.0.127.128.16383.16384"}) {
        SCOPED_TRACE(oid);
        EXPECT_EQ(BytesToOid(OidToBytes(oid)), oid);
    }
}

TEST(SnmpBer, ParseOidStrictlyTakesWhatSnmpgetTakesAndEncodesItAsSnmpgetDoes)
{
    // The content octets are those of the OID item in the request `snmpget -d -v2c` dumps
    // for the same text.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {".1.3.6.1.2.1.1.5.0", "2B06010201010500"},
        {"1.3.6.1.2.1.1.5.0", "2B06010201010500"},
        {"0.39.1", "2701"},
        {"2.100.3", "813403"},
        {"1.3.6.1.4.1.2147483647", "2B0601040187FFFFFF7F"},
    };
    for (const auto &[text, hex] : cases) {
        SCOPED_TRACE(text);
        const StrictOid oid = ParseOidStrictly(text);
        EXPECT_EQ(oid.problem, "");
        // One leading dot is accepted and removed from the result, so `text + 1` skips it in the
        // expected string.
        EXPECT_EQ(oid.text, text[0] == '.' ? text + 1 : text);
        // The parser's cleaned text, not the typed one, goes to OidToBytes. The two functions are
        // checked as a pair, since that encoder accepts nearly anything and relies on the parser
        // to refuse bad input.
        EXPECT_EQ(OidToBytes(oid.text), HexBytes(hex));
    }
    // Above what OidToBytes writes as typed, but a valid arc: snmpget sends 2B 8F FF FF FF 7F.
    const StrictOid largest = ParseOidStrictly("1.3.4294967295");
    EXPECT_EQ(largest.problem, "");
    EXPECT_EQ(largest.arcs, (std::vector<std::uint32_t>{1, 3, 4294967295u}));
    // An arc this large leaves `problem` empty, so code that goes on to OidToBytes has to compare
    // the arcs with kLargestSentOidArc itself: that function writes 0 for 2147483648 already.
    EXPECT_GT(largest.arcs[2], kLargestSentOidArc);
}

TEST(SnmpBer, ParseOidStrictlyRefusesWhatWouldNotBeSentAsTyped)
{
    const std::string empty = "an arc is empty (two dots in a row, or a dot at an end)";
    // Several of these get through OidToBytes with a changed meaning: "1.3." becomes 1.3 and
    // "1.3.+5" becomes 1.3.0. Here they are refused with a message that quotes the offending arc.
    // The limit is tight: 4294967295 passes in the test above and 4294967296 fails.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"1..3", empty},
        {"1.3.", empty},
        {"..1.3", empty},
        {".", "it has no arc"},
        {"", "it has no arc"},
        {"1.3.99999999999", "the arc 99999999999 is above 4294967295"},
        {"1.3.4294967296", "the arc 4294967296 is above 4294967295"},
        {"1", "it needs at least two arcs"},
        {".1", "it needs at least two arcs"},
        {"3.1", "the first arc must be 0, 1 or 2"},
        {"1.40", "after a first arc of 0 or 1 the second must be below 40"},
        {"0.40", "after a first arc of 0 or 1 the second must be below 40"},
        {"1.3.-1", "the arc \"-1\" is not a decimal number"},
        {"1.3.+5", "the arc \"+5\" is not a decimal number"},
        {"1.3.6 ", "the arc \"6 \" is not a decimal number"},
        {"1.3.x", "the arc \"x\" is not a decimal number"},
    };
    for (const auto &[text, problem] : cases) {
        SCOPED_TRACE(text);
        const StrictOid oid = ParseOidStrictly(text);
        EXPECT_EQ(oid.problem, problem);
        // A refusal leaves neither text nor arcs, even when the first arcs were good, as in
        // "1.3.x".
        EXPECT_EQ(oid.text, "");
        EXPECT_TRUE(oid.arcs.empty());
    }
}

TEST(SnmpBer, AddressToBytesReadsFourTrimmedDecimalParts)
{
    // Four bytes come out whatever goes in. A part keeps its low eight bits, so 300 gives 44 (2C)
    // and both -1 and 511 give FF; missing or unreadable parts are 0, and a fifth part is dropped.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"192.168.1.14", "C0A8010E"}, {"10.0.0", "0A000000"},
        {"300.1.1.1", "2C010101"},    {" 127 . 1 .\t2. 3 ", "7F010203"},
        {"1.2.3.4.5", "01020304"},    {"", "00000000"},
        {"a.b..d", "00000000"},       {"-1.256.511.x", "FF00FF00"},
    };
    for (const auto &[text, hex] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AddressToBytes(text), HexBytes(hex));
    }
}

// One read of one item: a buffer and a starting cursor, and what ReadItem must return and leave in
// the cursor.
struct ItemCase {
    const char *name;
    const char *hex;   ///< the buffer
    std::size_t start; ///< the cursor before the read (1-based)
    std::int32_t tag;
    // Numbers are expected as decimal text, identifiers and addresses in dotted form, and other
    // content as its raw bytes.
    std::string text;
    std::size_t after; ///< the cursor after the read
};

void ExpectItem(const ItemCase &c)
{
    SCOPED_TRACE(c.name);
    // Read from a heap copy with nothing after it (a std::string's terminator would be), so
    // that the sanitizer builds catch a read of even one byte past the end.
    const std::string bytes = HexBytes(c.hex);
    // For the empty buffer this is a zero-length array, which gives a valid pointer that must not
    // be read through.
    const auto exact = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    std::size_t cursor = c.start;
    const BerItem item = ReadItem(std::string_view(exact.get(), bytes.size()), cursor);
    EXPECT_EQ(item.tag, c.tag);
    EXPECT_EQ(item.text, c.text);
    // The cursor matters as much as the item, because the next ReadItem call starts from it.
    EXPECT_EQ(cursor, c.after);
}

TEST(SnmpBer, ReadItemGivesEachTagItsText)
{
    // The tag decides how the same bytes read: FF FF FF FF is "-1" as an INTEGER and "4294967295"
    // as a COUNTER. A primitive item moves the cursor past its content. A sequence or PDU returns
    // its content as text but moves the cursor past the header only, so the next read gives its
    // first child: 30 05 leaves the cursor at 3, not 8.
    const std::vector<ItemCase> cases = {
        {"INTEGER -1", "0204FFFFFFFF", 1, 0x02, "-1", 7},
        {"INTEGER 128", "02020080", 1, 0x02, "128", 5},
        {"INTEGER empty", "0200", 1, 0x02, "0", 3},
        {"INTEGER 64-bit minimum", "02088000000000000000", 1, 0x02, "-9223372036854775808", 11},
        {"BOOL", "0101FF", 1, 0x01, "-1", 4},
        {"ENUM", "0A0102", 1, 0x0A, "2", 4},
        {"COUNTER", "4104FFFFFFFF", 1, 0x41, "4294967295", 7},
        {"GAUGE", "420200C8", 1, 0x42, "200", 5},
        {"TIMETICKS", "43023039", 1, 0x43, "12345", 5},
        {"COUNTER64", "460900FFFFFFFFFFFFFFFF", 1, 0x46, "18446744073709551615", 12},
        {"OCTSTR", "04030041FF", 1, 0x04,
         std::string("\x00"
                     "A\xFF",
                     3),
         6},
        {"OPAQUE", "44020102", 1, 0x44, "\x01\x02", 5},
        {"NULL", "0500", 1, 0x05, "", 3},
        {"OBJID", "06082B06010201010300", 1, 0x06, "1.3.6.1.2.1.1.3.0", 11},
        {"IPADDR", "4004C0A8010E", 1, 0x40, "192.168.1.14", 7},
        {"IPADDR of two bytes", "40020A01", 1, 0x40, "10.1", 5},
        {"noSuchObject", "8000", 1, 0x80, "", 3},
        {"endOfMibView with content", "82024142", 1, 0x82, "AB", 5},
        {"long-form length", "0481030102030405", 1, 0x04, "\x01\x02\x03", 7},
        {"zero-padded long form", "048400000001FF", 1, 0x04, "\xFF", 8},
        {"second item", "05000201070500", 3, 0x02, "7", 6},
        {"sequence is entered", "3005020101AAAA", 1, 0x30, HexBytes("020101AAAA"), 3},
        {"PDU is entered", "A003020105", 1, 0xA0, HexBytes("020105"), 3},
    };
    for (const ItemCase &c : cases)
        ExpectItem(c);
}

TEST(SnmpBer, ReadItemStopsAtTheEndOfTheBufferWhateverTheLengthClaims)
{
    // Two outcomes are told apart. With fewer than two bytes left, the result is an empty NULL
    // item and the cursor stays put. With a length that cannot be met, the tag is kept, the text
    // is empty and the cursor stops after the length bytes present: 04 83 00 01 announces three of
    // them, has two, and ends at 5, one past the buffer. The huge lengths show that the value is
    // not cut to 32 bits before the comparison.
    const std::vector<ItemCase> cases = {
        {"empty buffer", "", 1, 0x05, "", 1},
        {"one byte", "02", 1, 0x05, "", 1},
        {"one byte left", "050002", 3, 0x05, "", 3},
        {"cursor past the end", "0500", 7, 0x05, "", 7},
        {"cursor zero", "0500", 0, 0x05, "", 0},
        {"content one byte short", "040341FF", 1, 0x04, "", 3},
        {"content claims 127 bytes", "047F41", 1, 0x04, "", 3},
        {"sequence claims more", "3010020101", 1, 0x30, "", 3},
        {"length bytes cut off", "04830001", 1, 0x04, "", 5},
        {"all 127 length bytes missing", "04FF", 1, 0x04, "", 3},
        {"length over 31 bits",
         "048480000000"
         "41",
         1, 0x04, "", 7},
        {"length 2^32 - 1",
         "0484FFFFFFFF"
         "41",
         1, 0x04, "", 7},
        {"length of 2^64 and more",
         "0489010000000000000000"
         "41",
         1, 0x04, "", 12},
    };
    for (const ItemCase &c : cases)
        ExpectItem(c);
}

} // namespace
} // namespace divezor
