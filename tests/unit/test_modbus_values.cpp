// Reply verdicts, exception texts, value conversions and the seven display formats.
// Replies are the worked examples of the program's documentation unless a row says otherwise.
#include "modbus/modbusvalues.h"

#include "snmp_captures.h"
#include "util/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace divezor {
namespace {

using snmptest::HexBytes;

// The decoders switch HexDumpBrackets as they go; each test gets the switch back as it was.
class ModbusDecode : public ::testing::Test {
protected:
    // GoogleTest calls this after a failed assertion as well, so a test that stops early does not
    // leave its setting of the global switch to the next one.
    void TearDown() override { HexDumpBrackets = saved_; }

private:
    // Each test runs on a fresh fixture object, so this reads the switch before the test body can
    // change it.
    bool saved_ = HexDumpBrackets.load();
};

// Builds a well-formed function 3 reply around the data. The length field counts the unit,
// function and byte-count bytes as well, hence the 3: four data bytes give 00 07 and a byte count
// of 04. The byte count is a single byte, so data must stay within 255 bytes for it to be true.
std::string TcpReply(std::string_view data)
{
    // Transaction 1, protocol 0, length, unit 1, function 3, byte count.
    const std::size_t length = data.size() + 3;
    return HexBytes("0001 0000") + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + HexBytes("01 03") + static_cast<char>(data.size()) +
           std::string(data);
}

TEST_F(ModbusDecode, WorkedExampleInEveryFormatAndOrderOverBothTransports)
{
    // Both replies carry the data 00 0A FF F6. They differ in what surrounds it: TCP puts nine
    // bytes in front, RTU three in front and a two-byte CRC behind, which must not show up as
    // values.
    const std::string tcp = HexBytes("00 01 00 00 00 07 01 03 04 00 0A FF F6");
    const std::string rtu = HexBytes("01 03 04 00 0A FF F6 1B 87");
    struct Case {
        int format;
        int order;
        std::string text;
    };
    // For 16-bit values orders 1 and 3 keep the bytes and 2 and 4 swap them: 00 0A becomes 0A 00,
    // 2560. For 32-bit values the four differ: order 2 reads F6 FF 0A 00, order 3 reads 00 0A F6
    // FF and order 4 reads FF F6 00 0A.
    const std::vector<Case> cases = {
        {kFormatInt16, 1, "10 -10 "}, {kFormatInt16, 2, "2560 -2305 "},
        {kFormatInt16, 3, "10 -10 "}, {kFormatInt16, 4, "2560 -2305 "},
        {kFormatInt32, 1, "720886 "}, {kFormatInt32, 2, "-151057920 "},
        {kFormatInt32, 3, "718591 "}, {kFormatInt32, 4, "-655350 "},
    };
    std::vector<Case> all = cases;
    // The byte order leaves these formats alone.
    for (int order = 1; order <= 4; ++order) {
        all.push_back({kFormatBinary, order, "00000000 00001010 11111111 11110110 "});
        all.push_back({kFormatHex, order, "00 0A FF F6"});
        // The plain string turns the zero byte into a tab and keeps the line feed. The filtered
        // one below turns both into blanks, and both leave bytes above 0x7F as they are.
        all.push_back({kFormatString, order, "\t\n\xFF\xF6"});
        all.push_back({kFormatFilteredString, order, "  \xFF\xF6"});
    }
    // Brackets start switched on, yet the hex rows expect none, so the hex format has to switch
    // them off by itself.
    HexDumpBrackets = true;
    for (const Case &c : all) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " order " + std::to_string(c.order));
        EXPECT_EQ(DecodeTcpReply(tcp, 3, c.format, c.order, "."), c.text);
        EXPECT_EQ(DecodeRtuReply(rtu, 3, c.format, c.order, "."), c.text);
    }
}

