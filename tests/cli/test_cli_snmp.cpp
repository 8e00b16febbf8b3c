// divezor snmp against net-snmp's agent: the values that snmpd_fixture.h and snmpd_pass.sh
// configure, one line per binding with its type, and the failures.
#include "cli_process.h"
#include "json_lines.h"
#include "snmpd_fixture.h"

#include <gtest/gtest.h>

#include <csignal>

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
        const auto set = RunCli(
            {"snmp", "set", Target(), "--oid", item.oid, "--type", item.type, "--value", item.value});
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
    const auto result = RunCli({"snmp", "get", Target(), "--oid", oid, "--community", "wrong",
                                "--timeout", "500"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "SNMP Get:\t" + oid + "\tFrom: 0.0.0.0:" +
                              std::to_string(agent->Port()) + "\nSNMP Error:\t0 0\n");
}

TEST_F(CliSnmp, RepeatRunsUntilInterrupted)
{
    CliProcess process({"snmp", "get", Target(), "--oid", kObjects + "1.0", "--repeat", "0.2"});
    const std::string line = "Response MIB 1: INTEGER  \t42\n";
    EXPECT_TRUE(process.WaitFor(line + line + line, 20000, true));
    process.Signal(SIGTERM);
    const auto result = process.Wait(10000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.size() % line.size(), 0u) << result.out;
    EXPECT_EQ(result.out.find_first_not_of(line), std::string::npos);
}

TEST_F(CliSnmp, JsonGivesOneObjectPerBinding)
{
    const auto result = RunCli({"snmp", "get", Target(), "--oid", kObjects + "3.0", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("oid"), kObjects + "3.0");
    EXPECT_EQ(records[0].at("type"), "OCTSTR");
    EXPECT_EQ(records[0].at("value"), "HEX: [ 41 0D 42 ]");
    EXPECT_EQ(records[0].at("from"), Target());
}

} // namespace
} // namespace divezor
