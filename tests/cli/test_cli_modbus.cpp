// divezor modbus against pymodbus over TCP and over a socat pty pair. The expected values
// come from the register map that modbus_server.py documents (10, -10, 10.0, 1.5, "Divezor").
#include "cli_process.h"
#include "json_lines.h"
#include "modbus_fixtures.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <regex>
#include <system_error>
#include <vector>

namespace divezor {
namespace {

using testing::CliProcess;
using testing::ModbusRtuPeer;
using testing::ModbusTcpPeer;
using testing::RunCli;

// The C locale: a point for the decimal separator, whatever the machine's settings.
const std::vector<std::string> kLocale = {"LC_ALL=C"};

struct ValueCase {
    const char *function;
    const char *reg;
    const char *count;
    const char *format;
    const char *order;
    std::string line;
};

void PrintTo(const ValueCase &value, std::ostream *out)
{
    *out << value.format << ' ' << value.order << " function " << value.function << " at "
         << value.reg;
}

class ModbusTcpValues : public ::testing::TestWithParam<ValueCase> {
protected:
    static void SetUpTestSuite() { peer = new ModbusTcpPeer; }
    static void TearDownTestSuite() { delete peer; }
    static ModbusTcpPeer *peer;
};
ModbusTcpPeer *ModbusTcpValues::peer = nullptr;

TEST_P(ModbusTcpValues, PrintsTheValuesInTheChosenFormat)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    const ValueCase &value = GetParam();
    const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "--function",
                                value.function, "--register", value.reg, "--count", value.count,
                                "--format", value.format, "--order", value.order},
                               30000, kLocale);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, value.line + "\n");
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    RegisterMap, ModbusTcpValues,
    ::testing::Values(ValueCase{"3", "0", "2", "int16", "ABCD", "Recv < { 10 -10 }"},
                      ValueCase{"3", "0", "2", "int16", "DCBA", "Recv < { 2560 -2305 }"},
                      ValueCase{"3", "0", "2", "int32", "ABCD", "Recv < { 720886 }"},
                      ValueCase{"3", "0", "2", "int32", "CDAB", "Recv < { -655350 }"},
                      ValueCase{"3", "2", "4", "float32", "ABCD", "Recv < { 10 1.5 }"},
                      ValueCase{"4", "0", "1", "int16", "ABCD", "Recv < { 10 }"},
                      ValueCase{"4", "0", "1", "binary", "DCBA", "Recv < { 00000000 00001010 }"},
                      ValueCase{"3", "0", "2", "hex", "ABCD", "Recv < { 00 0A FF F6}"},
                      ValueCase{"3", "6", "4", "filtered", "ABCD", "Recv < { Divezor }"}));

TEST_F(ModbusTcpValues, RangesAndMbpollLettersAskForTheSameRegisters)
{
    // Each line is asked once with long options and once in the other form.
    const struct {
        std::vector<std::string> words;
        std::string line;
    } cases[] = {
        {{"--register", "0-3"}, "Recv < { 10 -10 16672 0 }"},
        {{"-r", "0:1"}, "Recv < { 10 -10 }"},
        {{"-r1-1"}, "Recv < { -10 }"},
        {{"-a", "1", "-r", "0", "-c", "2", "-t", "4:int"}, "Recv < { 720886 }"},
        {{"-r2", "-c4", "-t", "3:float"}, "Recv < { 10 1.5 }"},
        {{"-1", "-r", "0", "-c1", "-t3"}, "Recv < { 10 }"},
        {{"-r", "0", "-c", "2", "-o", "2.5"}, "Recv < { 10 -10 }"},
    };
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    for (const auto &c : cases) {
        std::vector<std::string> arguments = {"modbus", "tcp", "127.0.0.1:" + peer->Port()};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(arguments.back());
        const auto result = RunCli(arguments, 30000, kLocale);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.line + "\n");
    }
}

TEST_F(ModbusTcpValues, AnExceptionIsAFailureWithItsText)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "--register", "100",
                                "--count", "2", "--raw"});
    EXPECT_EQ(result.exitCode, 1);
    // The frames still show what went over the wire.
    const std::regex frames(R"(Send > \[ ([0-9A-F]{2} [0-9A-F]{2}) 00 00 00 06 01 03 00 64 00 02 \]
RECV < \[ \1 00 00 00 03 01 83 02 \]
)");
    EXPECT_TRUE(std::regex_match(result.out, frames)) << result.out;
    EXPECT_NE(result.err.find(" 01 83 02 ] Illegal data address\n"), std::string::npos)
        << result.err;
}

using testing::ExpectMembers;

