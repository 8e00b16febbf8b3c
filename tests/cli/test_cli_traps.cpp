// divezor traps against net-snmp's snmptrap: one block per trap of each version, as the trap
// log shows it, until Ctrl+C; JSON with the fields snmptrap was given, keeping whatever bytes a
// sender put in its texts.
#include "cli_process.h"
#include "json_lines.h"
#include "net/sockets.h"
#include "snmptrap_peer.h"
#include "trap_mix.h"
#include "udp_ports.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

namespace divezor {
namespace {

using testing::FreeUdpPort;
using testing::RunSnmptrap;

// The OID prefix under which the tests build their trap OIDs and bindings. It is used as a QString
// for snmptrap's arguments and as a std::string for the expected output. kEntText is made from it
// during static initialisation, which follows the order of definition, so this constant has to
// stay first.
const QString kEnt = "1.3.6.1.4.1.38783";
const std::string kEntText = kEnt.toStdString();
// Passed with -e on the v3 traps. A trap's sender is the authoritative engine in SNMPv3, so the
// engine ID comes from the sender and needs no discovery exchange with the listener.
const QString kEngine = "0x80009cbf04746573746167656e74";

// A running `divezor traps` on a free port, listening.
class TrapsRun : public testing::ListenerRun {
public:
    // The port is picked anew for every object, so a test reads it back through Port() and hands
    // it to snmptrap. The text passed to the base is the announcement with the port number left
    // off its end.
    explicit TrapsRun(std::vector<std::string> options)
        : ListenerRun("traps", FreeUdpPort(), "SNMP Trap listening at UDP port ",
                      std::move(options))
    {}
};

// Compares the complete standard output with a single pattern, so a missing, extra or reordered
// line fails as surely as a wrong value.
TEST(CliTraps, PrintsOneBlockPerTrapOfEachVersion)
{
    TrapsRun traps({});
    ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
    // The words after the options differ by version. A v1 trap takes enterprise, agent, generic
    // trap, specific trap and uptime; v2c and v3 take uptime and trap OID. The bindings follow as
    // triples of OID, type letter and value.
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
    // Each snmptrap has exited before the next one starts, which gives the blocks the fixed order
    // that the pattern relies on.
    for (const auto &trap : sent) {
        const auto run = RunSnmptrap(trap.options, traps.Port(), trap.trap);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    // This is the closing line of the last trap's block. Once it is there the earlier blocks are
    // too, and the interrupt can't cut off any output that the pattern needs.
    EXPECT_TRUE(traps.Process().WaitFor("Data: open\n", 10000, true));
    traps.Process().Signal(SIGINT);
    const auto result = traps.Process().Wait(10000);
    EXPECT_TRUE(result.finished);
    // Ctrl+C has to show up as death by SIGINT, not as an ordinary exit status.
    EXPECT_EQ(result.signal, SIGINT) << result.err;

    // The leading newline is the empty line that opens every block, including the first one in the
    // output.
    const std::string stamp = R"(\n\d{8}-\d{6}\.\d{3}\t)";
    // The sender's port is chosen by the system and the datagram's length isn't under test, so
    // both match as plain digits.
    const std::string from = R"( from: 127\.0\.0\.1:\d+\tLength: \d+\n)";
    // 123.45 seconds is 2 minutes and 3 seconds; the remaining 45 hundredths are not shown.
    const std::string uptime = "Timestamp: 0d 00:02:03\n"; // 12345 hundredths
    // The dots of the OID are escaped, since a bare dot in the pattern would accept any character
    // in their place. snmpTrapOID.0 is printed as an ordinary binding, whereas sysUpTime.0 becomes
    // the Timestamp line.
    const std::string trapOid = "MIB: 1\\.3\\.6\\.1\\.6\\.3\\.1\\.1\\.4\\.1\\.0\tData: " +
                                std::regex_replace(kEntText, std::regex("\\."), "\\.");
    const std::string ent = std::regex_replace(kEntText, std::regex("\\."), "\\.");
    // The number after "v." is the version field of the message: 0 for v1, 1 for v2c and 3 for v3.
    // The v1 block has an Enterprise line and no Timestamp line, and the v3 block has context and
    // user where the others have the community.
    const std::regex blocks(
        stamp + R"(Trap v\.0)" + from + "Enterprise: " + ent +
        "\tAgent: 127\\.0\\.0\\.1\tGeneric: enterpriseSpecific\tSpecific: 17\n" +
        "Community: public\nMIB: " + ent + "\\.1\\.0\tData: alarm\n" + stamp + R"(Trap v\.1)" +
        from + "Community: public\n" + uptime + trapOid + "\\.0\\.1\n" + "MIB: " + ent +
        "\\.1\\.0\tData: door\n" + stamp + R"(Trap v\.3)" + from +
        "Context Name: ctxname\tUser Name: plainuser\n" + uptime + trapOid +
        "\\.0\\.3\nMIB: " + ent + "\\.1\\.0\tData: open\n");
    EXPECT_TRUE(std::regex_match(result.out, blocks)) << result.out;
}

// The members of one binding that snmptrap was given: its OID, type letter and value, and
// what the JSON must hold for it (type name, value in its JSON form, the BER content bytes).
struct SentBinding {
    std::string oid;
    // Empty, like the value, for the two bindings that snmptrap puts in by itself; those appear in
    // expectations and not among its arguments.
    QString letter;
    QString value;
    std::string type;
    // Texts keep their quotation marks, because the first character decides whether ExpectBindings
    // looks for a JSON string or a number. It must not be empty.
    std::string json;   // the value's JSON text
    // Lower-case hex of the content alone, without the tag and length bytes: the INTEGER -5 is
    // "fb", not "0201fb".
    std::string rawHex; // the value's bytes as X.690 encodes them
};

// Checks the bindings in order and then that no further one follows. The record is flat: a nested
// member is found under a dotted path such as "bindings.0.oid", and "@type" after a path gives its
// JSON type.
void ExpectBindings(const testing::JsonRecord &trap, const std::vector<SentBinding> &bindings)
{
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const SentBinding &b = bindings[i];
        // Names the binding in the message of a failing check, as the checks of all bindings share
        // the same source lines.
        SCOPED_TRACE(b.oid);
        const std::string at = "bindings." + std::to_string(i) + ".";
        EXPECT_EQ(trap.at(at + "oid"), b.oid);
        EXPECT_EQ(trap.at(at + "type"), b.type);
        const bool text = b.json.front() == '"';
        EXPECT_EQ(trap.at(at + "value@type"), text ? "string" : "number");
        // The record holds a string without its quotes, so they are cut off the expectation:
        // "alarm" with quotes has 7 characters, and substr(1, 5) leaves the 5 letters.
        EXPECT_EQ(trap.at(at + "value"), text ? b.json.substr(1, b.json.size() - 2) : b.json);
        EXPECT_EQ(trap.at(at + "raw"), b.rawHex);
    }
    // The index just past the last expected binding must be absent. With two bindings, that is
    // "bindings.2.oid".
    EXPECT_EQ(trap.count("bindings." + std::to_string(bindings.size()) + ".oid"), 0u);
}

// Uses the same binding tables to build snmptrap's arguments and to check the records, so what is
// sent and what is expected can't drift apart.
TEST(CliTraps, JsonGivesTheFieldsThatSnmptrapSent)
{
    TrapsRun traps({"--json"});
    ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
    const std::string ent = kEntText;
    // sysUpTime.0 and snmpTrapOID.0 as SNMPv2 traps carry them first.
    const auto head = [&](const std::string &last) {
        // 12345 is 0x3039. In the OID's bytes, 1.3 is packed into 2b (1 * 40 + 3) and 38783 takes
        // three base-128 bytes, 82 ae 7f. The final "000" plus `last` makes two bytes, so "1" ends
        // the text in 0001; this holds for a single digit only.
        return std::vector<SentBinding>{{"1.3.6.1.2.1.1.3.0", "", "", "TIMETICKS", "12345", "3039"},
                                        {"1.3.6.1.6.3.1.1.4.1.0", "", "", "OBJID",
                                         "\"" + ent + ".0." + last + "\"",
                                         "2b0601040182ae7f000" + last}};
    };
    // 2147483647 is the largest INTEGER of SNMP and fills four bytes without a sign byte in front.
    const std::vector<SentBinding> v1 = {
        {ent + ".1.0", "s", "alarm", "OCTSTR", "\"alarm\"", "616c61726d"},
        {ent + ".2.0", "i", "2147483647", "INTEGER", "2147483647", "7fffffff"}};
    // Covers the minimal two's-complement form of BER. 65535 needs a leading zero byte (00ffff),
    // because ffff alone would read as -1; the largest COUNTER takes five bytes and the largest
    // COUNTER64 nine for the same reason. 500 has its top bit clear and stays at two bytes.
    const std::vector<SentBinding> v2c = {
        {ent + ".1.0", "i", "-5", "INTEGER", "-5", "fb"},
        {ent + ".2.0", "u", "65535", "GAUGE", "65535", "00ffff"},
        {ent + ".3.0", "c", "4294967295", "COUNTER", "4294967295", "00ffffffff"},
        {ent + ".4.0", "t", "500", "TIMETICKS", "500", "01f4"},
        {ent + ".5.0", "a", "10.1.2.3", "IPADDR", "\"10.1.2.3\"", "0a010203"},
        {ent + ".6.0", "o", QString::fromStdString(ent + ".9"), "OBJID", "\"" + ent + ".9\"",
         "2b0601040182ae7f09"},
        {ent + ".7.0", "s", "door", "OCTSTR", "\"door\"", "646f6f72"},
        {ent + ".8.0", "C", "18446744073709551615", "COUNTER64", "18446744073709551615",
         "00ffffffffffffffff"},
    };
    const std::vector<SentBinding> v3 = {
        {ent + ".1.0", "s", "open", "OCTSTR", "\"open\"", "6f70656e"}};
    // Appends OID, letter and value of every binding to the leading words of a trap. `trap` is
    // taken by value, so the extended list is the function's own copy.
    const auto words = [](const std::vector<SentBinding> &bindings, QStringList trap) {
        for (const SentBinding &b : bindings)
            trap << QString::fromStdString(b.oid) << b.letter << b.value;
        return trap;
    };
    // The order matters, since the records are later picked by position: v1, v2c, plain v3,
    // encrypted v3. The listener was started with --json alone and has no keys for the last one.
    const struct {
        QStringList options;
        QStringList trap;
    } sent[] = {
        {{"-v1", "-c", "public"}, words(v1, {kEnt, "127.0.0.1", "6", "17", "12345"})},
        {{"-v2c", "-c", "public"}, words(v2c, {"12345", kEnt + ".0.1"})},
        {{"-v3", "-e", kEngine, "-l", "noAuthNoPriv", "-u", "plainuser", "-n", "ctxname"},
         words(v3, {"12345", kEnt + ".0.3"})},
        {{"-v3", "-e", kEngine, "-l", "authPriv", "-u", "privuser", "-a", "SHA", "-A",
          "authpass123", "-x", "AES", "-X", "privpass123"},
         words(v3, {"12345", kEnt + ".0.5"})},
    };
    for (const auto &trap : sent) {
        const auto run = RunSnmptrap(trap.options, traps.Port(), trap.trap);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    // Every trap gives one line of JSON, the encrypted one included, so four lines mean that
    // everything sent has been handled.
    EXPECT_TRUE(traps.Process().WaitForLines(4, 10000));
    traps.Process().Signal(SIGINT);
    const auto result = traps.Process().Wait(10000);
    EXPECT_EQ(result.signal, SIGINT) << result.err;
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 4u) << result.out;

    // Sender and length come from the datagram itself, so even the trap that can't be decoded must
    // carry them.
    for (const auto &trap : records) {
        testing::ExpectLoopbackSender(trap, "source");
        EXPECT_EQ(trap.at("length@type"), "number");
    }
    const auto &first = records[0];
    EXPECT_EQ(first.at("decoded"), "true");
    // The sum is 43 bytes of bindings (21 + 20 and a 2-byte header), 26 for the five fields before
    // them, 2 for the PDU's header, 3 for the version, 8 for the community and 2 for the outer
    // header.
    EXPECT_EQ(first.at("length"), "84"); // as net-snmp's own datagram of this trap
    EXPECT_EQ(first.at("version"), "1");
    EXPECT_EQ(first.at("community"), "public");
    EXPECT_EQ(first.at("pdu"), "Trap");
    EXPECT_EQ(first.at("enterprise"), ent);
    EXPECT_EQ(first.at("agent"), "127.0.0.1");
    EXPECT_EQ(first.at("generic"), "6");
    EXPECT_EQ(first.at("specific"), "17");
    EXPECT_EQ(first.at("uptime"), "12345");
    ExpectBindings(first, v1);

    const auto &second = records[1];
    EXPECT_EQ(second.at("version"), "2c");
    EXPECT_EQ(second.at("community"), "public");
    EXPECT_EQ(second.at("pdu"), "SNMPv2-Trap");
    // The enterprise belongs to the v1 PDU and the context to v3. For other versions the members
    // must be left out, not given as empty.
    EXPECT_EQ(second.count("enterprise"), 0u);
    EXPECT_EQ(second.count("context"), 0u);
    // The JSON keeps sysUpTime.0 and snmpTrapOID.0 as bindings 0 and 1, unlike the text form with
    // its Timestamp line. With the eight sent after them, ExpectBindings checks ten and requires
    // that "bindings.10.oid" is absent.
    std::vector<SentBinding> expected = head("1");
    expected.insert(expected.end(), v2c.begin(), v2c.end());
    ExpectBindings(second, expected);

    const auto &third = records[2];
    EXPECT_EQ(third.at("version"), "3");
    EXPECT_EQ(third.at("context"), "ctxname");
    EXPECT_EQ(third.at("user"), "plainuser");
    EXPECT_EQ(third.count("community"), 0u);
    expected = head("3");
    expected.insert(expected.end(), v3.begin(), v3.end());
    ExpectBindings(third, expected);

    // Encrypted: only what the listener knows without reading it.
    const auto &fourth = records[3];
    // An undecodable trap still gets its record, marked by this flag. Members that would need the
    // content are missing, so a reader of the JSON has to look at "decoded" first.
    EXPECT_EQ(fourth.at("decoded"), "false");
    EXPECT_EQ(fourth.count("version"), 0u);
    EXPECT_EQ(fourth.count("bindings"), 0u);
}

TEST(CliTraps, JsonKeepsEveryByteOfTheSendersTexts)
{
    TrapsRun traps({"--json"});
    ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
    // A community with a quote, a backslash, a control character and a byte that is no
    // UTF-8 (shown as the Latin-1 character, as the window shows it). snmptrap is run
    // directly: the peer helper's texts would reach it as UTF-8.
    char folder[] = "/tmp/divezor-snmptrap-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so `folder` has to be a writable array
    // and holds the real path only after this call.
    ASSERT_TRUE(mkdtemp(folder));
    // The configuration and state paths point to the empty folder, so settings of the user running
    // the tests can't change the trap. MIBS= and -m "" keep snmptrap from loading MIB files; the
    // OIDs are numeric and need none.
    const auto run = testing::RunCommand({"env",
                                          std::string("SNMPCONFPATH=") + folder,
                                          std::string("SNMP_PERSISTENT_DIR=") + folder,
                                          "MIBS=",
                                          "snmptrap",
                                          "-m",
                                          "",
                                          "-r",
                                          "0",
                                          "-t",
                                          "1",
                                          "-v2c",
                                          "-c",
                                          "a\"b\\c\x01\xff",
                                          "127.0.0.1:" + std::to_string(traps.Port()),
                                          "12345",
                                          kEntText + ".0.1",
                                          kEntText + ".1.0",
                                          "s",
                                          "x\xfe"},
                                         10000);
    // Removed before the exit code is asserted, so that a failing snmptrap leaves no folder
    // behind.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(traps.Process().WaitForLines(1, 10000));
    traps.Process().Signal(SIGTERM);
    const auto result = traps.Process().Wait(10000);
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    bool ok = false;
    const auto records = testing::ParseJsonLines(result.out, ok);
    ASSERT_TRUE(ok) << result.out;
    ASSERT_EQ(records.size(), 1u) << result.out;
    // Byte ff becomes the character U+00FF, which is C3 BF in UTF-8. The quote, the backslash and
    // the control character come back unchanged once the JSON escapes are undone.
    EXPECT_EQ(records[0].at("community"), "a\"b\\c\x01\xC3\xBF");
    // The hex member gives the seven bytes as they were sent. It is needed because the text form
    // alone can't tell a lone ff from a sender's own C3 BF.
    EXPECT_EQ(records[0].at("community_hex"), "6122625c6301ff");
    // Index 2, since sysUpTime.0 and snmpTrapOID.0 come first. Byte fe is U+00FE, or C3 BE in
    // UTF-8.
    EXPECT_EQ(records[0].at("bindings.2.value"), "x\xC3\xBE");
    EXPECT_EQ(records[0].at("bindings.2.value_hex"), "78fe");
    // The content bytes of an OCTET STRING are the text itself, so `raw` equals `value_hex` for
    // this type.
    EXPECT_EQ(records[0].at("bindings.2.raw"), "78fe");
}

// Sends three traps that must stay hidden and two that must be shown, and ends with one to be
// shown so that there is something to wait for.
TEST(CliTraps, ShowsOnlyTheCommunityAskedForOnTheBoundAddress)
{
    TrapsRun traps({"--bind", "127.0.0.1", "--community", "public"});
    ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
    // Ends at the type letter; every use appends its own value, which names the trap in the
    // output.
    const QStringList v2 = {"12345", kEnt + ".0.1", kEnt + ".1.0", "s"};
    const struct {
        QStringList options;
        QStringList trap;
        std::string host;
    } sent[] = {
        {{"-v2c", "-c", "public"}, v2 + QStringList{"elsewhere"}, "127.0.0.2"},
        {{"-v2c", "-c", "other"}, v2 + QStringList{"other community"}, "127.0.0.1"},
        {{"-v1", "-c", "public"},
         {kEnt, "127.0.0.1", "6", "17", "12345", kEnt + ".1.0", "s", "first"},
         "127.0.0.1"},
        {{"-v3", "-e", kEngine, "-l", "noAuthNoPriv", "-u", "plainuser"},
         v2 + QStringList{"version 3"},
         "127.0.0.1"},
        {{"-v2c", "-c", "public"}, v2 + QStringList{"last"}, "127.0.0.1"},
    };
    for (const auto &trap : sent) {
        const auto run = RunSnmptrap(trap.options, traps.Port(), trap.trap, trap.host);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    EXPECT_TRUE(traps.Process().WaitFor("Data: last\n", 10000, true));
    traps.Process().Signal(SIGINT);
    const auto result = traps.Process().Wait(10000);
    EXPECT_TRUE(result.finished);
    // Datagrams on one loopback socket keep their order: the others came before "last".
    const std::regex data("Data: ([^\n]*)\n");
    std::vector<std::string> shown;
    // The v2c trap also prints its snmpTrapOID.0 as a Data line. Values starting with the test's
    // OID prefix are skipped, which leaves the texts that tell the traps apart.
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), data);
         it != std::sregex_iterator(); ++it)
        if (!(*it)[1].str().starts_with(kEntText))
            shown.push_back((*it)[1]);
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "last"})) << result.out;
    EXPECT_NE(
        result.err.find("listening at UDP port " + std::to_string(traps.Port()) + " on 127.0.0.1"),
        std::string::npos)
        << result.err;
}

