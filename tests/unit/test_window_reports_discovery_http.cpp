// What the window shows for the discovery worker's answers and the HTTP worker's replies: the
// reports its adapter makes of each record, codes and texts in order.
#include "comm/records.h"
#include "comm/report.h"
#include "shell/recordadapter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace divezor {
namespace {

// Feeds hand-built records to WindowReports and compares the reports it posts, as pairs of code
// and text, with an expected list. ReportsOf gathers the pairs in the order they are posted, from
// a kept record or from a temporary copy, and both tests run it each way, so the two ways must
// give the same reports. Pairs are compared by value through the defaulted operator==, and a
// mismatch is printed through PrintTo.
struct Shown {
    int code;
    std::string text;
    bool operator==(const Shown &) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails; without it the pair
// would be printed as raw bytes. PrintToString quotes and escapes the text.
void PrintTo(const Shown &shown, std::ostream *out)
{
    *out << shown.code << " " << testing::PrintToString(shown.text);
}

// The reports of `records`, in order, taken the way a target keeps them (const) or given away.
std::vector<Shown> ReportsOf(const std::vector<Record> &records, bool givenAway)
{
    std::vector<Shown> shown;
    const auto post = [&](Report report) {
        // The number is not part of Shown, so it is checked here, where a report with another
        // number would otherwise go unnoticed.
        EXPECT_EQ(report.number, 0);
        shown.push_back({report.code, std::move(report.text)});
    };
    for (const Record &record : records) {
        // The temporary copy may be emptied by the adapter, while the record in the list stays
        // whole for the next pass.
        if (givenAway)
            WindowReports(Record(record), post);
        else
            WindowReports(record, post);
    }
    return shown;
}

// Makes the end of an answered exchange. With `cut` left empty, no note is expected after the
// text.
HttpReply Replied(std::string reply, std::string cut = {})
{
    HttpReply end;
    end.host = "127.0.0.1";
    end.port = "8080";
    end.answered = true;
    end.reply = std::move(reply);
    end.cut = std::move(cut);
    return end;
}

TEST(WindowReportsOfRecords, EachDiscoveryAnswerIsTheDeviceTriple)
{
    // A run that found two controllers; the second's host name holds a zero byte, where a
    // report's text ends.
    const std::vector<Record> run = {
        DiscoveryAnswer{"DIVEZOR-1",
                        "00:04:A3:12:34:56",
                        "http://192.168.1.5/status.xml",
                        {"192.168.1.5", 30303}},
        DiscoveryAnswer{std::string("DEV\0X", 5),
                        "00:04:a3:00:00:02",
                        "http://10.0.0.7:8080/",
                        {"10.0.0.7", 30303}},
    };
    // Three reports for each answer: host name, serial, address. The five bytes of the second name
    // give only the three before the zero byte.
    const std::vector<Shown> expected = {
        {rcDeviceHostname, "DIVEZOR-1"},
        {rcDeviceSerial, "00:04:A3:12:34:56"},
        {rcDeviceAddress, "http://192.168.1.5/status.xml"},
        {rcDeviceHostname, "DEV"},
        {rcDeviceSerial, "00:04:a3:00:00:02"},
        {rcDeviceAddress, "http://10.0.0.7:8080/"},
    };
    for (const bool givenAway : {false, true}) {
        SCOPED_TRACE(givenAway ? "given away" : "kept");
        EXPECT_EQ(ReportsOf(run, givenAway), expected);
    }
}

TEST(WindowReportsOfRecords, EachHttpReplyAsTheDataTabShowsIt)
{
    // Only connectError is set here. `silent` below has neither an error nor a failure text, and
    // so yields no report at all.
    HttpReply refused;
    refused.host = "127.0.0.1";
    refused.port = "1";
    refused.connectError = std::error_code(ECONNREFUSED, std::system_category());
    HttpReply silent;
    silent.host = "127.0.0.1";
    silent.port = "8080";
    HttpReply noThread;
    // This text is shown unchanged as the whole line, whereas the line for connectError is put
    // together from its code and message.
    noThread.failure =
        "Get thread start failed with error code 11 : Resource temporarily unavailable";
    const std::string status = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n<ok>";

    struct Case {
        const char *name;
        HttpReply end;
        std::vector<Shown> shown;
    };
    // In the zero byte case the length 22 is 17 bytes up to the CR LF, the zero byte and 4 more;
    // the first 17 are shown.
    const Case cases[] = {
        {"a reply: the whole text", Replied(status), {{rcHttpData, status}}},
        {"an empty reply is still shown", Replied(""), {{rcHttpData, ""}}},
        {"a zero byte ends the text",
         Replied(std::string("HTTP/1.1 200 OK\r\n\0rest", 22)),
         {{rcHttpData, "HTTP/1.1 200 OK\r\n"}}},
        {"a cut reply: the text, then the note",
         Replied(status, "Reply cut at its size limit: 40 bytes"),
         {{rcHttpData, status}, {rcHttpLine, "Reply cut at its size limit: 40 bytes"}}},
        {"a failed connect: its line alone",
         refused,
         {{rcHttpLine, std::string("Get connect failed with error code ") +
                           std::to_string(ECONNREFUSED) + " : " + std::strerror(ECONNREFUSED)}}},
        {"no reply: nothing beyond the note already shown", silent, {}},
        {"no exchange: the reason", noThread, {{rcHttpLine, noThread.failure}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool givenAway : {false, true}) {
            SCOPED_TRACE(givenAway ? "given away" : "kept");
            EXPECT_EQ(ReportsOf({c.end}, givenAway), c.shown);
        }
    }
}

} // namespace
} // namespace divezor
