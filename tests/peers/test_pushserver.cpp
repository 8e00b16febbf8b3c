// The push server against real clients on loopback: curl, headless Chromium, and raw
// connections that misbehave on purpose.
#include "comm/pushrequest.h"
#include "comm/pushserver.h"
#include "comm/report.h"
#include "net/sockets.h"
#include "report_recorder.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

namespace divezor {
namespace {

using namespace std::chrono_literals;
using testing::CommandResult;
using testing::ReportRecorder;
using testing::RunCommand;

// Runs the push server inside the test process and checks both sides of each exchange: what the
// client gets back, and what the server reports about it. PushServerRun picks a port, starts the
// server and records its reports; curl, Chromium or a raw Client then sends a request, and the
// test waits for memo lines before it compares them. ServerPort, PostReplyText and the server
// itself are shared by the whole process, so one server has to be gone before the next test starts
// its own. Expected sizes are worked out from the bytes sent, with curl's own trace supplying its
// header bytes.
constexpr auto kPoll = 5ms;

// Waits a bounded time (20 s) for `done`.
template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit = 20000ms)
{
    // Only the sleeps are counted, not the time `done` itself takes, so a slow predicate stretches
    // the real limit. By default that makes 20000 / 5 = 4000 tries.
    for (auto waited = 0ms; waited < limit; waited += kPoll) {
        if (done())
            return true;
        std::this_thread::sleep_for(kPoll);
    }
    // One more look after the last sleep, so that a condition met during that sleep still counts.
    return done();
}

bool StartsWith(const std::string &text, std::string_view lead)
{
    // compare() cuts the length to what `text` has, so a text shorter than `lead` just compares
    // unequal, and an empty `lead` matches every text.
    return text.compare(0, lead.size(), lead) == 0;
}

// A push server on a free loopback port for one test, with its reports recorded; stopped,
// and waited for, on every path. The reply text is the program's default again afterwards.
class PushServerRun {
public:
    explicit PushServerRun(PushConnectionLimits limits = {})
    {
        {
            // Port 0 lets the system choose a free port. The inner block closes the probe before
            // the server starts, otherwise the server would find the port taken. When the probe
            // can't listen, port_ stays 0.
            net::TcpListener probe;
            if (!probe.Listen("127.0.0.1", 0))
                port_ = probe.LocalAddress().port;
        }
        ServerPort = port_;
        StartPushServer({.limits = limits});
        // Stays false when the line does not come in 20 s, so tests assert Listening() before they
        // connect.
        listening_ = WaitForLines("Listen at port ", 1);
    }
    ~PushServerRun()
    {
        // The order matters: the server is asked to stop and waited for while recorder_ still
        // exists, since members are destroyed after this body, and the reply text is put back only
        // once no connection should need it.
        StopPushServer();
        WaitFor([] { return !PushServerExists(); });
        PostReplyText.Set("set FIN\r\n");
    }
    // There is one server in the process; a copy's destructor would stop it while the other object
    // still used it.
    PushServerRun(const PushServerRun &) = delete;
    PushServerRun &operator=(const PushServerRun &) = delete;

    bool Listening() const { return listening_; }
    std::uint16_t Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/push"; }

    /// The server's memo lines that start with `lead`.
    std::vector<std::string> Lines(std::string_view lead) const
    {
        // Filtering keeps the order of the reports, so back() of the result is the newest matching
        // line and size() counts them since the recorder began.
        std::vector<std::string> lines = recorder_.Texts(rcPushLine);
        std::erase_if(lines, [&](const std::string &line) { return !StartsWith(line, lead); });
        return lines;
    }
    /// Waits until `count` memo lines start with `lead`.
    bool WaitForLines(std::string_view lead, std::size_t count) const
    {
        return WaitFor([&] { return Lines(lead).size() >= count; });
    }
    /// Waits until the server is back to listening after `served` connections.
    bool WaitServed(std::size_t served) const
    {
        // The start itself writes one "Listen at port " line and each served connection adds
        // another, hence served + 1. `served` is the total since the start, not since the last
        // call, so tests that serve several connections keep a running count.
        return WaitForLines("End... ", served) && WaitForLines("Listen at port ", served + 1);
    }
    std::vector<std::string> Texts(int code) const { return recorder_.Texts(code); }
    std::vector<Report> All() const { return recorder_.All(); }
    /// Whether the last connection served was cut short by a limit or by Stop.
    bool LastCut() const
    {
        // Without a record the answer is false as well, so wait with WaitServed first; otherwise a
        // "not cut" check may pass before the connection has been reported.
        const std::vector<UploadRecord> uploads = recorder_.RecordsOf<UploadRecord>();
        return !uploads.empty() && uploads.back().cut;
    }

private:
    ReportRecorder recorder_;
    std::uint16_t port_ = 0;
    bool listening_ = false;
};

// A raw client: connects to the server on loopback.
struct Client {
    explicit Client(std::uint16_t port)
    {
        // Connect gives back an error code, which is false on success. A failure only leaves
        // `connected` false; the test has to check it or see its Send fail.
        connected = !socket.Connect("127.0.0.1", std::to_string(port));
    }

