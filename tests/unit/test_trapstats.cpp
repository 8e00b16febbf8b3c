/*
 * Checks how datagrams are classified and counted at the trap listener. Each test turns bytes into
 * a TrapRecord with DecodeTrap, which also sets the record's fault, and most then pass the records
 * to TrapCounter::Fold, which adds them to the totals, to the list of senders and to the counts
 * per second. Snapshot reads all of that for a given moment, and TrapStatsLine turns the result
 * into one line of text. Arrival and snapshot times are passed in, so rates and order do not
 * depend on the real clock.
 */
#include "comm/snmptext.h"
#include "comm/trapblock.h"
#include "comm/trapstats.h"

#include "snmp_captures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace divezor {
namespace {

using namespace snmptest;
using std::chrono::milliseconds;

WallTime At(int ms)
{
    return WallTime{} + milliseconds(ms);
}

// Uses a fresh codec record per call, so no case can affect another. The returned TrapRecord is
// used after that codec record is gone.
TrapRecord Decoded(const std::string &datagram, const std::string &from = "10.0.0.1", int ms = 0)
{
    TSNMPRec message;
    return DecodeTrap(datagram, {from, 162}, At(ms), message);
}

// The captured v2c trap with another value in its version field (the byte after 02 01).
std::string WithVersion(char version)
{
    std::string bytes = HexBytes(kTrapV2c.hex);
    // Index 4 holds because the message is under 128 bytes long: 30, a one-byte length, 02, 01,
    // then the version.
    bytes[4] = version;
    return bytes;
}

// The fault tells why a datagram is not counted as a trap; None means that it is one, informs
// included.
TEST(TrapFault, EveryDatagramHasOneReasonOrIsATrap)
{
    struct Case {
        const char *name;
        std::string datagram;
        TrapFault fault;
    };
    const std::string trap = HexBytes(kTrapV2c.hex);
    // The text "0" is the byte 0x30, a SEQUENCE tag with nothing after it, and counts as not SNMP
    // rather than truncated. In 30 82 01 the length field has begun: 82 announces two length bytes
    // and one is there, so it is truncated. The short literals hold no zero byte, which would end
    // the string early.
    const std::vector<Case> cases = {
        {"v1 trap", HexBytes(kTrapV1.hex), TrapFault::None},
        {"v2c trap", trap, TrapFault::None},
        {"v2c inform", HexBytes(kInformV2c.hex), TrapFault::None},
        {"v3 noAuthNoPriv trap", HexBytes(kTrapV3NoAuthNoPriv.hex), TrapFault::None},
        {"v3 authNoPriv trap", HexBytes(kTrapV3AuthNoPriv.hex), TrapFault::None},
        {"v3 authPriv trap", HexBytes(kTrapV3AuthPriv.hex), TrapFault::Encrypted},
        {"a Get is no notification", HexBytes(kGetV2c.hex), TrapFault::Unsupported},
        {"v3 discovery Get", HexBytes(kGetV3Discovery.hex), TrapFault::Unsupported},
        {"version field 2", WithVersion(2), TrapFault::Unsupported},
        {"version field 7", WithVersion(7), TrapFault::Unsupported},
        {"cut after half its bytes", trap.substr(0, trap.size() / 2), TrapFault::Truncated},
        {"one byte short", trap.substr(0, trap.size() - 1), TrapFault::Truncated},
        {"long length field cut", "\x30\x82\x01", TrapFault::Truncated},
        {"text", "hello trap listener", TrapFault::NotSnmp},
        {"one byte", "0", TrapFault::NotSnmp},
        {"empty", "", TrapFault::NotSnmp},
        {"a SET OF, not a SEQUENCE", "\x31\x03\x02\x01\x01", TrapFault::NotSnmp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decoded(c.datagram).fault, c.fault);
    }
}

TEST(TrapFault, LeavesTheBlockAsTheCodecReadsIt)
{
    // A version the listener does not take still shows what the codec read.
    const TrapRecord trap = Decoded(WithVersion(7));
    // `decoded` and `fault` are separate answers: this record was read in full and is still
    // Unsupported, so a caller must not take one for the other.
    ASSERT_TRUE(trap.decoded);
    EXPECT_EQ(TrapBlockOf(trap).status, "Trap v.7 from: 10.0.0.1");
}

TEST(TrapCounter, CountsEachDatagramOnceAndInformsAmongTheTraps)
{
    TrapCounter counter;
    const std::string trap = HexBytes(kTrapV2c.hex);
    // Five traps (v1, v2c, v3 and the inform twice) and one datagram for each of the four faults.
    // The second inform is a copy of the first and is counted again.
    const std::vector<std::string> datagrams = {
        HexBytes(kTrapV1.hex),
        trap,
        HexBytes(kInformV2c.hex),
        HexBytes(kTrapV3NoAuthNoPriv.hex),
        HexBytes(kTrapV3AuthPriv.hex),
        HexBytes(kGetV2c.hex),
        trap.substr(0, 20),
        "garbage",
        HexBytes(kInformV2c.hex),
    };
    for (const std::string &datagram : datagrams)
        counter.Fold(Decoded(datagram));
    // Drops are set as a total, not folded in, so they stay outside the 9 datagrams.
    counter.SetKernelDrops(12);
    // All arrivals lie in second 0. At 5 s the last whole second is second 4, which is empty, so
    // the rate is 0/s; the minute gives 9 / 60 = 0.15. Rates count every datagram, not just traps.
    const TrapStats stats = counter.Snapshot(At(5000));
    EXPECT_EQ(stats.datagrams, 9u);
    EXPECT_EQ(stats.traps, 5u);
    EXPECT_EQ(stats.informs, 2u);
    EXPECT_EQ(stats.notSnmp, 1u);
    EXPECT_EQ(stats.unsupported, 1u);
    EXPECT_EQ(stats.encrypted, 1u);
    EXPECT_EQ(stats.truncated, 1u);
    EXPECT_EQ(stats.kernelDrops, 12u);
    EXPECT_EQ(TrapStatsLine(stats),
              "Datagrams: 9  Traps: 5 (informs: 2)  Not decoded: 4 (not SNMP: 1, unsupported: 1, "
              "encrypted: 1, truncated: 1)  Dropped by the system: 12  Rate: 0/s (last minute: "
              "0.15/s)");
}

// Garbage from a known sender raises its datagram count, renews its last arrival and moves it to
// the front, but leaves its trap count and last trap alone.
TEST(TrapCounter, SendersShowTheirLastTrapTheMostRecentFirst)
{
    TrapCounter counter;
    counter.Fold(Decoded(HexBytes(kTrapV2c.hex), "10.0.0.1", 1000));
    counter.Fold(Decoded(HexBytes(kTrapV1.hex), "10.0.0.2", 2000));
    counter.Fold(Decoded("garbage", "10.0.0.1", 3000));
    const TrapStats stats = counter.Snapshot(At(4000));
    ASSERT_EQ(stats.senders.size(), 2u);
    EXPECT_EQ(stats.senders[0].address, "10.0.0.1");
    EXPECT_EQ(stats.senders[0].datagrams, 2u);
    EXPECT_EQ(stats.senders[0].traps, 1u);
    EXPECT_EQ(stats.senders[0].lastSeen, At(3000));
    // The trap's snmpTrapOID.0, as snmptrap was given it.
    EXPECT_EQ(stats.senders[0].lastTrap, "1.3.6.1.4.1.38783.0.1");
    // The second sender's last arrival, at 2000, is older than the garbage at 3000, so it is
    // listed second.
    EXPECT_EQ(stats.senders[1].address, "10.0.0.2");
    // snmptrap sent generic trap 6.
    EXPECT_EQ(stats.senders[1].lastTrap, "enterpriseSpecific");
}

TEST(TrapCounter, GenericTrapNames)
{
    // RFC 1157's names, in the order of their numbers.
    const std::vector<std::string> names = {
        "coldStart",       "warmStart",         "linkDown", "linkUp", "authenticationFailure",
        "egpNeighborLoss", "enterpriseSpecific"};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(GenericTrapName(static_cast<std::int32_t>(i)), names[i]);
    // Numbers outside 0 to 6 have no name and are shown as decimal text, negative ones included.
    EXPECT_EQ(GenericTrapName(7), "7");
    EXPECT_EQ(GenericTrapName(-1), "-1");
}

TEST(TrapCounter, ASpoofedStormKeepsOnlyTheMostRecentSenders)
{
    TrapCounter counter(3);
    const std::string trap = HexBytes(kTrapV2c.hex);
    for (int i = 0; i < 10; ++i)
        counter.Fold(Decoded(trap, "10.0.0." + std::to_string(i), i));
    // Seen again: it moves to the front and is not the one dropped next.
    counter.Fold(Decoded(trap, "10.0.0.7", 20));
    counter.Fold(Decoded(trap, "10.0.1.1", 21));
    const TrapStats stats = counter.Snapshot(At(100));
    std::vector<std::string> kept;
    for (const TrapSender &sender : stats.senders)
        kept.push_back(sender.address);
    EXPECT_EQ(kept, (std::vector<std::string>{"10.0.1.1", "10.0.0.7", "10.0.0.9"}));
    EXPECT_EQ(stats.sendersDropped, 8u);
    // Dropping a sender does not lower the totals: all 10 + 1 + 1 datagrams still count.
    EXPECT_EQ(stats.datagrams, 12u);
    // This part of the line appears when senders were dropped; the full line compared in the
    // counting test above has none.
    EXPECT_NE(TrapStatsLine(stats).find("  Senders no longer listed: 8"), std::string::npos);
}

// The second in progress is never counted, since it would make the rate look too low. At 60.5 s
// the last second is 59 and the minute covers seconds 0 to 59: 120 + 30 = 150. At 61.0 s the
// minute is 1 to 60: 30 + 6 = 36.
TEST(TrapCounter, RatesCountTheWholeSecondsBeforeTheSnapshot)
{
    TrapCounter counter;
    const std::string trap = HexBytes(kTrapV2c.hex);
    struct Burst {
        int second, count;
    };
    // 120 in second 0, 30 in second 59, 6 in second 60 and 4 in second 61 (after the snapshot).
    for (const Burst burst : {Burst{0, 120}, Burst{59, 30}, Burst{60, 6}, Burst{61, 4}})
        for (int i = 0; i < burst.count; ++i)
            counter.Fold(Decoded(trap, "10.0.0.1", burst.second * 1000 + i));
    struct Case {
        int nowMs;
        double lastSecond, lastMinute;
    };
    // At 62.999 s second 61 is the last whole one, and the minute from 2 to 61 holds 30 + 6 + 4 =
    // 40. At 200 s the bursts are all older than a minute, and stale counts must not show.
    for (const Case c : {Case{60500, 30, 150.0 / 60}, Case{61000, 6, 36.0 / 60},
                         Case{62999, 4, 40.0 / 60}, Case{200000, 0, 0}}) {
        SCOPED_TRACE(c.nowMs);
        const TrapStats stats = counter.Snapshot(At(c.nowMs));
        EXPECT_DOUBLE_EQ(stats.lastSecond, c.lastSecond);
        EXPECT_DOUBLE_EQ(stats.lastMinute, c.lastMinute);
    }
}

} // namespace
} // namespace divezor
