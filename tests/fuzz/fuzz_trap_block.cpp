// libFuzzer target for the trap listener's decoding and block building: any datagram gives a
// record and one block whose every field stays on its own line, with one codec record reused
// for every datagram as the listener does.
#include "comm/trapblock.h"
#include "fuzz_require.h"
#include "snmp/snmpsend.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static divezor::TSNMPRec message;
    const std::string_view datagram(reinterpret_cast<const char *>(data), size);
    const divezor::TrapRecord trap = divezor::DecodeTrap(
        datagram, {"127.0.0.1", 162}, std::chrono::system_clock::time_point{}, message);
    Require(trap.length == size);
    Require(message.BindingCount() == 0);
    const divezor::TrapBlock block = divezor::TrapBlockOf(trap);
    Require(!block.lines.empty());
    if (!trap.decoded) {
        Require(block.lines.size() == 1);
        Require(block.status.empty());
        Require(trap.bindings.empty());
    } else {
        // The header, an SNMPv1 trap's identity, the community or user, the bindings kept and
        // the count of those beyond.
        Require(trap.bindings.size() <= divezor::kTrapBindingLimit);
        Require(block.lines.size() == 2 + (trap.pduType == divezor::SnmpPdu::Trap) +
                                          trap.bindings.size() + (trap.moreBindings > 0));
    }
    for (const divezor::SnmpBinding &binding : trap.bindings)
        // A value's bytes lie in the datagram.
        Require(binding.raw.size() <= size);
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        std::string_view line = block.lines[i];
        if (i == 0 && line.substr(0, 2) == "\r\n")
            line.remove_prefix(2);
        Require(line.find_first_of("\r\n") == std::string_view::npos);
    }
    return 0;
}