    // Everything the server sends until it closes, waited for a bounded time.
    std::string ReadToClose(std::chrono::milliseconds limit = 15000ms)
    {
        std::string reply;
        // A timeout of one 100 ms slice only means that nothing came just now; another error, the
        // peer's close among them, ends the reading. Each pass counts as 100 ms even if data came
        // sooner, so the default limit allows 150 receives.
        for (auto waited = 0ms; waited < limit; waited += 100ms) {
            const std::error_code error = net::ReceivePacket(socket, 100ms, reply);
            if (error && error != std::errc::timed_out)
                break;
        }
        return reply;
    }

    net::TcpSocket socket;
    bool connected = false;
};

// `headers` is pasted in as it stands, so each header in it must bring its own "\r\n"; without it,
// Content-Length would run into the line before.
std::string Post(const std::string &body, const std::string &headers = {})
{
    return "POST /push HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

CommandResult Curl(const PushServerRun &server, std::vector<std::string> options)
{
    std::vector<std::string> words = {"curl", "-s", "--max-time", "20",
                                      // Controllers send their body at once; so does curl here.
                                      "-H", "Expect:"};
    // The test's options follow the common ones and the URL comes last. curl's own 20 s limit lies
    // inside the 30 s given to RunCommand, so a hanging transfer ends with curl's exit code rather
    // than a killed process.
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(server.Url());
    return RunCommand(words, 30000);
}

// The request header bytes curl says it sent, from its trace: the lines "=> Send header, N
// bytes". The trace file is removed.
std::size_t HeaderBytesSent(const std::filesystem::path &trace)
{
    std::ifstream in(trace);
    std::size_t bytes = 0;
    // A trace line reads like "=> Send header, 154 bytes (0x9a)"; stoul takes the 154 and stops at
    // the blank. The result is 0 when the trace can't be opened or holds no such line, which
    // callers rule out before they use it.
    const std::string mark = "=> Send header, ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(mark, 0) == 0)
            bytes += std::stoul(line.substr(mark.size()));
    in.close();
    std::error_code ignored;
    std::filesystem::remove(trace, ignored);
    return bytes;
}

std::filesystem::path TracePath()
{
    // The process id keeps test programs running side by side apart. Within one process the path
    // is the same on each call, so a trace has to be read before the next curl writes its own.
    return std::filesystem::temp_directory_path() /
           ("dz-curl-trace-" + std::to_string(getpid()) + ".txt");
}

TEST(PushServer, AnswersCurlUploadsAndSummarisesThem)
{
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    PostReplyText.Set("OK from the test\r\n");
    // The tab inside the key is deliberate: the summary uses a tab between ID and key, and the
    // expected text below has the key as "a7b", with the tab dropped.
    const std::string xml = "<?xml version=\"1.0\"?>\r\n<status><Id>0004A3B1C2D3</Id>"
                            "<key>a7\tb</key><devicename>Boiler room</devicename></status>";
    const std::string json =
        "{\"ID\": \"0004A3B1C2D4\",\"KEY\": \"k2\",\"DeviceName\": \"Pump 2\",\"T1\": \"21.5\"}";
    struct Case {
        const char *name;
        std::vector<std::string> options;
        std::string body;
        std::string summary;
    };
    // Each body goes once with a length and once chunked, and both must give the same summary. The
    // last case also has the method and the header name in lower case, so matching them must not
    // depend on case.
    const std::vector<Case> cases = {
        {"XML, plain",
         {"-H", "Content-Type: text/xml", "--data-binary", xml},
         xml,
         "ID: 0004A3B1C2D3\tKey: a7b\r\nDevice: Boiler room"},
        {"XML, chunked",
         {"-H", "Transfer-Encoding: chunked", "--data-binary", xml},
         xml,
         "ID: 0004A3B1C2D3\tKey: a7b\r\nDevice: Boiler room"},
        {"JSON, plain",
         {"-H", "Content-Type: application/json", "--data-binary", json},
         json,
         "ID: 0004A3B1C2D4\tKey: k2\r\nDevice: Pump 2"},
        {"JSON, chunked, lower-case method line",
         {"-X", "post", "-H", "transfer-encoding: chunked", "--data-binary", json},
         json,
         "ID: 0004A3B1C2D4\tKey: k2\r\nDevice: Pump 2"},
    };
    std::size_t served = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--trace-ascii", TracePath().string()});
        const CommandResult curl = Curl(server, options);
        ASSERT_TRUE(curl.started);
        EXPECT_EQ(curl.exitCode, 0);
        EXPECT_EQ(curl.output, "OK from the test\r\n");
        const std::size_t headers = HeaderBytesSent(TracePath());
        ASSERT_GT(headers, 0u);
        // curl returns once it has its reply, which may be before the server has written its last
        // lines. Reading the reports without this wait would race with the server's thread.
        ASSERT_TRUE(server.WaitServed(++served));

        const std::string upload = server.Texts(rcPushData).back();
        // Chunked or not, the memo shows the headers and the body in one piece.
        EXPECT_EQ(upload.substr(upload.size() - c.body.size()), c.body);
        // "\r\n0\r\n" is the closing zero-size chunk; finding it would mean that chunk framing had
        // leaked into the stored request.
        EXPECT_EQ(upload.find("\r\n0\r\n"), std::string::npos);
        // The headers curl sent and the body without its chunk framing.
        EXPECT_EQ(server.Lines("Received: ").back(), "Received: " +
                                                         std::to_string(headers + c.body.size()) +
                                                         " Bytes\r\n" + c.summary);
    }
    EXPECT_EQ(server.Lines("Connection from: 127.0.0.1:").size(), cases.size());
    EXPECT_EQ(server.Lines("Read Error").size(), 0u);
}

TEST(PushServer, CurlsBigUploadWaitsForLeaveToSendAndArrivesWhole)
{
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    // 2 MiB of varied bytes: curl asks "Expect: 100-continue" before such a body.
    std::string body(2 * 1024 * 1024, '\0');
    // Gives 'a', 'h', 'o' and so on, shifted by one more letter every 4093 bytes: at i = 4093 the
    // sum is 28652, and 28652 % 26 = 0 gives 'a' where the plain pattern would give 'z'. A block
    // lost or swapped on the way therefore shows in the comparison.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("dz-upload-" + std::to_string(getpid()) + ".bin");
    {
        std::ofstream out(file, std::ios::binary);
        out << body;
    }
    // Goes to RunCommand directly because the Curl helper sends an empty "Expect:", which would
    // switch off the very question this test is about.
    const CommandResult curl =
        RunCommand({"curl", "-s", "--max-time", "20", "--data-binary", "@" + file.string(),
                    "--trace-ascii", TracePath().string(), server.Url()},
                   30000);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    ASSERT_TRUE(curl.started);
    EXPECT_EQ(curl.exitCode, 0);
    EXPECT_EQ(curl.output, "set FIN\r\n");
    const std::size_t headers = HeaderBytesSent(TracePath());
    ASSERT_GT(headers, 0u);
    ASSERT_TRUE(server.WaitServed(1));
    const std::string upload = server.Texts(rcPushData).back();
    // Guards the subtraction below: with an upload shorter than the body it would wrap round and
    // substr would throw.
    ASSERT_GT(upload.size(), body.size());
    EXPECT_TRUE(upload.substr(upload.size() - body.size()) == body) << "the body came cut";
    EXPECT_EQ(server.Lines("Received: ").back(),
              "Received: " + std::to_string(headers + body.size()) + " Bytes");
}

TEST(PushServer, AnUploadIsAnsweredWhileIdleSocketsStayOpen)
{
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    constexpr std::size_t kIdle = 5;
    std::vector<std::unique_ptr<Client>> idle;
    for (std::size_t i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<Client>(server.Port()));
        ASSERT_TRUE(idle.back()->connected);
    }
    // All five must have been accepted before the real upload starts, or it might simply be served
    // ahead of them and prove nothing.
    ASSERT_TRUE(server.WaitForLines("Connection from: ", kIdle));

