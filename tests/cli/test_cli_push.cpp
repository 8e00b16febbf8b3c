// divezor push against curl uploads: a line per upload, the reply text that curl receives,
// Ctrl+C, and a port that is taken.
#include "cli_process.h"
#include "json_lines.h"
#include "net/sockets.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>
#include <utility>

namespace divezor {
namespace {

using testing::RunCommand;

// Runs divezor push as a child process on a free port, uploads to it with curl and compares both
// ends: the reply that curl receives, and the lines or JSON records the program prints. The
// uploads of a test go one after another, because curl has ended before the next one starts, so
// the records can be checked by index. Where a signal ends the program, the test first waits for
// the expected output, since an earlier signal could leave records unwritten. The run with --count
// ends by itself, and the last test expects the start to fail.
const std::string kXml = "<?xml version=\"1.0\"?>\r\n<status><Id>0004A3B1C2D3</Id>"
                         "<key>a7\tb</key><devicename>Boiler \"room\" \\ 1</devicename></status>";
// 70 bytes without a line break, so the printed body is a single line that can be compared whole.
const std::string kJson =
    "{\"ID\": \"0004A3B1C2D4\",\"KEY\": \"k2\",\"DeviceName\": \"Pump 2\",\"T1\": \"21.5\"}";

// A port that was free a moment ago on every interface.
std::uint16_t FreeTcpPort()
{
    // Port 0 lets the system choose, so the number is read back from the listener. Listen gives a
    // true value on failure, and the answer is then 0.
    net::TcpListener probe;
    if (probe.Listen("0.0.0.0", 0))
        return 0;
    return probe.LocalAddress().port;
}

// Waits for curl to end and gives back what it printed. The empty Expect: header keeps curl from
// asking for a 100 Continue before it sends the body.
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
    {}
};

TEST(CliPush, PrintsALinePerUploadAndAnswersWithTheReplyText)
{
    PushRun push({"--reply", "OK from the cli", "--body"});
    ASSERT_TRUE(push.Listening()) << push.Process().ErrSoFar();
    EXPECT_EQ(Upload(push.Port(), "text/xml", kXml), "OK from the cli\r\n");
    EXPECT_EQ(Upload(push.Port(), "application/json", kJson), "OK from the cli\r\n");
    // This text ends kJson, the second upload, so both records are written before the interrupt.
    EXPECT_TRUE(push.Process().WaitFor("21.5\"}\n", 10000, true));
    push.Process().Signal(SIGINT);
    const auto result = push.Process().Wait(10000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.signal, SIGINT) << result.err;

    // time, peer, size, summary; then the upload (--body), its line ends as LF.
    const std::regex record(
        R"(\d{8}-\d{6}\.\d{3}\t127\.0\.0\.1:\d+\t(\d+)\tID: ([^\n]*)\n(POST /push HTTP/1\.1\n[^]*?\n\n)([^\n]*)\n)");
    // In a match, group 1 is the size, 2 the summary after ID:, 3 the request line and headers
    // with their empty line, 4 the first line of the body. The matches point into result.out,
    // which has to stay unchanged while they are in use.
    std::vector<std::smatch> uploads;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), record);
         it != std::sregex_iterator(); ++it)
        uploads.push_back(*it);
    ASSERT_EQ(uploads.size(), 2u) << result.out;
    // The tab inside the key is expected to be dropped (a7, tab, b becomes a7b), so the tabs in
    // the line stay field separators.
    EXPECT_EQ(uploads[0][2], "0004A3B1C2D3\tKey: a7b\tDevice: Boiler \"room\" \\ 1");
    EXPECT_EQ(uploads[1][2], "0004A3B1C2D4\tKey: k2\tDevice: Pump 2");
    EXPECT_EQ(uploads[0][4], "<?xml version=\"1.0\"?>");
    EXPECT_EQ(uploads[1][4], kJson);
    // The size counts the upload as received: curl ends each header line with CR LF.
    const std::string headers = uploads[1][3];
    // Each printed line end stands for two received bytes, so one byte per line is added: headers
    // of 150 characters in 7 lines count 157, and with the 70 of kJson 227.
    EXPECT_EQ(std::stoul(uploads[1][1]),
              headers.size() + std::count(headers.begin(), headers.end(), '\n') + kJson.size());
}

