// Informs at the trap listener: a retry told from a new inform, and the acknowledgement.
#pragma once

#include "comm/records.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace divezor {

/// Whether the trap listener acknowledges each inform with its Response: the window's Settings,
/// "Answer SNMP Informs", and `divezor traps --answer-informs`. Off at start: a sender then
/// retries, and its retries show as repeats.
extern std::atomic<bool> AnswerInforms;

/// The informs a listener took lately, to tell a sender's retry from a new inform.
class InformMemory {
public:
    /// How many informs are remembered at most; the oldest is forgotten first.
    static constexpr std::size_t kCapacity = 256;
    /// How long an inform is remembered after its arrival.
    static constexpr std::chrono::seconds kSpan{120};

    /// True when `trap` is an InformRequest whose sender (address and port) sent one with the
    /// same request id no longer than kSpan before it. Every InformRequest is remembered;
    /// anything else gives false and is not.
    bool Repeat(const TrapRecord &trap);

private:
    struct Seen {
        net::SocketAddress sender;
        std::int32_t requestId;
        WallTime arrival;
    };
    std::deque<Seen> seen_;
};

/// What the listener does with a datagram it took and decoded into `trap`: marks `trap` as a
/// repeat when it is a retried inform, and gives the Response to send back to the sender when
/// AnswerInforms is on and the message is an SNMPv1 or SNMPv2c InformRequest. None otherwise.
std::optional<std::string> TakeInform(TrapRecord &trap, std::string_view datagram,
                                      InformMemory &memory);

} // namespace divezor
