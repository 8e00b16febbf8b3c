// What the window shows for the two listeners' records: a recorded sequence of records, turned
// into the reports (codes and texts, in order) that the logs', memos' and status bar's formats
// name.
#include "shell/recordadapter.h"

#include "../peers/debug_setting.h"
#include "utc_zone.h"

#include "snmp/snmpsend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace divezor {

// Reports compare by code, text and number, and print as such.
bool operator==(const Report &a, const Report &b)
{
    return a.code == b.code && a.text == b.text && a.number == b.number;
}
// GoogleTest finds this function, and the vector comparison finds the operator above, through the
// namespace of Report, so neither can move into the unnamed namespace below. PrintToString keeps
// CR, LF and zero bytes readable in a failure message.
void PrintTo(const Report &report, std::ostream *out)
{
    *out << "{" << report.code << ", " << ::testing::PrintToString(report.text) << ", "
         << report.number << "}";
}

namespace {

using testing::DebugSetting;
using testing::kUtcMorning;

const net::SocketAddress kPeer{"192.0.2.7", 5000};
const std::string kEnt = "1.3.6.1.4.1.38783";
const std::string kStamp = testing::kUtcMorningStamp;

// Passes the records one by one, in order, and joins their reports into one list, so a test also
// catches a report that is extra, missing or out of place.
std::vector<Report> WindowOf(const std::vector<Record> &records)
{
    // Must outlive the loop: the expected stamps are fixed texts in UTC, while the records hold
    // points in time.
    testing::UtcZone utc;
    std::vector<Report> reports;
    for (const Record &record : records)
        WindowReports(record, [&](Report report) { reports.push_back(std::move(report)); });
    return reports;
}

// The number stays 0 and takes part in the comparison, so an expected line also demands that the
// report carries no number.
Report Line(int code, std::string text)
{
    return Report{code, std::move(text), 0};
}

Report Code(int code)
{
    return Report{code, {}, 0};
}

// The error is left out for every phase but Failed.
ListenerState State(ListenerKind kind, ListenerState::Phase phase, std::uint16_t port,
                    std::error_code error = {})
{
    return ListenerState{kind, phase, port, error};
}

// A negative version makes a record that could not be decoded. The length is only the figure to be
// shown; it is not worked out from the bindings.
TrapRecord Trap(std::size_t length, std::int32_t version, std::vector<SnmpBinding> bindings)
{
    TrapRecord trap;
    trap.arrival = kUtcMorning;
    trap.source = kPeer;
    trap.length = length;
    trap.decoded = version >= 0;
    trap.version = version;
    trap.pduType = SnmpPdu::TrapV2;
    trap.bindings = std::move(bindings);
    return trap;
}

std::vector<Record> TrapRecords()
{
    using Phase = ListenerState::Phase;
    const auto kind = ListenerKind::TrapListener;
    // The version is the number carried in the SNMP message, where 1 means v2c, and the window
    // prints that number: "Trap v.1". Each binding holds its value as text and as raw bytes; for
    // the first, 0x2710 is 10000.
    TrapRecord v2c = Trap(120, 1,
                          {{"1.3.6.1.2.1.1.3.0", SnmpType::TimeTicks, "10000", "\x27\x10"},
                           {"1.3.6.1.6.3.1.1.4.1.0", SnmpType::ObjId, kEnt + ".0.1", ""},
                           {kEnt + ".3.0", SnmpType::OctStr, "A\r\nB", "A\r\nB"},
                           {kEnt + ".4.0", SnmpType::OctStr, "", ""}});
    v2c.community = "public";
    TrapRecord v3 = Trap(150, 3, {{kEnt + ".1.0", SnmpType::Integer, "7", "\x07"}});
    v3.contextName = "ctx";
    v3.userName = "user";
    // The last trap is the undecodable one: a single byte, version -1, no bindings.
    return {State(kind, Phase::Starting, 16200),
            State(kind, Phase::Listening, 16200),
            v2c,
            v3,
            Trap(1, -1, {}),
            State(kind, Phase::Stopped, 16200)};
}

// The debug setting changes one thing here: the listening text is also reported as rcTrapText,
// ahead of the status bar's copy.
TEST(ListenerReports, TrapListenerFromStartToStop)
{
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug" : "no debug");
        // Needs a name, so that it lives until the end of this turn of the loop; an unnamed
        // temporary would be gone before the records are converted.
        DebugSetting setting(debug);
        // Opens the first line of each trap; the lines that follow for the same trap have neither
        // the CR LF nor the stamp.
        const std::string head = "\r\n" + kStamp + "\t";
        const std::string listening = "SNMP Trap listening at UDP port 16200";
        std::vector<Report> expected = {Code(rcTrapBusy)};
        if (debug)
            expected.push_back(Line(rcTrapText, listening));
        // TimeTicks count hundredths of a second: 10000 is 100 seconds, shown as 00:01:40. A
        // string with CR LF in it is shown as hex, so that it stays on one line, while an empty
        // string leaves nothing after "Data: ". The trap that was not decoded shows its source
        // without the port and sends nothing to the status bar.
        const std::vector<Report> rest = {
            Line(rcStatusText, listening),
            Line(rcTrapLine, head + "Trap v.1 from: 192.0.2.7:5000\tLength: 120"),
            Line(rcStatusText, "Trap v.1 from: 192.0.2.7"),
            Line(rcTrapLine, "Community: public"),
            Line(rcTrapLine, "Timestamp: 0d 00:01:40"),
            Line(rcTrapLine, "MIB: 1.3.6.1.6.3.1.1.4.1.0\tData: " + kEnt + ".0.1"),
            Line(rcTrapLine, "MIB: " + kEnt + ".3.0\tData: HEX: [ 41 0D 0A 42 ]"),
            Line(rcTrapLine, "MIB: " + kEnt + ".4.0\tData: "),
            Line(rcTrapLine, head + "Trap v.3 from: 192.0.2.7:5000\tLength: 150"),
            Line(rcStatusText, "Trap v.3 from: 192.0.2.7"),
            Line(rcTrapLine, "Context Name: ctx\tUser Name: user"),
            Line(rcTrapLine, "MIB: " + kEnt + ".1.0\tData: 7"),
            Line(rcTrapLine, head + "Trap from: 192.0.2.7\tLength: 1 - NOT Decoded!"),
            Code(rcTrapIdle),
        };
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(WindowOf(TrapRecords()), expected);
    }
}