// Every datagram gives a record of its own and the counters follow as one more record when the
// listener ends.
TEST(CliTraps, StatsCountAKnownMixExactlyOnExit)
{
    TrapsRun traps({"--stats", "--json"});
    ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
    // An ASSERT inside the helper only returns from the helper. The wrapper carries such a failure
    // on to this test, which would otherwise wait for datagrams that were not sent.
    ASSERT_NO_FATAL_FAILURE(testing::SendKnownTrapMix(traps.Port()));
    // The comma belongs to the search: without it, a length such as 50 would match as well.
    EXPECT_TRUE(traps.Process().WaitFor("\"length\":5,", 10000, true));
    traps.Process().Signal(SIGINT);
    const auto result = traps.Process().Wait(10000);
    EXPECT_TRUE(result.finished);
    const std::vector<testing::JsonRecord> records = testing::JsonLinesOf(result.out);
    // Eight datagrams and the final counters make nine.
    ASSERT_EQ(records.size(), 9u) << result.out;
    const testing::JsonRecord &stats = records.back();
    // The kinds add up to the datagrams: 4 traps, 1 not SNMP, 1 unsupported, 1 encrypted and 1
    // truncated are 8. The inform is counted among the 4 traps, not beside them.
    testing::ExpectMembers(stats, {{"type", "string", "stats"},
                                   {"final", "boolean", "true"},
                                   {"datagrams", "number", "8"},
                                   {"traps", "number", "4"},
                                   {"informs", "number", "1"},
                                   {"not_snmp", "number", "1"},
                                   {"unsupported", "number", "1"},
                                   {"encrypted", "number", "1"},
                                   {"truncated", "number", "1"},
                                   {"kernel_drops", "number", "0"},
                                   {"senders.0.source", "string", "127.0.0.1"},
                                   {"senders.0.datagrams", "number", "8"},
                                   {"senders.0.traps", "number", "4"},
                                   {"senders.0.last_trap", "string", kEntText + ".0.3"},
                                   {"senders_dropped", "number", "0"}});
    // All datagrams came from one address, so they share one sender entry.
    EXPECT_EQ(stats.count("senders.1.source"), 0u);
    // The traps' own objects are as before: no type.
    EXPECT_EQ(records.front().count("type"), 0u);
}

