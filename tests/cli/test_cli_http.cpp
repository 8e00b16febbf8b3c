// divezor http against the controller emulator: the raw reply byte for byte (compared with
// what curl receives from the same emulator), notes on standard error, the exit status.
#include "cli_process.h"
#include "emulator_fixture.h"
#include "json_lines.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

namespace divezor {
namespace {

using testing::CliProcess;
using testing::ControllerEmulator;
using testing::RunCli;
using testing::RunCommand;

std::string Curl(const std::vector<std::string> &options, const std::string &url)
{
    std::vector<std::string> words = {"curl", "-s", "-i", "--http1.1"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(url);
    return RunCommand(words, 20000).output;
}

struct ReplyCase {
    const char *mode;
    bool dechunk;
    std::vector<std::string> curlOptions; ///< how curl gets the same bytes
};

void PrintTo(const ReplyCase &reply, std::ostream *out)
{
    *out << reply.mode << (reply.dechunk ? " --dechunk" : "");
}

class CliHttpReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CliHttpReply, WritesTheReplyAsCurlReceivesIt)
{
    const ReplyCase &reply = GetParam();
    ControllerEmulator emulator({"--mode", reply.mode});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    const std::string address = "127.0.0.1:" + emulator.PortText();
    std::vector<std::string> arguments = {"http", address, "--status"};
    if (reply.dechunk)
        arguments.push_back("--dechunk");
    const auto result = RunCli(arguments);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const std::string expected =
        Curl(reply.curlOptions, "http://" + address + "/status.xml?a=admin:pomyx");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(result.out, expected);
    EXPECT_NE(result.err.find("Getting status.xml from : " + address + " as admin\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("k B\n"), std::string::npos) << result.err;
}

// curl --raw keeps a chunked body as it came; without it curl decodes it, as --dechunk does.
INSTANTIATE_TEST_SUITE_P(Modes, CliHttpReply,
                         ::testing::Values(ReplyCase{"plain", false, {"--raw"}},
                                           ReplyCase{"pieces", false, {"--raw"}},
                                           ReplyCase{"chunked", false, {"--raw"}},
                                           ReplyCase{"chunked", true, {}}));

TEST(CliHttp, ARefusedConnectionIsAFailureWithTheWindowsText)
{
    // A port of the emulator's that it no longer listens on.
    std::string port;
    {
        ControllerEmulator emulator({});
        ASSERT_TRUE(emulator.Ready()) << emulator.Error();
        port = emulator.PortText();
    }
    const auto result = RunCli({"http", "127.0.0.1:" + port});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Get connect failed with error code 111 : Connection refused"),
              std::string::npos)
        << result.err;
}

TEST(CliHttp, ASilentControllerIsAFailure)
{
    ControllerEmulator emulator({"--mode", "silent"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    const auto result = RunCli({"http", "127.0.0.1:" + emulator.PortText()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("No reply from 127.0.0.1:" + emulator.PortText()),
              std::string::npos)
        << result.err;
}

// The emulator in echo mode sends back exactly the bytes it got: the request as sent.
TEST(CliHttp, ARequestFromAFileOrStandardInputGoesWithCrLfLineEnds)
{
    const std::string written = "GET /logger/log.csv HTTP/1.1\nHost: 127.0.0.1\r\nX-Note: a\"b\n\n";
    const std::string sent = "GET /logger/log.csv HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Note: a\"b\r\n\r\n";
    char path[] = "/tmp/divezor-request-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path, std::ios::binary) << written;
    for (const bool fromStdin : {false, true}) {
        SCOPED_TRACE(fromStdin ? "standard input" : "file");
        ControllerEmulator emulator({"--mode", "echo", "--size", QString::number(sent.size())});
        ASSERT_TRUE(emulator.Ready()) << emulator.Error();
        CliProcess process({"http", "127.0.0.1:" + emulator.PortText(), "--request",
                            fromStdin ? "-" : path},
                           {}, fromStdin ? path : "/dev/null");
        const auto result = process.Wait(30000);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, sent);
        EXPECT_NE(result.err.find("Sending customt HTTP command to 127.0.0.1:" +
                                  emulator.PortText()),
                  std::string::npos);
    }
    std::remove(path);
}

TEST(CliHttp, DebugLinesComeOnlyWithDebug)
{
    ControllerEmulator emulator({"--mode", "plain"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    const std::string address = "127.0.0.1:" + emulator.PortText();
    const std::regex trace(R"(\n\d{8}-\d{6}\.\d{3}\tGet from: 127\.0\.0\.1 )" +
                           emulator.PortText() + "\n");
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "--debug" : "without --debug");
        std::vector<std::string> arguments = {"http", address};
        if (debug)
            arguments.push_back("--debug");
        const auto result = RunCli(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(std::regex_search(result.err, trace), debug) << result.err;
    }
}

TEST(CliHttp, JsonCarriesTheWholeReplyInOneObject)
{
    ControllerEmulator emulator({"--mode", "plain"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    const std::string address = "127.0.0.1:" + emulator.PortText();
    const auto result = RunCli({"http", address, "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 1u);
    const std::string expected =
        Curl({"--raw"}, "http://" + address + "/status.xml?a=admin:pomyx");
    EXPECT_EQ(records[0].at("reply"), expected);
    EXPECT_EQ(records[0].at("address"), address);
    EXPECT_EQ(records[0].at("size"), std::to_string(expected.size()));
}

} // namespace
} // namespace divezor
