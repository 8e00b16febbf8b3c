// A busy machine for the benchmarks: one thread per core (or as many as asked) that computes
// without pause at ordinary priority until its time is up, as the `stress` tool's CPU workers
// do. Prints nothing but how it ran; ends by itself.
//   busyload <seconds> [threads]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Rounds of work between looks at the clock: short enough that the end is kept within a
// millisecond or so, long enough that the clock is not what the thread mostly does.
constexpr int kRoundsPerLook = 20000;
// The longest a load may be asked to run, so that a forgotten one still ends.
constexpr long kLongestSeconds = 3600;

std::atomic<double> sink{0};

void Spin(std::chrono::steady_clock::time_point end, unsigned long long &rounds)
{
    double value = 1;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < kRoundsPerLook; ++i)
            value = std::sqrt(value + i);
        rounds += kRoundsPerLook;
    }
    // Kept, so that the compiler cannot drop the work.
    sink.store(value, std::memory_order_relaxed);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seconds> [threads]\n", argv[0]);
        return 2;
    }
    const long seconds = std::atol(argv[1]);
    const long asked = argc > 2 ? std::atol(argv[2]) : 0;
    if (seconds <= 0 || seconds > kLongestSeconds || asked < 0 || asked > 1024) {
        std::fprintf(stderr, "seconds from 1 to %ld, threads from 0 (one per core) to 1024\n",
                     kLongestSeconds);
        return 2;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto count = asked > 0 ? static_cast<unsigned>(asked) : cores;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<unsigned long long> rounds(count, 0);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < count; ++i)
        threads.emplace_back(Spin, end, std::ref(rounds[i]));
    unsigned long long total = 0;
    for (unsigned i = 0; i < count; ++i) {
        threads[i].join();
        total += rounds[i];
    }
    std::printf("busy threads %u on %u cores for %ld s: %.0f million rounds each per second\n",
                count, cores, seconds, double(total) / count / seconds / 1e6);
    return 0;
}
