// CRC, transaction identifier and request frames of both transports, and the RTU CRC note.
#include "modbus/modbusframes.h"

#include "snmp_captures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace divezor {
namespace {

using snmptest::HexBytes;

TEST(ModbusCrc, KnownVectors)
{
    // The CRC is compared here as a number, while an RTU frame carries its low byte first: 0x7CC4
    // travels as C4 7C. Empty input gives the start value, 0xFFFF.
    const std::vector<std::pair<std::string, std::uint16_t>> cases = {
        {"", 0xFFFF},
        {HexBytes("01 03 03 E8 00 08"), 0x7CC4},
        {HexBytes("01 83 02"), 0xF1C0},
        {HexBytes("01 03 02 00 0A"), 0x4338},
        {HexBytes("01 04 00 06 00 02"), 0xCA91},
        {"123456789", 0x4B37}, // the catalogued check value of CRC-16/MODBUS
    };
    for (const auto &[bytes, crc] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(ModbusCrc16(bytes), crc);
    }
}

TEST(ModbusFrames, TransactionIdCountsTenthsModulo65535)
{
    // The tick is divided by 100 before the remainder is taken: 123456789 gives 1234567, less 18 *
    // 65535 leaves 54937. The modulus is 65535 and not 65536, so 0xFFFF never occurs and 6553500
    // is back at 0. The largest tick shows that the division is done in 64 bits, before narrowing.
    const std::vector<std::pair<std::uint64_t, std::uint16_t>> cases = {
        {0, 0},
        {99, 0},
        {100, 1},
        {123456789, 54937},
        {6553499, 65534},
        {6553500, 0},
        {18446744073709551615ull, static_cast<std::uint16_t>(184467440737095516ull % 65535)},
    };
    for (const auto &[tick, id] : cases) {
        SCOPED_TRACE(tick);
        EXPECT_EQ(ModbusTransactionId(tick), id);
    }
    // The same identifier in hex, to compare with the bytes D6 99 that open the TCP frame for this
    // tick below.
    EXPECT_EQ(ModbusTransactionId(123456789), 0xD699);
}

TEST(ModbusFrames, TcpAndRtuFrames)
{
    struct Case {
        const char *what;
        ModbusRequest request;
        std::uint16_t transactionId;
        std::string tcp;
        std::string rtu;
    };
    // The TCP length counts from the unit byte on: 6 for a request without values, and 11 for the
    // one that writes two registers (6, a byte count and 4 data bytes). That last request has a
    // count field of 0, yet its frames say 00 02, so the count comes from the values given.
    // Function codes are not checked: 0 and 200 are framed like the others.
    const std::vector<Case> cases = {
        {"read holding registers",
         {1, 3, 1000, 2},
         0x1234,
         HexBytes("12 34 00 00 00 06 01 03 03 E8 00 02"),
         HexBytes("01 03 03 E8 00 02 44 7B")},
        {"at tick 123456789",
         {1, 3, 1000, 8},
         54937,
         HexBytes("D6 99 00 00 00 06 01 03 03 E8 00 08"),
         HexBytes("01 03 03 E8 00 08 C4 7C")},
        {"read input registers",
         {1, 4, 6, 2},
         1,
         HexBytes("00 01 00 00 00 06 01 04 00 06 00 02"),
         HexBytes("01 04 00 06 00 02 91 CA")},
        {"function 16 carries no byte count",
         {7, 16, 0xABCD, 0x1234},
         0xFFFE,
         HexBytes("FF FE 00 00 00 06 07 10 AB CD 12 34"),
         HexBytes("07 10 AB CD 12 34 7C C3")},
        {"function 0",
         {0, 0, 0, 0},
         0,
         HexBytes("00 00 00 00 00 06 00 00 00 00 00 00"),
         HexBytes("00 00 00 00 00 00 00 1B")},
        // The Write Multiple Registers PDU of the Modbus application protocol's own example
        // (two registers from address 1: 00 0A and 01 02); both frames as pymodbus 3.0 builds
        // them for unit 17 and transaction 1.
        {"writing registers",
         {17, 16, 1, 0, {0x000A, 0x0102}},
         1,
         HexBytes("00 01 00 00 00 0B 11 10 00 01 00 02 04 00 0A 01 02"),
         HexBytes("11 10 00 01 00 02 04 00 0A 01 02 C6 F0")},
        {"function above 127",
         {255, 200, 65535, 65535},
         65534,
         HexBytes("FF FE 00 00 00 06 FF C8 FF FF FF FF"),
         HexBytes("FF C8 FF FF FF FF F4 50")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ModbusTcpFrame(c.transactionId, c.request), c.tcp);
        EXPECT_EQ(ModbusRtuFrame(c.request), c.rtu);
    }
}

TEST(ModbusFrames, RtuCrcNote)
{
    struct Case {
        const char *what;
        std::string reply;
        std::uint16_t expected;
        std::string note;
    };
    // The expected CRC covers everything but the last two bytes, which are read low byte first: 38
    // 44 is reported as 4438. The note pads no zeros, so AB 00 appears as AB. For a two-byte reply
    // nothing is left to cover, which gives 0xFFFF.
    const std::vector<Case> cases = {
        {"good", HexBytes("01 03 02 00 0A 38 43"), 0x4338, ""},
        {"one CRC byte off", HexBytes("01 03 02 00 0A 38 44"), 0x4338, ", CRC invalid 4338 / 4438"},
        {"carried CRC below 0x1000", HexBytes("01 03 02 00 0A AB 00"), 0x4338,
         ", CRC invalid 4338 / AB"},
        {"good exception", HexBytes("01 83 02 C0 F1"), 0xF1C0, ""},
        // pymodbus's computeCRC of 01 03 gives 40 21 (low byte first on the wire).
        {"short reply gets no note", HexBytes("01 03 02 00"), 0x2140, ""},
        {"empty", "", 0xFFFF, ""},
        {"two bytes", HexBytes("01 03"), 0xFFFF, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RtuExpectedCrc(c.reply), c.expected);
        EXPECT_EQ(RtuCrcNote(c.reply), c.note);
        // The flag and the note must agree, so replies of four bytes or fewer do not count as
        // mismatches although their last bytes differ from the expected CRC.
        EXPECT_EQ(RtuCrcMismatch(c.reply), !c.note.empty());
    }
}

} // namespace
} // namespace divezor
