// divezor push against curl uploads: a line per upload, the reply text that curl receives,
// Ctrl+C, and a port that is taken.
#include "cli_process.h"
#include "net/sockets.h"
#include "json_lines.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <regex>

namespace divezor {
namespace {

using testing::RunCommand;

const std::string kXml = "<?xml version=\"1.0\"?>\r\n<status><Id>0004A3B1C2D3</Id>"
                         "<key>a7\tb</key><devicename>Boiler \"room\" \\ 1</devicename></status>";
const std::string kJson =
    "{\"ID\": \"0004A3B1C2D4\",\"KEY\": \"k2\",\"DeviceName\": \"Pump 2\",\"T1\": \"21.5\"}";

// A port that was free a moment ago on every interface.
std::uint16_t FreeTcpPort()
{
    net::TcpListener probe;
    if (probe.Listen("0.0.0.0", 0))
        return 0;
    return probe.LocalAddress().port;
}

std::string Upload(std::uint16_t port, const std::string &type, const std::string &body)
{
    // Controllers send their body at once; so does curl here.
    return RunCommand({"curl", "-s", "--max-time", "20", "-H", "Expect:", "-H",
                       "Content-Type: " + type, "--data-binary", body,
                       "http://127.0.0.1:" + std::to_string(port) + "/push"},
                      30000)
        .output;
}

// A running `divezor push` on a free port, listening.
class PushRun : public testing::ListenerRun {
public:
    explicit PushRun(std::vector<std::string> options)
        : ListenerRun("push", FreeTcpPort(), "Listen at port ", std::move(options))
    {
    }
};

TEST(CliPush, PrintsALinePerUploadAndAnswersWithTheReplyText)
{
    PushRun push({"--reply", "OK from the cli", "--body"});
    ASSERT_TRUE(push.Listening()) << push.Process().ErrSoFar();
    EXPECT_EQ(Upload(push.Port(), "text/xml", kXml), "OK from the cli\r\n");
    EXPECT_EQ(Upload(push.Port(), "application/json", kJson), "OK from the cli\r\n");
    EXPECT_TRUE(push.Process().WaitFor("21.5\"}\n", 10000, true));
    push.Process().Signal(SIGINT);
    const auto result = push.Process().Wait(10000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err;

    // time, peer, size, summary; then the upload (--body), its line ends as LF.
    const std::regex record(
        R"(\d{8}-\d{6}\.\d{3}\t127\.0\.0\.1:\d+\t(\d+)\tID: ([^\n]*)\n(POST /push HTTP/1\.1\n[^]*?\n\n)([^\n]*)\n)");
    std::vector<std::smatch> uploads;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), record);
         it != std::sregex_iterator(); ++it)
        uploads.push_back(*it);
    ASSERT_EQ(uploads.size(), 2u) << result.out;
    EXPECT_EQ(uploads[0][2], "0004A3B1C2D3\tKey: a7b\tDevice: Boiler \"room\" \\ 1");
    EXPECT_EQ(uploads[1][2], "0004A3B1C2D4\tKey: k2\tDevice: Pump 2");
    EXPECT_EQ(uploads[0][4], "<?xml version=\"1.0\"?>");
    EXPECT_EQ(uploads[1][4], kJson);
    // The size counts the upload as received: curl ends each header line with CR LF.
    const std::string headers = uploads[1][3];
    EXPECT_EQ(std::stoul(uploads[1][1]),
              headers.size() + std::count(headers.begin(), headers.end(), '\n') + kJson.size());
}

TEST(CliPush, JsonGivesOneObjectPerUpload)
{
    PushRun push({"--json"});
    ASSERT_TRUE(push.Listening()) << push.Process().ErrSoFar();
    EXPECT_EQ(Upload(push.Port(), "text/xml", kXml), "set FIN\r\n");
    EXPECT_TRUE(push.Process().WaitFor("}\n", 10000, true));
    push.Process().Signal(SIGTERM);
    const auto result = push.Process().Wait(10000);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("peer").rfind("127.0.0.1:", 0), 0u);
    // The device's quotes and backslash come through the JSON escaping unchanged.
    EXPECT_EQ(records[0].at("summary"), "ID: 0004A3B1C2D3\tKey: a7b\nDevice: Boiler \"room\" \\ 1");
    EXPECT_GT(std::stoul(records[0].at("size")), kXml.size());
    EXPECT_EQ(records[0].count("body"), 0u);
}

TEST(CliPush, APortInUseIsAFailure)
{
    net::TcpListener taken;
    ASSERT_FALSE(taken.Listen("0.0.0.0", 0));
    testing::ExpectTakenPortFails("push", taken.LocalAddress().port,
                                  "HTTP Listen failed with error code: 98 : Address already in use");
}

} // namespace
} // namespace divezor
