// One datagram of the trap listener: its record and the trap log's block, from net-snmp's own
// trap datagrams.
#include "comm/trapblock.h"

#include "snmp_captures.h"
#include "utc_zone.h"

#include <gtest/gtest.h>

namespace divezor {
namespace {

using snmptest::HexBytes;
using testing::kUtcMorning;
using testing::kUtcMorningStamp;

const net::SocketAddress kSource{"10.1.2.3", 49152};
const std::string kEnt = "1.3.6.1.4.1.38783";
const std::string kTrapOid = "MIB: 1.3.6.1.6.3.1.1.4.1.0\tData: ";
// 12345 hundredths of a second, as every capture's sysUpTime.0 carries.
const std::string kUptime = "Timestamp: 0d 00:02:03";

// The block of `datagram` from kSource at kUtcMorning, in UTC.
TrapBlock BlockOf(std::string_view datagram, TSNMPRec &message,
                  const net::SocketAddress &source = kSource)
{
    // A named local, so it lives until the return expression has been evaluated: the header's time
    // is formatted while UTC is in force, and kUtcMorningStamp matches whatever zone the machine
    // runs in.
    testing::UtcZone utc;
    return TrapBlockOf(DecodeTrap(datagram, source, kUtcMorning, message));
}

// One datagram with the whole block expected for it. The datagram is a std::string because BER
// content may hold zero bytes, which a plain C string would end at.
struct BlockCase {
    const char *name;
    std::string datagram;
    std::vector<std::string> lines; // expected, from the command line that sent the datagram
    std::string status;
};

// The "v." in a header is the raw version field: 0 for SNMPv1, 1 for v2c, 3 for v3. A datagram
// that does not decode gives a single line and an empty status. A TimeTicks value is shown without
// its OID and without its hundredths: 12345 is 123.45 s, so 00:02:03, and 4294967295 is 42949672
// s, so 497 days and 8872 s, or 02:27:52. The v1 header's own time stamp gets no line, so the
// "Timestamp" of the largest v1 case comes from its binding.
std::vector<BlockCase> BlockCases()
{
    using namespace snmptest;
    // A block's first line opens with CR LF before the time stamp. It is the one line that may
    // hold a line break, which is why the line break checks further down start at index 1.
    const std::string head = "\r\n" + std::string(kUtcMorningStamp) + "\t";
    return {
        {"v1 trap: header, its identity, community and bindings",
         HexBytes(kTrapV1.hex),
         {head + "Trap v.0 from: 10.1.2.3:49152\tLength: 84",
          "Enterprise: " + kEnt + "\tAgent: 127.0.0.1\tGeneric: enterpriseSpecific\tSpecific: 17",
          "Community: public", "MIB: " + kEnt + ".1.0\tData: alarm",
          "MIB: " + kEnt + ".2.0\tData: 2147483647"},
         "Trap v.0 from: 10.1.2.3"},
        {"v2c trap: uptime as a time stamp without its OID",
         HexBytes(kTrapV2c.hex),
         {head + "Trap v.1 from: 10.1.2.3:49152\tLength: 111", "Community: public", kUptime,
          kTrapOid + kEnt + ".0.1", "MIB: " + kEnt + ".1.0\tData: -2147483648",
          "MIB: " + kEnt + ".2.0\tData: door"},
         "Trap v.1 from: 10.1.2.3"},
        {"v2c inform: its request id (02 04 0B 17 AC 42) in the header",
         HexBytes(kInformV2c.hex),
         {head + "Trap v.1 from: 10.1.2.3:49152\tLength: 90\tInform ID: 186100802",
          "Community: public", kUptime, kTrapOid + kEnt + ".0.2",
          "MIB: " + kEnt + ".1.0\tData: 65535"},
         "Trap v.1 from: 10.1.2.3"},
        {"v3 noAuthNoPriv: context and user instead of a community",
         HexBytes(kTrapV3NoAuthNoPriv.hex),
         {head + "Trap v.3 from: 10.1.2.3:49152\tLength: 176",
          "Context Name: ctxname\tUser Name: plainuser", kUptime, kTrapOid + kEnt + ".0.3",
          "MIB: " + kEnt + ".1.0\tData: open"},
         "Trap v.3 from: 10.1.2.3"},
        {"v3 authNoPriv: read, the signature not checked",
         HexBytes(kTrapV3AuthNoPriv.hex),
         {head + "Trap v.3 from: 10.1.2.3:49152\tLength: 177",
          "Context Name: \tUser Name: authuser", kUptime, kTrapOid + kEnt + ".0.4",
          "MIB: " + kEnt + ".1.0\tData: 7"},
         "Trap v.3 from: 10.1.2.3"},
        {"v3 authPriv: encrypted, not decoded",
         HexBytes(kTrapV3AuthPriv.hex),
         {head + "Trap from: 10.1.2.3\tLength: 187 - NOT Decoded!"},
         ""},
        {"one byte: not decoded",
         "0",
         {head + "Trap from: 10.1.2.3\tLength: 1 - NOT Decoded!"},
         ""},
        {"v1 trap with the largest TimeTicks: unsigned, as snmptrapd shows 497 days, 2:27:52.95",
         HexBytes(kTrapV1MaxTicks.hex),
         {head + "Trap v.0 from: 10.1.2.3:49152\tLength: 67",
          "Enterprise: " + kEnt + "\tAgent: 127.0.0.1\tGeneric: linkDown\tSpecific: 0",
          "Community: public", "Timestamp: 497d 02:27:52"},
         "Trap v.0 from: 10.1.2.3"},
        {"v2c trap with the largest TimeTicks, as uptime and as a binding",
         HexBytes(kTrapV2cMaxTicks.hex),
         {head + "Trap v.1 from: 10.1.2.3:49152\tLength: 95", "Community: public",
          "Timestamp: 497d 02:27:52", kTrapOid + kEnt + ".0.7", "Timestamp: 497d 02:27:52"},
         "Trap v.1 from: 10.1.2.3"},
        {"binary string as hex, empty string empty",
         HexBytes(kTrapV2cBinaryStrings.hex),
         {head + "Trap v.1 from: 10.1.2.3:49152\tLength: 107", "Community: public", kUptime,
          kTrapOid + kEnt + ".0.6", "MIB: " + kEnt + ".3.0\tData: HEX: [ 41 0D 0A 42 ]",
          "MIB: " + kEnt + ".4.0\tData: "},
         "Trap v.1 from: 10.1.2.3"},
    };
}

// Compares whole vectors, so an extra, missing or reordered line fails as surely as a wrong one.
TEST(TrapBlock, EachCapturedDatagramGivesItsBlock)
{
    // The order of the cases matters with a shared record: undecodable datagrams follow decoded
    // ones and are followed by more, so bindings left behind on either path would show up here.
    TSNMPRec message; // one record for all, as the listener keeps it
    for (const BlockCase &c : BlockCases()) {
        SCOPED_TRACE(c.name);
        const TrapBlock block = BlockOf(c.datagram, message);
        EXPECT_EQ(block.lines, c.lines);
        EXPECT_EQ(block.status, c.status);
        EXPECT_EQ(message.BindingCount(), 0) << "the record is cleared for the next datagram";
    }
}

// Checks the record itself, before any formatting: what DecodeTrap stores for each version, and
// which fields stay empty or 0 because that version has none.
TEST(DecodeTrap, RecordsTheFieldsOfEachVersion)
{
    using namespace snmptest;
    // A value is held twice: as text and as its BER content bytes, without tag and length. The two
    // can differ in length: 65535 as a Gauge is 00 FF FF, since a leading zero byte keeps the top
    // bit from reading as a sign.
    struct Binding {
        std::string oid;
        std::int32_t type;
        std::string value;
        std::string rawHex; // the value's bytes in the capture
    };
    struct Case {
        const char *name;
        // A reference, so each case names a capture without copying it; the captures are constants
        // that outlive the table.
        const SnmpCapture &capture;
        std::int32_t version;
        std::string community, context, user;
        std::int32_t pdu;
        std::vector<Binding> bindings;
        // An SNMPv1 trap's own fields; empty and 0 for every other message.
        std::string enterprise = {}, agent = {};
        std::int32_t generic = 0, specific = 0;
        // Filled from the v1 trap header only. A v2c or v3 message carries its uptime as the first
        // binding, so this stays 0 for them.
        std::uint32_t uptime = 0;
    };
    // 12345 is 0x3039, hence the two raw bytes 30 39.
    const Binding uptime{"1.3.6.1.2.1.1.3.0", SnmpType::TimeTicks, "12345", "3039"};
    // `last` must be a single decimal digit, because it serves both as the OID's last number and
    // as the second half of the last hex pair: "1" completes "...7F000" to the bytes 7F 00 01. In
    // the bytes before it, 2B stands for 1.3 and 82 AE 7F is 38783 in base 128: 2 * 16384 + 46 *
    // 128 + 127.
    const auto trapOid = [&](const char *last) {
        return Binding{"1.3.6.1.6.3.1.1.4.1.0", SnmpType::ObjId, kEnt + ".0." + last,
                       std::string("2B0601040182AE7F000") + last};
    };
    // A v3 case has context and user but an empty community; the v1 and v2c cases are the reverse.
    // The largest time stamp takes five raw bytes, 00 FF FF FF FF, and must come back as the
    // unsigned 4294967295, not as -1.
    const std::vector<Case> cases = {
        {"v1 trap",
         kTrapV1,
         0,
         "public",
         "",
         "",
         SnmpPdu::Trap,
         {{kEnt + ".1.0", SnmpType::OctStr, "alarm", "616C61726D"},
          {kEnt + ".2.0", SnmpType::Integer, "2147483647", "7FFFFFFF"}},
         // snmptrap -v1 ... 1.3.6.1.4.1.38783 127.0.0.1 6 17 12345 ...
         kEnt,
         "127.0.0.1",
         6,
         17,
         12345},
        {"v1 trap with the largest time stamp",
         kTrapV1MaxTicks,
         0,
         "public",
         "",
         "",
         SnmpPdu::Trap,
         {{kEnt + ".5.0", SnmpType::TimeTicks, "4294967295", "00FFFFFFFF"}},
         // snmptrap -v1 ... 1.3.6.1.4.1.38783 127.0.0.1 2 0 4294967295 ...
         kEnt,
         "127.0.0.1",
         2,
         0,
         4294967295u},
        {"v2c trap",
         kTrapV2c,
         1,
         "public",
         "",
         "",
         SnmpPdu::TrapV2,
         {uptime,
          trapOid("1"),
          {kEnt + ".1.0", SnmpType::Integer, "-2147483648", "80000000"},
          {kEnt + ".2.0", SnmpType::OctStr, "door", "646F6F72"}}},
        {"v2c inform",
         kInformV2c,
         1,
         "public",
         "",
         "",
         SnmpPdu::InformRequest,
         {uptime, trapOid("2"), {kEnt + ".1.0", SnmpType::Gauge, "65535", "00FFFF"}}},
        {"v3 noAuthNoPriv",
         kTrapV3NoAuthNoPriv,
         3,
         "",
         "ctxname",
         "plainuser",
         SnmpPdu::TrapV2,
         {uptime, trapOid("3"), {kEnt + ".1.0", SnmpType::OctStr, "open", "6F70656E"}}},
        {"v2c strings",
         kTrapV2cBinaryStrings,
         1,
         "public",
         "",
         "",
         SnmpPdu::TrapV2,
         {uptime,
          trapOid("6"),
          {kEnt + ".3.0", SnmpType::OctStr, HexBytes("410D0A42"), "410D0A42"},
          {kEnt + ".4.0", SnmpType::OctStr, "", ""}}},
    };
    TSNMPRec message;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string datagram = HexBytes(c.capture.hex);
        const TrapRecord trap = DecodeTrap(datagram, kSource, kUtcMorning, message);
        // Fatal, since the other fields carry little meaning for a datagram that did not decode.
        ASSERT_TRUE(trap.decoded);
        EXPECT_EQ(trap.arrival, kUtcMorning);
        EXPECT_EQ(trap.source.address, "10.1.2.3");
        EXPECT_EQ(trap.source.port, 49152);
        // The length counts the whole datagram with its outer tag and length bytes, the same
        // number the block's header prints.
        EXPECT_EQ(trap.length, datagram.size());
        EXPECT_EQ(trap.version, c.version);
        EXPECT_EQ(trap.community, c.community);
        EXPECT_EQ(trap.contextName, c.context);
        EXPECT_EQ(trap.userName, c.user);
        EXPECT_EQ(trap.pduType, c.pdu);
        EXPECT_EQ(trap.enterprise, c.enterprise);
        EXPECT_EQ(trap.agentAddress, c.agent);
        EXPECT_EQ(trap.genericTrap, c.generic);
        EXPECT_EQ(trap.specificTrap, c.specific);
        EXPECT_EQ(trap.timeStamp, c.uptime);
        // Must be fatal: the loop below indexes both lists by the expected count and would read
        // past the end of a shorter one.
        ASSERT_EQ(trap.bindings.size(), c.bindings.size());
        for (std::size_t i = 0; i < c.bindings.size(); ++i) {
            SCOPED_TRACE(c.bindings[i].oid);
            EXPECT_EQ(trap.bindings[i].oid, c.bindings[i].oid);
            EXPECT_EQ(trap.bindings[i].type, c.bindings[i].type);
            EXPECT_EQ(trap.bindings[i].value, c.bindings[i].value);
            EXPECT_EQ(trap.bindings[i].raw, HexBytes(c.bindings[i].rawHex));
        }
    }
}

// A failed decode must not hand out what the shared record held before. Arrival data comes from
// the arguments, so it is kept even then.
TEST(DecodeTrap, WhatDoesNotDecodeKeepsOnlyItsArrival)
{
    TSNMPRec message;
    // Fills the record with a good trap first, so that its community "public" and its bindings are
    // there to leak into the next result if they were not cleared.
    ASSERT_TRUE(message.Decode(HexBytes(snmptest::kTrapV2c.hex)));
    // Differs from kSource, so the address and port checked below can only come from this call.
    const net::SocketAddress source{"127.0.0.1", 162};
    const TrapRecord trap =
        DecodeTrap(HexBytes(snmptest::kTrapV3AuthPriv.hex), source, kUtcMorning, message);
    EXPECT_FALSE(trap.decoded);
    EXPECT_EQ(trap.length, 187u);
    EXPECT_EQ(trap.source.address, "127.0.0.1");
    EXPECT_EQ(trap.source.port, 162);
    EXPECT_TRUE(trap.community.empty());
    EXPECT_TRUE(trap.userName.empty());
    EXPECT_TRUE(trap.bindings.empty());
    EXPECT_EQ(message.BindingCount(), 0);
}

TEST(TrapBlock, LineBreaksAndZeroBytesFromTheNetworkStayInTheirLine)
{
    // The v2c capture with its community "public" made "pu" CR LF "ic" and its string "door"
    // made "d" NUL "or" (same lengths): neither may start a line of its own or cut the line.
    std::string datagram = HexBytes(snmptest::kTrapV2c.hex);
    // Each find is checked before its result is used, because npos as a position would make
    // replace throw.
    const auto community = datagram.find("public");
    ASSERT_NE(community, std::string::npos);
    datagram.replace(community, 6, "pu\r\nic");
    // The string's content follows a tag byte and a one-byte length, so its tag sits two bytes
    // before "door". Keeping the content at 4 bytes leaves that length and the lengths around it
    // valid.
    const auto door = datagram.find("door");
    ASSERT_NE(door, std::string::npos);
    // An OCTET STRING with a zero byte is not plain text: it is shown as hex. Make the
    // value an Opaque (tag 0x44), whose bytes are shown as they came.
    datagram[door - 2] = 0x44;
    // The explicit count of 4 is needed: built from the literal alone, the string would end at the
    // NUL and hold just "d".
    datagram.replace(door, 4, std::string("d\0or", 4));

    TSNMPRec message;
    const TrapBlock block = BlockOf(datagram, message, {"10.1.2.3", 162});
    ASSERT_EQ(block.lines.size(), 6u);
    // CR and LF each become one space, hence two spaces here; the NUL in the next check becomes
    // one as well.
    EXPECT_EQ(block.lines[1], "Community: pu  ic");
    EXPECT_EQ(block.lines[5], "MIB: " + kEnt + ".2.0\tData: d or");
    for (std::size_t i = 1; i < block.lines.size(); ++i)
        EXPECT_EQ(block.lines[i].find_first_of(std::string("\r\n\0", 3)), std::string::npos)
            << block.lines[i];
}

// A BER length field, long form above 127, written here by hand.
std::string Length(std::size_t length)
{
    // Up to 127 the length is its own single byte, with the top bit clear.
    if (length < 0x80)
        return std::string(1, char(length));
    // 82 announces two length bytes, high byte first, which covers lengths up to 65535. For 63000
    // this gives 82 F6 18.
    return {char(0x82), char(length >> 8), char(length & 0xFF)};
}

TEST(TrapBlock, ADatagramOfManyBindingsShowsTheFirst500AndCountsTheRest)
{
    // A v2c trap of 63,032 bytes: 9,000 minimal bindings of 7 bytes each (1.3 = NULL).
    constexpr std::size_t kSent = 9000;
    // Built from the inside out, because every length field needs the finished size of what it
    // encloses. The list is 63000 + 4 bytes, the PDU adds 9 + 4 and the message 11 + 4, which
    // makes 63032.
    std::string list;
    for (std::size_t i = 0; i < kSent; ++i)
        list += HexBytes("300506012B0500");
    list = "\x30" + Length(list.size()) + list;
    // Request id 1, then error status and error index 0, each a three-byte INTEGER.
    std::string pdu = HexBytes("020101020100020100") + list;
    pdu = "\xA7" + Length(pdu.size()) + pdu;
    // Version 1, which is v2c, and the community "public".
    std::string datagram = HexBytes("02010104067075626C6963") + pdu;
    datagram = "\x30" + Length(datagram.size()) + datagram;
    ASSERT_EQ(datagram.size(), 63032u);

    TSNMPRec message;
    // BlockOf is not used here because the record is needed as well, so the zone is set directly.
    testing::UtcZone utc;
    const TrapRecord trap = DecodeTrap(datagram, kSource, kUtcMorning, message);
    ASSERT_TRUE(trap.decoded);
    // The limit is applied while decoding: the record holds 500 bindings and a count of the
    // others, and TrapBlockOf only reports that count.
    EXPECT_EQ(trap.bindings.size(), 500u);
    EXPECT_EQ(trap.moreBindings, kSent - 500);
    const TrapBlock block = TrapBlockOf(trap);
    // Header and community, the 500 bindings, and the line with the count. This trap has neither
    // uptime nor trap OID, so nothing else stands before the bindings.
    ASSERT_EQ(block.lines.size(), 2 + 500 + 1u);
    // Bindings fill indexes 2 to 501, so this is the last one shown. A NULL value gives empty
    // data.
    EXPECT_EQ(block.lines[501], "MIB: 1.3\tData: ");
    EXPECT_EQ(block.lines.back(), "... 8500 more bindings");

    // 500 exactly: nothing left out, no line for it.
    TrapRecord exact = trap;
    // Only the count changes; the 500 bindings stay, so the last line must now be a binding.
    exact.moreBindings = 0;
    EXPECT_EQ(TrapBlockOf(exact).lines.back(), "MIB: 1.3\tData: ");
}

TEST(TrapBlock, ABindingNamedByBytesStaysInItsLine)
{
    // Found by fuzzing: a v1 trap whose second binding names itself with an OCTET STRING
    // holding a line feed instead of an OBJECT IDENTIFIER.
    const std::string datagram =
        HexBytes("305202010004067075626C6963A44506082B0601040182AEFF62047F00000102"
                 "01060201114302303930293013060A2B0601040182AE7F01000405616C61726D"
                 "9B02010104067461726E656CA2818D02041530E486020100020100307F301106"
                 "0C2B0601040182AE7F0501010002012A3013060C2B0601040182AE7F05010300"
                 "043012060A2B0601040182AE7F020002047FFFFFFF");
    TSNMPRec message;
    const TrapBlock block = BlockOf(datagram, message, {"10.1.2.3", 162});
    // An undecoded datagram has an empty status and a single line, and the loop below would then
    // pass without checking anything.
    ASSERT_FALSE(block.status.empty()) << "decoded";
    ASSERT_GE(block.lines.size(), 3u);
    for (std::size_t i = 1; i < block.lines.size(); ++i)
        EXPECT_EQ(block.lines[i].find_first_of(std::string("\r\n\0", 3)), std::string::npos)
            << block.lines[i];
}

} // namespace
} // namespace divezor
