// divezor http against the controller emulator: the raw reply byte for byte (compared with
// what curl receives from the same emulator), notes on standard error, the exit status.
#include "cli_process.h"
#include "emulator_fixture.h"
#include "json_lines.h"
#include "run_command.h"
#include "tiny_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace divezor {
namespace {

using testing::CliProcess;
using testing::ControllerEmulator;
using testing::RunCli;
using testing::RunCommand;
using testing::TinyHttpServer;

// Runs curl for the bytes that divezor's output is held against. -i puts the status line and
// headers before the body, as divezor writes them, and -s keeps progress and error texts away. The
// exit status is dropped, so callers that need a real reply must check the result for being empty
// or short.
std::string Curl(const std::vector<std::string> &options, const std::string &url)
{
    std::vector<std::string> words = {"curl", "-s", "-i", "--http1.1"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(url);
    return RunCommand(words, 20000).output;
}

// One run of the emulator and both clients. The mode goes to the emulator, the flag to divezor and
// the options to curl; flag and options must agree, or one side decodes the chunks and the other
// does not.
struct ReplyCase {
    const char *mode;
    bool dechunk;
    std::vector<std::string> curlOptions; ///< how curl gets the same bytes
};

// GoogleTest finds this overload by the type's namespace and prints it for a failing case; it
// tells the two "chunked" cases apart by their flag.
void PrintTo(const ReplyCase &reply, std::ostream *out)
{
    *out << reply.mode << (reply.dechunk ? " --dechunk" : "");
}

class CliHttpReply : public ::testing::TestWithParam<ReplyCase> {};

// Both clients ask the same emulator, one after the other, so its reply must not change between
// two requests.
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
    // If curl failed and gave nothing, an empty output from divezor would pass as equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(result.out, expected);
    EXPECT_NE(result.err.find("Getting status.xml from : " + address + " as admin\n"),
              std::string::npos)
        << result.err;
    // Only the end of the size note is matched; the figure before it is not checked here.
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
        // The port's text is copied out because the emulator ends with this block. RunCli must
        // come after the closing brace, or the connection would be accepted.
        ControllerEmulator emulator({});
        ASSERT_TRUE(emulator.Ready()) << emulator.Error();
        port = emulator.PortText();
    }
    const auto result = RunCli({"http", "127.0.0.1:" + port});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // 111 is ECONNREFUSED on Linux, so the expected text holds for that platform's error numbers.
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
    EXPECT_NE(result.err.find("No reply from 127.0.0.1:" + emulator.PortText()), std::string::npos)
        << result.err;
}

// The emulator in echo mode sends back exactly the bytes it got: the request as sent.
TEST(CliHttp, ARequestFromAFileOrStandardInputGoesWithCrLfLineEnds)
{
    // Mixes bare LF with a line that already ends in CRLF. The three bare LFs each gain a CR,
    // while the Host line must not get a second one, so what is sent is three bytes longer than
    // the file. The quote must pass through unescaped.
    const std::string written = "GET /logger/log.csv HTTP/1.1\nHost: 127.0.0.1\r\nX-Note: a\"b\n\n";
    const std::string sent =
        "GET /logger/log.csv HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Note: a\"b\r\n\r\n";
    // A writable array, since mkstemp puts the real name over the X's in place.
    char path[] = "/tmp/divezor-request-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // divezor opens it.
    std::ofstream(path, std::ios::binary) << written;
    for (const bool fromStdin : {false, true}) {
        SCOPED_TRACE(fromStdin ? "standard input" : "file");
        // The size is that of the converted request, not of the file.
        ControllerEmulator emulator({"--mode", "echo", "--size", QString::number(sent.size())});
        ASSERT_TRUE(emulator.Ready()) << emulator.Error();
        // The third argument is what divezor gets as standard input. In the file case that is
        // /dev/null, so the request can't have come in that way by mistake.
        CliProcess process(
            {"http", "127.0.0.1:" + emulator.PortText(), "--request", fromStdin ? "-" : path}, {},
            fromStdin ? path : "/dev/null");
        const auto result = process.Wait(30000);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, sent);
        EXPECT_NE(
            result.err.find("Sending customt HTTP command to 127.0.0.1:" + emulator.PortText()),
            std::string::npos);
    }
    std::remove(path);
}

