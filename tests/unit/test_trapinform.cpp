// Informs at the trap listener: the Response that acknowledges one, and a sender's retries told
// from new informs.
#include "comm/trapinform.h"

#include "comm/trapblock.h"
#include "snmp/snmpsend.h"
#include "snmp_captures.h"

#include <gtest/gtest.h>

namespace divezor {
namespace {

using snmptest::HexBytes;

// What snmptrapd (net-snmp 5.9.3) sent back for snmptrap's inform kInformV2c: the same message
// with the PDU's tag A6 made A2.
const std::string kInformV2cResponse =
    "305802010104067075626C6963A24B02040B17AC42020100020100303D300E06"
    "082B06010201010300430230393018060A2B060106030101040100060A2B0601"
    "040182AE7F00023011060A2B0601040182AE7F0100420300FFFF";

TEST(InformResponse, AcknowledgesAnInformAsSnmptrapdDoes)
{
    const auto response = InformResponse(HexBytes(snmptest::kInformV2c.hex));
    // Fatal, because dereferencing an empty optional below would be undefined.
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(*response, HexBytes(kInformV2cResponse));
}

// Each case departs from a well-formed v2c inform in its own way: another PDU type, another
// version, or a structure that does not hold together.
TEST(InformResponse, AnswersNothingElse)
{
    using namespace snmptest;
    std::string inform = HexBytes(kInformV2c.hex);
    std::string v3Inform = inform;
    v3Inform[4] = 3; // version field: SNMPv3, whose header this message lacks
    // "Cut short" leaves the outer length of 88 promising one byte more than is there. "No
    // bindings list" has the inform tag A6 and consistent lengths, but its PDU ends after the
    // error index: 6 + 3 + 3 = 12 bytes.
    const struct {
        const char *name;
        std::string datagram;
    } cases[] = {
        {"v2c trap", HexBytes(kTrapV2c.hex)},
        {"v1 trap", HexBytes(kTrapV1.hex)},
        {"v3 noAuthNoPriv trap", HexBytes(kTrapV3NoAuthNoPriv.hex)},
        {"version 3", v3Inform},
        {"cut short", inform.substr(0, inform.size() - 1)},
        {"no bindings list", HexBytes("301902010104067075626C6963A60C02040B17AC42020100020100")},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(InformResponse(c.datagram).has_value());
    }
}

// Builds the record by hand, without a datagram, so a test can choose sender, request id and
// arrival freely. `second` counts from WallTime's zero point, and only differences between
// arrivals matter.
TrapRecord Inform(std::string address, std::uint16_t port, std::int32_t id, int second)
{
    TrapRecord trap;
    trap.decoded = true;
    trap.version = 1;
    trap.pduType = SnmpPdu::InformRequest;
    trap.source = {std::move(address), port};
    trap.requestId = id;
    trap.arrival = WallTime{} + std::chrono::seconds(second);
    return trap;
}

TEST(InformMemory, ARetryIsTheSameSenderAndRequestIdWithinTwoMinutes)
{
    // One memory serves the whole table, and Repeat both asks and remembers. The cases therefore
    // depend on their order, and inserting one changes what later ones find.
    InformMemory memory;
    EXPECT_FALSE(memory.Repeat(Inform("127.0.0.1", 4000, 7, 0)));
    const struct {
        const char *name;
        TrapRecord trap;
        bool repeat;
    } cases[] = {
        {"the same again", Inform("127.0.0.1", 4000, 7, 1), true},
        {"another port", Inform("127.0.0.1", 4001, 7, 2), false},
        {"another address", Inform("127.0.0.2", 4000, 7, 3), false},
        {"another request id", Inform("127.0.0.1", 4000, 8, 4), false},
        {"the first retried at 120 s", Inform("127.0.0.1", 4000, 7, 120), true},
        // The last one of id 7 came at 120 s; the one of id 8 at 4 s is forgotten by now.
        {"id 8 after more than 120 s", Inform("127.0.0.1", 4000, 8, 125), false},
        {"id 7, 121 s after its last", Inform("127.0.0.1", 4000, 7, 241), false},
    };
    // Address, port and request id must all match for a repeat. A gap of 121 s already makes the
    // inform new, as for id 8 from 4 to 125 and for id 7 from 120 to 241.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memory.Repeat(c.trap), c.repeat);
    }
}

TEST(InformMemory, KeepsTheLast256InformsAndOnlyInforms)
{
    InformMemory memory;
    EXPECT_FALSE(memory.Repeat(Inform("127.0.0.1", 4000, 0, 0)));
    // Same sender and id as the first inform of the loop below, so that inform would count as a
    // repeat if this trap had been remembered.
    TrapRecord trap = Inform("127.0.0.1", 4000, 1, 0);
    trap.pduType = SnmpPdu::TrapV2;
    EXPECT_FALSE(memory.Repeat(trap));
    EXPECT_FALSE(memory.Repeat(trap)) << "a trap is neither a repeat nor remembered";
    for (std::int32_t id = 1; id < 256; ++id)
        EXPECT_FALSE(memory.Repeat(Inform("127.0.0.1", 4000, id, 1)));
    // 256 remembered: ids 0 to 255.
    EXPECT_TRUE(memory.Repeat(Inform("127.0.0.1", 4000, 0, 2)));
    // That retry took the place of the first id 0; one more new inform takes that of id 1.
    EXPECT_FALSE(memory.Repeat(Inform("127.0.0.1", 4000, 1000, 2)));
    // Shows that a retry renews its entry. Had id 0 kept its old place, id 1000 would have pushed
    // it out instead, and id 1 would still be known. This call stores id 1 again, which pushes out
    // id 2 and leaves id 255 in place.
    EXPECT_FALSE(memory.Repeat(Inform("127.0.0.1", 4000, 1, 2)));
    EXPECT_TRUE(memory.Repeat(Inform("127.0.0.1", 4000, 255, 2)));
}

TEST(TakeInform, MarksRetriesAndAnswersOnlyWhenAsked)
{
    const std::string datagram = HexBytes(snmptest::kInformV2c.hex);
    TSNMPRec message;
    InformMemory memory;
    // Handles one arrival of the same inform. The record is not const because TakeInform sets its
    // `repeat`. AnswerInforms is a setting shared by the whole process, so it is switched off
    // again before returning.
    const auto take = [&](bool answer) {
        AnswerInforms.store(answer);
        TrapRecord trap = DecodeTrap(datagram, {"127.0.0.1", 4000}, WallTime{}, message);
        const auto response = TakeInform(trap, datagram, memory);
        AnswerInforms.store(false);
        return std::make_pair(trap.repeat, response);
    };
    // With answering off the inform gets no response but is still remembered, otherwise the next
    // call could not mark a retry.
    const auto first = take(false);
    EXPECT_FALSE(first.first);
    EXPECT_FALSE(first.second.has_value());
    // A retry is answered too: a sender repeats an inform because no response has reached it.
    const auto retry = take(true);
    EXPECT_TRUE(retry.first);
    ASSERT_TRUE(retry.second.has_value());
    EXPECT_EQ(*retry.second, HexBytes(kInformV2cResponse));

    AnswerInforms.store(true);
    const std::string trapDatagram = HexBytes(snmptest::kTrapV2c.hex);
    TrapRecord trap = DecodeTrap(trapDatagram, {"127.0.0.1", 4000}, WallTime{}, message);
    // A non-fatal check, so that the test goes on to switch the shared setting off again even if
    // it fails.
    EXPECT_FALSE(TakeInform(trap, trapDatagram, memory).has_value()) << "a trap is not answered";
    AnswerInforms.store(false);
}

} // namespace
} // namespace divezor
