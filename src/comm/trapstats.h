// The trap listener's counters: a fold of its records, with the system's drop count beside
// them, and the texts that show them.
#pragma once

#include "comm/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace divezor {

/// Why `datagram` is no trap, given its record as the codec made it (`fault` not yet set):
/// the first byte is no SEQUENCE (not SNMP); the length field claims more than came
/// (truncated); an SNMPv3 message with privacy (encrypted); a version other than 0, 1 and 3, or
/// a PDU other than SNMPv1's Trap, SNMPv2-Trap and InformRequest (unsupported).
TrapFault TrapFaultOf(std::string_view datagram, const TrapRecord &trap);

/// The trap listener's counters, folded from its records one by one.
class TrapCounter {
public:
    /// The most senders kept by default: a storm from spoofed sources must not grow memory.
    static constexpr std::size_t kSenderLimit = 1000;

    /// Keeps at most `senderLimit` senders (at least one).
    explicit TrapCounter(std::size_t senderLimit = kSenderLimit);

    /// Counts one datagram.
    void Fold(const TrapRecord &trap);

    /// The system's count of the datagrams it dropped for this listener, as it is now.
    void SetKernelDrops(std::uint64_t drops);

    /// The counters at `now`; the rates count the arrivals in the whole seconds before it.
    TrapStats Snapshot(WallTime now, bool final = false) const;

private:
    // Arrivals per second of wall time, for the last minute's rates.
    static constexpr std::size_t kSeconds = 64;
    std::uint64_t ArrivalsIn(std::int64_t second) const;

    TrapStats totals_;
    std::size_t senderLimit_;
    std::list<TrapSender> senders_; // the most recently seen first
    std::unordered_map<std::string, std::list<TrapSender>::iterator> byAddress_;
    std::array<std::int64_t, kSeconds> secondOf_{};
    std::array<std::uint64_t, kSeconds> arrivals_{};
};

/// True when the counters in `a` and `b` differ (their times and senders aside).
bool CountersDiffer(const TrapStats &a, const TrapStats &b);

/// The counters as one line, e.g. "Datagrams: 7  Traps: 4 (informs: 1)  Not decoded: 3 (not
/// SNMP: 1, unsupported: 0, encrypted: 1, truncated: 1)  Dropped by the system: 0  Rate: 2/s
/// (last minute: 0.15/s)", then "  Senders no longer listed: N" once senders were dropped.
std::string TrapStatsLine(const TrapStats &stats);

/// The sender table's titles, in the order of TrapSenderCells.
std::vector<std::string> TrapSenderTitles();
/// A sender's cells: address, traps, last seen (local yyyymmdd-hhnnss.zzz), last trap.
std::vector<std::string> TrapSenderCells(const TrapSender &sender);

} // namespace divezor