    Client controller(server.Port());
    const std::string upload = Post("<ID>3</ID>");
    ASSERT_FALSE(controller.socket.Send(upload));
    EXPECT_EQ(controller.ReadToClose(), std::string(kPushReplyHeader) + "set FIN\r\n");
    ASSERT_TRUE(server.WaitForLines("Received: ", 1));
    // Answered while the idle ones still wait for their first bytes: none has ended yet.
    EXPECT_TRUE(server.Lines("Read Error: ").empty());
    EXPECT_EQ(server.Lines("Received: "),
              std::vector<std::string>{"Received: " + std::to_string(upload.size()) +
                                       " Bytes\r\nID: 3"});

    // Destroying the clients closes their sockets, so each idle connection ends with a read error
    // instead of an upload: five of those and the one answered controller make the six served.
    idle.clear();
    ASSERT_TRUE(server.WaitServed(kIdle + 1));
    EXPECT_EQ(server.Lines("Read Error: ").size(), kIdle);
}

TEST(PushServer, StopEndsAConnectionWhosePeerNeverReadsItsReply)
{
    // The object outlives the explicit StopPushServer() below, so its recorded lines can still be
    // read after the server has gone.
    auto server = std::make_unique<PushServerRun>();
    ASSERT_TRUE(server->Listening());
    // Far more than the socket buffers on loopback hold.
    PostReplyText.Set(std::string(32 * 1024 * 1024, 'R'));
    Client deaf(server->Port());
    ASSERT_FALSE(deaf.socket.Send(Post("<ID>4</ID>")));
    // The request's final size is told just before the reply is written.
    ASSERT_TRUE(WaitFor([&] {
        // A size report with a number above 0 shows that the request has been read. Stopping
        // earlier could catch the server still reading, and the blocked reply would not be tested.
        const std::vector<Report> reports = server->All();
        return std::any_of(reports.begin(), reports.end(), [](const Report &r) {
            return r.code == rcPushSize && r.number > 0;
        });
    }));
    std::this_thread::sleep_for(200ms); // the reply fills the buffers meanwhile
    EXPECT_TRUE(server->Lines("End... ").empty()) << "the reply was taken whole";
    StopPushServer();
    // Well within the reply's own time limit (10 s): Stop ends it, not the limit.
    EXPECT_TRUE(WaitFor([] { return !PushServerExists(); }, 5000ms));
    EXPECT_EQ(server->Lines("End... ").size(), 1u);
}

