// divezor traps against net-snmp's snmptrap: one block per trap of each version, as the trap
// log shows it, until Ctrl+C; JSON that keeps whatever bytes a sender put in its texts.
#include "cli_process.h"
#include "net/sockets.h"
#include "json_lines.h"
#include "snmptrap_peer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>

namespace divezor {
namespace {

using testing::RunSnmptrap;

const QString kEnt = "1.3.6.1.4.1.38783";
const std::string kEntText = kEnt.toStdString();
const QString kEngine = "0x80009cbf04746573746167656e74";

std::uint16_t FreeUdpPort()
{
    net::UdpSocket probe;
    if (probe.Bind("0.0.0.0", 0))
        return 0;
    return probe.LocalAddress().port;
}

// A running `divezor traps` on a free port, listening.
class TrapsRun : public testing::ListenerRun {
public:
    explicit TrapsRun(std::vector<std::string> options)
        : ListenerRun("traps", FreeUdpPort(), "SNMP Trap listening at UDP port ", std::move(options))
    {
    }
};

TEST(CliTraps, PrintsOneBlockPerTrapOfEachVersion)
{
    TrapsRun traps({});
    ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
    const struct {
        QStringList options;
        QStringList trap;
    } sent[] = {
        {{"-v1", "-c", "public"},
         {kEnt, "127.0.0.1", "6", "17", "12345", kEnt + ".1.0", "s", "alarm"}},
        {{"-v2c", "-c", "public"}, {"12345", kEnt + ".0.1", kEnt + ".1.0", "s", "door"}},
        {{"-v3", "-e", kEngine, "-l", "noAuthNoPriv", "-u", "plainuser", "-n", "ctxname"},
         {"12345", kEnt + ".0.3", kEnt + ".1.0", "s", "open"}},
    };
    for (const auto &trap : sent) {
        const auto run = RunSnmptrap(trap.options, traps.Port(), trap.trap);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    EXPECT_TRUE(traps.Process().WaitFor("Data: open\n", 10000, true));
    traps.Process().Signal(SIGINT);
    const auto result = traps.Process().Wait(10000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const std::string stamp = R"(\n\d{8}-\d{6}\.\d{3}\t)";
    const std::string from = R"( from: 127\.0\.0\.1:\d+\tLength: \d+\n)";
    const std::string uptime = "Timestamp: 0d 00:02:03\n"; // 12345 hundredths
    const std::string trapOid = "MIB: 1\\.3\\.6\\.1\\.6\\.3\\.1\\.1\\.4\\.1\\.0\tData: " +
                                std::regex_replace(kEntText, std::regex("\\."), "\\.");
    const std::string ent = std::regex_replace(kEntText, std::regex("\\."), "\\.");
    const std::regex blocks(
        stamp + R"(Trap v\.0)" + from + "Community: public\nMIB: " + ent + "\\.1\\.0\tData: alarm\n" +
        stamp + R"(Trap v\.1)" + from + "Community: public\n" + uptime + trapOid + "\\.0\\.1\n" +
        "MIB: " + ent + "\\.1\\.0\tData: door\n" +
        stamp + R"(Trap v\.3)" + from + "Context Name: ctxname\tUser Name: plainuser\n" + uptime +
        trapOid + "\\.0\\.3\nMIB: " + ent + "\\.1\\.0\tData: open\n");
    EXPECT_TRUE(std::regex_match(result.out, blocks)) << result.out;
}

TEST(CliTraps, JsonKeepsEveryByteOfTheSendersTexts)
{
    TrapsRun traps({"--json"});
    ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
    // A community with a quote, a backslash, a control character and a byte that is no
    // UTF-8 (shown as the Latin-1 character, as the window shows it). snmptrap is run
    // directly: the peer helper's texts would reach it as UTF-8.
    char folder[] = "/tmp/divezor-snmptrap-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const auto run = testing::RunCommand(
        {"env", std::string("SNMPCONFPATH=") + folder, std::string("SNMP_PERSISTENT_DIR=") + folder,
         "MIBS=", "snmptrap", "-m", "", "-r", "0", "-t", "1", "-v2c", "-c", "a\"b\\c\x01\xff",
         "127.0.0.1:" + std::to_string(traps.Port()), "12345", kEntText + ".0.1",
         kEntText + ".1.0", "s", "x"},
        10000);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(traps.Process().WaitFor("}\n", 10000, true));
    traps.Process().Signal(SIGTERM);
    const auto result = traps.Process().Wait(10000);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 1u) << result.out;
    const std::string lines = records[0].at("trap");
    EXPECT_NE(lines.find("\"Community: a\\\"b\\\\c\\u0001\xC3\xBF\""), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\"MIB: " + kEntText + ".1.0\\tData: x\""), std::string::npos) << lines;
}

TEST(CliTraps, APortInUseIsAFailure)
{
    net::UdpSocket taken;
    ASSERT_FALSE(taken.Bind("0.0.0.0", 0));
    testing::ExpectTakenPortFails("traps", taken.LocalAddress().port,
                                  "SNMP Trap failed with error code: 98 : Address already in use");
}

} // namespace
} // namespace divezor
