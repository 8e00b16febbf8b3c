// The trap log's block for one datagram, from net-snmp's own trap datagrams.
#include "comm/trapblock.h"

#include "snmp_captures.h"

#include <gtest/gtest.h>


namespace divezor {
namespace {

using snmptest::HexBytes;

const std::string kStamp = "20261215-101010.123";
const std::string kEnt = "1.3.6.1.4.1.38783";
const std::string kTrapOid = "MIB: 1.3.6.1.6.3.1.1.4.1.0\tData: ";
// 12345 hundredths of a second, as every capture's sysUpTime.0 carries.
const std::string kUptime = "Timestamp: 0d 00:02:03";

struct Case {
    const char *name;
    std::string datagram;
    std::vector<std::string> lines; // expected, from the command line that sent the datagram
    std::string status;
};

std::vector<Case> Cases()
{
    using namespace snmptest;
    const std::string head = "\r\n" + kStamp + "\t";
    return {
        {"v1 trap: header, community and its bindings only", HexBytes(kTrapV1.hex),
         {head + "Trap v.0 from: 10.1.2.3:49152\tLength: 84", "Community: public",
          "MIB: " + kEnt + ".1.0\tData: alarm", "MIB: " + kEnt + ".2.0\tData: 2147483647"},
         "Trap v.0 from: 10.1.2.3"},
        {"v2c trap: uptime as a time stamp without its OID", HexBytes(kTrapV2c.hex),
         {head + "Trap v.1 from: 10.1.2.3:49152\tLength: 111", "Community: public", kUptime,
          kTrapOid + kEnt + ".0.1", "MIB: " + kEnt + ".1.0\tData: -2147483648",
          "MIB: " + kEnt + ".2.0\tData: door"},
         "Trap v.1 from: 10.1.2.3"},
        {"v2c inform: shown like a trap", HexBytes(kInformV2c.hex),
         {head + "Trap v.1 from: 10.1.2.3:49152\tLength: 90", "Community: public", kUptime,
          kTrapOid + kEnt + ".0.2", "MIB: " + kEnt + ".1.0\tData: 65535"},
         "Trap v.1 from: 10.1.2.3"},
        {"v3 noAuthNoPriv: context and user instead of a community",
         HexBytes(kTrapV3NoAuthNoPriv.hex),
         {head + "Trap v.3 from: 10.1.2.3:49152\tLength: 176",
          "Context Name: ctxname\tUser Name: plainuser", kUptime, kTrapOid + kEnt + ".0.3",
          "MIB: " + kEnt + ".1.0\tData: open"},
         "Trap v.3 from: 10.1.2.3"},
        {"v3 authNoPriv: read, the signature not checked", HexBytes(kTrapV3AuthNoPriv.hex),
         {head + "Trap v.3 from: 10.1.2.3:49152\tLength: 177",
          "Context Name: \tUser Name: authuser", kUptime, kTrapOid + kEnt + ".0.4",
          "MIB: " + kEnt + ".1.0\tData: 7"},
         "Trap v.3 from: 10.1.2.3"},
        {"v3 authPriv: encrypted, not decoded", HexBytes(kTrapV3AuthPriv.hex),
         {head + "Trap from: 10.1.2.3\tLength: 187 - NOT Decoded!"}, ""},
        {"one byte: not decoded", "0",
         {head + "Trap from: 10.1.2.3\tLength: 1 - NOT Decoded!"}, ""},
        {"binary string as hex, empty string empty", HexBytes(kTrapV2cBinaryStrings.hex),
         {head + "Trap v.1 from: 10.1.2.3:49152\tLength: 107", "Community: public", kUptime,
          kTrapOid + kEnt + ".0.6", "MIB: " + kEnt + ".3.0\tData: HEX: [ 41 0D 0A 42 ]",
          "MIB: " + kEnt + ".4.0\tData: "},
         "Trap v.1 from: 10.1.2.3"},
    };
}

TEST(TrapBlock, EachCapturedDatagramGivesItsBlock)
{
    TSNMPRec record; // one record for all, as the listener keeps it
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        const TrapBlock block = BuildTrapBlock(c.datagram, "10.1.2.3", 49152, kStamp, record);
        EXPECT_EQ(block.decoded, !c.status.empty());
        EXPECT_EQ(block.lines, c.lines);
        EXPECT_EQ(block.status, c.status);
        EXPECT_EQ(record.BindingCount(), 0) << "the record is cleared for the next datagram";
    }
}

TEST(TrapBlock, LineBreaksAndZeroBytesFromTheNetworkStayInTheirLine)
{
    // The v2c capture with its community "public" made "pu" CR LF "ic" and its string "door"
    // made "d" NUL "or" (same lengths): neither may start a line of its own or cut the line.
    std::string datagram = HexBytes(snmptest::kTrapV2c.hex);
    const auto community = datagram.find("public");
    ASSERT_NE(community, std::string::npos);
    datagram.replace(community, 6, "pu\r\nic");
    const auto door = datagram.find("door");
    ASSERT_NE(door, std::string::npos);
    // An OCTET STRING with a zero byte is not plain text: it is shown as hex. Make the
    // value an Opaque (tag 0x44), whose bytes are shown as they came.
    datagram[door - 2] = 0x44;
    datagram.replace(door, 4, std::string("d\0or", 4));

    TSNMPRec record;
    const TrapBlock block = BuildTrapBlock(datagram, "10.1.2.3", 162, kStamp, record);
    ASSERT_TRUE(block.decoded);
    ASSERT_EQ(block.lines.size(), 6u);
    EXPECT_EQ(block.lines[1], "Community: pu  ic");
    EXPECT_EQ(block.lines[5], "MIB: " + kEnt + ".2.0\tData: d or");
    for (std::size_t i = 1; i < block.lines.size(); ++i)
        EXPECT_EQ(block.lines[i].find_first_of(std::string("\r\n\0", 3)), std::string::npos)
            << block.lines[i];
}

TEST(TrapBlock, ABindingNamedByBytesStaysInItsLine)
{
    // Found by fuzzing: a v1 trap whose second binding names itself with an OCTET STRING
    // holding a line feed instead of an OBJECT IDENTIFIER.
    const std::string datagram = HexBytes(
        "305202010004067075626C6963A44506082B0601040182AEFF62047F00000102"
        "01060201114302303930293013060A2B0601040182AE7F01000405616C61726D"
        "9B02010104067461726E656CA2818D02041530E486020100020100307F301106"
        "0C2B0601040182AE7F0501010002012A3013060C2B0601040182AE7F05010300"
        "043012060A2B0601040182AE7F020002047FFFFFFF");
    TSNMPRec record;
    const TrapBlock block = BuildTrapBlock(datagram, "10.1.2.3", 162, kStamp, record);
    ASSERT_TRUE(block.decoded);
    ASSERT_GE(block.lines.size(), 3u);
    for (std::size_t i = 1; i < block.lines.size(); ++i)
        EXPECT_EQ(block.lines[i].find_first_of(std::string("\r\n\0", 3)), std::string::npos)
            << block.lines[i];
}

} // namespace
} // namespace divezor