TEST(PushServer, StopDuringAnUploadAnswersWhatCame)
{
    auto server = std::make_unique<PushServerRun>();
    ASSERT_TRUE(server->Listening());
    Client trickle(server->Port());
    // No Content-Length is sent, so the server can't tell where this request ends and goes on
    // reading as long as bytes arrive.
    const std::string lead = "POST /push HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n<ID>6</ID>";
    std::string sent = lead;
    ASSERT_FALSE(trickle.socket.Send(sent));
    std::string reply;
    // Never silent for long: only Stop (or the 30 s limit) ends the request.
    for (int i = 0; i < 100 && reply.empty(); ++i) {
        // By now the lead and five single bytes have gone out. The check below asks for only four
        // of them, as the last may not have been read when Stop takes effect.
        if (i == 5)
            StopPushServer();
        if (!trickle.socket.Send("x"))
            sent += 'x';
        (void)net::ReceivePacket(trickle.socket, 100ms, reply);
    }
    reply += trickle.ReadToClose(5000ms);
    EXPECT_EQ(reply, std::string(kPushReplyHeader) + "set FIN\r\n");
    ASSERT_TRUE(WaitFor([] { return !PushServerExists(); }));
    const std::vector<std::string> received = server->Lines("Received: ");
    ASSERT_EQ(received.size(), 1u);
    // "Received: " is 10 characters long and stoul stops at the blank before "Bytes". The size is
    // then used to cut `sent`, so the stored data must be exactly a prefix of what was sent.
    const std::size_t size = std::stoul(received.front().substr(10));
    // The bytes sent before Stop at least, none that were not sent.
    EXPECT_GE(size, lead.size() + 4);
    EXPECT_LE(size, sent.size());
    EXPECT_EQ(server->Texts(rcPushData).back(), sent.substr(0, size));
    EXPECT_TRUE(server->LastCut());
}