TEST_F(ModbusDecode, DataPartExamples)
{
    struct Case {
        const char *what;
        std::string data;
        int format;
        int order;
        std::string text;
    };
    // A remainder of two or three bytes still counts as one more 32-bit value, and being too short
    // it yields the sentinel: -1 for int32, -1E-20 for float. A single leftover byte is dropped. A
    // lone byte read as int16 is a value of its own, so FF gives 255 and not -1.
    const std::vector<Case> cases = {
        {"two floats", HexBytes("41 20 00 00 3F C0 00 00"), kFormatFloat32, 1, "10 1.5 "},
        {"float, halves swapped", HexBytes("00 00 41 20"), kFormatFloat32, 4, "10 "},
        {"2-byte remainder gives -1", HexBytes("00 00 00 01 00 02"), kFormatInt32, 1, "1 -1 "},
        {"3-byte remainder gives -1", HexBytes("00 00 00 01 00 02 03"), kFormatInt32, 1, "1 -1 "},
        {"1-byte remainder dropped", HexBytes("00 00 00 01 09"), kFormatInt32, 1, "1 "},
        {"float remainder gives -1E-20", HexBytes("3F C0 00 00 00 02"), kFormatFloat32, 1,
         "1.5 -1E-20 "},
        {"odd byte dropped", HexBytes("00 05 07"), kFormatInt16, 1, "5 "},
        {"one byte alone", HexBytes("FF"), kFormatInt16, 1, "255 "},
        {"short int32", HexBytes("00 0A FF"), kFormatInt32, 1, "-1 "},
        {"zeros become one tab per run", HexBytes("41 42 00 00 43 00"), kFormatString, 1,
         "AB\tC\t"},
        {"leading zeros", HexBytes("00 00 00 41"), kFormatString, 1, "\tA"},
        {"controls become blanks", HexBytes("41 0D 0A 42"), kFormatFilteredString, 1, "A  B"},
        {"high bytes kept", HexBytes("1F 20 7F FF"), kFormatFilteredString, 1, "  \x7F\xFF"},
        {"binary of one byte", HexBytes("81"), kFormatBinary, 2, "10000001 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeTcpReply(TcpReply(c.data), 3, c.format, c.order, "."), c.text);
    }
}

TEST_F(ModbusDecode, FunctionFiveTakesTheEchoedValueAndEmptyDataGivesSentinels)
{
    // Function 5 echoes address 0x0010 and value FF00; its data part is the value alone.
    const std::string echo = HexBytes("00 01 00 00 00 06 01 05 00 10 FF 00");
    // For function 5 the data begins one byte later than for other functions, because the echoed
    // address takes two bytes where a read reply has its one-byte count. In TCP that is offset 10
    // instead of 9, in RTU 4 instead of 3. FF 00 is then -256.
    EXPECT_EQ(DecodeTcpReply(echo, 5, kFormatInt16, 1, "."), "-256 ");
    EXPECT_EQ(DecodeRtuReply(HexBytes("01 05 00 10 FF 00 8D FF"), 5, kFormatInt16, 1, "."),
              "-256 ");
    // The same bytes read for function 6 start right after the byte-count position.
    EXPECT_EQ(DecodeTcpReply(echo, 6, kFormatHex, 1, "."), "10 FF 00");

    // Both replies end where the function 5 value would begin. The TCP one is nine bytes long
    // here, which is the exception length and would be dumped as an error, so the loop adds the
    // address's low byte to reach ten. The RTU one has its two CRC bytes and is six long.
    const std::string cutTcp = HexBytes("00 01 00 00 00 04 01 05 00");
    const std::string cutRtu = HexBytes("01 05 00 10 00 00");
    struct Case {
        int format;
        std::string text;
    };
    // Numeric formats give one sentinel for an empty data part, while the formats that work byte
    // by byte give an empty text. The int16 sentinel is -32768, unlike the -1 of int32.
    const std::vector<Case> cases = {
        {kFormatInt16, "-32768 "},   {kFormatInt32, "-1 "}, {kFormatFloat32, "-1E-20 "},
        {kFormatBinary, ""},         {kFormatString, ""},   {kFormatHex, ""},
        {kFormatFilteredString, ""},
    };
    HexDumpBrackets = true;
    for (const Case &c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        EXPECT_EQ(DecodeTcpReply(cutTcp + HexBytes("10"), 5, c.format, 1, "."), c.text);
        EXPECT_EQ(DecodeRtuReply(cutRtu, 5, c.format, 1, "."), c.text);
    }
}

TEST_F(ModbusDecode, ShortRepliesAndExceptionLengths)
{
    // Starting with brackets off makes it visible that the error dump itself turns them on.
    HexDumpBrackets = false;
    const std::string tcp = HexBytes("00 01 00 00 00 03 01 83 02");
    const std::string rtu = HexBytes("01 83 02 C0 F1");
    EXPECT_EQ(DecodeTcpReply("", 3, kFormatInt16, 1, "."), "No Data");
    // One byte less than an exception reply, which has nine bytes over TCP and five over RTU,
    // counts as no data at all.
    EXPECT_EQ(DecodeTcpReply(tcp.substr(0, 8), 3, kFormatInt16, 1, "."), "No Data");
    EXPECT_EQ(DecodeRtuReply(rtu.substr(0, 4), 3, kFormatInt16, 1, "."), "No Data");

    // A reply of the exception length is dumped whatever it holds, and brackets come on.
    EXPECT_EQ(DecodeTcpReply(tcp, 3, kFormatHex, 1, "."), "Error: [ 00 01 00 00 00 03 01 83 02 ]");
    EXPECT_TRUE(HexDumpBrackets);
    // Switched off again so that the RTU decoder has to prove the same effect and cannot profit
    // from the TCP call.
    HexDumpBrackets = false;
    EXPECT_EQ(DecodeRtuReply(rtu, 3, kFormatInt16, 1, "."), "Error: [ 01 83 02 C0 F1 ]");
    EXPECT_EQ(DecodeRtuReply(HexBytes("01 03 02 00 0A"), 3, kFormatInt16, 1, "."),
              "Error: [ 01 03 02 00 0A ]");

    // The hex format switches brackets off and leaves them off.
    EXPECT_EQ(DecodeRtuReply(HexBytes("01 03 02 00 0A 38 43"), 3, kFormatHex, 1, "."), "00 0A");
    EXPECT_FALSE(HexDumpBrackets);
}

TEST_F(ModbusDecode, NotANumberFailsAndInfinityIsWrittenUntrimmed)
{
    const std::string nan = TcpReply(HexBytes("7F C0 00 00"));
    HexDumpBrackets = true;
    const std::string text = DecodeTcpReply(nan, 3, kFormatFloat32, 1, ".");
    EXPECT_EQ(text, "Data Convert error: [ 00 01 00 00 00 07 01 03 04 7F C0 00 00 ]");
    // The reply's function byte is a plain 03 without the exception bit, so there is no exception
    // text to report. The verdict fails all the same, and a caller must therefore not take an
    // empty errorText for success.
    const ModbusVerdict verdict = CheckModbusReply(ModbusTransport::Tcp, nan, text);
    EXPECT_TRUE(verdict.failed);
    EXPECT_EQ(verdict.errorText, "");
    // The failure text takes whichever form the switch holds at that moment.
    HexDumpBrackets = false;
    EXPECT_EQ(DecodeTcpReply(nan, 3, kFormatFloat32, 1, "."),
              "Data Convert error: 00 01 00 00 00 07 01 03 04 7F C0 00 00");
    // A NaN after a good value still fails the whole text.
    EXPECT_EQ(
        DecodeTcpReply(TcpReply(HexBytes("3F C0 00 00 FF C0 00 01")), 3, kFormatFloat32, 1, ".")
            .rfind("Data Convert error: ", 0),
        0u);
    // An infinity has the same exponent bits as a NaN but an empty fraction. It is a printable
    // value and must not end in the conversion error.
    EXPECT_EQ(
        DecodeTcpReply(TcpReply(HexBytes("7F 80 00 00 FF 80 00 00")), 3, kFormatFloat32, 1, "."),
        "INF -INF ");
    // The other orders find the NaN in other places.
    EXPECT_EQ(DecodeTcpReply(TcpReply(HexBytes("00 00 C0 7F")), 3, kFormatFloat32, 2, ".")
                  .rfind("Data Convert error: ", 0),
              0u);
}

TEST_F(ModbusDecode, ValuesAsNumbersFollowTheTextOverBothTransports)
{
    // The documented worked examples and data parts, as numbers: what each text shows.
    struct Case {
        const char *what;
        std::string data;
        int function;
        int format;
        int order;
        std::vector<double> values;
    };
    const std::string example = HexBytes("00 0A FF F6");
    // Binary and hex yield one unsigned number per byte, so FF is 255 whatever the order. The
    // string formats yield none. Sentinels appear among the numbers just as in the text, so a
    // reader of the values cannot take -1 or -32768 as proof of a received value.
    const std::vector<Case> cases = {
        {"int16 ABCD", example, 3, kFormatInt16, 1, {10, -10}},
        {"int16 DCBA", example, 3, kFormatInt16, 2, {2560, -2305}},
        {"int32 ABCD", example, 3, kFormatInt32, 1, {720886}},
        {"int32 DCBA", example, 3, kFormatInt32, 2, {-151057920}},
        {"int32 BADC", example, 3, kFormatInt32, 3, {718591}},
        {"int32 CDAB", example, 3, kFormatInt32, 4, {-655350}},
        {"two floats", HexBytes("41 20 00 00 3F C0 00 00"), 3, kFormatFloat32, 1, {10, 1.5}},
        {"float, halves swapped", HexBytes("00 00 41 20"), 3, kFormatFloat32, 4, {10}},
        {"2-byte remainder gives -1", HexBytes("00 00 00 01 00 02"), 3, kFormatInt32, 1, {1, -1}},
        {"odd byte dropped", HexBytes("00 05 07"), 3, kFormatInt16, 1, {5}},
        {"infinities untrimmed",
         HexBytes("7F 80 00 00 FF 80 00 00"),
         3,
         kFormatFloat32,
         1,
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}},
        {"binary: each byte", example, 3, kFormatBinary, 2, {0, 10, 255, 246}},
        {"hex: each byte", example, 3, kFormatHex, 4, {0, 10, 255, 246}},
        {"string: no numbers", HexBytes("41 42 00 00 43 00"), 3, kFormatString, 1, {}},
        {"filtered string: no numbers", HexBytes("41 0D"), 3, kFormatFilteredString, 1, {}},
        {"function 5 echo", HexBytes("FF 00"), 5, kFormatInt16, 1, {-256}},
        {"function 5 without its value: the sentinel", "", 5, kFormatInt16, 1, {-32768}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // TCP: transaction 1, protocol 0, length, unit 1, function, byte count (for function
        // 5 the echoed address's high byte stands there, its low byte follows).
        std::string tcp = HexBytes("00 01 00 00 00") + char(c.data.size() + 3 + (c.function == 5)) +
                          HexBytes("01") + char(c.function) + char(c.data.size());
        std::string rtu = HexBytes("01") + char(c.function) + char(c.data.size());
        // Function 5 data starts one byte later, so the address's low byte goes in before it. The
        // TCP length above already counts this byte: for FF 00 it is 2 + 3 + 1 = 6.
        if (c.function == 5) {
            tcp += HexBytes("10");
            rtu += HexBytes("10");
        }
        tcp += c.data;
        // The two bytes may hold anything but must be present, since the RTU decoder cuts two
        // bytes off the end before reading the data.
        rtu += c.data + HexBytes("00 00"); // the CRC plays no part in the values
        for (const auto &[transport, reply] :
             {std::pair{ModbusTransport::Tcp, tcp}, std::pair{ModbusTransport::Rtu, rtu}}) {
            const ModbusDecoded decoded =
                DecodeModbusReply(transport, reply, c.function, c.format, c.order, ".");
            EXPECT_EQ(decoded.values, c.values);
            // The data part is returned as received: it equals the input for each byte order and
            // for function 5 without the address byte.
            EXPECT_EQ(decoded.data, c.data);
            // The combined decoder must give the same text as the decoder of its transport, so a
            // change to one of them has to be made to both.
            EXPECT_EQ(decoded.text,
                      transport == ModbusTransport::Tcp
                          ? DecodeTcpReply(reply, c.function, c.format, c.order, ".")
                          : DecodeRtuReply(reply, c.function, c.format, c.order, "."));
        }
    }
}

TEST_F(ModbusDecode, RepliesWithoutValuesGiveNoNumbers)
{
    // Two questions are asked of each reply: whether it yields numbers and whether it carries an
    // exception code. The code needs the full exception length as well as the high bit in the
    // function byte, so 01 83 02 C0 gives none. In the NaN row the good 1.5 in front is discarded
    // together with the NaN.
    const struct {
        const char *what;
        ModbusTransport transport;
        std::string reply;
        int format;
        std::optional<int> exception;
    } cases[] = {
        {"no reply", ModbusTransport::Tcp, "", kFormatInt16, std::nullopt},
        {"RTU exception 2", ModbusTransport::Rtu, HexBytes("01 83 02 C0 F1"), kFormatInt16, 2},
        {"TCP exception 7", ModbusTransport::Tcp, HexBytes("00 01 00 00 00 03 01 83 07"),
         kFormatInt32, 7},
        {"exception length, no exception", ModbusTransport::Rtu, HexBytes("01 03 02 00 0A"),
         kFormatInt16, std::nullopt},
        {"a short exception is no reply", ModbusTransport::Rtu, HexBytes("01 83 02 C0"),
         kFormatInt16, std::nullopt},
        {"NaN", ModbusTransport::Tcp, TcpReply(HexBytes("3F C0 00 00 7F C0 00 00")), kFormatFloat32,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ModbusDecoded decoded = DecodeModbusReply(c.transport, c.reply, 3, c.format, 1, ".");
        EXPECT_TRUE(decoded.values.empty());
        EXPECT_EQ(ModbusExceptionCode(c.transport, c.reply), c.exception);
    }
}

TEST(ModbusValues, ByteOrders)
{
    const std::string bytes = HexBytes("11 22 33 44");
    // Order 3 keeps the first two bytes and swaps the last two; order 4 swaps the two halves and
    // leaves the bytes within them alone.
    const std::vector<std::pair<int, std::int32_t>> int32 = {
        {1, 0x11223344}, {2, 0x44332211}, {3, 0x11224433}, {4, 0x33441122}};
    for (const auto &[order, value] : int32) {
        SCOPED_TRACE("order " + std::to_string(order));
        EXPECT_EQ(BytesToInt32(bytes, order), value);
        // A 16-bit read of a longer input uses its first two bytes, so what matters is whether the
        // order is odd or even.
        EXPECT_EQ(BytesToInt16(bytes, order), (order % 2) ? 0x1122 : 0x2211);
    }
    EXPECT_EQ(BytesToInt32(bytes, 3), 287458355);
    // Too little input is answered with a value and not an error. The int32 sentinel -1 is also
    // what FF FF FF FF reads as, so a caller that must tell them apart has to check the length
    // first. A single byte given to the 16-bit read is no failure: 80 is 128.
    EXPECT_EQ(BytesToInt16("", 1), -32768);
    EXPECT_EQ(BytesToInt16(HexBytes("80"), 2), 128);
    EXPECT_EQ(BytesToInt32(HexBytes("FF FF FF"), 1), -1);
    EXPECT_EQ(BytesToInt32(HexBytes("80 00 00 00"), 1), std::numeric_limits<std::int32_t>::min());
    EXPECT_DOUBLE_EQ(BytesToFloat32(HexBytes("00 00 20 41"), 2), 10.0);
    EXPECT_DOUBLE_EQ(BytesToFloat32(HexBytes("00 00 41 20"), 4), 10.0);
    // The trimming to five decimals happens in this function and not in the text step, which is
    // why pi comes back as exactly 3.14159.
    EXPECT_DOUBLE_EQ(BytesToFloat32(HexBytes("40 49 DB 0F"), 3), 3.14159);
    EXPECT_DOUBLE_EQ(BytesToFloat32(HexBytes("41 20 00"), 1), -1e-20);
}

TEST(ModbusValues, FloatsAreTrimmedToFiveDecimalsTiesToEven)
{
    struct Case {
        const char *hex;
        std::string text;
    };
    // The tie rows need values that binary holds exactly: 0.015625 is 1/64 and 0.046875 is 3/64,
    // so scaling by 100000 really ends in .5. Rounding half up would give 0.01563 for the first.
    // Very large values skip the trimming and show the fifteen digits of the unrounded number.
    const std::vector<Case> cases = {
        {"3D CC CC CD", "0.1"},     // 0.100000001490116 as a single
        {"40 49 0F DB", "3.14159"}, // pi
        {"3C 80 00 00", "0.01562"}, // 1562.5 hundred-thousandths: down to even
        {"3D 40 00 00", "0.04688"}, // 4687.5: up to even
        {"BF C0 00 00", "-1.5"},
        {"B3 D6 BF 95", "0"},                    // -1e-7 trims to zero, not minus zero
        {"5F 00 00 00", "9.22337203685478E+18"}, // 2^63: beyond 64-bit hundred-thousandths
        {"60 AD 78 EC", "1.00000002004088E+20"}, // 1e20 and above stay as they are
        {"00 00 00 00", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(FloatText(BytesToFloat32(HexBytes(c.hex), 1), "."), c.text);
    }
    // NaN and infinity have to come through the trimming unchanged, because the reply decoder
    // turns the one into a conversion error and writes the other as INF.
    EXPECT_TRUE(std::isnan(BytesToFloat32(HexBytes("7F C0 00 00"), 1)));
    EXPECT_TRUE(std::isinf(BytesToFloat32(HexBytes("FF 80 00 00"), 1)));
}

TEST(ModbusValues, FloatTextUsesTheGivenSeparatorAndFifteenDigits)
{
    EXPECT_EQ(FloatText(1.5, ","), "1,5");
    // Small numbers switch to an exponent of at least two digits. The mantissa here is a single
    // digit, so the separator does not appear.
    EXPECT_EQ(FloatText(-0.00001, ","), "-1E-05");
    // Fifteen digits still fit as a whole number. The sixteenth forces the exponent form and is
    // rounded away: ...3456 ends as ...346.
    EXPECT_EQ(FloatText(123456789012345.0, "."), "123456789012345");
    EXPECT_EQ(FloatText(1234567890123456.0, "."), "1.23456789012346E+15");
    // The separator is a string and may be longer than one byte; this one is the two-byte UTF-8
    // form of U+066B. The expected literal is split because a 5 directly after \xAB would be read
    // as part of the hex escape.
    EXPECT_EQ(
        DecodeRtuReply(HexBytes("01 03 04 3F C0 00 00 00 00"), 3, kFormatFloat32, 1, "\xD9\xAB"),
        "1\xD9\xAB"
        "5 ");
}

TEST(ModbusVerdictTest, FailuresAndErrorTexts)
{
    struct Case {
        const char *what;
        ModbusTransport transport;
        std::string reply;
        std::string valueText;
        bool failed;
        std::string errorText;
    };
    // Failure and error text are separate results: short replies and error-like value texts fail
    // with an empty text, while an exception adds its wording after a leading blank. The value
    // text is searched without regard to case, so received characters such as "TeRror" fail a
    // sound reply. Transaction and unit are not compared with the request.
    const std::vector<Case> cases = {
        {"empty", ModbusTransport::Tcp, "", "No Data", true, ""},
        {"TCP 8 bytes", ModbusTransport::Tcp, HexBytes("00 01 00 00 00 02 01 03"), "No Data", true,
         ""},
        {"RTU 4 bytes", ModbusTransport::Rtu, HexBytes("01 03 02 00"), "No Data", true, ""},
        {"RTU exception 2", ModbusTransport::Rtu, HexBytes("01 83 02 C0 F1"),
         "Error: [ 01 83 02 C0 F1 ]", true, " Illegal data address"},
        {"TCP exception 2", ModbusTransport::Tcp, HexBytes("00 01 00 00 00 03 01 83 02"),
         "Error: [ 00 01 00 00 00 03 01 83 02 ]", true, " Illegal data address"},
        {"exception 7 has no text", ModbusTransport::Rtu, HexBytes("01 83 07 00 F2"),
         "Error: [ 01 83 07 00 F2 ]", true, " Unknown Error"},
        {"5-byte RTU reply that is no exception", ModbusTransport::Rtu, HexBytes("01 03 02 00 0A"),
         "Error: [ 01 03 02 00 0A ]", true, ""},
        {"good values", ModbusTransport::Rtu, HexBytes("01 03 02 00 0A 38 43"), "10 ", false, ""},
        {"string spelling eRr", ModbusTransport::Tcp, TcpReply("TeRror"), "TeRror", true, ""},
        {"reply of another transaction and unit", ModbusTransport::Tcp,
         HexBytes("77 77 00 00 00 05 09 04 02 00 0A"), "10 ", false, ""},
        // An exception code after a longer reply counts too: nothing else is compared.
        {"long reply with high function byte", ModbusTransport::Rtu, HexBytes("01 84 01 00 00 00"),
         "0 ", true, " Illegal function"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ModbusVerdict verdict = CheckModbusReply(c.transport, c.reply, c.valueText);
        EXPECT_EQ(verdict.failed, c.failed);
        EXPECT_EQ(verdict.errorText, c.errorText);
    }
}

TEST(ModbusVerdictTest, ErrorTexts)
{
    // These texts have no leading blank; CheckModbusReply puts it in front. Codes in the gaps of
    // the table, such as 7, 9 and 0x0C, and those beyond its end share one fallback text.
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "Illegal function"},
        {2, "Illegal data address"},
        {3, "Illegal data value"},
        {4, "Slave device failure"},
        {5, "Acknowledge"},
        {6, "Slave device busy"},
        {8, "Memory parity error"},
        {0x0A, "Gateway path unavailable"},
        {0x0B, "Gateway target device failed to respond"},
        {0x20, "Character Receive Timeout"},
        {0x21, "Illegal data size"},
        {0x22, "Illegal Device Address"},
        {0x23, "Illegal destination address"},
        {0x24, "Illegal Destination Size"},
        {0x25, "No Response"},
        {0x66, "TX Buffer Overrun"},
        {0x67, "Send Timeout"},
        {0x6B, "Data Size Overrun"},
        {0x6E, "String Overrun"},
        {0x78, "Invalid Pointer"},
        {0x96, "CRC Error"},
        {0xE8, "Invalid Memory Address"},
        {0xE9, "Transmition Buffer Too Small"},
        {0, "Unknown Error"},
        {7, "Unknown Error"},
        {9, "Unknown Error"},
        {0x0C, "Unknown Error"},
        {255, "Unknown Error"},
    };
    for (const auto &[code, text] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ModbusErrorText(code), text);
    }
}

TEST_F(ModbusDecode, UnknownFormatIsAConversionFailure)
{
    // The reply itself is good and decodes to 10 as int16, so the failure comes from the format
    // number 8 alone. The switch is set first because a conversion error follows it, whereas the
    // dump of an exception turns brackets on itself.
    HexDumpBrackets = true;
    EXPECT_EQ(DecodeRtuReply(HexBytes("01 03 02 00 0A 38 43"), 3, 8, 1, "."),
              "Data Convert error: [ 01 03 02 00 0A 38 43 ]");
}

} // namespace
} // namespace divezor