// The text form of the counters, with an interval of one second.
TEST(CliTraps, StatsEveryFewSecondsWhileTheyChange)
{
    TrapsRun traps({"--stats=1"});
    ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
    ASSERT_EQ(RunSnmptrap({"-v1", "-c", "public"}, traps.Port(), {kEnt, "127.0.0.1", "0", "0", "1"})
                  .exitCode,
              0);
    // Printed while the listener runs, the v1 trap by its generic trap's name.
    EXPECT_TRUE(
        traps.Process().WaitFor("Trap counters: Datagrams: 1  Traps: 1 (informs: 0)", 10000, true));
    EXPECT_TRUE(traps.Process().WaitFor("Last trap: coldStart\n", 10000, true));
    traps.Process().Signal(SIGINT);
    const auto result = traps.Process().Wait(10000);
    EXPECT_TRUE(result.finished);
    // Once while running, once more on exit.
    std::size_t printed = 0;
    // `at` moves one past each match before the next search, otherwise find() would return the
    // same place forever.
    for (std::size_t at = 0; (at = result.out.find("Trap counters: ", at)) != std::string::npos;
         ++at)
        ++printed;
    // The count stays at two however long the run takes, as an interval without new datagrams
    // prints nothing.
    EXPECT_EQ(printed, 2u) << result.out;
    const std::regex lastSender(R"(\n127\.0\.0\.1\tTraps: 1\tLast seen: \d{8}-\d{6}\.\d{3}\t)"
                                R"(Last trap: coldStart\n$)");
    EXPECT_TRUE(std::regex_search(result.out, lastSender)) << result.out;
}

