// Bad input on the command line never crashes divezor nor changes what is asked: each case
// ends with its status and a one-line reason. And numbers keep their point under a locale
// that writes a decimal comma.
#include "cli_process.h"
#include "json_lines.h"
#include "modbus_fixtures.h"
#include "run_command.h"
#include "snmpd_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace divezor {
namespace {

using testing::CliProcess;
using testing::RunCli;
using testing::RunCommand;

struct BadInput {
    std::vector<std::string> arguments;
    std::string reason; ///< found in the first line of standard error
};

void PrintTo(const BadInput &input, std::ostream *out)
{
    for (const std::string &word : input.arguments)
        *out << word << ' ';
}

class CliBadInput : public ::testing::TestWithParam<BadInput> {};

// Nothing listens on port 9 of loopback (discard); no case gets that far.
TEST_P(CliBadInput, IsAUsageErrorWithItsReason)
{
    const BadInput &input = GetParam();
    const auto result = RunCli(input.arguments, 20000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.out, "");
    const std::string first = result.err.substr(0, result.err.find('\n'));
    EXPECT_EQ(first.rfind("divezor: ", 0), 0u) << result.err;
    EXPECT_NE(first.find(input.reason), std::string::npos) << result.err;
    // The reason, and the pointer to --help that every usage error adds.
    EXPECT_EQ(result.err.substr(first.size() + 1).rfind("Try 'divezor ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
}

std::vector<std::string> SnmpGet(const std::string &oid)
{
    return {"snmp", "get", "127.0.0.1:9", "--oid", oid};
}

const std::string kEmptyArc = "an arc is empty";

INSTANTIATE_TEST_SUITE_P(
    Table, CliBadInput,
    ::testing::Values(
        // Files.
        BadInput{{"http", "127.0.0.1:9", "--request", "/tmp"},
                 "the request file \"/tmp\" is a directory"},
        BadInput{{"http", "127.0.0.1:9", "--request", "/nonexistent-divezor/request"},
                 "cannot read the request file \"/nonexistent-divezor/request\": No such file"},
        BadInput{{"http", "127.0.0.1:9", "--output", "/tmp"}, "cannot write the output file"},
        // OIDs: as the issue lists them, and the two that do not fit the first sub-identifier.
        BadInput{SnmpGet("1..3"), kEmptyArc}, BadInput{SnmpGet("1.3."), kEmptyArc},
        BadInput{SnmpGet("1.3.6.99999999999"), "the arc 99999999999 is above 4294967295"},
        BadInput{SnmpGet("1"), "it needs at least two arcs"},
        BadInput{SnmpGet("3.1"), "the first arc must be 0, 1 or 2"},
        BadInput{SnmpGet("1.40"), "the second must be below 40"},
        BadInput{SnmpGet("1.3.-1"), "the arc \"-1\" is not a decimal number"},
        BadInput{{"snmp", "set", "127.0.0.1:9", "--type", "OBJID", "--value", "1.3..6"}, kEmptyArc},
        // Set values that the request could not carry as typed.
        BadInput{{"snmp", "set", "127.0.0.1:9", "--value", "2147483648"},
                 "the value must be a whole number from -2147483648 to 2147483647"},
        BadInput{{"snmp", "set", "127.0.0.1:9", "--value", "12abc"}, "not \"12abc\""},
        BadInput{{"snmp", "set", "127.0.0.1:9", "--type", "GAUGE", "--value", "-1"},
                 "the value must be a whole number from 0 to 2147483647"},
        BadInput{{"snmp", "set", "127.0.0.1:9", "--type", "IPADDR", "--value", "1.2.3.400"},
                 "is no dotted IPv4 address"},
        // Numbers.
        BadInput{{"modbus", "tcp", "127.0.0.1:9", "--register", "70000"},
                 "--register must be a whole number from 0 to 65535"},
        BadInput{{"modbus", "tcp", "127.0.0.1:9", "--repeat", "0,5"},
                 "--repeat must be a number of seconds"},
        BadInput{{"http", "127.0.0.1:9", "--max-time", "1e400"},
                 "--max-time must be a number of seconds"},
        BadInput{{"http", "127.0.0.1:99999"}, "the port must be a whole number from 1 to 65535"},
        BadInput{{"http", "127.0.0.1:8o"}, "not \"8o\""},
        // Addresses.
        BadInput{{"http", "https://127.0.0.1:9/"}, "https is not spoken"},
        BadInput{{"http", "ftp://127.0.0.1:9/"}, "the scheme \"ftp\" is not http"},
        BadInput{{"http", "[::1:9"}, "no \"]\" after the IPv6 address"},
        BadInput{{"http", ":9"}, "no host in \":9\""},
        BadInput{{"http", "127.0.0.1:9/a b"}, "holds a blank"},
        BadInput{{"http", "http://127.0.0.1:9/status.xml", "--request", "-"},
                 "the URL's path and --request exclude each other"},
        BadInput{{"snmp", "get", ":161"}, "no host in \":161\""}));

class CliSnmpOid : public ::testing::Test {
protected:
    static void SetUpTestSuite() { agent = new testing::SnmpdAgent; }
    static void TearDownTestSuite() { delete agent; }
    static testing::SnmpdAgent *agent;
};
testing::SnmpdAgent *CliSnmpOid::agent = nullptr;

// The form snmpget -On prints: the leading dot goes, every arc goes as typed.
TEST_F(CliSnmpOid, ALeadingDotIsTakenAndTheOidSentAsTyped)
{
    ASSERT_TRUE(agent->Ready()) << agent->Error();
    const std::string oid = "1.3.6.1.4.1.38783.5.1.1.0";
    const auto result = RunCli({"snmp", "get", "127.0.0.1:" + std::to_string(agent->Port()),
                                "--oid", "." + oid, "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto records = testing::JsonLinesOf(result.out);
    ASSERT_EQ(records.size(), 1u) << result.out;
    const testing::JsonRecord &record = records[0];
    EXPECT_EQ(record.at("oid"), oid);
    EXPECT_EQ(record.at("ok"), "true");
    // What the agent answered for, and the OID item of the request as the codec's documented
    // example writes it.
    EXPECT_EQ(record.at("bindings.0.oid"), oid);
    EXPECT_EQ(record.at("bindings.0.value"), "42");
    EXPECT_NE(record.at("request").find("060c2b0601040182ae7f05010100"), std::string::npos)
        << record.at("request");
}

// A German locale, made for this test with localedef: the C library then writes and reads a
// decimal comma, and the program must not.
class GermanLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/divezor-locale-XXXXXX";
        if (!mkdtemp(folder))
            return;
        folder_ = folder;
        made_ =
            RunCommand({"localedef", "-i", "de_DE", "-f", "UTF-8", folder_ + "/de_DE.UTF-8"}, 60000)
                .exitCode == 0;
    }
    static void TearDownTestSuite()
    {
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    void SetUp() override
    {
        // Not a skip: a machine without the locale data (Debian package locales) cannot run
        // the test, and that must show.
        ASSERT_TRUE(made_) << "localedef could not make de_DE.UTF-8 (Debian package locales)";
        const auto check = RunCommand(
            {"env", "LOCPATH=" + folder_, "LC_ALL=de_DE.UTF-8", "printf", "%.1f", "1.5"}, 10000);
        ASSERT_EQ(check.output, "1,5") << "the locale made does not write a decimal comma";
    }
    static std::vector<std::string> Environment()
    {
        return {"LOCPATH=" + folder_, "LC_ALL=de_DE.UTF-8"};
    }
    static std::string folder_;
    static bool made_;
};
std::string GermanLocale::folder_;
bool GermanLocale::made_ = false;

TEST_F(GermanLocale, ModbusJsonNumbersAndRepeatSecondsKeepTheirPoint)
{
    testing::ModbusTcpPeer peer;
    ASSERT_TRUE(peer.Error().empty()) << peer.Error();
    const std::string target = "127.0.0.1:" + peer.Port();
    // 10.0 and 1.5 at register 2, as modbus_server.py documents them.
    const auto json = RunCli({"modbus", "tcp", target, "--register", "2", "--count", "4",
                              "--format", "float32", "--json"},
                             30000, Environment());
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const auto records = testing::JsonLinesOf(json.out);
    ASSERT_EQ(records.size(), 1u) << json.out;
    EXPECT_EQ(records[0].at("values"), "[10, 1.5]");
    EXPECT_EQ(records[0].at("values.1"), "1.5");
    // The text follows the region, as the window's log does.
    EXPECT_EQ(records[0].at("text"), "10 1,5 ");

    CliProcess repeat(
        {"modbus", "tcp", target, "--register", "0", "--count", "1", "--repeat", "0.5"}, {},
        "/dev/null", Environment());
    ASSERT_TRUE(repeat.Started());
    EXPECT_TRUE(repeat.WaitForLines(2, 20000)) << repeat.ErrSoFar();
    repeat.Signal(SIGINT);
    const auto repeated = repeat.Wait(10000);
    EXPECT_TRUE(repeated.finished);
    EXPECT_EQ(repeated.out.substr(0, 28), "Recv < { 10 }\nRecv < { 10 }\n") << repeated.err;
}

} // namespace
} // namespace divezor
