// divezor modbus against pymodbus over TCP and over a socat pty pair. The expected values
// come from the register map that modbus_server.py documents (10, -10, 10.0, 1.5, "Divezor").
#include "cli_process.h"
#include "json_lines.h"
#include "modbus_fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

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
    const auto result =
        RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "--function", value.function,
                "--register", value.reg, "--count", value.count, "--format", value.format,
                "--order", value.order},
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

TEST_F(ModbusTcpValues, AnExceptionIsAFailureWithItsText)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "--register",
                                "100", "--count", "2", "--raw"});
    EXPECT_EQ(result.exitCode, 1);
    // The frames still show what went over the wire.
    const std::regex frames(R"(Send > \[ ([0-9A-F]{2} [0-9A-F]{2}) 00 00 00 06 01 03 00 64 00 02 \]
RECV < \[ \1 00 00 00 03 01 83 02 \]
)");
    EXPECT_TRUE(std::regex_match(result.out, frames)) << result.out;
    EXPECT_NE(result.err.find(" 01 83 02 ] Illegal data address\n"), std::string::npos)
        << result.err;
}

TEST_F(ModbusTcpValues, JsonGivesOneRecordPerExchange)
{
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    for (const bool good : {true, false}) {
        const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + peer->Port(), "--register",
                                    good ? "0" : "100", "--count", "2", "--json"});
        EXPECT_EQ(result.exitCode, good ? 0 : 1);
        bool ok = false;
        const auto records = testing::ParseJsonLines(result.out, ok);
        ASSERT_TRUE(ok) << result.out;
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at("ok"), good ? "true" : "false");
        if (good)
            EXPECT_EQ(records[0].at("values"), "10 -10 ");
        else
            EXPECT_NE(records[0].at("error").find("Illegal data address"), std::string::npos);
    }
}

TEST(CliModbus, NoAnswerIsAFailure)
{
    std::string port;
    {
        ModbusTcpPeer gone;
        ASSERT_TRUE(gone.Error().empty()) << gone.Error();
        port = gone.Port();
    }
    const auto result = RunCli({"modbus", "tcp", "127.0.0.1:" + port});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "No Data\n");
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
    EXPECT_EQ(result.exitCode, 0) << result.err;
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
    const auto result = RunCli({"modbus", "rtu", peer->Device(), "--parity", "N", "--register",
                                "0", "--count", "2", "--raw"});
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

} // namespace
} // namespace divezor