// One --json exchange's record, read back by Python's json module.
testing::JsonRecord OneJsonRecord(const testing::CliResult &result)
{
    const auto records = testing::JsonLinesOf(result.out);
    EXPECT_EQ(records.size(), 1u) << result.out;
    return records.empty() ? testing::JsonRecord() : records[0];
}

TEST_F(ModbusTcpValues, JsonGivesTheValuesAsNumbersAndTheFramesAsHex)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    // The data parts are the register map of modbus_server.py: registers 0 and 1 are
    // 00 0A FF F6, registers 2 to 5 are 10.0 and 1.5 as singles (41 20 00 00 3F C0 00 00), and
    // 6 to 9 "Divezor" and a zero byte. The other orders' numbers are Python's
    // struct.unpack of the rearranged bytes ("<hh", ">i" of FF F6 00 0A, ">f" of F6 FF 0A 00).
    const struct {
        const char *function;
        const char *reg;
        const char *count;
        const char *format;
        const char *order;
        std::string data;
        std::string values; // as Python's json.dumps writes the array
        std::string text;
    } cases[] = {
        {"3", "0", "2", "int16", "ABCD", "000afff6", "[10, -10]", "10 -10 "},
        {"3", "0", "2", "int16", "DCBA", "000afff6", "[2560, -2305]", "2560 -2305 "},
        {"3", "0", "2", "int32", "ABCD", "000afff6", "[720886]", "720886 "},
        {"3", "0", "2", "int32", "CDAB", "000afff6", "[-655350]", "-655350 "},
        {"3", "2", "4", "float32", "ABCD", "412000003fc00000", "[10, 1.5]", "10 1.5 "},
        {"4", "2", "4", "float32", "BADC", "412000003fc00000", "[10, 1.5]", "10 1.5 "},
        // Beyond 1e20 a single is not trimmed: every bit of it reaches the reader.
        {"3", "0", "2", "float32", "DCBA", "000afff6", "[-2.5864033652781593e+33]",
         "-2.58640336527816E+33 "},
        {"4", "0", "2", "hex", "CDAB", "000afff6", "[0, 10, 255, 246]", "00 0A FF F6"},
        {"4", "0", "1", "binary", "ABCD", "000a", "[0, 10]", "00000000 00001010 "},
        {"3", "6", "4", "string", "ABCD", "446976657a6f7200", "[]", "Divezor\t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.order + " at " + c.reg);
        const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "--function",
                                    c.function, "--register", c.reg, "--count", c.count, "--format",
                                    c.format, "--order", c.order, "--json"},
                                   30000, kLocale);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const testing::JsonRecord record = OneJsonRecord(result);
        ExpectMembers(record, {{"transport", "string", "tcp"},
                               {"target", "string", "127.0.0.1:" + peer->Port()},
                               {"unit", "number", "1"},
                               {"function", "number", c.function},
                               {"register", "number", c.reg},
                               {"count", "number", c.count},
                               {"format", "string", c.format},
                               {"order", "string", c.order},
                               {"sent", "boolean", "true"},
                               {"ok", "boolean", "true"},
                               {"error", "string", ""},
                               {"exception", "null", "null"},
                               {"values", "array", c.values},
                               {"text", "string", c.text},
                               {"data", "string", c.data},
                               {"crc_mismatch", "boolean", "false"},
                               {"link_error", "string", ""}});
        if (record.count("values.0")) {
            EXPECT_EQ(record.at("values.0@type"), "number");
        }
        // The frames as they went: the request's PDU, and a reply that echoes the request's
        // transaction identifier and carries the data part after its byte count.
        const auto hex = [](const char *number) {
            char text[8];
            std::snprintf(text, sizeof text, "%04x", std::stoi(number));
            return std::string(text);
        };
        const std::regex request("([0-9a-f]{4})00000006010" + std::string(c.function) + hex(c.reg) +
                                 hex(c.count));
        std::smatch frame;
        const std::string sent = record.count("request") ? record.at("request") : "";
        ASSERT_TRUE(std::regex_match(sent, frame, request)) << sent;
        const std::size_t size = c.data.size() / 2;
        char header[64];
        std::snprintf(header, sizeof header, "0000%04zx010%s%02zx", size + 3, c.function, size);
        EXPECT_EQ(record.at("reply"), frame[1].str() + header + c.data);
    }
}

TEST_F(ModbusTcpValues, JsonNumbersKeepTheirPointWhateverTheLocale)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    // German writes a decimal comma: the text follows the user's region, the numbers do not.
    const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "--register", "2",
                                "--count", "4", "--format", "float32", "--json"},
                               30000, {"LC_ALL=de_DE.UTF-8"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectMembers(OneJsonRecord(result),
                  {{"values", "array", "[10, 1.5]"}, {"text", "string", "10 1,5 "}});
}

