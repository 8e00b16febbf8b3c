// Discovery figures, printed and never asserted:
//   bench_discovery <port> [runs] [controllers] [figure]
//     one query to the controller emulator at 127.0.0.2:<port>, which answers for
//     <controllers> controllers (1000 by default) at once; per run: how many were listed, how
//     many twice, the run's time and the floor the worker's own waits set (1 s of final
//     silence plus 100 ms per answer). <figure> names the summary row ("discovery of N
//     controllers" by default).
#include "../tests/peers/discovery_run.h"

#include "comm/discovery.h"
#include "comm/report.h"

#include "bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;
using divezor::testing::DiscoveryRecorder;

constexpr double kSilenceMs = 1000;
constexpr double kPausePerAnswerMs = 100;

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port> [runs] [controllers]\n", argv[0]);
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
    const int controllers = argc > 3 ? std::atoi(argv[3]) : 1000;
    const std::string figure = argc > 4 ? std::string(argv[4])
                                        : "discovery of " + std::to_string(controllers) +
                                              " controllers";
    divezor::BroadcastAddress.Set("127.0.0.2");
    const double floorMs = kSilenceMs + kPausePerAnswerMs * controllers;

    std::printf("%-4s %8s %8s %8s %10s %10s %8s\n", "run", "listed", "distinct", "missing",
                "time ms", "floor ms", "over ms");
    for (int run = 1; run <= runs; ++run) {
        DiscoveryRecorder recorder;
        const auto start = std::chrono::steady_clock::now();
        if (!divezor::TDiscoveryTH::Start({port, "127.0.0.1,"})) {
            std::fprintf(stderr, "a run is already in progress\n");
            return 1;
        }
        if (!recorder.WaitForEnd(std::chrono::milliseconds(static_cast<int>(floorMs) * 5))) {
            std::fprintf(stderr, "the run did not end\n");
            return 1;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        const auto serials = recorder.Texts(divezor::rcDeviceSerial);
        const std::set<std::string> distinct(serials.begin(), serials.end());
        std::printf("%-4d %8zu %8zu %8d %10.0f %10.0f %8.0f\n", run, serials.size(),
                    distinct.size(), controllers - static_cast<int>(distinct.size()), ms, floorMs,
                    ms - floorMs);
        PrintRow(figure + (runs > 1 ? ", run " + std::to_string(run) : std::string()),
                 std::to_string(distinct.size()) + " listed, " +
                     std::to_string(serials.size() - distinct.size()) + " twice, in " +
                     Fixed(ms) + " ms",
                 "floor " + Fixed(floorMs) + " ms", Fixed(ms / floorMs, 3),
                 "all listed, once; <= 1.01x floor");
    }
    return 0;
}
