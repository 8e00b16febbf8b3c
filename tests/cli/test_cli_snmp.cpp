// divezor snmp against net-snmp's agent: the values that snmpd_fixture.h and snmpd_pass.sh
// configure, one line per binding with its type, and the failures.
#include "cli_process.h"
#include "cli_snmpd_suite.h"
#include "json_lines.h"
#include "net/sockets.h"
#include "run_command.h"
#include "snmpd_fixture.h"
#include "udp_ports.h"

#include <gtest/gtest.h>


#include <chrono>

#include <csignal>
#include <cstdio>
#include <regex>
#include <vector>

namespace divezor {
namespace {

using testing::CliProcess;
using testing::RunCli;
using testing::SilentAgent;
using testing::SnmpdAgent;

// Runs divezor snmp as a child process and checks what it prints and what it sends. The CliSnmp
// tests ask a net-snmp agent that the suite class supplies through Target() and agent;
// CliSnmpSilence and CliSnmpRepeat use a UDP port of their own, one staying silent, the other
// answering with the request turned into a response. Three output forms are covered: the log form,
// the default form, which must equal snmpget's, and JSON. The JSON records carry the request in
// hex, and FromHex with TSNMPRec::Decode turns it back into a message, so a test can count the
// bindings sent.
const std::string kObjects = "1.3.6.1.4.1.38783.5.1.";

// Reads two digits at a time: 302a becomes the bytes 30 and 2A. A single digit left at the end is
// dropped, an empty string gives no bytes, and a pair such as zz makes std::stoi throw, which
// fails the test.
std::string FromHex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

class CliSnmp : public testing::CliSnmpdSuite {};

TEST_F(CliSnmp, LogFormPrintsEachValueWithItsType)
{
    // The type name is padded to nine characters before the tab. TimeTicks are hundredths of a
    // second, shown without the fraction: object 6.0 holds 123456789, that is 1234567 whole
    // seconds, or 14 days and 24967 seconds, and those are 06:56:07.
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
        // TimeTicks are unsigned: snmpget shows this one as 497 days, 2:27:52.95.
        {kObjects + "17.0", "Response MIB 1: TIMETICKS\t497d 02:27:52"},
        {"1.3.6.1.2.1.1.7.0", "Response MIB 1: INTEGER  \t72"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.oid);
        const auto result = RunCli({"snmp", "get", Target(), "--oid", item.oid, "--log-form"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, item.line + "\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(CliSnmp, SystemPrintsTheSevenSystemValuesInOneRequest)
{
    const auto result = RunCli({"snmp", "system", Target(), "--log-form"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> lines;
    // Splits at line feeds. Text after the last one is no line, so output that breaks off in the
    // seventh line gives six and fails the count.
    for (std::size_t at = 0, end; (end = result.out.find('\n', at)) != std::string::npos;
         at = end + 1)
        lines.push_back(result.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines[0], std::string("Response MIB 1: OCTSTR   \t") + SnmpdAgent::kSysDescr);
    EXPECT_EQ(lines[1], std::string("Response MIB 2: OBJID    \t") + SnmpdAgent::kSysObjectId);
    // The up time changes from run to run, so the check stops after the type.
    EXPECT_EQ(lines[2].rfind("Response MIB 3: TIMETICKS\t", 0), 0u);
    EXPECT_EQ(lines[6], std::string("Response MIB 7: INTEGER  \t") + SnmpdAgent::kSysServices);

    // One GetRequest carries the seven objects in their order.
    const auto json = RunCli({"snmp", "system", Target(), "--json"});
    const auto records = testing::JsonLinesOf(json.out);
    ASSERT_EQ(records.size(), 1u) << json.out;
    TSNMPRec request;
    ASSERT_TRUE(request.Decode(FromHex(records[0].at("request"))));
    EXPECT_EQ(request.PDUType, SnmpPdu::GetRequest);
    ASSERT_EQ(request.BindingCount(), 7);
    // Bindings count from 0 and the system objects from 1, so binding 0 is 1.3.6.1.2.1.1.1.0.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(request.BindingAt(i)->OID, "1.3.6.1.2.1.1." + std::to_string(i + 1) + ".0");
}

TEST_F(CliSnmp, GetOfSeveralObjectsPrintsWhatSnmpgetPrints)
{
    // Every type the agent serves, text and hex strings at the sixteen-byte line break, the
    // escapes of a quote and a backslash, and the two kinds of missing object: each line as
    // net-snmp's own snmpget -On prints it for the same request.
    std::vector<std::string> oids;
    for (const char *id : {"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0", "9.0", "12.0",
                           "13.0", "14.0", "15.0", "16.0", "17.0", "99.0"})
        oids.push_back(kObjects + id);
    oids.insert(oids.end(), {"1.3.6.1.2.1.1.7.0", "1.3.6.1.2.1.1.99"});
    // No version or community is named here: the output must be the same with the program's
    // defaults as with the -v2c and tarnel that snmpget is given.
    std::vector<std::string> ours = {"snmp", "get", Target()};
    ours.insert(ours.end(), oids.begin(), oids.end());
    std::vector<std::string> theirs = {"snmpget", "-On", "-v2c", "-c", "tarnel", Target()};
    theirs.insert(theirs.end(), oids.begin(), oids.end());

    const auto result = RunCli(ours);
    const auto snmpget = testing::RunCommand(theirs, 20000);
    // Without this check a failed snmpget would leave its error text as the expected output.
    ASSERT_TRUE(snmpget.finished && snmpget.exitCode == 0) << snmpget.output;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, snmpget.output);
    // A line per object, and the values the agent serves are in it.
    EXPECT_NE(result.out.find(".1.3.6.1.4.1.38783.5.1.1.0 = INTEGER: 42\n"), std::string::npos);
    // Seventeen bytes: sixteen fill the first line and 80 goes on the next. A space follows each
    // byte, also the last of a line, as snmpget prints it.
    EXPECT_NE(
        result.out.find("Hex-STRING: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E FF \n80 \n"),
        std::string::npos);

    // One request carried them all.
    ours.push_back("--json");
    const auto json = testing::JsonLinesOf(RunCli(ours).out);
    ASSERT_EQ(json.size(), 1u);
    TSNMPRec request;
    ASSERT_TRUE(request.Decode(FromHex(json[0].at("request"))));
    // The 16 ids and the two system OIDs make 18 bindings; the missing objects are asked for
    // together with the others.
    EXPECT_EQ(request.BindingCount(), static_cast<int>(oids.size()));
}

TEST_F(CliSnmp, SnmpVersionOneIsSpokenWhenAsked)
{
    const auto result = RunCli({"snmp", "get", Target(), "-v", "1", kObjects + "1.0", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto records = testing::JsonLinesOf(result.out);
    ASSERT_EQ(records.size(), 1u) << result.out;
    TSNMPRec request;
    ASSERT_TRUE(request.Decode(FromHex(records[0].at("request"))));
    // The version field holds 0 for SNMPv1; 1 stands for v2c.
    EXPECT_EQ(request.Version, 0);
    EXPECT_EQ(records[0].at("bindings.0.value"), "42");
}

TEST(CliSnmpSilence, RetriesSendTheRequestAgainAfterEachTimeOut)
{
    const struct {
        const char *retries;
        // The first request and one more per retry: -r 2 gives 3. The null pointer leaves the
        // option out, and the default is then no retry.
        int datagrams;
    } cases[] = {{nullptr, 1}, {"0", 1}, {"2", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.retries ? c.retries : "none");
        SilentAgent agent;
        ASSERT_NE(agent.Port(), 0);
        const std::string target = "127.0.0.1:" + std::to_string(agent.Port());
        std::vector<std::string> arguments = {"snmp", "get", target, "-t", "0.2"};
        if (c.retries)
            arguments.insert(arguments.end(), {"-r", c.retries});
        const auto result = RunCli(arguments, 20000);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Timeout: No Response from " + target + ".\n");
        EXPECT_EQ(agent.Received(), c.datagrams);
    }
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
                                 "--value", item.value, "--log-form"});
        EXPECT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(set.out, item.line + "\n");
        // The set and the get that follows must print the same line; the get is what shows that
        // the agent kept the value.
        const auto get = RunCli({"snmp", "get", Target(), "--oid", item.oid, "--log-form"});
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
    // The target line comes before the error. The index counts bindings from 1, so it names the
    // one binding sent.
    EXPECT_EQ(result.err, "SNMP Set:\t" + oid + "\tTo: 127.0.0.1:" + std::to_string(agent->Port()) +
                              "\nSNMP Error:\t7 wrongType index 1\n");
}

TEST_F(CliSnmp, AnUnknownCommunityGetsNoAnswer)
{
    // The agent stays silent; the text is snmpget's: "Timeout: No Response from " and the
    // agent as given, then a point.
    const std::string oid = kObjects + "1.0";
    // The run lasts as long as its time limit, because no answer comes to end it sooner; hence the
    // 0.5 s in place of the default.
    const auto result =
        RunCli({"snmp", "get", Target(), "--oid", oid, "--community", "wrong", "--timeout", "0.5"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Timeout: No Response from " + Target() + ".\n");
}

TEST_F(CliSnmp, RepeatRunsUntilInterrupted)
{
    // Each repeat prints the same whole line: the log form's text, and the default form as
    // net-snmp's snmpget -On prints it.
    const std::string oid = kObjects + "1.0";
    const auto snmpget =
        testing::RunCommand({"snmpget", "-On", "-v2c", "-c", "tarnel", Target(), oid}, 20000);
    ASSERT_TRUE(snmpget.finished && snmpget.exitCode == 0) << snmpget.output;
    const struct {
        const char *name;
        std::vector<std::string> form;
        std::string line;
    } cases[] = {
        {"log form", {"--log-form"}, "Response MIB 1: INTEGER  \t42\n"},
        {"snmpget's form", {}, snmpget.output},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"snmp", "get", Target(), "--oid", oid, "--repeat",
                                              "0.2"};
        arguments.insert(arguments.end(), c.form.begin(), c.form.end());
        CliProcess process(arguments);
        EXPECT_TRUE(process.WaitFor(c.line + c.line + c.line, 20000, true));
        process.Signal(SIGTERM);
        const auto result = process.Wait(10000);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.signal, SIGTERM) << result.err;
        // Line by line: a partial line or any other text is a fault.
        ASSERT_GE(result.out.size(), 3 * c.line.size());
        // Steps through the output in whole lines. A cut last line gives a shorter substr and
        // fails: the log line has 29 bytes, so 95 bytes of output are compared at 0, 29, 58 and
        // 87, where just 8 are left.
        for (std::size_t at = 0; at < result.out.size(); at += c.line.size())
            ASSERT_EQ(result.out.substr(at, c.line.size()), c.line) << "at byte " << at;
    }
}

// Where the PDU's tag sits in an SNMPv1/v2c message: after the outer sequence's header, the
// version and the community. npos when the bytes are too short for that.
std::size_t PduTagAt(const std::string &message)
{
    // Reads the tag and length of the BER element at this offset and gives the offset of its
    // content and the content's length. npos reports a header that does not fit into the message.
    const auto header = [&](std::size_t at) -> std::pair<std::size_t, std::size_t> {
        if (at + 2 > message.size())
            return {std::string::npos, 0};
        const auto first = static_cast<unsigned char>(message[at + 1]);
        if (first < 0x80)
            return {at + 2, first};
        // Long form: the low seven bits say how many length bytes follow, high byte first. 30 82
        // 01 10 has two, 01 and 10, so the length is 0x0110, 272, and the content begins at offset
        // 4.
        std::size_t length = 0, bytes = first & 0x7f;
        if (at + 2 + bytes > message.size())
            return {std::string::npos, 0};
        for (std::size_t i = 0; i < bytes; ++i)
            length = length << 8 | static_cast<unsigned char>(message[at + 2 + i]);
        return {at + 2 + bytes, length};
    };
    std::size_t at = header(0).first; // into the outer sequence
    // Steps over the version and then the community. With a six-letter community such as tarnel
    // the version is at 2, the community at 5 and the tag at 13. The loop ends at npos, as header
    // would wrap around when it adds 2 to it.
    for (int field = 0; field < 2 && at != std::string::npos; ++field) {
        const auto [content, length] = header(at);
        // npos is passed on rather than added to, because the sum would wrap to a small offset
        // that looks valid.
        at = content == std::string::npos ? content : content + length;
    }
    // npos is larger than any message size, so one comparison covers it and an offset past the
    // end.
    return at < message.size() ? at : std::string::npos;
}

TEST(CliSnmpRepeat, TheNextGetGoesOutTheIntervalAfterTheAnswer)
{
    // This test's own agent on loopback answers each Get at once with the request itself
    // turned into a Response (tag 0xA2); the arrival times give the interval.
    net::UdpSocket agent;
    // Bound before the program starts, so the first request finds the port open.
    ASSERT_FALSE(agent.Bind("127.0.0.1", 0));
    CliProcess process({"snmp", "get", "127.0.0.1:" + std::to_string(agent.LocalAddress().port),
                        "--oid", "1.3.6.1.2.1.1.5.0", "--repeat", "1"});
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    for (int request = 0; request < 3; ++request) {
        std::string datagram;
        net::SocketAddress from;
        ASSERT_FALSE(agent.Receive(std::chrono::milliseconds(10000), datagram, from))
            << "request " << request << ": " << process.ErrSoFar();
        // Noted before the answer goes out. The answer follows at once, so the gap to the next
        // arrival is the interval plus a little work.
        arrivals.push_back(std::chrono::steady_clock::now());
        const std::size_t tag = PduTagAt(datagram);
        ASSERT_NE(tag, std::string::npos);
        ASSERT_EQ(static_cast<unsigned char>(datagram[tag]), 0xA0);
        // A0 marks a GetRequest and A2 a Response. The lengths, the request id and the binding
        // stay as they came, so the answer matches the request the program waits on.
        datagram[tag] = static_cast<char>(0xA2);
        ASSERT_FALSE(agent.SetDestination(from.address, std::to_string(from.port)));
        ASSERT_FALSE(agent.Send(datagram));
    }
    process.Signal(SIGTERM);
    EXPECT_TRUE(process.Wait(10000).finished);
    // One second, with room for a loaded machine; never a claim of speed.
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        const auto gap = arrivals[i] - arrivals[i - 1];
        EXPECT_GE(gap, std::chrono::milliseconds(800)) << "gap " << i;
        EXPECT_LE(gap, std::chrono::milliseconds(2000)) << "gap " << i;
    }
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
    // The sequence length counts 3 bytes of version, 2 of community tag and length, the community
    // itself and the PDU, whose hex has two digits a byte. For the community wrong and a PDU of 31
    // bytes that is 3 + 2 + 5 + 31 = 41, written 29. One length byte is enough up to 127; longer
    // messages would need the long form.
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
        // The value as the log form shows it, so a string with a carriage return is in hex here
        // while value keeps the characters.
        std::string text;
        // The content octets without tag and length. In the OBJID, 2b is 40 * 1 + 3 for the first
        // two arcs and 82 ae 7f is 38783 in groups of seven bits: 2 * 16384 + 46 * 128 + 127. The
        // largest TimeTicks has a leading 00, because its top bit would otherwise read as a sign.
        std::string raw;
    } cases[] = {
        {"1.0", "INTEGER", "number", "42", "42", "2a"},
        {"2.0", "OCTSTR", "string", "ABC", "ABC", "414243"},
        {"3.0", "OCTSTR", "string", "A\rB", "HEX: [ 41 0D 42 ]", "410d42"},
        {"4.0", "IPADDR", "string", "10.1.2.3", "10.1.2.3", "0a010203"},
        {"5.0", "OBJID", "string", "1.3.6.1.4.1.38783.7", "1.3.6.1.4.1.38783.7",
         "2b0601040182ae7f07"},
        {"6.0", "TIMETICKS", "number", "123456789", "14d 06:56:07", "075bcd15"},
        {"17.0", "TIMETICKS", "number", "4294967295", "497d 02:27:52", "00ffffffff"},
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
        // An entry is a member's name, its JSON type and its value as text. A get has no value to
        // write, so set_type and set_value are null.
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
        // The value is the last element of the message, so its octets end the reply; the empty
        // string of 7.0 adds none.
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
    // No community was given: a set goes out with vostrim, where a get takes tarnel.
    ExpectMembers(setRecords[0], {{"action", "string", "set"},
                                  {"community", "string", "vostrim"},
                                  {"set_type", "string", "OCTSTR"},
                                  {"set_value", "string", contact},
                                  {"ok", "boolean", "true"},
                                  {"bindings.0.type", "string", "OCTSTR"},
                                  {"bindings.0.value", "string", contact}});

    // Read after the set, so binding 3 must hold the contact just written.
    const auto result = RunCli({"snmp", "system", Target(), "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto records = testing::JsonLinesOf(result.out);
    ASSERT_EQ(records.size(), 1u) << result.out;
    const testing::JsonRecord &record = records[0];
    ExpectMembers(record, {{"action", "string", "get"},
                           {"oid", "string", "1.3.6.1.2.1.1.1.0"},
                           {"ok", "boolean", "true"},
                           {"attempts", "number", "1"}});
    for (std::size_t member = 0; member < 7; ++member) {
        SCOPED_TRACE(member + 1);
        const std::string oid = "1.3.6.1.2.1.1." + std::to_string(member + 1) + ".0";
        const std::string at = std::to_string(member);
        ExpectMembers(record,
                      {{"oids." + at, "string", oid}, {"bindings." + at + ".oid", "string", oid}});
    }
    char host[256] = {};
    // The last byte of host stays zero, so the name is terminated even if it had to be cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    ExpectMembers(record, {{"bindings.0.type", "string", "OCTSTR"},
                           {"bindings.0.value", "string", SnmpdAgent::kSysDescr},
                           {"bindings.1.type", "string", "OBJID"},
                           {"bindings.1.value", "string", SnmpdAgent::kSysObjectId},
                           {"bindings.3.value", "string", contact},
                           // The agent names itself as the system does.
                           {"bindings.4.type", "string", "OCTSTR"},
                           {"bindings.4.value", "string", host},
                           {"bindings.6.type", "string", "INTEGER"},
                           {"bindings.6.value", "number", SnmpdAgent::kSysServices},
                           {"bindings.6.raw", "string", "48"}});
    // The agent's up time: a number of hundredths, shown as days and time.
    ASSERT_TRUE(record.count("bindings.2.value"));
    // The up time moves on, so the type and the shape of the text are checked, not a value.
    EXPECT_EQ(record.at("bindings.2.type"), "TIMETICKS");
    EXPECT_EQ(record.at("bindings.2.value@type"), "number");
    EXPECT_TRUE(
        std::regex_match(record.at("bindings.2.text"), std::regex(R"(\d+d \d\d:[0-5]\d:[0-5]\d)")))
        << record.at("bindings.2.text");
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
    // answered tells that a reply came, ok that it reported no error; a refusal has the first
    // without the second.
    ExpectMembers(records[0], {{"source", "string", "127.0.0.1"},
                               {"answered", "boolean", "true"},
                               {"ok", "boolean", "false"},
                               {"error_status", "number", "7"},
                               {"error_index", "number", "1"},
                               {"error", "string", "wrongType"},
                               {"bindings.0.oid", "string", oid}});

    // An unknown community gets no answer at all; the request is the documented GetRequest.
    const auto silent =
        RunCli({"snmp", "get", Target(), "--community", "wrong", "--timeout", "0.5", "--json"});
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
