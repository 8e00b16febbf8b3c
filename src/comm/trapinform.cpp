/*
 * For each datagram TakeInform first has InformMemory look for an earlier copy, then decides on
 * the reply, so repeats are marked even while AnswerInforms is off.
 */
#include "comm/trapinform.h"

#include "snmp/snmpsend.h"

#include <algorithm>

namespace divezor {

std::atomic<bool> AnswerInforms{false};

bool InformMemory::Repeat(const TrapRecord &trap)
{
    if (!trap.decoded || trap.pduType != SnmpPdu::InformRequest)
        return false;
    while (!seen_.empty() && trap.arrival - seen_.front().arrival > kSpan)
        seen_.pop_front();
    const bool repeat = std::any_of(seen_.begin(), seen_.end(), [&](const Seen &seen) {
        return seen.requestId == trap.requestId && seen.sender.port == trap.source.port &&
               seen.sender.address == trap.source.address;
    });
    if (seen_.size() == kCapacity)
        seen_.pop_front();
    // Added after the search, or an inform would match itself. A repeat is added too, so each
    // retry starts the 120 seconds anew.
    seen_.push_back({trap.source, trap.requestId, trap.arrival});
    return repeat;
}

std::optional<std::string> TakeInform(TrapRecord &trap, std::string_view datagram,
                                      InformMemory &memory)
{
    trap.repeat = memory.Repeat(trap);
    if (!trap.decoded || trap.pduType != SnmpPdu::InformRequest || !AnswerInforms.load())
        return std::nullopt;
    return InformResponse(datagram);
}

} // namespace divezor