TEST(PushServer, SilenceEndsARequestThatDeclaresNoLength)
{
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    const std::string head = "POST /push HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    struct Case {
        const char *name;
        std::size_t before; // bytes sent before the pause
        std::chrono::milliseconds pause;
        bool whole; // the rest, sent after the pause, still belongs to the request
    };
    // The pauses lie on both sides of the silence limits: with 100 bytes in, the request outlives
    // 300 ms but not 800 ms; with 250 bytes in, it outlives 1300 ms but not 2600 ms.
    const std::vector<Case> cases = {
        {"short, 300 ms", 100, 300ms, true},
        {"short, 800 ms", 100, 800ms, false},
        {"long, 800 ms", 250, 800ms, true},
        {"long, 1300 ms", 250, 1300ms, true},
        {"long, 2600 ms", 250, 2600ms, false},
    };
    std::size_t served = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The head is 40 bytes, so a short case gets 110 body bytes: 150 in all, 100 sent before
        // the pause and 50 after it. A long case has 300 bytes, sent as 250 and 50.
        const std::string request = head + std::string(c.before + 50 - head.size(), 'b');
        Client controller(server.Port());
        ASSERT_FALSE(controller.socket.Send(request.substr(0, c.before)));
        std::this_thread::sleep_for(c.pause);
        (void)controller.socket.Send(request.substr(c.before));
        ASSERT_TRUE(server.WaitServed(++served));
        // A late rest must not be counted: a short request reads 150 bytes when the pause was
        // tolerated and 100 when silence had already ended it.
        EXPECT_EQ(server.Lines("Received: ").back(),
                  "Received: " + std::to_string(c.whole ? request.size() : c.before) + " Bytes");
    }
}

