// "Copy as command": each copied line, run as is by a shell, against the peers: the tools'
// lines (curl, mbpoll, snmpget, snmpset) and the divezor lines give the same values, and send
// the same bytes, as the window's request.
#include "comm/copycommand.h"
#include "comm/httprequest.h"

#include "modbus_fixtures.h"
#include "run_command.h"
#include "snmpd_fixture.h"
#include "tiny_http_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace divezor {
namespace {

using testing::CommandResult;
using testing::RunCommand;

// The quote, the dollar sign and the backquotes each mean something to a shell, so a line that
// expands or splits the password cannot pass it on unchanged.
constexpr const char *kPassword = "s3cr't$x`id`";

// Runs `line` with /bin/sh, the built divezor first on PATH and the password in its variable.
CommandResult RunLine(const std::string &line)
{
    // The static initializer runs once, at the first call, so the folder is not put in front of
    // PATH again for each line. The changed environment lasts for the rest of the test process.
    static const bool prepared = [] {
        const std::string folder = std::filesystem::path(DIVEZOR_CLI).parent_path().string();
        setenv("PATH", (folder + ":" + std::getenv("PATH")).c_str(), 1);
        // A copied line can refer to this variable instead of containing the password itself.
        setenv(kPasswordVariable, kPassword, 1);
        return true;
    }();
    (void)prepared;
    return RunCommand({"/bin/sh", "-c", line}, 20000);
}

// Splits at LF and drops a last piece that has none: "a\nb" gives only "a".
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// Passes each word through a real shell and expects it back byte for byte. The '%s' format adds no
// line end and keeps printf from interpreting the word, so any difference comes from the quoting.
// The words cover the empty string, blanks, line breaks, both kinds of quote, patterns, expansions
// and a leading "-" or "~".
TEST(CopyCommand, ShellWordsComeBackFromTheShellUnchanged)
{
    const std::vector<std::string> words = {"plain",  "",        "two words", "it's",
                                            "$HOME",  "a\\b",    "`date`",    "line\nbreak",
                                            "*?[]",   "\"q\"",   "-n",        "ž UTF-8",
                                            "'",      "a;b|c&d", "~user",     "tab\there"};
    for (const std::string &word : words) {
        SCOPED_TRACE(word);
        const CommandResult run = RunLine("printf '%s' " + ShellWord(word));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.output, word);
    }
}