TEST_F(ModbusTcpValues, JsonOfAnExceptionGivesItsCode)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "--register", "100",
                                "--count", "2", "--json"});
    EXPECT_EQ(result.exitCode, 1);
    const testing::JsonRecord record = OneJsonRecord(result);
    ExpectMembers(record, {{"sent", "boolean", "true"},
                           {"ok", "boolean", "false"},
                           {"exception", "number", "2"},
                           {"values", "array", "[]"},
                           {"data", "string", ""},
                           {"link_error", "string", ""}});
    // The exception reply: the request's identifier, length 3, unit 1, 0x83 and code 2.
    const std::string request = record.count("request") ? record.at("request") : "";
    ASSERT_EQ(request.size(), 24u);
    EXPECT_EQ(record.at("reply"), request.substr(0, 4) + "00000003018302");
    EXPECT_NE(record.at("error").find("] Illegal data address"), std::string::npos)
        << record.at("error");
    // Standard error still carries the failure, as without --json.
    EXPECT_EQ(result.err, record.at("error") + "\n");
}

// The line of one matrix cell ("float32 CDAB  ..."), empty when there is none.
std::string MatrixLine(const std::string &out, const std::string &cell)
{
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        if (line.rfind(cell + ' ', 0) == 0)
            return line;
        at = end + 1;
    }
    return {};
}

TEST_F(ModbusTcpValues, MatrixShowsTheKnownValueInItsOrderAndExpectNamesTheMatches)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    // modbus_server.py holds 23.75 (float32), -123456789 (int32) and 1234.5678 (float64),
    // packed by Python's struct in the four arrangements. The matches beyond the sent order
    // are what Python finds reading those bytes in every kind and arrangement: 23.75 is
    // 41 BE 00 00, whose last two bytes are equal, so ABDC (the list's Big-Mid) reads it too;
    // eight registers hold 23.75 once in every arrangement.
    const struct {
        const char *reg;
        const char *count;
        const char *expect;
        const char *cell;
        std::string matches;
        const char *shown = nullptr; // the cell's value when it is not the expected one
    } cases[] = {
        {"10", "2", "23.75", "float32 ABCD", "float32 ABCD, float32 ABDC"},
        {"12", "2", "23.75", "float32 DCBA", "float32 DCBA"},
        {"14", "2", "23.75", "float32 BADC", "float32 BADC"},
        {"16", "2", "23.75", "float32 CDAB", "float32 CDAB"},
        {"10", "8", "23.75", "float32 CDAB",
         "float32 ABCD, float32 DCBA, float32 BADC, float32 CDAB, float32 ABDC"},
        {"18", "2", "-123456789", "int32 ABCD", "int32 ABCD"},
        {"20", "2", "-123456789", "int32 DCBA", "int32 DCBA"},
        {"22", "2", "-123456789", "int32 BADC", "int32 BADC"},
        {"24", "2", "-123456789", "int32 CDAB", "int32 CDAB"},
        {"26", "4", "1234.5678", "float64 ABCD", "float64 ABCD"},
        {"30", "4", "1234.5678", "float64 DCBA", "float64 DCBA"},
        {"34", "4", "1234.5678", "float64 BADC", "float64 BADC"},
        {"38", "4", "1234.5678", "float64 CDAB", "float64 CDAB"},
        {"18", "2", "23.75", "int32 ABCD", "none", "-123456789"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " at " + c.reg);
        const auto result =
            RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "-r", c.reg, "-c", c.count,
                    "--matrix", "--expect", c.expect},
                   30000, kLocale);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(MatrixLine(result.out, c.cell).find(c.shown ? c.shown : c.expect),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("\nMatches " + std::string(c.expect) + ": " + c.matches + "\n"),
                  std::string::npos)
            << result.out;
    }
}

