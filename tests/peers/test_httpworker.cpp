// The HTTP request worker against the controller emulator on loopback.
#include "comm/httpworker.h"
#include "comm/report.h"
#include "comm/reportedtcp.h"
#include "debug_setting.h"
#include "emulator_fixture.h"
#include "net/sockets.h"
#include "refusing_port.h"
#include "report_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <thread>

namespace divezor {
namespace {

using namespace std::chrono_literals;
using testing::ControllerEmulator;
using testing::DebugSetting;
using testing::ReportRecorder;
using Lines = std::vector<std::string>;

const std::string kStatusRequest = "GET /status.xml?a=admin:pomyx HTTP/1.1\r\n\r\n";

// Keeps every report in order, codes included, and lets the test wait for the worker's end.
class WorkerRecorder {
public:
    // Waits a bounded time for the worker's last report.
    bool WaitForEnd() const
    {
        for (int waited = 0; waited < 30000; waited += kPollMs) {
            if (ended_.load(std::memory_order_acquire))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        return false;
    }

    // The reports other than trace lines.
    std::vector<Report> Reports() const
    {
        std::vector<Report> reports = recorder_.All();
        std::erase_if(reports, [](const Report &report) { return report.code == rcLogStamped; });
        return reports;
    }

    std::vector<std::string> Texts(int code) const { return recorder_.Texts(code); }

    // How each exchange ended, as delivered.
    std::vector<HttpReply> Ends() const { return recorder_.RecordsOf<HttpReply>(); }

private:
    static constexpr int kPollMs = 5;
    std::atomic<bool> ended_{false};
    // Installed last, once the flag it sets exists.
    ReportRecorder recorder_{[this](const Report &report) {
        // The worker's last report: its idle code, then "Get thread stoped" while debugging.
        const bool last = DebugLogging.load()
                              ? report.code == rcLogStamped && report.text == "Get thread stoped"
                              : report.code == rcHttpIdle;
        if (last)
            ended_.store(true, std::memory_order_release);
    }};
};

// Runs one worker to its end and hands back what it reported.
std::vector<Report> RunWorker(WorkerRecorder &recorder, const std::string &port,
                              const std::string &request)
{
    StartHttpGet("127.0.0.1", port, request);
    EXPECT_TRUE(recorder.WaitForEnd()) << "the worker did not end";
    return recorder.Reports();
}

// Checks the order of a successful exchange's reports: busy; sizes that only grow, with
// texts so far (each a beginning of the reply, below 1 MiB) among them; the whole text; idle.
// Returns the final text and the last size.
std::pair<std::string, std::int64_t> CheckExchange(const std::vector<Report> &reports,
                                                   std::size_t &progressTexts)
{
    progressTexts = 0;
    if (reports.size() < 4) {
        ADD_FAILURE() << "only " << reports.size() << " reports";
        return {};
    }
    EXPECT_EQ(reports.front().code, rcHttpBusy);
    EXPECT_EQ(reports.back().code, rcHttpIdle);
    const Report &final = reports[reports.size() - 2];
    EXPECT_EQ(final.code, rcHttpData);
    std::int64_t size = -1;
    for (std::size_t i = 1; i + 2 < reports.size(); ++i) {
        const Report &report = reports[i];
        if (report.code == rcHttpSize) {
            EXPECT_GE(report.number, size) << "sizes only grow";
            size = report.number;
        } else if (report.code == rcHttpData) {
            ++progressTexts;
            EXPECT_LT(report.text.size(), kHttpShowWhileArrivingLimit);
            EXPECT_EQ(final.text.rfind(report.text, 0), 0u) << "a text so far begins the reply";
        } else {
            ADD_FAILURE() << "unexpected code " << report.code << " in the middle";
        }
    }
    EXPECT_GE(size, 0) << "no size posted";
    return {final.text, size};
}

std::string AllByteValues()
{
    std::string bytes;
    for (int i = 1; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

TEST(ProgressDeadline, FirstAfter200MsThenEvery500MsAtFullWidth)
{
    struct Step {
        std::uint64_t now;
        bool passed;
    };
    struct Case {
        const char *name;
        std::uint64_t start;
        std::vector<Step> steps;
    };
    constexpr std::uint64_t k32 = std::uint64_t{1} << 32;
    const Case cases[] = {
        {"from zero",
         0,
         {{100, false},
          {200, false},
          {201, true},
          {600, false},
          {701, false},
          {702, true},
          {1202, false},
          {5000, true},
          {5400, false}}},
        // Cut to 32 bits the deadline would be 100 and pass at once.
        {"across 2^32",
         k32 - 100,
         {{k32 - 50, false},
          {k32 + 100, false},
          {k32 + 101, true},
          {k32 + 601, false},
          {k32 + 602, true}}},
        {"late in the 64-bit range",
         std::numeric_limits<std::uint64_t>::max() - 10000,
         {{std::numeric_limits<std::uint64_t>::max() - 9801, false},
          {std::numeric_limits<std::uint64_t>::max() - 9799, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgressDeadline deadline(c.start);
        for (const Step &step : c.steps)
            EXPECT_EQ(deadline.Passed(step.now), step.passed) << "at " << step.now;
    }
}

TEST(HttpWorker, ReportsBusySizesTextsAndIdleInOrder)
{
    ControllerEmulator plain({"--mode", "plain"});
    ControllerEmulator chunked({"--mode", "chunked"});
    // The device pauses between pieces but stays connected: silence alone ends the reply,
    // and the transfer lasts long enough for texts to be shown while it arrives.
    ControllerEmulator pieces(
        {"--mode", "pieces", "--pieces", "6", "--gap-ms", "300", "--keep-open-ms", "3000"});
    // 3 MiB over more than two seconds: texts are due while it arrives, past 1 MiB too.
    ControllerEmulator large(
        {"--mode", "trickle", "--size", "3145728", "--pieces", "24", "--gap-ms", "100"});
    const std::string bytes = AllByteValues();
    // Every byte value, a zero in the middle: the exchange carries it all, the report channel
    // cuts the text at the zero.
    std::string echoed = bytes + '\0';
    echoed.append(bytes.rbegin(), bytes.rend());
    ControllerEmulator echo({"--mode", "echo", "--size", QString::number(echoed.size())});
    for (const auto *emulator : {&plain, &chunked, &pieces, &large, &echo})
        ASSERT_TRUE(emulator->Ready()) << emulator->Error();

    const std::string status =
        ReportedTcpTransaction("127.0.0.1", plain.PortText(), 2000ms, kStatusRequest);
    const std::string chunkedStatus =
        ReportedTcpTransaction("127.0.0.1", chunked.PortText(), 2000ms, kStatusRequest);
    ASSERT_NE(status.find("<DEVICENAME>DIV280</DEVICENAME>"), std::string::npos);
    ASSERT_NE(chunkedStatus.find("Transfer-Encoding: chunked"), std::string::npos);

    struct Case {
        const char *name;
        const ControllerEmulator &emulator;
        std::string request;
        std::string text;        // the final text
        std::int64_t size;       // the last size posted
        bool shownWhileArriving; // texts so far expected before the final one
        std::string reply;       // every byte received
    };
    const Case cases[] = {
        {"plain", plain, kStatusRequest, status, std::int64_t(status.size()), false, status},
        {"chunked, not decoded", chunked, kStatusRequest, chunkedStatus,
         std::int64_t(chunkedStatus.size()), false, chunkedStatus},
        {"pieces", pieces, kStatusRequest, status, std::int64_t(status.size()), true, status},
        {"every byte value", echo, echoed, bytes, std::int64_t(echoed.size()), false, echoed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRecorder recorder;
        std::size_t progressTexts = 0;
        const auto [text, size] =
            CheckExchange(RunWorker(recorder, c.emulator.PortText(), c.request), progressTexts);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(size, c.size);
        if (c.shownWhileArriving) {
            EXPECT_GE(progressTexts, 1u);
        }
        EXPECT_EQ(recorder.Texts(rcLogStamped), Lines{}) << "no trace while debug is off";
        // The record holds the reply whole, past a zero byte too.
        const std::vector<HttpReply> ends = recorder.Ends();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].host, "127.0.0.1");
        EXPECT_EQ(ends[0].port, c.emulator.PortText());
        EXPECT_FALSE(ends[0].connectError);
        EXPECT_TRUE(ends[0].answered);
        EXPECT_EQ(ends[0].reply, c.reply);
        EXPECT_EQ(ends[0].cut, "");
    }

    SCOPED_TRACE("3 MiB: its size moves, its text is shown only below 1 MiB and at the end");
    WorkerRecorder recorder;
    std::size_t progressTexts = 0;
    const auto [text, size] =
        CheckExchange(RunWorker(recorder, large.PortText(), kStatusRequest), progressTexts);
    EXPECT_EQ(text.size(), 3145728u);
    EXPECT_EQ(text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(size, 3145728);
}

TEST(HttpWorker, TracesEachStepWhileDebugIsOn)
{
    ControllerEmulator emulator({"--mode", "plain"});
    ASSERT_TRUE(emulator.Ready()) << emulator.Error();
    DebugSetting debug(true);
    WorkerRecorder recorder;
    std::size_t progressTexts = 0;
    const auto [text, size] =
        CheckExchange(RunWorker(recorder, emulator.PortText(), kStatusRequest), progressTexts);
    EXPECT_NE(text.find("</status>"), std::string::npos);
    EXPECT_EQ(recorder.Texts(rcLogStamped),
              (Lines{"Get from: 127.0.0.1 " + emulator.PortText(), "Get Send status: 0", "Get End",
                     "Get thread stoped"}));
}

TEST(HttpWorker, AReplyWithoutEndIsCutAndShown)
{
    struct Case {
        const char *name;
        QStringList peer;
        std::size_t sizeLimit;
        std::chrono::milliseconds timeLimit;
        std::string line; // the rcHttpLine text up to the byte count
    };
    const Case cases[] = {
        {"fast",
         {"--mode", "endless", "--size", "65536", "--gap-ms", "10"},
         1048576,
         60000ms,
         "Reply cut at its size limit: 1048576 bytes"},
        {"slow",
         {"--mode", "endless", "--size", "100", "--gap-ms", "20"},
         1048576,
         1000ms,
         "Reply cut at its time limit: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerEmulator endless(c.peer);
        ASSERT_TRUE(endless.Ready()) << endless.Error();
        WorkerRecorder recorder;
        auto *worker = new TGetHTTPTH;
        worker->Host = "127.0.0.1";
        worker->Port = endless.PortText();
        worker->Request = kStatusRequest;
        worker->ReplySizeLimit = c.sizeLimit;
        worker->ReplyTimeLimit = c.timeLimit;
        worker->Start();
        ASSERT_TRUE(recorder.WaitForEnd()) << "the worker did not end";

        const std::vector<Report> reports = recorder.Reports();
        ASSERT_GE(reports.size(), 3u);
        // What came is shown, then the line that tells it was cut.
        const Report &shown = reports[reports.size() - 3];
        const Report &line = reports[reports.size() - 2];
        ASSERT_EQ(shown.code, rcHttpData);
        EXPECT_TRUE(shown.text.starts_with("HTTP/1.1 200 OK\r\n"));
        EXPECT_LE(shown.text.size(), c.sizeLimit);
        ASSERT_EQ(line.code, rcHttpLine);
        EXPECT_TRUE(line.text.starts_with(c.line)) << line.text;
        EXPECT_EQ(line.text, c.line.substr(0, c.line.find(": ") + 2) +
                                 std::to_string(shown.text.size()) + " bytes");
        EXPECT_EQ(reports.back().code, rcHttpIdle);
        const std::vector<HttpReply> ends = recorder.Ends();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].reply, shown.text);
        EXPECT_EQ(ends[0].cut, line.text);
    }
}

TEST(HttpWorker, AnEmptyHostIsANameThatDoesNotResolve)
{
    // The system's resolver would take the empty host for this machine.
    net::TcpListener listener;
    ASSERT_FALSE(listener.Listen("127.0.0.1", 0));
    WorkerRecorder recorder;
    StartHttpGet("", std::to_string(listener.LocalAddress().port), kStatusRequest);
    ASSERT_TRUE(recorder.WaitForEnd()) << "the worker did not end";

    const Lines lines = recorder.Texts(rcHttpLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Get connect failed with error code ")) << lines[0];
    net::TcpSocket connection;
    EXPECT_EQ(listener.Accept(200ms, connection), std::errc::timed_out);
}

TEST(HttpWorker, FailuresShowTheirLineOrNothingAndEndIdle)
{
    testing::RefusingPort refusing;
    ASSERT_TRUE(refusing.Ready());
    const std::string closedPort = refusing.PortText();
    ControllerEmulator closing({"--mode", "close"});
    ControllerEmulator silent({"--mode", "silent"});
    ASSERT_TRUE(closing.Ready()) << closing.Error();
    ASSERT_TRUE(silent.Ready()) << silent.Error();
    const std::string refused = "Get connect failed with error code " +
                                std::to_string(ECONNREFUSED) + " : " +
                                std::system_category().message(ECONNREFUSED);
    const std::string reset =
        "Recv error: " + std::to_string(ECONNRESET) + std::system_category().message(ECONNRESET);

    struct Case {
        const char *name;
        std::string port;
        Lines httpLines;  // rcHttpLine texts
        Lines trace;      // with the send status line left out
        int connectError; // the record's, 0 for none
    };
    const Case cases[] = {
        {"refused",
         closedPort,
         {refused},
         {"Get from: 127.0.0.1 " + closedPort, refused, "Get End", "Get thread stoped"},
         ECONNREFUSED},
        {"accepted and closed",
         closing.PortText(),
         {},
         {"Get from: 127.0.0.1 " + closing.PortText(), reset, "Get End", "Get thread stoped"},
         0},
        // Waits out the whole first-reply limit; a time-out leaves no trace of its own.
        {"never answers",
         silent.PortText(),
         {},
         {"Get from: 127.0.0.1 " + silent.PortText(), "Get End", "Get thread stoped"},
         0},
    };
    DebugSetting debug(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRecorder recorder;
        const std::vector<Report> reports = RunWorker(recorder, c.port, kStatusRequest);
        std::vector<int> codes;
        for (const Report &report : reports)
            codes.push_back(report.code);
        std::vector<int> expected = {rcHttpBusy};
        expected.insert(expected.end(), c.httpLines.size(), rcHttpLine);
        expected.push_back(rcHttpIdle);
        EXPECT_EQ(codes, expected) << "no size and no text";
        EXPECT_EQ(recorder.Texts(rcHttpLine), c.httpLines);
        Lines trace;
        for (const std::string &line : recorder.Texts(rcLogStamped))
            if (!line.starts_with("Get Send status: "))
                trace.push_back(line);
        EXPECT_EQ(trace, c.trace);
        const std::vector<HttpReply> ends = recorder.Ends();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].connectError.value(), c.connectError);
        EXPECT_FALSE(ends[0].answered);
        EXPECT_EQ(ends[0].reply, "");
        EXPECT_EQ(ends[0].failure, "");
    }
}

} // namespace
} // namespace divezor
