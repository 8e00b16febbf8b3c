// The walk's exchange loop against net-snmp's agent (what it finds, compared with
// snmpbulkwalk's) and against an agent of the tests' own for the ends snmpd never shows.
#include "comm/snmpwalk.h"
#include "net/waitcanceller.h"
#include "snmp/snmpsend.h"

#include "run_command.h"
#include "snmpd_fixture.h"
#include "walk_agent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace divezor {
namespace {

using testing::SnmpdAgent;
using testing::WalkAgent;
using testing::WalkAgentSettings;

// Runs the SNMP walk over loopback and checks which objects it finds, why it ends and which
// requests it sends. Walk() fills in a job, calls RunSnmpWalk and gathers the record, the OIDs and
// the number of batches in a Walked. Against snmpd the OIDs are compared with snmpbulkwalk's
// output; against WalkAgent, whose settings script refusals, silence and objects out of order, the
// agent's own list of requests is checked too. The cancel test calls RunSnmpWalk itself, on a
// second thread, so that it can break off the wait from outside.
struct Walked {
    SnmpWalkRecord record;
    std::vector<std::string> oids;
    int batches = 0;
};

// `version` is the number used in the SNMP message: 0 for SNMPv1, 1 for SNMPv2c.
Walked Walk(const std::string &target, const std::string &root, int version = 1,
            int repetitions = kSnmpWalkRepetitions, int timeoutMs = 3000)
{
    SnmpWalkJob job;
    job.address = "127.0.0.1";
    job.port = target.substr(target.find(':') + 1);
    job.community = SnmpdAgent::kReadCommunity;
    job.root = root;
    job.version = version;
    job.maxRepetitions = repetitions;
    job.timeoutMs = timeoutMs;
    Walked walked;
    walked.record = RunSnmpWalk(job, [&](std::vector<SnmpBinding> objects) {
        ++walked.batches;
        for (const SnmpBinding &object : objects)
            walked.oids.push_back(object.oid);
    });
    return walked;
}

// The OIDs of snmpbulkwalk -On output, without the leading dot.
std::vector<std::string> OidsOfLines(const std::string &output)
{
    std::vector<std::string> oids;
    // `end` is set in the loop's condition, so text after the last newline is not looked at.
    for (std::size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos;
         at = end + 1) {
        const std::string line = output.substr(at, end - at);
        // ".1.3.6.1.2.1.1.1.0 = STRING: x" gives "1.3.6.1.2.1.1.1.0". Values that run over several
        // lines continue without a leading dot or an " = ", and such lines are skipped instead of
        // counted as objects.
        if (line.rfind('.', 0) == 0 && line.find(" = ") != std::string::npos)
            oids.push_back(line.substr(1, line.find(" = ") - 1));
    }
    return oids;
}

TEST(SnmpWalkSnmpd, FindsTheObjectsSnmpbulkwalkFinds)
{
    SnmpdAgent agent;
    ASSERT_TRUE(agent.Ready()) << agent.Error();
    const std::string target = "127.0.0.1:" + std::to_string(agent.Port());
    for (const char *root : {"1.3.6.1.2.1.1", "1.3.6.1.2.1.2", "1"}) {
        SCOPED_TRACE(root);
        const Walked ours = Walk(target, root);
        const auto theirs = testing::RunCommand(
            {"snmpbulkwalk", "-v2c", "-Cr25", "-On", "-c", "tarnel", target, root}, 60000);
        // Without this, a failed snmpbulkwalk would look like a difference in what the two walks
        // find.
        ASSERT_TRUE(theirs.finished && theirs.exitCode == 0) << theirs.output;
        EXPECT_EQ(ours.oids, OidsOfLines(theirs.output));
        EXPECT_EQ(ours.record.objects, ours.oids.size());
        EXPECT_TRUE(ours.record.bulk);
        EXPECT_EQ(ours.record.source, "127.0.0.1");
        // At most one batch per response, and GetBulk brings many objects a request.
        EXPECT_GE(ours.batches, 1);
        EXPECT_LE(ours.batches, ours.record.requests);
        // Allows about one request for five objects, with some slack for small subtrees: 7 objects
        // permit 3 requests, 1000 permit 201. A walk by GetNext, one object a request, would go
        // far over that in the larger trees.
        EXPECT_LT(ours.record.requests * 5, static_cast<int>(ours.oids.size()) + 10);
    }
}

TEST(SnmpWalkAgent, EndsAsTheAgentSays)
{
    const std::vector<std::string> five = {"1.3.6.1.4.1.99.1.1.0", "1.3.6.1.4.1.99.1.2.0",
                                           "1.3.6.1.4.1.99.1.3.0", "1.3.6.1.4.1.99.1.4.0",
                                           "1.3.6.1.4.1.99.1.5.0"};
    struct Case {
        const char *what;
        WalkAgentSettings settings;
        int version;
        std::string root;
        std::vector<std::string> oids;
        SnmpWalkEnd end;
        std::vector<std::int32_t> requests;
    };
    const std::int32_t bulk = SnmpPdu::GetBulkRequest;
    const std::int32_t next = SnmpPdu::GetNextRequest;
    const std::int32_t get = SnmpPdu::GetRequest;
    // The variants below are copies with one behaviour changed each; refusesAll starts from
    // refusesBulk, so it refuses both kinds.
    WalkAgentSettings plain{WalkAgent::Table(5)};
    WalkAgentSettings endOfView = plain;
    endOfView.endOfMibView = true;
    WalkAgentSettings goesBack = plain;
    goesBack.after = five[3];
    goesBack.backTo = five[1];
    WalkAgentSettings refusesBulk = plain;
    refusesBulk.refuseBulk = true;
    WalkAgentSettings refusesAll = refusesBulk;
    refusesAll.refuseNext = true;
    WalkAgentSettings ignoresBulk = plain;
    ignoresBulk.ignoreBulk = true;
    // The request lists follow from the table. Under "...99.1.3" the first GetNext brings five[2]
    // and the second brings five[3], beyond the subtree, hence bulk, next, next. For a leaf the
    // GetBulk already starts behind the root and finds nothing inside, so the root itself is asked
    // for with a Get.
    const std::vector<Case> cases = {
        {"an object beyond the subtree", plain, 1, "1.3.6.1.4.1.99", five,
         SnmpWalkEnd::EndOfSubtree, {bulk}},
        {"endOfMibView, kept as the last object", endOfView, 1, "1.3.6.1.4.1.99",
         {five[0], five[1], five[2], five[3], five[4], five[4]}, SnmpWalkEnd::EndOfMibView,
         {bulk}},
        {"an object that goes back", goesBack, 1, "1.3.6.1.4.1.99",
         {five[0], five[1], five[2], five[3], five[1]}, SnmpWalkEnd::NotIncreasing, {bulk}},
        {"an object that goes back, SNMPv1", goesBack, 0, "1.3.6.1.4.1.99",
         {five[0], five[1], five[2], five[3], five[1]}, SnmpWalkEnd::NotIncreasing,
         {next, next, next, next, next}},
        {"GetBulk refused: GetNext instead", refusesBulk, 1, "1.3.6.1.4.1.99.1.3", {five[2]},
         SnmpWalkEnd::EndOfSubtree, {bulk, next, next}},
        {"GetBulk and GetNext refused: the error", refusesAll, 1, "1.3.6.1.4.1.99", {},
         SnmpWalkEnd::ErrorStatus, {bulk, next}},
        {"GetBulk ignored: GetNext instead", ignoresBulk, 1, "1.3.6.1.4.1.99.1.3", {five[2]},
         SnmpWalkEnd::EndOfSubtree, {bulk, next, next}},
        {"a leaf: the Get of the root", plain, 1, five[2], {five[2]}, SnmpWalkEnd::EndOfSubtree,
         {bulk, get}},
        {"no such object: the Get's exception", plain, 1, "1.3.6.1.4.1.99.1.9",
         {"1.3.6.1.4.1.99.1.9"}, SnmpWalkEnd::EndOfSubtree, {bulk, get}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WalkAgent agent(c.settings);
        ASSERT_NE(agent.Port(), 0);
        // The 300 ms limit keeps the case with the ignored GetBulk short, as the walk has to wait
        // it out before it tries GetNext.
        const Walked walked = Walk(agent.Target(), c.root, c.version, kSnmpWalkRepetitions, 300);
        EXPECT_EQ(walked.oids, c.oids);
        EXPECT_EQ(walked.record.end, c.end);
        EXPECT_EQ(agent.Requests(), c.requests);
        if (c.end == SnmpWalkEnd::ErrorStatus) {
            EXPECT_EQ(walked.record.errorText, "5 genErr index 1");
        }
        if (c.end == SnmpWalkEnd::NotIncreasing) {
            // The record names the pair that broke the order: the last good object and the one
            // that went back. The latter is also kept as the last entry of the OID list.
            EXPECT_EQ(walked.record.before, five[3]);
            EXPECT_EQ(walked.record.after, five[1]);
        }
    }
}

TEST(SnmpWalkAgent, AsksForMaxRepetitionsAndGoesOnFromTheLastObject)
{
    WalkAgent agent(WalkAgentSettings(WalkAgent::Table(60)));
    ASSERT_NE(agent.Port(), 0);
    const Walked walked = Walk(agent.Target(), "1.3.6.1.4.1.99", 1, 7);
    EXPECT_EQ(walked.oids.size(), 60u);
    EXPECT_EQ(walked.oids.back(), "1.3.6.1.4.1.99.1.60.0");
    // 60 objects seven at a time, the ninth response ends beyond the subtree.
    EXPECT_EQ(agent.Repetitions(), std::vector<std::int32_t>(9, 7));
    // Eight responses bring 8 x 7 = 56 objects; the ninth brings the last four and then leaves the
    // subtree, so it still makes a batch.
    EXPECT_EQ(walked.batches, 9);
    EXPECT_EQ(walked.record.end, SnmpWalkEnd::EndOfSubtree);
}

TEST(SnmpWalkAgent, SilenceEndsTheWalk)
{
    WalkAgentSettings slow{WalkAgent::Table(60)};
    // Three times the 100 ms the walk waits below, so each reply comes too late for its request.
    slow.delay = std::chrono::milliseconds(300);
    WalkAgent agent(slow);
    ASSERT_NE(agent.Port(), 0);
    // Replies later than the time limit: GetBulk, then GetNext, then no reply, shown as a
    // failed Get shows it.
    const Walked walked = Walk(agent.Target(), "1.3.6.1.4.1.99", 1, 5, 100);
    EXPECT_EQ(walked.record.end, SnmpWalkEnd::NoReply);
    EXPECT_EQ(walked.record.errorText, "0 0");
    EXPECT_EQ(walked.record.source, "0.0.0.0");
    EXPECT_TRUE(walked.oids.empty());
    // The agent takes the GetNext once it has slept over the GetBulk.
    for (int i = 0; i < 200 && agent.Requests().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(agent.Requests(),
              std::vector<std::int32_t>({SnmpPdu::GetBulkRequest, SnmpPdu::GetNextRequest}));
}

TEST(SnmpWalkAgent, CancelEndsTheWalkAtOnce)
{
    WalkAgentSettings slow{WalkAgent::Table(60)};
    slow.delay = std::chrono::milliseconds(300);
    WalkAgent agent(slow);
    ASSERT_NE(agent.Port(), 0);
    SnmpWalkJob job;
    job.address = "127.0.0.1";
    job.port = std::to_string(agent.Port());
    job.community = "tarnel";
    job.root = "1.3.6.1.4.1.99";
    job.maxRepetitions = 5;
    // Atomic because the walker thread adds to it while this thread polls it. `record` needs no
    // such care: it is read only after join().
    std::atomic<int> objects{0};
    SnmpWalkRecord record;
    net::WaitCanceller canceller;
    std::thread walker([&] {
        // Ties the waits of this thread's walk to the canceller for as long as the scope lives, so
        // it has to stand before RunSnmpWalk.
        const net::CancelScope scope(&canceller);
        record = RunSnmpWalk(job, [&](std::vector<SnmpBinding> batch) {
            objects += static_cast<int>(batch.size());
        });
    });
    // Twelve responses would take seconds: cancelled once the first has come.
    for (int i = 0; i < 500 && objects == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto cancelled = std::chrono::steady_clock::now();
    canceller.Cancel();
    walker.join();
    // Less than the agent's 300 ms delay for a single reply, and far less than the remaining
    // responses would need.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(200));
    EXPECT_EQ(record.end, SnmpWalkEnd::NoReply);
    // The first batch of five had arrived before the cancel and must stay counted; fewer than 60
    // shows that the walk really was broken off.
    EXPECT_GE(record.objects, 5u);
    EXPECT_LT(record.objects, 60u);
    // No GetNext after the cancelled GetBulk.
    for (const std::int32_t pdu : agent.Requests())
        EXPECT_EQ(pdu, SnmpPdu::GetBulkRequest);
}

} // namespace
} // namespace divezor
