/*
 * Sorts datagrams by what is wrong with them and keeps running statistics. TrapFaultOf gives the
 * verdict that a record carries in its fault field, and TrapCounter::Fold, which relies on that
 * field being set, adds the record to the totals, to a ring of per-second counts and to a list of
 * senders ordered by latest arrival. Snapshot copies all this into a TrapStats, which the
 * remaining functions compare and put into words. Nothing here takes a lock, so calls on one
 * counter must not overlap.
 */
#include "comm/trapstats.h"

#include "comm/snmptext.h"
#include "snmp/snmpsend.h"
#include "util/timestamp.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <tuple>

namespace divezor {

namespace {

constexpr std::string_view kTrapOid = "1.3.6.1.6.3.1.1.4.1.0"; // snmpTrapOID.0
constexpr unsigned char kPrivacyFlag = 0x02;                   // msgFlags' privFlag

// The SNMPv3 msgFlags' privacy bit, read from the message's header.
bool Encrypted(std::string_view datagram)
{
    // ReadItem advances the 1-based cursor, so these reads must keep the order of the header's
    // fields; the skipped ones are read only to get past them.
    std::size_t cursor = 1;
    ReadItem(datagram, cursor); // the message, entered
    if (ReadItem(datagram, cursor).text != "3")
        return false;
    ReadItem(datagram, cursor); // msgGlobalData, entered
    ReadItem(datagram, cursor); // msgID
    ReadItem(datagram, cursor); // msgMaxSize
    const std::string flags = ReadItem(datagram, cursor).text;
    // Flags of 0x03 have the bit set (0x03 & 0x02 is 0x02), flags of 0x01 do not. Missing flags
    // count as not encrypted.
    return !flags.empty() && (static_cast<unsigned char>(flags[0]) & kPrivacyFlag);
}

bool Notification(const TrapRecord &trap)
{
    // The PDU type has to suit the version: a TrapV2 PDU in an SNMPv1 message (version 0) is no
    // notification, nor is an old Trap PDU in a later version.
    switch (trap.version) {
    case 0: return trap.pduType == SnmpPdu::Trap;
    case 1:
    case 3: return trap.pduType == SnmpPdu::TrapV2 || trap.pduType == SnmpPdu::InformRequest;
    default: return false;
    }
}

std::string LastTrapOf(const TrapRecord &trap)
{
    if (trap.pduType == SnmpPdu::Trap)
        return GenericTrapName(trap.genericTrap);
    // Searches only the bindings the record kept. A notification without this object among them
    // gives an empty text.
    for (const SnmpBinding &binding : trap.bindings)
        if (binding.oid == kTrapOid)
            return binding.value;
    return {};
}

std::int64_t SecondOf(WallTime when)
{
    return std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
}

std::string Rate(double perSecond, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f/s", decimals, perSecond);
    return text;
}

} // namespace

TrapFault TrapFaultOf(std::string_view datagram, const TrapRecord &trap)
{
    if (datagram.size() < 2 || static_cast<unsigned char>(datagram[0]) != SnmpType::Seq)
        return TrapFault::NotSnmp;
    // The length field starts at the second byte. If that byte is 0x2C (44), the cursor moves to
    // 3, so 2 + 44 = 46 bytes are needed and a datagram of 40 is truncated. This comes before the
    // test of `decoded`, so a short datagram is reported as truncated even if the codec read it.
    std::size_t cursor = 2;
    const std::optional<std::size_t> length = ReadLength(datagram, cursor);
    // The content starts at the 1-based `cursor`.
    if (!length || cursor - 1 + *length > datagram.size())
        return TrapFault::Truncated;
    if (!trap.decoded)
        return Encrypted(datagram) ? TrapFault::Encrypted : TrapFault::NotSnmp;
    return Notification(trap) ? TrapFault::None : TrapFault::Unsupported;
}

// At least one sender is allowed, because with a limit of 0 Fold would take the last element of an
// empty list.
TrapCounter::TrapCounter(std::size_t senderLimit)
    : senderLimit_(std::max<std::size_t>(1, senderLimit))
{
    secondOf_.fill(-1);
}

void TrapCounter::Fold(const TrapRecord &trap)
{
    ++totals_.datagrams;
    switch (trap.fault) {
    case TrapFault::None:
        ++totals_.traps;
        if (trap.pduType == SnmpPdu::InformRequest)
            ++totals_.informs;
        break;
    case TrapFault::NotSnmp: ++totals_.notSnmp; break;
    case TrapFault::Unsupported: ++totals_.unsupported; break;
    case TrapFault::Encrypted: ++totals_.encrypted; break;
    case TrapFault::Truncated: ++totals_.truncated; break;
    }

    const std::int64_t second = SecondOf(trap.arrival);
    // Seconds that lie kSeconds apart share a slot, and the new one clears the old count. Snapshot
    // needs at least 61 slots: 60 finished seconds and the one being filled.
    const std::size_t slot = static_cast<std::size_t>(second) % kSeconds;
    if (secondOf_[slot] != second) {
        secondOf_[slot] = second;
        arrivals_[slot] = 0;
    }
    ++arrivals_[slot];

    auto found = byAddress_.find(trap.source.address);
    if (found == byAddress_.end()) {
        if (senders_.size() == senderLimit_) {
            // The back of the list is the sender heard from least recently. Its map entry goes
            // first, as the key is read from the list element.
            byAddress_.erase(senders_.back().address);
            senders_.pop_back();
            ++totals_.sendersDropped;
        }
        senders_.emplace_front();
        senders_.front().address = trap.source.address;
        found = byAddress_.emplace(trap.source.address, senders_.begin()).first;
    } else {
        // Splicing moves the element without invalidating iterators, so those stored in byAddress_
        // stay good.
        senders_.splice(senders_.begin(), senders_, found->second);
    }
    TrapSender &sender = senders_.front();
    ++sender.datagrams;
    sender.lastSeen = trap.arrival;
    // A faulty datagram still updates the sender's count and last-seen time, but leaves its last
    // trap as it was.
    if (trap.fault == TrapFault::None) {
        ++sender.traps;
        sender.lastTrap = LastTrapOf(trap);
    }
}

void TrapCounter::SetKernelDrops(std::uint64_t drops)
{
    // Replaces the former value, so the caller passes a running total, not an increase.
    totals_.kernelDrops = drops;
}

std::uint64_t TrapCounter::ArrivalsIn(std::int64_t second) const
{
    const std::size_t slot = static_cast<std::size_t>(second) % kSeconds;
    // A slot last used for another second means that nothing arrived in this one.
    return secondOf_[slot] == second ? arrivals_[slot] : 0;
}

TrapStats TrapCounter::Snapshot(WallTime now, bool final) const
{
    TrapStats stats = totals_;
    stats.at = now;
    stats.final = final;
    // The current second is left out because it is still filling. At second 100 the last second is
    // 99 and the minute covers 40 to 99; 90 arrivals there give 1.5 per second.
    const std::int64_t second = SecondOf(now);
    stats.lastSecond = static_cast<double>(ArrivalsIn(second - 1));
    std::uint64_t minute = 0;
    for (std::int64_t back = 1; back <= 60; ++back)
        minute += ArrivalsIn(second - back);
    stats.lastMinute = static_cast<double>(minute) / 60;
    stats.senders.assign(senders_.begin(), senders_.end());
    return stats;
}

bool CountersDiffer(const TrapStats &a, const TrapStats &b)
{
    // The time, the final flag and the sender list are not compared. Fold raises `datagrams` on
    // each call, so a change it makes to a sender shows up there.
    const auto counters = [](const TrapStats &s) {
        return std::tuple(s.datagrams, s.traps, s.informs, s.notSnmp, s.unsupported, s.encrypted,
                          s.truncated, s.kernelDrops, s.lastSecond, s.lastMinute, s.sendersDropped);
    };
    return counters(a) != counters(b);
}

std::string TrapStatsLine(const TrapStats &stats)
{
    // Informs are already part of the traps, so they are not added here.
    const std::uint64_t undecoded =
        stats.notSnmp + stats.unsupported + stats.encrypted + stats.truncated;
    const std::string dropped =
        stats.sendersDropped == 0
            ? std::string()
            : "  Senders no longer listed: " + std::to_string(stats.sendersDropped);
    return "Datagrams: " + std::to_string(stats.datagrams) +
           "  Traps: " + std::to_string(stats.traps) +
           " (informs: " + std::to_string(stats.informs) + ")" +
           "  Not decoded: " + std::to_string(undecoded) +
           " (not SNMP: " + std::to_string(stats.notSnmp) +
           ", unsupported: " + std::to_string(stats.unsupported) +
           ", encrypted: " + std::to_string(stats.encrypted) +
           ", truncated: " + std::to_string(stats.truncated) + ")" +
           "  Dropped by the system: " + std::to_string(stats.kernelDrops) +
           "  Rate: " + Rate(stats.lastSecond, 0) + " (last minute: " + Rate(stats.lastMinute, 2) +
           ")" + dropped;
}

std::vector<std::string> TrapSenderTitles()
{
    return {"Source", "Traps", "Last seen", "Last trap"};
}

std::vector<std::string> TrapSenderCells(const TrapSender &sender)
{
    // The order has to match TrapSenderTitles.
    return {sender.address, std::to_string(sender.traps), LocalTimeStamp(sender.lastSeen),
            sender.lastTrap};
}

} // namespace divezor