TEST(CliPush, JsonGivesTheFieldsOfEachUpload)
{
    PushRun push({"--json", "--body", "--reply", "answer \xFF"});
    ASSERT_TRUE(push.Listening()) << push.Process().ErrSoFar();
    // A device name with a byte that is no UTF-8, in a chunked upload.
    const std::string odd = "<ID>x1</ID><devicename>B\xFF</devicename>";
    // The order of these four requests is the order of the records and of the table expected
    // below.
    const std::string plain = Upload(push.Port(), "text/xml", kXml);
    const std::string json = Upload(push.Port(), "application/json", kJson);
    const std::string chunked =
        RunCommand({"curl", "-s", "--max-time", "20", "-H", "Expect:", "-H",
                    "Transfer-Encoding: chunked", "--data-binary", odd,
                    "http://127.0.0.1:" + std::to_string(push.Port()) + "/push"},
                   30000)
            .output;
    const std::string page = RunCommand({"curl", "-s", "--max-time", "20",
                                         "http://127.0.0.1:" + std::to_string(push.Port()) + "/"},
                                        30000)
                                 .output;
    for (const std::string *reply : {&plain, &json, &chunked})
        EXPECT_EQ(*reply, "answer \xFF\r\n");
    EXPECT_NE(page.find("I am not here for your GET!"), std::string::npos) << page;
    EXPECT_TRUE(push.Process().WaitForLines(4, 10000));
    push.Process().Signal(SIGTERM);
    const auto result = push.Process().Wait(10000);
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 4u) << result.out;

    for (const auto &upload : records) {
        testing::ExpectLoopbackSender(upload, "peer");
        // A record holds its values as text; the JSON type stands under the name with @type added,
        // which tells null from the string null.
        EXPECT_EQ(upload.at("size@type"), "number");
        // The size counts the bytes of the decoded upload that --body prints.
        const std::size_t bytes =
            upload.count("body_hex") ? upload.at("body_hex").size() / 2 : upload.at("body").size();
        // Two hex digits make a byte. The hex form is preferred because the text form is longer
        // where a byte was replaced: FF is shown as C3 BF, two bytes for one.
        EXPECT_EQ(std::stoul(upload.at("size")), bytes);
    }
    const struct {
        const char *name;
        const char *method;
        std::string body;
        std::string id, key, device; // "null": the upload names none
    } expected[] = {
        {"XML", "POST /push ", kXml, "0004A3B1C2D3", "a7b", "Boiler \"room\" \\ 1"},
        {"JSON", "POST /push ", kJson, "0004A3B1C2D4", "k2", "Pump 2"},
        {"chunked, a byte that is no UTF-8", "POST /push ",
         "<ID>x1</ID><devicename>B\xC3\xBF</devicename>", "x1", "null", "B\xC3\xBF"},
        {"a browser's GET", "GET / ", "", "null", "null", "null"},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto &upload = records[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(upload.at("body").rfind(expected[i].method, 0), 0u) << upload.at("body");
        EXPECT_EQ(upload.at("body").substr(upload.at("body").size() - expected[i].body.size()),
                  expected[i].body);
        for (const auto &[name, value] : {std::pair{"id", expected[i].id},
                                          {"key", expected[i].key},
                                          {"device", expected[i].device}}) {
            EXPECT_EQ(upload.at(std::string(name) + "@type"), value == "null" ? "null" : "string");
            EXPECT_EQ(upload.at(name), value);
        }
        const bool notice = std::string(expected[i].method) == "GET / ";
        EXPECT_EQ(upload.at("answer"), notice ? "notice" : "reply");
        // JSON has to be valid UTF-8, so the byte FF appears as the character U+00FF, which is C3
        // BF; reply_hex keeps the bytes as sent, ff before 0d0a.
        EXPECT_EQ(upload.at("reply"), notice ? "null" : "answer \xC3\xBF\r\n");
        EXPECT_EQ(upload.at("reply@type"), notice ? "null" : "string");
        if (!notice) {
            EXPECT_EQ(upload.at("reply_hex"), "616e7377657220ff0d0a");
        }
    }
    // Plain uploads come as they were sent; the chunked one with its coding.
    EXPECT_EQ(records[0].at("received"), records[0].at("size"));
    // received counts the bytes that came in, size the decoded upload. The headers are in both, so
    // the difference is the chunk framing alone.
    const std::size_t coding =
        std::stoul(records[2].at("received")) - std::stoul(records[2].at("size"));
    // "26" CR LF before the 38 bytes, CR LF after them, "0" CR LF CR LF at the end.
    EXPECT_EQ(coding, 4u + 2u + 5u);
    EXPECT_EQ(records[2].at("device_hex"), "42ff");
    EXPECT_EQ(records[2].count("id_hex"), 0u);
}