TEST(ListenerReports, APortThatCannotBeOpenedGoesToTheLogAndTheStatusBar)
{
    // The expected texts hold Linux's error numbers, 98 and 13, and the C library's messages for
    // them, so they fit that platform only.
    const std::error_code inUse(EADDRINUSE, std::system_category());
    const std::error_code denied(EACCES, std::system_category());
    const std::string httpInUse = "HTTP Listen failed with error code: 98 : Address already in use";
    const std::string trapDenied = "SNMP Trap failed with error code: 13 : Permission denied";
    struct Case {
        const char *name;
        ListenerKind kind;
        std::error_code error;
        std::vector<Report> reports;
    };
    const std::vector<Case> cases = {
        {"push server, port in use",
         ListenerKind::PushServer,
         inUse,
         {Line(rcLogStamped, httpInUse), Line(rcStatusText, httpInUse)}},
        {"trap listener, no permission",
         ListenerKind::TrapListener,
         denied,
         {Line(rcLogStamped, trapDenied), Line(rcStatusText, trapDenied),
          Code(rcNoPortPermission)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The port, 80, is in the record but in none of the expected texts.
        EXPECT_EQ(WindowOf({State(c.kind, ListenerState::Phase::Failed, 80, c.error)}), c.reports);
    }
}

// One run of the server with three connections: an upload with device data, a browser's request
// and a peer that sends nothing before the read fails. The server reports that it is listening
// again after each.
TEST(ListenerReports, PushServerConnectionsFromStartToStop)
{
    using Phase = ListenerState::Phase;
    const auto kind = ListenerKind::PushServer;
    // Has to agree with the stamp below: the arrival at 08:09:05.007 plus 1.5 seconds is
    // 08:09:06.507.
    const auto later = kUtcMorning + std::chrono::milliseconds(1500);
    const std::string laterStamp = "20261215-080906.507";
    const PushConnection connection{kUtcMorning, kPeer};
    // The upload's text holds a zero byte: the window's memo shows what comes before it, while
    // the size counts every byte.
    const std::string xml =
        "POST /push HTTP/1.1\r\n\r\n<ID>42</ID><KEY>k9</KEY><DEVICENAME>Boiler</DEVICENAME>\0tail"s;
    const auto uploadOf = [&](std::string text) {
        UploadRecord upload;
        upload.arrival = kUtcMorning;
        upload.end = later;
        upload.peer = kPeer;
        // The size is taken before the text is moved away in the next line; after the move it
        // could no longer be relied on.
        upload.received = text.size();
        upload.upload = std::move(text);
        return upload;
    };
    UploadRecord upload = uploadOf(xml);
    // Only this upload has a summary, and only its "Received" line goes on with ID, key and
    // device. The reply set here and the notice flag of the browser's record appear in none of the
    // expected reports.
    upload.summary = {{"42", {}}, {"k9", {}}, {"Boiler", {}}};
    upload.reply = "set FIN\r\n";
    const std::string get = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    UploadRecord browser = uploadOf(get);
    browser.notice = true;
    UploadRecord silent = uploadOf("");
    // ETIMEDOUT is 110 on Linux, the number in the expected "Read Error" line.
    silent.readError = std::error_code(ETIMEDOUT, std::system_category());
    const std::vector<Record> records = {State(kind, Phase::Starting, 1080),
                                         State(kind, Phase::Listening, 1080),
                                         connection,
                                         upload,
                                         State(kind, Phase::Listening, 1080),
                                         connection,
                                         browser,
                                         State(kind, Phase::Listening, 1080),
                                         connection,
                                         silent,
                                         State(kind, Phase::Listening, 1080),
                                         State(kind, Phase::Stopped, 1080)};

    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug" : "no debug");
        DebugSetting setting(debug);
        const std::vector<Report> listening = {Code(rcPushServerBusy),
                                               Line(rcPushLine, "Listen at port 1080")};
        const std::vector<Report> connected = {
            Line(rcPushLine, "Connection from: 192.0.2.7:5000; " + kStamp),
            Line(rcStatusText, "HTTP from: 192.0.2.7")};
        // The three uploads share one end time, so this one report closes each of them.
        const Report end = Line(rcPushLine, "End... " + laterStamp + "\r\n");
        // The Starting record gives this status text alone; the busy code comes with each
        // Listening record.
        std::vector<Report> expected = {Line(rcStatusText, "HTTP Server Start.")};
        const auto add = [&](const std::vector<Report> &reports) {
            expected.insert(expected.end(), reports.begin(), reports.end());
        };
        // Called at the place where the trace belongs, since the order counts; without debug it
        // adds nothing.
        const auto addTrace = [&](const std::string &text) {
            if (debug)
                expected.push_back(Line(rcLogStamped, text));
        };
        add(listening);
        add(connected);
        // The text has 78 bytes before the zero byte and 5 from it on: 83 are counted, 78 are
        // shown.
        add({Line(rcPushLine, "Received: 83 Bytes\r\nID: 42\tKey: k9\r\nDevice: Boiler"),
             Line(rcPushData, xml.substr(0, xml.find('\0')))});
        addTrace("Received from: 192.0.2.7:5000 Length: 83");
        add({end});
        add(listening);
        add(connected);
        add({Line(rcPushLine, "Received: 35 Bytes"), Line(rcPushData, get)});
        addTrace("Received from: 192.0.2.7:5000 Length: 35");
        add({end});
        add(listening);
        add(connected);
        // A failed read takes the place of the "Received" line and the data, and leaves no trace
        // line even with debug on. The end line still follows.
        add({Line(rcPushLine, "Read Error: 110"), end});
        add(listening);
        add({Code(rcPushServerIdle)});
        EXPECT_EQ(WindowOf(records), expected);
    }
}

} // namespace
} // namespace divezor