// Runs the copied lines against a small server that keeps the requests it received. The divezor
// line runs for every case and the curl line only where curl can send the same bytes; both must
// print the full reply, and what the server received is compared with the bytes built from the
// edit's text.
TEST(CopyCommand, HttpLinesSendTheWindowsBytesAndNoPassword)
{
    struct Case {
        const char *name;
        std::string request; // the request edit's text
        bool curl;           // curl can send it byte for byte
    };
    const Credentials credentials{"admin", kPassword};
    const std::vector<Case> cases = {
        {"the status request with the password in its query",
         StatusRequestLine(credentials.user, credentials.password), true},
        {"basic authorization and headers",
         "GET /logger/log.csv HTTP/1.1\nHost: 10.0.0.5\nAuthorization: Basic " +
             QByteArray("admin:" + QByteArray(kPassword)).toBase64().toStdString() +
             "\nConnection: close",
         true},
        {"HTTP/1.0, another method and an empty header", "DELETE /x?y=1 HTTP/1.0\nX-Empty:",
         true},
        {"the empty lines that end the log request's edit", LogCsvRequest("10.0.0.5", credentials),
         true},
        {"a body after an empty line", "POST /set HTTP/1.1\nHost: a\n\nvalue=1", false},
        {"a path with a blank", "GET /a b HTTP/1.1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::TinyHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 2);
        ASSERT_NE(server.Port(), 0);
        const HttpCopyJob job{"127.0.0.1", server.PortText(), c.request, false, credentials.user,
                              credentials.password};
        const std::string text = CopiedText({DivezorHttpCommand(job), CurlCommand(job)});
        // "s3cr" is the part of the password before its first special character, so quoting or
        // escaping the rest could not hide a leak from this search.
        EXPECT_EQ(text.find("s3cr"), std::string::npos) << text;
        const CopiedCommand curl = CurlCommand(job);
        // A copied command has either a line to run or a note, never both: where curl does not
        // fit, the line must be empty and the note must not be.
        EXPECT_EQ(curl.line.empty(), !c.curl) << curl.line;
        EXPECT_EQ(curl.note.empty(), c.curl) << curl.note;

        // The empty lines at the end of the edit are left out, and the copied text says so.
        std::string lines = c.request;
        // Only line ends at the very end go; an empty line in the middle stays, because it
        // separates the head from a body.
        while (lines.ends_with('\n') || lines.ends_with('\r'))
            lines.pop_back();
        const std::string sent = RequestFromLines(lines);
        EXPECT_EQ(text.find("empty line(s)") != std::string::npos, lines != c.request) << text;
        const CommandResult divezor = RunLine(DivezorHttpCommand(job).line);
        EXPECT_EQ(divezor.exitCode, 0);
        EXPECT_EQ(divezor.output, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        if (c.curl) {
            const CommandResult run = RunLine(curl.line);
            EXPECT_EQ(run.exitCode, 0);
            // The divezor output was checked against the whole reply above, so curl's line must
            // print the status line and headers as well as the body.
            EXPECT_EQ(run.output, divezor.output);
        }
        const std::vector<std::string> requests = server.Requests();
        // One request from divezor and one more where curl ran; a line that sent nothing, or sent
        // twice, fails here.
        ASSERT_EQ(requests.size(), c.curl ? 2u : 1u);
        // The server reads up to the first empty line at least: a body may come or not.
        const std::size_t head = sent.find("\r\n\r\n") + 4;
        for (const std::string &request : requests) {
            EXPECT_GE(request.size(), head);
            // Compares only as much as arrived: a body cut short passes, but a wrong byte fails,
            // and so does a request longer than the expected one, since substr stops at the end of
            // `sent`.
            EXPECT_EQ(request, sent.substr(0, request.size()));
        }
    }
}

// The numbers of a divezor result line "Recv < { 10 -10 }" or of mbpoll's "[0]: \t65526 (-10)"
// lines (the signed reading where it gives one).
std::vector<std::string> Values(const std::string &output)
{
    std::vector<std::string> values;
    static const std::regex kMbpoll(R"(^\[\d+\]:\s+(\S+)(?: \((-?\d+)\))?$)");
    static const std::regex kDivezor(R"(Recv < \{ (.*) \})");
    for (const std::string &line : Lines(output)) {
        std::smatch match;
        // A search, since other text may stand around the braces; the mbpoll pattern below must
        // match the whole line, which leaves out its other output.
        if (std::regex_search(line, match, kDivezor)) {
            std::istringstream words(match[1].str());
            for (std::string word; words >> word;)
                values.push_back(word);
        } else if (std::regex_match(line, match, kMbpoll)) {
            // Group 2 is the signed reading in parentheses: "[1]: \t65526 (-10)" gives "-10",
            // while "[0]: \t10" has no such group and gives "10".
            values.push_back(match[2].matched ? match[2].str() : match[1].str());
        }
    }
    return values;
}

// Builds one job for each case and runs its divezor line against the peer. Where mbpoll can do the
// same, its line must read the same values; elsewhere its command must be a note without a line.
TEST(CopyCommand, ModbusLinesReadTheServersValues)
{
    testing::ModbusTcpPeer peer;
    ASSERT_EQ(peer.Error(), "");
    struct Case {
        const char *name;
        std::uint8_t function;
        std::uint16_t reg, count;
        int format, order;
        std::vector<std::string> values; // as modbus_server.py holds them
        bool mbpoll;
    };
    // Registers 0..5: 10, -10, 10.0 and 1.5 as singles high word first (0x4120 0x0000,
    // 0x3FC0 0x0000). Read as CDAB, 0x0000 0x4120 is the integer 16672.
    const std::vector<Case> cases = {
        {"int16 holding registers", 3, 0, 2, kFormatInt16, 1, {"10", "-10"}, true},
        {"int16 input registers", 4, 0, 2, kFormatInt16, 3, {"10", "-10"}, true},
        {"float32 ABCD", 3, 2, 4, kFormatFloat32, 1, {"10", "1.5"}, true},
        {"int32 CDAB", 4, 2, 2, kFormatInt32, 4, {"16672"}, true},
        {"int32 BADC: no mbpoll", 3, 2, 2, kFormatInt32, 3, {}, false},
        {"string: no mbpoll", 3, 6, 4, kFormatString, 1, {}, false},
        {"a write: no mbpoll", 6, 0, 10, kFormatInt16, 1, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModbusJob job;
        job.transport = ModbusTransport::Tcp;
        job.host = "127.0.0.1";
        job.port = peer.Port();
        // The count is in registers, not values: a float32 takes two, so the ABCD case asks for 4
        // and expects the two values 10 and 1.5.
        job.request = {1, c.function, c.reg, c.count};
        job.format = c.format;
        job.order = c.order;
        const CopiedCommand divezor = DivezorModbusCommand(job);
        const CommandResult ours = RunLine(divezor.line);
        EXPECT_EQ(ours.exitCode, 0) << divezor.line;
        // Cases that list no values check only that the divezor line succeeds.
        if (!c.values.empty()) {
            EXPECT_EQ(Values(ours.output), c.values) << divezor.line << "\n" << ours.output;
        }
        const CopiedCommand mbpoll = MbpollCommand(job);
        EXPECT_EQ(mbpoll.line.empty(), !c.mbpoll) << mbpoll.line;
        EXPECT_EQ(mbpoll.note.empty(), c.mbpoll) << mbpoll.note;
        if (c.mbpoll) {
            const CommandResult theirs = RunLine(mbpoll.line);
            EXPECT_EQ(theirs.exitCode, 0) << mbpoll.line;
            EXPECT_EQ(Values(theirs.output), c.values) << mbpoll.line << "\n" << theirs.output;
        }
    }
}

// Compares the divezor lines with the net-snmp ones on a real agent, first for a Get of two OIDs
// and then for a Set with each tool.
TEST(CopyCommand, SnmpLinesPrintWhatSnmpgetPrints)
{
    testing::SnmpdAgent agent;
    ASSERT_TRUE(agent.Ready()) << agent.Error();
    SnmpJob get;
    get.address = "127.0.0.1";
    get.port = std::to_string(agent.Port());
    get.community = kSnmpReadCommunity;
    get.oids = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0"};
    const CommandResult ours = RunLine(DivezorSnmpCommand(get).line);
    const CommandResult theirs = RunLine(NetSnmpCommand(get).line);
    EXPECT_EQ(ours.exitCode, 0);
    EXPECT_EQ(theirs.exitCode, 0);
    // Two OIDs must give two lines; without this check, two empty outputs would count as equal
    // below.
    EXPECT_EQ(Lines(ours.output).size(), 2u) << ours.output;
    EXPECT_EQ(ours.output, theirs.output);

    // A Set with each tool, read back by the other's Get.
    SnmpJob set = get;
    set.action = SnmpAction::Set;
    // The copy keeps the address and port of the Get; the community, the OID and the action are
    // replaced for writing.
    set.community = kSnmpWriteCommunity;
    set.oids = {"1.3.6.1.2.1.1.6.0"};
    set.type = SnmpType::OctStr;
    // Starts from the Get, so it reads with the read community and takes over only the OID that
    // was written.
    SnmpJob readBack = get;
    readBack.oids = set.oids;
    for (const bool viaSnmpset : {true, false}) {
        SCOPED_TRACE(viaSnmpset ? "snmpset" : "divezor snmp set");
        // The two rounds write different values, so the second cannot pass on what the first left
        // behind. Quotes, "$1" and "|" would not survive a line that leaves them unquoted.
        set.value = viaSnmpset ? "room 'B' $1" : "hall C|x";
        const CopiedCommand command = viaSnmpset ? NetSnmpCommand(set) : DivezorSnmpCommand(set);
        EXPECT_EQ(RunLine(command.line).exitCode, 0) << command.line;
        // Reading with the tool that did not write shows that the agent holds the value, whichever
        // tool set it.
        const CommandResult check =
            RunLine(viaSnmpset ? DivezorSnmpCommand(readBack).line : NetSnmpCommand(readBack).line);
        EXPECT_NE(check.output.find(set.value), std::string::npos) << check.output;
    }
    // A Set of type Counter has no net-snmp line: the command comes back with an empty line and a
    // note that names the type.
    SnmpJob counter = set;
    counter.type = SnmpType::Counter;
    const CopiedCommand refused = NetSnmpCommand(counter);
    EXPECT_EQ(refused.line, "");
    EXPECT_NE(refused.note.find("COUNTER"), std::string::npos);
}

} // namespace
} // namespace divezor