TEST(PushServer, AnUploadInManySmallReadsArrivesWhole)
{
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    // Builds "<V0>0</V0><V1>7</V1>" and so on up to at least 3000 bytes. Cut into sevens, header
    // lines, tags and values are all split between reads, yet the ID must still be found.
    std::string body;
    for (int i = 0; body.size() < 3000; ++i)
        body += "<V" + std::to_string(i) + ">" + std::to_string(i * 7) + "</V>";
    const std::string request = Post("<ID>9</ID>" + body);
    Client controller(server.Port());
    ASSERT_TRUE(controller.connected);
    // Small pieces with short pauses, so that the server reads them one by one.
    for (std::size_t at = 0; at < request.size(); at += 7) {
        ASSERT_FALSE(controller.socket.Send(request.substr(at, 7)));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(controller.ReadToClose(), std::string(kPushReplyHeader) + "set FIN\r\n");
    ASSERT_TRUE(server.WaitServed(1));
    EXPECT_EQ(server.Lines("Received: ").back(),
              "Received: " + std::to_string(request.size()) + " Bytes\r\nID: 9");
    EXPECT_EQ(server.Texts(rcPushData).back(), request);
}

TEST(PushServer, BrowserGetsTheNoticePage)
{
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    // A request without a body or a length: the blank line is its end.
    const std::string get = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
    Client browser(server.Port());
    ASSERT_TRUE(browser.connected);
    ASSERT_FALSE(browser.socket.Send(get));
    EXPECT_EQ(browser.ReadToClose(), kPushNoticePage);
    ASSERT_TRUE(server.WaitServed(1));
    // Logged like an upload: its size line and the request as the last data.
    EXPECT_EQ(server.Lines("Received: "),
              std::vector<std::string>{"Received: " + std::to_string(get.size()) + " Bytes"});
    EXPECT_EQ(server.Texts(rcPushData).back(), get);

    // "get " inside a header value of a POST, within the first 199 bytes, counts as well.
    Client widget(server.Port());
    ASSERT_FALSE(widget.socket.Send(Post("<ID>1</ID>", "User-Agent: widget 2.1\r\n")));
    EXPECT_EQ(widget.ReadToClose(), kPushNoticePage);
    ASSERT_TRUE(server.WaitServed(2));

    // curl's GET shows the page's body and ends without an error.
    const CommandResult curl = RunCommand({"curl", "-s", "--max-time", "20", server.Url()}, 30000);
    ASSERT_TRUE(curl.started);
    EXPECT_EQ(curl.exitCode, 0);
    const std::string_view page = kPushNoticePage;
    // curl prints only the body, so the page is compared from behind its first blank line; the 4
    // skips the "\r\n\r\n" itself.
    EXPECT_EQ(curl.output, page.substr(page.find("\r\n\r\n") + 4));
    ASSERT_TRUE(server.WaitServed(3));
}

TEST(PushServer, HeadlessChromiumShowsTheNotice)
{
    const char *chromium = "/usr/bin/chromium";
    if (access(chromium, X_OK) != 0)
        GTEST_SKIP() << "Debian's chromium is not installed";
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    // A profile directory of its own keeps the run apart from a user's browser and from other test
    // processes; it is removed before the checks, so a failure leaves nothing behind.
    const std::filesystem::path profile =
        std::filesystem::temp_directory_path() / ("dz-chromium-" + std::to_string(getpid()));
    const CommandResult dom =
        RunCommand({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                    "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--disable-extensions",
                    "--no-proxy-server", "--user-data-dir=" + profile.string(), "--dump-dom",
                    "http://127.0.0.1:" + std::to_string(server.Port()) + "/"},
                   60000);
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    ASSERT_TRUE(dom.started);
    EXPECT_NE(dom.output.find("<title>Notice</title>"), std::string::npos) << dom.output;
    EXPECT_NE(dom.output.find("<div class=\"vystredene\">I am not here for your GET!<br>"
                              "You have to POST data to me!<br></div>"),
              std::string::npos)
        << dom.output;
    // A browser may open more connections than the one for the page, for instance for its icon. So
    // at least one request is awaited, and the first data is checked instead of the last.
    ASSERT_TRUE(server.WaitForLines("Received: ", 1));
    EXPECT_TRUE(StartsWith(server.Texts(rcPushData).front(), "GET / HTTP/1.1\r\n"));
}

TEST(PushServer, ReplyTextChangedBetweenTwoUploads)
{
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    std::vector<std::string> replies;
    for (const char *text : {"first\r\n", "\r\n"}) {
        // Set while the server is running. The previous reply has been read to its close by then,
        // so the change can't fall into an answer still being written.
        PostReplyText.Set(text);
        Client controller(server.Port());
        ASSERT_FALSE(controller.socket.Send(Post("<ID>9</ID>")));
        replies.push_back(controller.ReadToClose());
    }
    EXPECT_EQ(replies, (std::vector<std::string>{std::string(kPushReplyHeader) + "first\r\n",
                                                 std::string(kPushReplyHeader) + "\r\n"}));
}

TEST(PushServer, StopWhileIdleAndASecondStop)
{
    auto server = std::make_unique<PushServerRun>();
    ASSERT_TRUE(server->Listening());
    StopPushServer();
    // The accept wait is cut into 100 ms steps; the rest is room for a busy machine.
    EXPECT_TRUE(WaitFor([] { return !PushServerExists(); }, 1000ms));
    // The same wait with the full 20 s: if the 1 s check above fails on a slow machine, the checks
    // below still look at a server that has ended.
    ASSERT_TRUE(WaitFor([] { return !PushServerExists(); }));
    StopPushServer(); // nothing runs: nothing happens
    const std::vector<Report> reports = server->All();
    ASSERT_FALSE(reports.empty());
    // Idle has to be the final report and to come exactly once, so the second Stop must not add
    // another.
    EXPECT_EQ(reports.back().code, rcPushServerIdle);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const Report &r) { return r.code == rcPushServerIdle; }),
              1);
    EXPECT_TRUE(server->Lines("Connection").empty());
    // The port is free again.
    net::TcpListener again;
    EXPECT_FALSE(again.Listen("0.0.0.0", server->Port()));
}

