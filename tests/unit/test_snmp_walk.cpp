// One step of an SNMP walk: which objects of a response belong to the walk and why it ends.
// The rules are net-snmp's snmpwalk as it behaves against an agent (run against snmpd and a
// misbehaving agent of the tests' own): the subtree is a prefix of arcs, not of text; an
// exception value is printed and ends the walk; an object that does not increase is printed
// and then the error; SNMPv1's noSuchName is the end of the MIB.
#include "comm/snmpwalk.h"

#include "snmp/snmpsend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace divezor {
namespace {

// Only an Integer gets a value; the step is checked by OID and type, so other types, such as the
// exception 0x82, stay empty.
SnmpBinding Object(const std::string &oid, std::int32_t type = SnmpType::Integer)
{
    return SnmpBinding{oid, type, type == SnmpType::Integer ? "1" : "", ""};
}

// Reduces bindings to their OIDs, in order, so that a failed comparison prints readable text.
std::vector<std::string> OidsOf(const std::vector<SnmpBinding> &bindings)
{
    std::vector<std::string> oids;
    for (const SnmpBinding &binding : bindings)
        oids.push_back(binding.oid);
    return oids;
}

// Each case is one response handed to StepSnmpWalk together with the walk's root and the last OID
// reached. The step goes through the bindings in order, keeps those to be printed, stops at the
// first one that ends the walk, and returns the OID from which the next request would continue.
TEST(SnmpWalkStep, KeepsWhatFollowsInTheSubtreeAndSaysWhyItEnds)
{
    const std::string system = "1.3.6.1.2.1.1";
    struct Case {
        const char *what;
        std::string root;
        std::string last;
        // The number carried in the message, one below the protocol's name: 0 is SNMPv1, 1 is
        // SNMPv2c.
        int version;
        // A non-zero status drops all the bindings, and its meaning depends on the version: status
        // 2 ends the walk normally under version 0 but is an error under version 1, while 5 is an
        // error under version 0 as well.
        std::int32_t errorStatus;
        std::vector<SnmpBinding> bindings;
        std::vector<std::string> kept;
        // Running means that every binding was kept and the walk goes on. A response without
        // bindings must not give Running, or the same request would be repeated for ever.
        SnmpWalkEnd end;
        // Moves only to objects that increase. From last ...99.1.3.0, the bindings 1.4.0, 1.2.0,
        // 1.3.0 give: 1.4.0 kept and next set to it; 1.2.0 kept but lower, so the walk ends and
        // next stays 1.4.0; the third is never looked at.
        std::string next;
    };
    // The order of the checks shows in these cases. An ancestor of the root is lower than last,
    // yet gives EndOfSubtree, so the subtree is checked before the increase. An endOfMibView that
    // repeats the previous OID gives EndOfMibView and not NotIncreasing, so the exception is
    // checked before the increase too.
    const std::vector<Case> cases = {
        {"a bulk response inside the subtree", system, system, 1, 0,
         {Object(system + ".1.0"), Object(system + ".2.0"), Object(system + ".3.0")},
         {system + ".1.0", system + ".2.0", system + ".3.0"}, SnmpWalkEnd::Running,
         system + ".3.0"},
        {"arcs compare as numbers: 10 follows 9", system, system + ".9.1.4.9", 1, 0,
         {Object(system + ".9.1.4.10")}, {system + ".9.1.4.10"}, SnmpWalkEnd::Running,
         system + ".9.1.4.10"},
        {"the subtree is a prefix of arcs: 1.10 lies beyond 1.1", system, system + ".9.1.4.10", 1,
         0, {Object("1.3.6.1.2.1.10.1.0")}, {}, SnmpWalkEnd::EndOfSubtree, system + ".9.1.4.10"},
        {"the first object beyond the subtree ends it", system, system + ".8.0", 1, 0,
         {Object(system + ".9.1.0"), Object("1.3.6.1.2.1.2.1.0"), Object(system + ".9.2.0")},
         {system + ".9.1.0"}, SnmpWalkEnd::EndOfSubtree, system + ".9.1.0"},
        {"an ancestor of the root is beyond it", system, system + ".9.0", 1, 0,
         {Object("1.3.6.1.2.1")}, {}, SnmpWalkEnd::EndOfSubtree, system + ".9.0"},
        {"endOfMibView is kept and ends the walk", "1.3.6.1.6.3.16", "1.3.6.1.6.3.16.1.5.2", 1, 0,
         {Object("1.3.6.1.6.3.16.1.5.3"), Object("1.3.6.1.6.3.16.1.5.3", 0x82),
          Object("1.3.6.1.6.3.16.1.5.3", 0x82)},
         {"1.3.6.1.6.3.16.1.5.3", "1.3.6.1.6.3.16.1.5.3"}, SnmpWalkEnd::EndOfMibView,
         "1.3.6.1.6.3.16.1.5.3"},
        {"endOfMibView at the root itself", system + ".9", system + ".9", 1, 0,
         {Object(system + ".9", 0x82)}, {system + ".9"}, SnmpWalkEnd::EndOfMibView, system + ".9"},
        {"an object that goes back is kept, then the error", "1.3.6.1.4.1.99",
         "1.3.6.1.4.1.99.1.3.0", 1, 0,
         {Object("1.3.6.1.4.1.99.1.4.0"), Object("1.3.6.1.4.1.99.1.2.0"),
          Object("1.3.6.1.4.1.99.1.3.0")},
         {"1.3.6.1.4.1.99.1.4.0", "1.3.6.1.4.1.99.1.2.0"}, SnmpWalkEnd::NotIncreasing,
         "1.3.6.1.4.1.99.1.4.0"},
        {"the same object again does not increase", "1.3.6.1.4.1.99", "1.3.6.1.4.1.99.1.4.0", 0, 0,
         {Object("1.3.6.1.4.1.99.1.4.0")}, {"1.3.6.1.4.1.99.1.4.0"}, SnmpWalkEnd::NotIncreasing,
         "1.3.6.1.4.1.99.1.4.0"},
        {"the root itself does not follow the root", system, system, 1, 0, {Object(system)},
         {system}, SnmpWalkEnd::NotIncreasing, system},
        {"a longer OID follows its prefix", system, system + ".9", 1, 0,
         {Object(system + ".9.0")}, {system + ".9.0"}, SnmpWalkEnd::Running, system + ".9.0"},
        {"SNMPv1 noSuchName: the end of the MIB", system, system + ".9.0", 0, 2,
         {Object(system + ".9.0")}, {}, SnmpWalkEnd::EndOfMib, system + ".9.0"},
        {"SNMPv2c noSuchName is a refusal", system, system + ".9.0", 1, 2,
         {Object(system + ".9.0")}, {}, SnmpWalkEnd::ErrorStatus, system + ".9.0"},
        {"SNMPv1 genErr is a refusal", system, system + ".9.0", 0, 5, {Object(system + ".9.0")},
         {}, SnmpWalkEnd::ErrorStatus, system + ".9.0"},
        {"no binding at all", system, system + ".9.0", 1, 0, {}, {}, SnmpWalkEnd::EndOfSubtree,
         system + ".9.0"},
        {"the whole agent under 1", "1", "1", 1, 0,
         {Object("1.3.6.1.2.1.1.1.0"), Object("1.3.6.1.2.1.1.2.0")},
         {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0"}, SnmpWalkEnd::Running, "1.3.6.1.2.1.1.2.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SnmpWalkStep step =
            StepSnmpWalk(SnmpOidArcs(c.root), c.last, c.version, c.errorStatus, c.bindings);
        EXPECT_EQ(OidsOf(step.kept), c.kept);
        EXPECT_EQ(step.end, c.end);
        EXPECT_EQ(step.last, c.next);
    }
}

// One leading or trailing dot adds no arc, and empty text gives no arcs. The last case is 2^32 -
// 1, the largest value an arc can hold here; a signed 32-bit parse would fail on it.
TEST(SnmpWalkStep, OidArcs)
{
    const struct {
        std::string text;
        std::vector<std::uint32_t> arcs;
    } cases[] = {
        {"1.3.6.1", {1, 3, 6, 1}},
        {".1.3.6.1", {1, 3, 6, 1}},
        {"1.3.6.1.", {1, 3, 6, 1}},
        {"1", {1}},
        {"", {}},
        {"1.3.6.1.4.1.4294967295", {1, 3, 6, 1, 4, 1, 4294967295u}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SnmpOidArcs(c.text), c.arcs);
    }
}

TEST(SnmpWalkLines, RequestErrorAndSummary)
{
    SnmpWalkRecord record;
    record.root = "1.3.6.1.2.1.1";
    record.source = "127.0.0.1";
    record.port = "1161";
    record.objects = 12;
    // Milliseconds are printed as seconds with three decimals: 1234 becomes 1.234.
    record.elapsed = std::chrono::milliseconds(1234);
    record.end = SnmpWalkEnd::EndOfSubtree;
    EXPECT_EQ(SnmpWalkSummaryLine(record),
              "SNMP Walk:\t1.3.6.1.2.1.1\tFrom: 127.0.0.1:1161\t12 objects in 1.234 s");
    // Leaving the subtree is the normal end of a walk, so there is no error line.
    EXPECT_EQ(SnmpWalkErrorLine(record), "");
    record.end = SnmpWalkEnd::NotIncreasing;
    // The pair is printed as "before >= after": the last OID that increased, then the one that did
    // not.
    record.before = "1.3.6.1.4.1.99.1.4.0";
    record.after = "1.3.6.1.4.1.99.1.2.0";
    EXPECT_EQ(SnmpWalkErrorLine(record),
              "Error: OID not increasing: 1.3.6.1.4.1.99.1.4.0 >= 1.3.6.1.4.1.99.1.2.0");
    // The record still holds before and after from the previous check; end alone decides which
    // fields the line uses.
    record.end = SnmpWalkEnd::ErrorStatus;
    record.errorText = "5 genErr index 1";
    EXPECT_EQ(SnmpWalkErrorLine(record), "SNMP Error:\t5 genErr index 1");
}

} // namespace
} // namespace divezor
