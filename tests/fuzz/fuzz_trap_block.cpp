// libFuzzer target for the trap listener's block building: any datagram gives one block whose
// every field stays on its own line, with one record reused for every datagram as the
// listener does.
#include "comm/trapblock.h"
#include "fuzz_require.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static divezor::TSNMPRec record;
    const std::string_view datagram(reinterpret_cast<const char *>(data), size);
    const divezor::TrapBlock block =
        divezor::BuildTrapBlock(datagram, "127.0.0.1", 162, "20261215-120000.000", record);
    Require(!block.lines.empty());
    if (!block.decoded) {
        Require(block.lines.size() == 1);
        Require(block.status.empty());
    }
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        std::string_view line = block.lines[i];
        if (i == 0 && line.substr(0, 2) == "\r\n")
            line.remove_prefix(2);
        Require(line.find_first_of("\r\n") == std::string_view::npos);
    }
    return 0;
}
