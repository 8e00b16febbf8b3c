// HTTP receive figures, printed and never asserted:
//   bench_http <port> [runs]   a 64 MiB reply from the controller emulator at 127.0.0.1:<port>,
//                              taken by the HTTP request worker and by `curl -o /dev/null`
//                              in turn; the median times, their ratio and peak memory
#include "comm/httpworker.h"
#include "comm/report.h"
#include "shell/recordadapter.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The worker pauses 50 ms after sending and 100 ms after the reply, by design.
constexpr double kWorkerPausesMs = 150;
constexpr int kRunLimitMs = 120000;

// Waits for the worker's idle code and keeps the size of its final text.
class EndWatcher : public divezor::ReportTarget {
public:
    EndWatcher() { divezor::SetReportTarget(this); }
    ~EndWatcher() override { divezor::SetReportTarget(nullptr); }

    void Post(divezor::Report report) override
    {
        std::lock_guard lock(mutex_);
        if (report.code == divezor::rcHttpData)
            finalSize_ = report.text.size();
        if (report.code == divezor::rcHttpIdle) {
            ended_ = true;
            changed_.notify_all();
        }
    }

    // As the window takes it: the reply moves into its report, never copied.
    void Deliver(divezor::Record record) override
    {
        WindowReports(std::move(record),
                      [this](divezor::Report report) { Post(std::move(report)); });
    }

    // Bounded wait; the size of the final text, or -1 when the worker did not end in time.
    long long WaitForEnd()
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::milliseconds(kRunLimitMs),
                               [this] { return ended_; }))
            return -1;
        return static_cast<long long>(finalSize_);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::size_t finalSize_ = 0;
};

double WorkerRunMs(const std::string &port, long long &received)
{
    EndWatcher watcher;
    QElapsedTimer timer;
    timer.start();
    divezor::StartHttpGet("127.0.0.1", port, "GET /status.xml?a=admin:pomyx HTTP/1.1\r\n\r\n");
    received = watcher.WaitForEnd();
    return timer.nsecsElapsed() / 1e6;
}

double CurlRunMs(const std::string &port, bool &ok)
{
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start("curl",
               {"-s", "-o", "/dev/null", QString::fromStdString("http://127.0.0.1:" + port + "/")});
    ok = curl.waitForFinished(kRunLimitMs) && curl.exitStatus() == QProcess::NormalExit &&
         curl.exitCode() == 0;
    return timer.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

rusage Usage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <emulator port> [runs]\n", argv[0]);
        return 2;
    }
    const std::string port = argv[1];
    const int runs = std::clamp(argc > 2 ? std::atoi(argv[2]) : 5, 1, 50);

    std::vector<double> worker, curl;
    for (int i = 0; i < runs; ++i) {
        long long received = 0;
        worker.push_back(WorkerRunMs(port, received));
        bool ok = false;
        curl.push_back(CurlRunMs(port, ok));
        std::printf("run %d: worker %.1f ms (%lld bytes), curl %.1f ms%s\n", i + 1, worker.back(),
                    received, curl.back(), ok ? "" : " (curl failed)");
    }
    const double workerMs = Median(worker), curlMs = Median(curl);
    std::printf("64 MiB reply, median of %d runs: worker %.1f ms, curl %.1f ms\n", runs, workerMs,
                curlMs);
    std::printf("worker / curl: %.2f; without the worker's designed %.0f ms of pauses: %.2f\n",
                workerMs / curlMs, kWorkerPausesMs, (workerMs - kWorkerPausesMs) / curlMs);
    // Only our own peak: a child's figure would start from ours, inherited at the fork.
    const long peakKiB = Usage().ru_maxrss;
    std::printf("page faults of this process: %ld\n", Usage().ru_minflt);
    std::printf("peak resident memory of this process (the worker's side): %ld KiB\n", peakKiB);
    PrintRow("64 MiB HTTP reply, time without the designed pauses",
             Fixed(workerMs - kWorkerPausesMs) + " ms", "curl " + Fixed(curlMs) + " ms",
             Fixed((workerMs - kWorkerPausesMs) / curlMs, 2), "<= 1.2");
    PrintRow("64 MiB HTTP reply, peak memory", Fixed(peakKiB / 1024.0) + " MiB", "the reply 64 MiB",
             Fixed(peakKiB / 65536.0, 2), "<= 2");
    return 0;
}