TEST(PushServer, PortInUseEndsTheServerWithTheError)
{
    net::TcpListener occupant;
    ASSERT_FALSE(occupant.Listen("0.0.0.0", 0));
    // A bare recorder rather than PushServerRun, whose constructor would look for a free port and
    // wait 20 s for a "Listen at port " line that can't come here.
    ReportRecorder recorder;
    ServerPort = occupant.LocalAddress().port;
    StartPushServer();
    ASSERT_TRUE(WaitFor([] { return !PushServerExists(); }));
    // 98 is EADDRINUSE on Linux, followed by the system's text for it. The same text must reach
    // both the stamped log and the status line.
    const std::string text = "HTTP Listen failed with error code: 98 : Address already in use";
    EXPECT_EQ(recorder.Texts(rcLogStamped), std::vector<std::string>{text});
    EXPECT_EQ(recorder.Texts(rcStatusText), (std::vector<std::string>{"HTTP Server Start.", text}));
    const std::vector<Report> reports = recorder.All();
    EXPECT_EQ(reports.back().code, rcPushServerIdle);
    EXPECT_TRUE(std::none_of(reports.begin(), reports.end(), [](const Report &r) {
        return r.code == rcPushServerBusy || r.code == rcNoPortPermission;
    }));
}

TEST(PushServer, MisbehavingPeersGetTheirLinesAndTheServerListensAgain)
{
    // A silent peer is given up after 1 s here (5 s in the program).
    PushServerRun server({.firstBytes = 1000ms, .time = 2000ms, .size = 64 * 1024});
    ASSERT_TRUE(server.Listening());
    std::size_t served = 0;

    {
        SCOPED_TRACE("closes at once");
        {
            Client gone(server.Port());
        }
        ASSERT_TRUE(server.WaitServed(++served));
        // 104 is ECONNRESET on Linux: a peer that closes before its first byte is reported as a
        // reset, not as a cut.
        EXPECT_EQ(server.Lines("Read Error: ").back(), "Read Error: 104");
        EXPECT_FALSE(server.LastCut());
    }
    {
        SCOPED_TRACE("stops in the middle of an upload");
        // The head takes 61 of the 120 bytes and the two fields 28, which leaves 31 of the 200
        // x's. ID and key are complete, while the declared length of 228 is never reached.
        const std::string part =
            Post("<ID>77</ID><KEY>abcdef</KEY>" + std::string(200, 'x')).substr(0, 120);
        {
            Client cut(server.Port());
            ASSERT_FALSE(cut.socket.Send(part));
            ASSERT_TRUE(server.WaitForLines("Connection from: ", served + 1));
            std::this_thread::sleep_for(100ms); // let the first read take the part
        }
        ASSERT_TRUE(server.WaitServed(++served));
        EXPECT_EQ(server.Lines("Received: ").back(), "Received: " + std::to_string(part.size()) +
                                                         " Bytes\r\nID: 77\tKey: abcdef");
        EXPECT_EQ(server.Texts(rcPushData).back(), part);
        EXPECT_FALSE(server.LastCut()) << "the sender ended it, no limit";
    }
    {
        SCOPED_TRACE("trickles one byte at a time, never silent");
        Client trickle(server.Port());
        const std::string upload = std::string(300, 'x');
        std::size_t sent = 0;
        // Well inside every silence limit; the connection's time limit ends it.
        while (sent < upload.size() && server.Lines("End... ").size() < served + 1) {
            (void)trickle.socket.Send(upload.substr(sent++, 1));
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(server.WaitServed(++served));
        EXPECT_LT(sent, upload.size()) << "the server waited for the whole trickle";
        const std::string reply = trickle.ReadToClose();
        EXPECT_EQ(reply, std::string(kPushReplyHeader) + "set FIN\r\n");
        EXPECT_TRUE(server.LastCut());
    }
    {
        SCOPED_TRACE("sends more than a connection may bring, without pausing");
        Client flood(server.Port());
        const std::string chunk(64 * 1024, 'y');
        // Up to 64 MiB, far more than the buffers on the way hold: the server cuts it first.
        int sent = 0;
        // Send starts to fail once the server has closed the connection, so `sent` below 1024
        // shows that the server ended it.
        while (sent < 1024 && !flood.socket.Send(chunk))
            ++sent;
        ASSERT_TRUE(server.WaitServed(++served));
        EXPECT_LT(sent, 1024);
        const std::string received = server.Lines("Received: ").back();
        const std::size_t size = std::stoul(received.substr(10));
        // The limit is checked against what has been read, so the size reaches at least 64 KiB and
        // may go past it. The wide upper bound only shows that the 64 MiB were not swallowed.
        EXPECT_GE(size, 64u * 1024);
        EXPECT_LT(size, 16u * 1024 * 1024);
        EXPECT_TRUE(server.LastCut());
    }
    {
        SCOPED_TRACE("connects and sends nothing");
        Client silent(server.Port());
        ASSERT_TRUE(server.WaitServed(++served));
        // 110 is ETIMEDOUT on Linux: no first byte came within firstBytes.
        EXPECT_EQ(server.Lines("Read Error: ").back(), "Read Error: 110");
    }
    // And an ordinary upload is served as before.
    Client controller(server.Port());
    ASSERT_FALSE(controller.socket.Send(Post("<ID>5</ID>")));
    EXPECT_EQ(controller.ReadToClose(), std::string(kPushReplyHeader) + "set FIN\r\n");
    EXPECT_TRUE(server.WaitServed(served + 1));
    EXPECT_FALSE(server.LastCut());
}

TEST(PushServer, DeclaredLengthEndsARequestThatNeverFallsSilent)
{
    // The connection limit (30 s) is far beyond what the client below waits: only the
    // request's own length can end it in time.
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    Client controller(server.Port());
    const std::string upload = Post(std::string(400, 'd'));
    ASSERT_FALSE(controller.socket.Send(upload));
    std::string reply;
    // A keep-alive byte every 100 ms, so that the sender never pauses for 500 ms.
    for (int i = 0; i < 50 && reply.empty(); ++i) {
        (void)controller.socket.Send("\r\n");
        (void)net::ReceivePacket(controller.socket, 100ms, reply);
    }
    // Only the start is compared, since the loop stops at the first bytes received and the rest of
    // the reply may still be on its way.
    EXPECT_TRUE(StartsWith(reply, kPushReplyHeader)) << "no answer while the sender kept talking";
    ASSERT_TRUE(server.WaitServed(1));
}

TEST(PushServer, HundredControllersUploadingAtOnce)
{
    PushServerRun server;
    ASSERT_TRUE(server.Listening());
    PostReplyText.Set("set FIN\r\n");
    constexpr int kControllers = 100;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock. An element left empty means that controller could not connect or send, and
    // fails its comparison below.
    std::vector<std::string> replies(kControllers);
    std::vector<std::thread> controllers;
    for (int i = 0; i < kControllers; ++i)
        controllers.emplace_back([&, i] {
            Client controller(server.Port());
            const std::string body = "{\"ID\": \"dev" + std::to_string(i) +
                                     "\",\"KEY\": \"k\",\"DEVICENAME\": \"Unit\",\"T\": \"1\"}";
            if (controller.connected && !controller.socket.Send(Post(body)))
                replies[static_cast<std::size_t>(i)] = controller.ReadToClose(60000ms);
        });
    for (std::thread &controller : controllers)
        controller.join();
    for (int i = 0; i < kControllers; ++i)
        EXPECT_EQ(replies[static_cast<std::size_t>(i)],
                  std::string(kPushReplyHeader) + "set FIN\r\n")
            << "controller " << i;
    ASSERT_TRUE(server.WaitServed(kControllers));
    std::set<std::string> ids;
    // Cuts "ID: dev7" out of "Received: N Bytes\r\nID: dev7\tKey: k...". A hundred different ids
    // in a hundred lines mean that no two uploads were mixed up or logged twice.
    for (const std::string &line : server.Lines("Received: "))
        ids.insert(line.substr(line.find("ID: "), line.find('\t') - line.find("ID: ")));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kControllers));
    EXPECT_EQ(server.Lines("Received: ").size(), static_cast<std::size_t>(kControllers));
}

} // namespace
} // namespace divezor