TEST(CliPush, JsonCountsEachControllersUploadsIntervalsAndFailures)
{
    PushRun push({"--json"});
    ASSERT_TRUE(push.Listening()) << push.Process().ErrSoFar();
    // Taken before the first upload and read again after the second reply, so the measured span
    // cannot be shorter than the interval between the two uploads.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Upload(push.Port(), "application/json", kJson), "set FIN\r\n");
    {
        // A connection that closes without a byte: a read error of the controller last seen
        // at this address.
        net::TcpSocket silent;
        // Connect gives a true value on failure. The socket closes at the end of this block,
        // without having sent anything.
        ASSERT_FALSE(silent.Connect("127.0.0.1", std::to_string(push.Port())));
    }
    // The read error has to be counted before the second upload, whose record must show it.
    EXPECT_TRUE(push.Process().WaitFor("Read Error: ", 10000, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(Upload(push.Port(), "application/json", kJson), "set FIN\r\n");
    const double bound =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(push.Process().WaitForLines(2, 10000));
    push.Process().Signal(SIGTERM);
    const auto result = push.Process().Wait(10000);
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 2u) << result.out;

    const testing::JsonRecord &first = records[0], &second = records[1];
    EXPECT_EQ(first.at("uploads"), "1");
    EXPECT_EQ(first.at("interval@type"), "null");
    EXPECT_EQ(first.at("interval_mean@type"), "null");
    EXPECT_EQ(first.at("read_errors"), "0");
    EXPECT_EQ(second.at("uploads"), "2");
    EXPECT_EQ(second.at("interval@type"), "number");
    const double interval = std::stod(second.at("interval"));
    EXPECT_GE(interval, 1.0);
    EXPECT_LE(interval, bound);
    // Two uploads have one interval between them, so the mean is that interval.
    EXPECT_EQ(second.at("interval_mean"), second.at("interval"));
    EXPECT_EQ(second.at("read_errors"), "1");
    for (const auto &record : records) {
        EXPECT_EQ(record.at("cut"), "false");
        EXPECT_EQ(record.at("cut_uploads"), "0");
    }
}

TEST(CliPush, AnswersWithTheStatusAskedForOnTheBoundAddressAndEndsAfterTheCount)
{
    // No signal ends this run: --count 2 does, with exit status 0 after the second upload.
    PushRun push({"--bind", "127.0.0.1", "--status", "503", "--count", "2", "--json"});
    ASSERT_TRUE(push.Listening()) << push.Process().ErrSoFar();
    const std::string port = std::to_string(push.Port());
    // Another loopback address reaches the machine, but not the bound address.
    const auto elsewhere = RunCommand(
        {"curl", "-s", "--max-time", "20", "--data-binary", kXml, "http://127.0.0.2:" + port},
        30000);
    EXPECT_EQ(elsewhere.exitCode, 7) << "curl: couldn't connect, expected";
    // A browser's visit is answered with the notice page and does not count.
    RunCommand({"curl", "-s", "--max-time", "20", "http://127.0.0.1:" + port + "/"}, 30000);
    for (int i = 0; i < 2; ++i) {
        // -w appends the status code to the body, so one string checks both.
        const auto upload =
            RunCommand({"curl", "-s", "--max-time", "20", "-H", "Expect:", "-w", "|%{http_code}",
                        "--data-binary", kXml, "http://127.0.0.1:" + port + "/push"},
                       30000);
        EXPECT_EQ(upload.output, "set FIN\r\n|503");
    }
    const auto result = push.Process().Wait(20000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    // The notice and the two uploads. Had the GET counted, the program would have ended after the
    // first upload.
    ASSERT_EQ(records.size(), 3u) << result.out;
    EXPECT_EQ(records[0].at("answer"), "notice");
    for (const auto &record : records)
        EXPECT_EQ(record.at("status"), record.at("answer") == "notice" ? "200" : "503");
    EXPECT_NE(result.err.find("Listen at port " + port + " on 127.0.0.1"), std::string::npos)
        << result.err;
}

TEST(CliPush, APortInUseIsAFailure)
{
    // Stays in scope over the call below, so the port is held while the program tries to bind it.
    net::TcpListener taken;
    ASSERT_FALSE(taken.Listen("0.0.0.0", 0));
    testing::ExpectTakenPortFails(
        "push", taken.LocalAddress().port,
        "HTTP Listen failed with error code: 98 : Address already in use");
}

} // namespace
} // namespace divezor