TEST(CliHttp, DebugLinesComeOnlyWithDebug)
{
    ControllerEmulator emulator({"--mode", "plain"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    const std::string address = "127.0.0.1:" + emulator.PortText();
    // The line sought has eight digits, a hyphen, six digits, a point, three digits and a tab
    // before the text. The leading line break means that another line must come before it on
    // standard error.
    const std::regex trace(R"(\n\d{8}-\d{6}\.\d{3}\tGet from: 127\.0\.0\.1 )" +
                           emulator.PortText() + "\n");
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "--debug" : "without --debug");
        std::vector<std::string> arguments = {"http", address};
        if (debug)
            arguments.push_back("--debug");
        const auto result = RunCli(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Comparing with the flag checks both ways: the line must be there with --debug and absent
        // without it.
        EXPECT_EQ(std::regex_search(result.err, trace), debug) << result.err;
    }
}

// Each byte as the Latin-1 character, in UTF-8.
std::string Latin1AsUtf8(const std::string &bytes)
{
    std::string text;
    // Taken as unsigned: where char is signed, E9 would be negative, pass the test below 0x80 and
    // be copied unchanged.
    for (const unsigned char byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // Two bytes are enough, as Latin-1 ends at FF. For E9 the top two bits give C0 | 3 =
            // C3 and the low six give 80 | 29 = A9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The peer holds the emulator's arguments. The utf8 flag decides whether the test expects the
// reply as it is, or read as Latin-1 with a hex copy beside it.
struct JsonCase {
    const char *name;
    QStringList peer;
    bool dechunk;
    bool utf8; ///< the reply is valid UTF-8
};

void PrintTo(const JsonCase &json, std::ostream *out)
{
    *out << json.name;
}

class CliHttpJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(CliHttpJson, CarriesTheReplyAsCurlReceivesItInOneObject)
{
    const JsonCase &c = GetParam();
    ControllerEmulator emulator(c.peer);
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    const std::string address = "127.0.0.1:" + emulator.PortText();
    std::vector<std::string> arguments = {"http", address, "--json"};
    if (c.dechunk)
        arguments.push_back("--dechunk");
    const auto result = RunCli(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A single line break in the whole output: those inside the reply must be escaped, or one
    // object would spread over several lines.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 1u);
    const testing::JsonRecord &record = records[0];

    const std::string url = "http://" + address + "/status.xml?a=admin:pomyx";
    // curl --raw keeps a chunked body as it came; without it curl decodes it.
    const std::string raw = Curl({"--raw"}, url);
    // With --dechunk the text is the decoded reply, yet the size is still compared with the raw
    // one, chunk framing included.
    const std::string shown = c.dechunk ? Curl({}, url) : raw;
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(record.at("address"), "127.0.0.1");
    EXPECT_EQ(record.at("port"), emulator.PortText());
    EXPECT_EQ(record.at("size"), std::to_string(raw.size()));
    EXPECT_EQ(record.at("cut"), "null");
    if (c.utf8) {
        EXPECT_EQ(record.at("reply"), shown);
        EXPECT_EQ(record.count("reply_hex"), 0u);
    } else {
        EXPECT_EQ(record.at("reply"), Latin1AsUtf8(shown));
        // Stops here if the field is missing, before at() is called for it.
        ASSERT_EQ(record.count("reply_hex"), 1u);
        EXPECT_EQ(record.at("reply_hex"), testing::HexDigits(shown));
    }
}

// The emulator writes status.xml in Latin-1: a model named with "é" puts the byte E9, which is
// not UTF-8, into the reply.
INSTANTIATE_TEST_SUITE_P(
    Replies, CliHttpJson,
    ::testing::Values(
        JsonCase{"plain", {"--mode", "plain"}, false, true},
        JsonCase{"not UTF-8", {"--mode", "plain", "--devicename", "DIV\u00e9"}, false, false},
        JsonCase{"chunked, not UTF-8, decoded",
                 {"--mode", "chunked", "--devicename", "DIV\u00e9"},
                 true,
                 false}),
    [](const ::testing::TestParamInfo<JsonCase> &info) {
        // GoogleTest takes only letters, digits and underscores in these names, and each must be
        // unique in the suite. "chunked, not UTF-8, decoded" becomes
        // "chunked__not_UTF_8__decoded".
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// Zero bytes in the headers' neighbourhood, at the body's start, in a row and last, beside a
// byte that is no UTF-8.
const std::string kZeroBytesReply = std::string("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n"
                                                "Connection: close\r\n\r\n") +
                                    std::string("\0a\0\0b\xff\0c\0", 9);

TEST(CliHttp, ZeroBytesReachStandardOutputAsCurlWritesThem)
{
    // Two requests reach this server, one from divezor and one from curl.
    TinyHttpServer server(kZeroBytesReply, 2);
    ASSERT_NE(server.Port(), 0);
    const std::string address = "127.0.0.1:" + server.PortText();
    const auto result = RunCli({"http", address});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string expected = Curl({}, "http://" + address + "/");
    // Shows that curl's copy was not cut at a zero byte; two outputs cut at the same place would
    // otherwise compare equal.
    ASSERT_EQ(expected.size(), kZeroBytesReply.size());
    EXPECT_EQ(result.out, expected);
}

TEST(CliHttp, AUrlsPathIsTheRequestsPath)
{
    TinyHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 2);
    ASSERT_NE(server.Port(), 0);
    const std::string address = "127.0.0.1:" + server.PortText();
    // The fragment stays with the client, as curl keeps it.
    const auto url = RunCli({"http", "http://" + address + "/path.cgi?x=1&y=2#part"});
    EXPECT_EQ(url.exitCode, 0) << url.err;
    EXPECT_EQ(url.out, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_NE(url.err.find("Getting /path.cgi?x=1&y=2 from : " + address), std::string::npos)
        << url.err;
    // Without a scheme too.
    const auto bare = RunCli({"http", address + "/io.cgi"});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    // The whole list is compared, so there were just these two requests, in this order, each a
    // request line and a blank line with no headers.
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string>{"GET /path.cgi?x=1&y=2 HTTP/1.1\r\n\r\n",
                                        "GET /io.cgi HTTP/1.1\r\n\r\n"}));
}

TEST(CliHttp, FailEndsWithCurlsStatusForAnErrorReplyAndWritesNothing)
{
    // 22 is curl's status for an HTTP error under -f. The table's numbers are first checked
    // against the curl installed, then against divezor.
    const struct {
        const char *statusLine;
        int exitCode; ///< what `curl -f` ends with for the same reply
    } cases[] = {{"HTTP/1.1 404 Not Found", 22}, {"HTTP/1.1 200 OK", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statusLine);
        const std::string reply = std::string(c.statusLine) + "\r\nContent-Length: 4\r\n\r\nbody";
        TinyHttpServer server(reply, 2);
        ASSERT_NE(server.Port(), 0);
        const std::string address = "127.0.0.1:" + server.PortText();
        const auto curl = RunCommand({"curl", "-s", "-f", "http://" + address + "/"}, 20000);
        EXPECT_EQ(curl.exitCode, c.exitCode);
        const auto result = RunCli({"http", address, "--fail"});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.exitCode == 0 ? reply : "");
        if (c.exitCode != 0) {
            // The 404 is written out because it is the only failing case in the table; another
            // error status would need its own text here.
            EXPECT_NE(result.err.find("The requested URL returned error: 404\n"),
                      std::string::npos)
                << result.err;
        }
    }
}

TEST(CliHttp, MaxTimeEndsAReplyThatNeverEnds)
{
    // Without a Content-Length the body lasts until the connection closes, so nothing in the
    // headers tells the client where to stop.
    TinyHttpServer server("HTTP/1.1 200 OK\r\n\r\n", 1, true);
    ASSERT_NE(server.Port(), 0);
    CliProcess process({"http", "127.0.0.1:" + server.PortText(), "--max-time", "1.5"});
    // The worker alone would read on for two minutes.
    const auto result = process.Wait(60000);
    // The 60 seconds given to Wait are less than the worker's two minutes, so a --max-time without
    // effect shows up here as an unfinished process.
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // Time and byte count vary from run to run, so only their form is checked. The note must stand
    // on a line of its own and be the last thing written.
    const std::regex note(
        R"(\nOperation timed out after \d+ milliseconds with \d+ bytes received\n$)");
    EXPECT_TRUE(std::regex_search(result.err, note)) << result.err;
}

TEST(CliHttp, OutputWritesTheReplyToAFileAndSilentKeepsTheNotesBack)
{
    TinyHttpServer server(kZeroBytesReply, 1);
    ASSERT_NE(server.Port(), 0);
    char folder[] = "/tmp/divezor-output-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Only the folder exists beforehand, so divezor has to create the file itself.
    const std::string path = std::string(folder) + "/reply";
    const auto result =
        RunCli({"http", "127.0.0.1:" + server.PortText(), "--output", path, "--silent"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    std::ifstream file(path, std::ios::binary);
    // Reads up to the end of the stream, which {} stands for, so the zero bytes in the reply don't
    // end the string early.
    const std::string written((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(written, kZeroBytesReply);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace divezor