TEST_F(ModbusTcpValues, MatrixNamesTheSettingOfEachReadingAndMarksTheCurrentOne)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    // Registers 0 and 1 are 00 0A FF F6, the documented example: int32 reads 720886 with
    // --order ABCD, 718591 with BADC (the list's Big-Mid, b0 b1 b3 b2) and -655350 with
    // CDAB; BADC as vendors mean it, the bytes of each register swapped (0A 00 F6 FF), is
    // struct.unpack('>i') of those bytes, 167835391, which no --order gives.
    const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "-r", "0", "-c",
                                "2", "--format", "int32", "--order", "CDAB", "--matrix"},
                               30000, kLocale);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const struct {
        const char *cell;
        std::string line;
    } lines[] = {
        {"int16 ABCD", "int16 ABCD    10 -10\t(--format int16 --order ABCD)"},
        {"int16 DCBA", "int16 DCBA    2560 -2305\t(--format int16 --order DCBA)"},
        {"uint16 ABCD", "uint16 ABCD   10 65526"},
        {"int32 ABCD", "int32 ABCD    720886\t(--format int32 --order ABCD)"},
        {"int32 BADC", "int32 BADC    167835391"},
        {"int32 CDAB", "int32 CDAB    -655350\t(--format int32 --order CDAB, current)"},
        {"int32 ABDC", "int32 ABDC    718591\t(--format int32 --order BADC)"},
        {"hex", "hex           00 0A FF F6\t(--format hex)"},
        {"int64 ABCD", ""},
    };
    EXPECT_EQ(result.out.rfind("Recv < { -655350 }\n", 0), 0u) << result.out;
    for (const auto &l : lines)
        EXPECT_EQ(MatrixLine(result.out, l.cell), l.line);
    EXPECT_EQ(result.out.find("Matches"), std::string::npos);
}

TEST_F(ModbusTcpValues, JsonMatrixMarksTheMatchingCells)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    // Registers 24 and 25: -123456789 sent CDAB (struct.pack('>i') = F8 A4 32 EB as 32 EB F8 A4).
    const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "-r", "24", "-c",
                                "2", "--expect", "-123456789", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const testing::JsonRecord record = OneJsonRecord(result);
    ExpectMembers(record, {{"expect", "string", "-123456789"}, {"data", "string", "32ebf8a4"}});
    std::vector<std::string> matching;
    for (int i = 0; i < 40 && record.count("matrix." + std::to_string(i)); ++i) {
        const std::string at = "matrix." + std::to_string(i) + ".";
        if (record.at(at + "match") == "true")
            matching.push_back(record.at(at + "cell"));
        if (record.at(at + "cell") == "int32 CDAB")
            ExpectMembers(record, {{at + "values", "array", "[-123456789]"},
                                   {at + "format", "string", "int32"},
                                   {at + "orders", "array", "[\"CDAB\"]"},
                                   {at + "current", "boolean", "false"}});
    }
    EXPECT_EQ(matching, std::vector<std::string>{"int32 CDAB"});

    // An exception reply has no readings, and nothing matches.
    const auto failed = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "-r", "100",
                                "--expect", "0", "--json"});
    EXPECT_EQ(failed.exitCode, 1);
    ExpectMembers(OneJsonRecord(failed), {{"matrix", "array", "[]"}, {"expect", "string", "0"}});
}

TEST(CliModbus, ARefusedConnectionIsNamedWithItsTarget)
{
    std::string port;
    {
        ModbusTcpPeer gone;
        ASSERT_TRUE(gone.Error().empty()) << gone.Error();
        port = gone.Port();
    }
    // The refusal is named with its target, in the words of the system's error.
    const std::string refused = "127.0.0.1:" + port + ": TCP connect failed with error code " +
                                std::to_string(ECONNREFUSED) + " : " +
                                std::system_category().message(ECONNREFUSED);
    const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + port});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, refused + "\n");
    EXPECT_NE(result.err.find("Connection refused"), std::string::npos);

    // Nothing went out: the refused connect is the link's error.
    const auto json = RunCli({"modbus", "tcp", "127.0.0.1:" + port, "--json"});
    EXPECT_EQ(json.exitCode, 1);
    const testing::JsonRecord record = OneJsonRecord(json);
    ExpectMembers(record, {{"sent", "boolean", "false"},
                           {"ok", "boolean", "false"},
                           {"error", "string", refused},
                           {"text", "string", "No Data"},
                           {"exception", "null", "null"},
                           {"values", "array", "[]"},
                           {"reply", "string", ""},
                           {"link_error", "string",
                            "TCP connect failed with error code " + std::to_string(ECONNREFUSED) +
                                " : " + std::system_category().message(ECONNREFUSED)}});
}