TEST(CliTraps, APortInUseIsAFailure)
{
    // Port 0 lets the system choose a port. The socket has to live until the end of the test, for
    // the port is taken only while it is open. Bind gives a false value on success.
    net::UdpSocket taken;
    ASSERT_FALSE(taken.Bind("0.0.0.0", 0));
    // 98 is Linux's number for EADDRINUSE, so the expected text is tied to that platform.
    testing::ExpectTakenPortFails("traps", taken.LocalAddress().port,
                                  "SNMP Trap failed with error code: 98 : Address already in use");
}

TEST(CliTraps, ASnmpV1TrapShowsItsGenericTrapByName)
{
    TrapsRun traps({});
    ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
    // The generic-trap values of the SNMPv1 Trap-PDU as RFC 1157 names them; 7 has no name.
    const struct {
        const char *generic;
        const char *name;
    } cases[] = {
        {"0", "coldStart"},
        {"1", "warmStart"},
        {"2", "linkDown"},
        {"3", "linkUp"},
        {"4", "authenticationFailure"},
        {"5", "egpNeighborLoss"},
        {"6", "enterpriseSpecific"},
        {"7", "7"},
    };
    // Sends all the traps first and looks at the output once at the end; the specific trap number
    // ties a line to its case, for example 12 for linkDown.
    for (const auto &c : cases) {
        // The specific trap is 10 more than the generic one, to tell the lines apart.
        const QString specific = QString::number(QString(c.generic).toInt() + 10);
        const auto run = RunSnmptrap({"-v1", "-c", "public"}, traps.Port(),
                                     {kEnt + ".9", "127.0.0.5", c.generic, specific, "100"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    // 17 belongs to the last case, 7 + 10.
    EXPECT_TRUE(traps.Process().WaitFor("Specific: 17\n", 10000, true));
    traps.Process().Signal(SIGINT);
    const auto result = traps.Process().Wait(10000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line =
            "\nEnterprise: " + kEntText + ".9\tAgent: 127.0.0.5\tGeneric: " + c.name +
            "\tSpecific: " + std::to_string(std::stoi(c.generic) + 10) + "\nCommunity: public\n";
        EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
    }
}

// The header lines of the informs in `out`, without their time stamps.
std::vector<std::string> InformHeaders(const std::string &out)
{
    // Keeps just the part from "Trap v.1" to the end of the line. Lines of plain traps have no
    // "Inform ID:" and don't match. The capture group opens in the first literal and closes in the
    // second, so the two have to be changed together.
    std::vector<std::string> headers;
    const std::regex header(R"(\d{8}-\d{6}\.\d{3}\t(Trap v\.1 from: 127\.0\.0\.1:\d+\tLength: )"
                            R"(\d+\tInform ID: \d+.*))");
    for (std::sregex_iterator at(out.begin(), out.end(), header), end; at != end; ++at)
        headers.push_back((*at)[1]);
    return headers;
}

// An unanswered inform is sent again by snmptrap with the same ID. The two halves use this:
// answered, there is one header; unanswered, there are three.
TEST(CliTraps, AnInformIsAnsweredOnlyWhenAskedAndItsRetriesAreMarked)
{
    const QStringList inform = {"0", kEnt + ".0.2", kEnt + ".1.0", "u", "65535"};
    {
        TrapsRun traps({"--answer-informs"});
        ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
        // snmptrap -Ci is snmpinform: no retry, one second for the Response.
        const auto run = RunSnmptrap({"-Ci", "-v2c", "-c", "public"}, traps.Port(), inform);
        // An inform succeeds for snmptrap only when a Response arrives, so the exit code proves
        // the answer.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(traps.Process().WaitFor("Data: 65535\n", 10000, true));
        traps.Process().Signal(SIGINT);
        const auto result = traps.Process().Wait(10000);
        const auto headers = InformHeaders(result.out);
        ASSERT_EQ(headers.size(), 1u) << result.out;
        EXPECT_EQ(headers[0].find(", repeat"), std::string::npos) << headers[0];
    }
    {
        TrapsRun traps({});
        ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
        // Two retries, a second apart, and then a time-out.
        const auto run =
            RunSnmptrap({"-Ci", "-v2c", "-c", "public", "-r", "2"}, traps.Port(), inform);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Timeout"), std::string::npos) << run.output;
        // No wait is needed before the signal: snmptrap gave up a full second after its last
        // retry, time in which the listener could print it.
        traps.Process().Signal(SIGINT);
        const auto result = traps.Process().Wait(10000);
        const auto headers = InformHeaders(result.out);
        // The first datagram and its two retries.
        ASSERT_EQ(headers.size(), 3u) << result.out;
        EXPECT_EQ(headers[0].find(", repeat"), std::string::npos) << headers[0];
        // Runs from "Inform ID: " to the end of the line, which in an unmarked header is the ID
        // alone. Finding it with ", repeat" directly behind it shows that the retry has the same
        // ID and not a longer one that starts alike.
        const std::string id = headers[0].substr(headers[0].find("Inform ID: "));
        for (std::size_t i = 1; i < headers.size(); ++i)
            EXPECT_NE(headers[i].find(id + ", repeat"), std::string::npos) << headers[i];
    }
}

TEST(CliTraps, ADatagramOfManyBindingsStopsAt500InTextAndJson)
{
    // A v2c trap of 63,032 bytes: 9,000 bindings of 7 bytes each (1.3 = NULL), each length
    // written by hand.
    std::string list;
    // The length 7 is passed because the last byte is zero and a plain C string would stop before
    // it. 2B is the OID 1.3 in one byte, and 05 00 is NULL.
    for (int i = 0; i < 9000; ++i)
        list += std::string("\x30\x05\x06\x01\x2B\x05\x00", 7);
    // Request ID 1, two zero error fields of 3 bytes each, then the list's header: F618 is 63,000,
    // or 9,000 times 7. Together with the list the PDU has 63,013 bytes.
    std::string pdu =
        std::string("\x02\x01\x01\x02\x01\x00\x02\x01\x00\x30\x82\xF6\x18", 13) + list;
    // A7 is the tag of an SNMPv2 trap and F625 its length, 63,013. The outer length F634 is
    // 63,028: 3 bytes of version, 8 of community, 4 of PDU header and the PDU. The outer header
    // adds 4 more, which gives the size checked below.
    std::string datagram =
        std::string("\x30\x82\xF6\x34\x02\x01\x01\x04\x06public\xA7\x82\xF6\x25", 19) + pdu;
    ASSERT_EQ(datagram.size(), 63032u);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        TrapsRun traps(json ? std::vector<std::string>{"--json"} : std::vector<std::string>{});
        ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
        net::UdpSocket sender;
        ASSERT_FALSE(sender.SetDestination("127.0.0.1", std::to_string(traps.Port())));
        ASSERT_FALSE(sender.Send(datagram));
        EXPECT_TRUE(
            traps.Process().WaitFor(json ? "\"more_bindings\":" : "more bindings\n", 10000, true));
        traps.Process().Signal(SIGINT);
        const auto result = traps.Process().Wait(10000);
        if (!json) {
            EXPECT_NE(result.out.find("MIB: 1.3\tData: \n... 8500 more bindings\n"),
                      std::string::npos);
            // One empty line, the header and community lines, 500 bindings and the closing count.
            // There is no Timestamp line, as the datagram holds no sysUpTime.0.
            EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1 + 2 + 500 + 1);
            continue;
        }
        const auto records = testing::JsonLinesOf(result.out);
        // Prints the start of the output only; a record of 500 bindings would swamp the test log.
        ASSERT_EQ(records.size(), 1u) << result.out.substr(0, 500);
        EXPECT_EQ(records[0].at("more_bindings"), "8500");
        // Indexes 0 to 499 are the 500 bindings kept; the other 8,500 appear just as a number.
        EXPECT_EQ(records[0].count("bindings.499.oid"), 1u);
        EXPECT_EQ(records[0].count("bindings.500.oid"), 0u);
    }
}

// Joins the rotated files in order of age and compares the result with what was sent, so a block
// lost, repeated or split by a rotation is noticed.
TEST(CliTraps, LogAppendsEveryBlockToRotatedFiles)
{
    char folder[] = "/tmp/divezor-traplog-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/traps.log";
    // Binary mode, because the text is compared byte for byte with the standard output.
    const auto read = [](const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        // Both rounds use the same path. Files left from the text round would be counted and read
        // in the JSON round.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        // A block is about 150 bytes, a JSON line about 525: a file of `size` takes two, so 10
        // traps rotate 4 times, and 9 files keep them all.
        const std::uintmax_t size = json ? 1100 : 400;
        std::vector<std::string> options = {"--log",      path, "--log-size", std::to_string(size),
                                            "--log-keep", "9"};
        if (json)
            options.insert(options.end(), {"--log-format", "json"});
        TrapsRun traps(options);
        ASSERT_TRUE(traps.Listening()) << traps.Process().ErrSoFar();
        for (int i = 0; i < 10; ++i) {
            // The values 1000 to 1009 have the same number of digits and of BER bytes, so the
            // blocks stay alike in size and the number of rotations is predictable.
            const auto run = RunSnmptrap(
                {"-v2c", "-c", "public"}, traps.Port(),
                {"12345", kEnt + ".0.1", kEnt + ".1.0", "i", QString::number(1000 + i)});
            ASSERT_EQ(run.exitCode, 0) << run.output;
        }
        // The same text is awaited in both rounds: --log-format changes the file, while standard
        // output stays in text form.
        EXPECT_TRUE(traps.Process().WaitFor("Data: 1009\n", 10000, true));
        traps.Process().Signal(SIGINT);
        const auto result = traps.Process().Wait(10000);
        // The files are read only after the listener has ended, when nothing more is written or
        // renamed.
        ASSERT_TRUE(result.finished);
        // Oldest first: the highest number holds the oldest blocks.
        std::string logged;
        int files = 0;
        for (int n = 9; n >= 1; --n)
            if (std::filesystem::exists(path + "." + std::to_string(n))) {
                logged += read(path + "." + std::to_string(n));
                ++files;
            }
        // The file without a number is the current one and holds the newest blocks, so it comes
        // last. Two traps in each of traps.log.4 to traps.log.1 and in traps.log make the ten.
        logged += read(path);
        EXPECT_EQ(files, 4) << logged;
        if (!json) {
            EXPECT_EQ(logged, result.out) << "the file holds the blocks as they were shown";
        } else {
            const auto records = testing::JsonLinesOf(logged);
            ASSERT_EQ(records.size(), 10u) << logged;
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(records[i].at("bindings.2.value"), std::to_string(1000 + i));
        }
        // Rotation happens before a block would push the file over the limit, not after.
        for (int n = 1; n <= 4; ++n)
            EXPECT_LE(std::filesystem::file_size(path + "." + std::to_string(n)), size);
        // Exactly mode 0640: the owner reads and writes, the group reads, others have no access.
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace divezor
