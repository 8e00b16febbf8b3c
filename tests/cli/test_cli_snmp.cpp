// divezor snmp against net-snmp's agent: the values that snmpd_fixture.h and snmpd_pass.sh
// configure, one line per binding with its type, and the failures.
#include "cli_process.h"
#include "json_lines.h"
#include "snmpd_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <regex>
#include <vector>

namespace divezor {
namespace {

using testing::CliProcess;
using testing::RunCli;
using testing::SnmpdAgent;

const std::string kObjects = "1.3.6.1.4.1.38783.5.1.";

class CliSnmp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { agent = new SnmpdAgent; }
    static void TearDownTestSuite() { delete agent; }
    void SetUp() override { ASSERT_TRUE(agent->Ready()) << agent->Error(); }
    static std::string Target() { return "127.0.0.1:" + std::to_string(agent->Port()); }
    static SnmpdAgent *agent;
};
SnmpdAgent *CliSnmp::agent = nullptr;

TEST_F(CliSnmp, GetPrintsEachValueWithItsType)
{
    const struct {
        std::string oid;
        std::string line;
    } cases[] = {
        {kObjects + "1.0", "Response MIB 1: INTEGER  \t42"},
        {kObjects + "2.0", "Response MIB 1: OCTSTR   \tABC"},
        {kObjects + "3.0", "Response MIB 1: OCTSTR   \tHEX: [ 41 0D 42 ]"},
        {kObjects + "4.0", "Response MIB 1: IPADDR   \t10.1.2.3"},
        {kObjects + "5.0", "Response MIB 1: OBJID    \t1.3.6.1.4.1.38783.7"},
        {kObjects + "6.0", "Response MIB 1: TIMETICKS\t14d 06:56:07"},
        {"1.3.6.1.2.1.1.7.0", "Response MIB 1: INTEGER  \t72"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.oid);
        const auto result = RunCli({"snmp", "get", Target(), "--oid", item.oid});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, item.line + "\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(CliSnmp, SystemPrintsTheSevenSystemValues)
{
    const auto result = RunCli({"snmp", "system", Target()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = result.out.find('\n', at)) != std::string::npos;
         at = end + 1)
        lines.push_back(result.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines[0], std::string("Response MIB 1: OCTSTR   \t") + SnmpdAgent::kSysDescr);
    EXPECT_EQ(lines[1], std::string("Response MIB 1: OBJID    \t") + SnmpdAgent::kSysObjectId);
    EXPECT_EQ(lines[2].rfind("Response MIB 1: TIMETICKS\t", 0), 0u);
    EXPECT_EQ(lines[6], std::string("Response MIB 1: INTEGER  \t") + SnmpdAgent::kSysServices);
}

TEST_F(CliSnmp, SetWritesWhatAGetThenReads)
{
    const struct {
        std::string oid;
        const char *type;
        const char *value;
        std::string line;
    } cases[] = {
        {kObjects + "10.0", "INTEGER", "1234", "Response MIB 1: INTEGER  \t1234"},
        {kObjects + "11.0", "IPADDR", "10.9.8.7", "Response MIB 1: IPADDR   \t10.9.8.7"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.oid);
        const auto set = RunCli({"snmp", "set", Target(), "--oid", item.oid, "--type", item.type,
                                 "--value", item.value});
        EXPECT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(set.out, item.line + "\n");
        const auto get = RunCli({"snmp", "get", Target(), "--oid", item.oid});
        EXPECT_EQ(get.out, item.line + "\n");
    }
}

TEST_F(CliSnmp, ARefusedSetIsAFailure)
{
    // The agent answers with an error status: the INTEGER object takes no octet string
    // (wrongType, 7, as net-snmp's snmpset also reports it). Shown as the window shows it.
    const std::string oid = kObjects + "10.0";
    const auto result =
        RunCli({"snmp", "set", Target(), "--oid", oid, "--type", "OCTSTR", "--value", "x"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "SNMP Set:\t" + oid + "\tTo: 127.0.0.1:" + std::to_string(agent->Port()) +
                              "\nSNMP Error:\t7 wrongType index 1\n");
}

TEST_F(CliSnmp, AnUnknownCommunityGetsNoAnswer)
{
    const std::string oid = kObjects + "1.0";
    const auto result =
        RunCli({"snmp", "get", Target(), "--oid", oid, "--community", "wrong", "--timeout", "500"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "SNMP Get:\t" + oid + "\tFrom: 0.0.0.0:" + std::to_string(agent->Port()) +
                              "\nSNMP Error:\t0 0\n");
}

TEST_F(CliSnmp, RepeatRunsUntilInterrupted)
{
    CliProcess process({"snmp", "get", Target(), "--oid", kObjects + "1.0", "--repeat", "0.2"});
    const std::string line = "Response MIB 1: INTEGER  \t42\n";
    EXPECT_TRUE(process.WaitFor(line + line + line, 20000, true));
    process.Signal(SIGTERM);
    const auto result = process.Wait(10000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    EXPECT_EQ(result.out.size() % line.size(), 0u) << result.out;
    EXPECT_EQ(result.out.find_first_not_of(line), std::string::npos);
}

using testing::ExpectMembers;

// The GetRequest of one object with request id 1, laid out as the codec's documentation
// gives it for 1.3.6.1.4.1.38783.5.1.1.0: sequence, version 1, the community, then the PDU.
std::string GetRequestHex(const std::string &community, const std::string &pdu)
{
    std::string communityHex;
    char pair[3];
    for (const unsigned char byte : community) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        communityHex += pair;
    }
    char head[16];
    std::snprintf(head, sizeof head, "30%02zx020101", 3 + 2 + community.size() + pdu.size() / 2);
    std::snprintf(pair, sizeof pair, "%02zx", community.size());
    return head + std::string("04") + pair + communityHex + pdu;
}

TEST_F(CliSnmp, JsonGivesEachBindingAsItsTypeAndBytes)
{
    // The values of snmpd_pass.sh; their content octets as BER writes them.
    const struct {
        std::string id;
        std::string type;
        std::string valueType;
        std::string value;
        std::string text;
        std::string raw;
    } cases[] = {
        {"1.0", "INTEGER", "number", "42", "42", "2a"},
        {"2.0", "OCTSTR", "string", "ABC", "ABC", "414243"},
        {"3.0", "OCTSTR", "string", "A\rB", "HEX: [ 41 0D 42 ]", "410d42"},
        {"4.0", "IPADDR", "string", "10.1.2.3", "10.1.2.3", "0a010203"},
        {"5.0", "OBJID", "string", "1.3.6.1.4.1.38783.7", "1.3.6.1.4.1.38783.7",
         "2b0601040182ae7f07"},
        {"6.0", "TIMETICKS", "number", "123456789", "14d 06:56:07", "075bcd15"},
        {"7.0", "OCTSTR", "string", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const std::string oid = kObjects + c.id;
        const auto result = RunCli({"snmp", "get", Target(), "--oid", oid, "--json"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const auto records = testing::JsonLinesOf(result.out);
        ASSERT_EQ(records.size(), 1u) << result.out;
        ExpectMembers(records[0], {{"action", "string", "get"},
                                   {"address", "string", "127.0.0.1"},
                                   {"port", "number", std::to_string(agent->Port())},
                                   {"community", "string", "tarnel"},
                                   {"oid", "string", oid},
                                   {"set_type", "null", "null"},
                                   {"set_value", "null", "null"},
                                   {"source", "string", "127.0.0.1"},
                                   {"answered", "boolean", "true"},
                                   {"ok", "boolean", "true"},
                                   {"error_status", "number", "0"},
                                   {"error_index", "number", "0"},
                                   {"error", "string", ""},
                                   {"bindings.0.oid", "string", oid},
                                   {"bindings.0.type", "string", c.type},
                                   {"bindings.0.value", c.valueType, c.value},
                                   {"bindings.0.text", "string", c.text},
                                   {"bindings.0.raw", "string", c.raw}});
        EXPECT_FALSE(records[0].count("bindings.1"));
        // The reply is a Response (A2) to request id 1 that ends with the value's octets.
        const std::string reply = records[0].count("reply") ? records[0].at("reply") : "";
        EXPECT_NE(reply.find("a2"), std::string::npos) << reply;
        EXPECT_EQ(reply.substr(reply.size() - c.raw.size()), c.raw);
    }
}

TEST_F(CliSnmp, JsonOfTheSystemValuesAndOfASetReadBack)
{
    const std::string contact = "tech@divezor.example";
    const auto set = RunCli({"snmp", "set", Target(), "--oid", "1.3.6.1.2.1.1.4.0", "--type",
                             "OCTSTR", "--value", contact, "--json"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    const auto setRecords = testing::JsonLinesOf(set.out);
    ASSERT_EQ(setRecords.size(), 1u) << set.out;
    ExpectMembers(setRecords[0], {{"action", "string", "set"},
                                  {"community", "string", "vostrim"},
                                  {"set_type", "string", "OCTSTR"},
                                  {"set_value", "string", contact},
                                  {"ok", "boolean", "true"},
                                  {"bindings.0.type", "string", "OCTSTR"},
                                  {"bindings.0.value", "string", contact}});

    const auto result = RunCli({"snmp", "system", Target(), "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto records = testing::JsonLinesOf(result.out);
    ASSERT_EQ(records.size(), 7u) << result.out;
    for (std::size_t member = 0; member < records.size(); ++member) {
        SCOPED_TRACE(member + 1);
        const std::string oid = "1.3.6.1.2.1.1." + std::to_string(member + 1) + ".0";
        ExpectMembers(records[member], {{"action", "string", "get"},
                                        {"oid", "string", oid},
                                        {"ok", "boolean", "true"},
                                        {"bindings.0.oid", "string", oid}});
    }
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    ExpectMembers(records[0], {{"bindings.0.type", "string", "OCTSTR"},
                               {"bindings.0.value", "string", SnmpdAgent::kSysDescr}});
    ExpectMembers(records[1], {{"bindings.0.type", "string", "OBJID"},
                               {"bindings.0.value", "string", SnmpdAgent::kSysObjectId}});
    ExpectMembers(records[3], {{"bindings.0.value", "string", contact}});
    // The agent names itself as the system does.
    ExpectMembers(records[4],
                  {{"bindings.0.type", "string", "OCTSTR"}, {"bindings.0.value", "string", host}});
    ExpectMembers(records[6], {{"bindings.0.type", "string", "INTEGER"},
                               {"bindings.0.value", "number", SnmpdAgent::kSysServices},
                               {"bindings.0.raw", "string", "48"}});
    // The agent's up time: a number of hundredths, shown as days and time.
    ASSERT_TRUE(records[2].count("bindings.0.value"));
    EXPECT_EQ(records[2].at("bindings.0.type"), "TIMETICKS");
    EXPECT_EQ(records[2].at("bindings.0.value@type"), "number");
    EXPECT_TRUE(std::regex_match(records[2].at("bindings.0.text"),
                                 std::regex(R"(\d+d \d\d:[0-5]\d:[0-5]\d)")))
        << records[2].at("bindings.0.text");
}

TEST_F(CliSnmp, JsonOfFailures)
{
    // The agent refuses an octet string for its INTEGER object (wrongType, 7, index 1).
    const std::string oid = kObjects + "10.0";
    const auto refused = RunCli(
        {"snmp", "set", Target(), "--oid", oid, "--type", "OCTSTR", "--value", "x", "--json"});
    EXPECT_EQ(refused.exitCode, 1);
    auto records = testing::JsonLinesOf(refused.out);
    ASSERT_EQ(records.size(), 1u) << refused.out;
    ExpectMembers(records[0], {{"source", "string", "127.0.0.1"},
                               {"answered", "boolean", "true"},
                               {"ok", "boolean", "false"},
                               {"error_status", "number", "7"},
                               {"error_index", "number", "1"},
                               {"error", "string", "wrongType"},
                               {"bindings.0.oid", "string", oid}});

    // An unknown community gets no answer at all; the request is the documented GetRequest.
    const auto silent =
        RunCli({"snmp", "get", Target(), "--community", "wrong", "--timeout", "500", "--json"});
    EXPECT_EQ(silent.exitCode, 1);
    records = testing::JsonLinesOf(silent.out);
    ASSERT_EQ(records.size(), 1u) << silent.out;
    ExpectMembers(records[0], {{"oid", "string", "1.3.6.1.4.1.38783.5.1.1.0"},
                               {"source", "string", "0.0.0.0"},
                               {"answered", "boolean", "false"},
                               {"ok", "boolean", "false"},
                               {"error_status", "number", "0"},
                               {"error", "string", "no reply"},
                               {"bindings", "array", "[]"},
                               {"reply", "string", ""},
                               {"request", "string",
                                GetRequestHex("wrong", "a01d020101020100020100"
                                                       "3012"
                                                       "3010"
                                                       "060c2b0601040182ae7f05010100"
                                                       "0500")}});
}

} // namespace
} // namespace divezor
