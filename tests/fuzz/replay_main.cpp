// Runs a fuzz target's function over files and folders of inputs, outside libFuzzer, and
// reports every input whose quickest of three runs takes over the time limit; a limit of 0
// runs each input once and times nothing. Finding no input at all is a failure.
//   replay LIMIT_MS PATH...
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LIMIT_MS PATH...\n", argv[0]);
        return 2;
    }
    const double limitMs = std::atof(argv[1]);
    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i) {
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto &entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.push_back(argv[i]);
        }
    }
    int slow = 0;
    double slowest = 0;
    for (const auto &path : inputs) {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        double best = 1e9;
        for (int run = 0; run < (limitMs > 0 ? 3 : 1); ++run) {
            const auto start = std::chrono::steady_clock::now();
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                   bytes.size());
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        slowest = std::max(slowest, best);
        if (limitMs > 0 && best > limitMs) {
            std::printf("slow input: %s (%zu bytes) took %.2f ms\n", path.c_str(), bytes.size(),
                        best);
            ++slow;
        }
    }
    if (limitMs > 0)
        std::printf("%zu inputs replayed, slowest %.3f ms, %d over %.0f ms\n", inputs.size(),
                    slowest, slow, limitMs);
    else
        std::printf("%zu inputs replayed\n", inputs.size());
    return slow == 0 && !inputs.empty() ? 0 : 1;
}