TEST(CliModbus, WritesRegistersThatPymodbusReadsBack)
{
    ModbusTcpPeer peer;
    ASSERT_TRUE(peer.Error().empty()) << peer.Error();
    const std::string target = "127.0.0.1:" + peer.Port();
    const auto result =
        RunCli({"modbus", "tcp", target, "-r", "2", "--write", "5,-1,300", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const testing::JsonRecord record = OneJsonRecord(result);
    ExpectMembers(record, {{"function", "number", "16"},
                           {"register", "number", "2"},
                           {"count", "number", "3"},
                           {"written", "array", "[5, 65535, 300]"},
                           {"ok", "boolean", "true"}});
    // Write Multiple Registers as the Modbus application protocol lays it out: start 2,
    // quantity 3, byte count 6, then each register; the reply echoes start and quantity.
    const std::string request = record.at("request");
    EXPECT_EQ(request.substr(4), "0000000d011000020003060005ffff012c");
    EXPECT_EQ(record.at("reply"), request.substr(0, 4) + "000000060110" + "00020003");

    const std::string read = "import sys\n"
                             "from pymodbus.client import ModbusTcpClient\n"
                             "client = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]))\n"
                             "client.connect()\n"
                             "print(client.read_holding_registers(1, 5, slave=1).registers)\n"
                             "client.close()\n";
    // Around the write, register 1 keeps -10 and register 5 the low half of 1.5 as a single.
    const auto back = testing::RunCommand({"/usr/bin/python3", "-c", read, peer.Port()}, 20000);
    EXPECT_EQ(back.output, "[65526, 5, 65535, 300, 0]\n");

    const auto text = RunCli({"modbus", "tcp", target, "-r", "4-5", "--write", "7,8"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "Written 2 registers from 4\n");
}

TEST(CliModbus, RepeatRunsUntilInterrupted)
{
    ModbusTcpPeer peer;
    ASSERT_TRUE(peer.Error().empty()) << peer.Error();
    CliProcess process({"modbus", "tcp", "127.0.0.1:" + peer.Port(), "--function", "4",
                        "--register", "0", "--count", "1", "--repeat", "0.2"});
    ASSERT_TRUE(process.Started());
    EXPECT_TRUE(process.WaitFor("Recv < { 10 }\nRecv < { 10 }\nRecv < { 10 }\n", 20000, true));
    process.Signal(SIGINT);
    const auto result = process.Wait(10000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.signal, SIGINT) << result.err;
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = result.out.find("Recv < { 10 }\n", at)) != std::string::npos;
         at += 1)
        ++lines;
    EXPECT_GE(lines, 3u);
    EXPECT_EQ(lines * std::string("Recv < { 10 }\n").size(), result.out.size()) << result.out;
}

TEST(CliModbus, RtuOverAPtyPair)
{
    const auto peer = ModbusRtuPeer::Pymodbus();
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    const auto result = RunCli({"modbus", "rtu", peer->Device(), "--parity", "N", "--register", "0",
                                "--count", "2", "--raw"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Send \xC2\xBB [ 01 03 00 00 00 02 C4 0B ]\n"
                          "RECV < [ 01 03 04 00 0A FF F6 1B 87 ] CRC: 1B87\n"
                          "Recv < { 10 -10 }\n");

    // A pty refuses every parity but none: the port's error, and a failure.
    const auto refused = RunCli({"modbus", "rtu", peer->Device(), "--register", "0"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("Serial port " + peer->Device() + " refuses parity E", 0), 0u)
        << refused.err;
}

TEST(CliModbus, RtuJsonGivesTheFramesAndTheRefusedSetting)
{
    const auto peer = ModbusRtuPeer::Pymodbus();
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    const auto result = RunCli({"modbus", "rtu", peer->Device(), "--parity", "N", "--register", "0",
                                "--count", "2", "--order", "DCBA", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectMembers(OneJsonRecord(result), {{"transport", "string", "rtu"},
                                          {"target", "string", peer->Device()},
                                          {"sent", "boolean", "true"},
                                          {"ok", "boolean", "true"},
                                          {"values", "array", "[2560, -2305]"},
                                          {"request", "string", "010300000002c40b"},
                                          {"reply", "string", "010304000afff61b87"},
                                          {"data", "string", "000afff6"},
                                          {"crc_mismatch", "boolean", "false"}});

    // The request of register 1000, length 8 (its CRC C4 7C as the protocol documents it) is
    // built but never sent: the pty refuses parity E.
    const auto refused = RunCli({"modbus", "rtu", peer->Device(), "--json"});
    EXPECT_EQ(refused.exitCode, 1);
    const testing::JsonRecord record = OneJsonRecord(refused);
    ExpectMembers(record, {{"sent", "boolean", "false"},
                           {"ok", "boolean", "false"},
                           {"request", "string", "010303e80008c47c"},
                           {"reply", "string", ""},
                           {"values", "array", "[]"},
                           {"exception", "null", "null"}});
    EXPECT_EQ(
        record.at("link_error").rfind("Serial port " + peer->Device() + " refuses parity E", 0),
        0u);
    EXPECT_EQ(record.at("error"), record.at("link_error"));
}

} // namespace
} // namespace divezor
