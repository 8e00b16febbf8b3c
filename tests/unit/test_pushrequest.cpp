/*
 * Checks the functions that read a raw push request held in memory, along with the fixed answers
 * and the local time stamp. Most tests are tables of request text and expected result, run through
 * OnExactCopy so that the parser sees a buffer ending exactly at the last byte. SummaryOf extracts
 * ID, key and device name in XML and JSON form, and SummaryText turns them into display text. The
 * remaining predicates decide from the bytes so far whether a request is a GET, is complete, or
 * waits for a go-ahead.
 */
#include "comm/pushrequest.h"
#include "util/timestamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace divezor {
namespace {

// Runs `check` on a heap copy without a terminator, so that the sanitizer builds catch any
// read past the end of the bytes.
template <typename Check>
auto OnExactCopy(const std::string &bytes, Check check)
{
    // An empty input still gives a valid zero-length array, so the empty cases take the same path.
    const auto exact = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    // The copy is freed on return, so the result of `check` must own its data and not point into
    // the view.
    return check(std::string_view(exact.get(), bytes.size()));
}

// Joins the two steps into one function that OnExactCopy can take, so parsing and formatting both
// finish while the copy exists.
std::string SummaryOfText(std::string_view upload)
{
    return SummaryText(SummaryOf(upload));
}

TEST(PushSummary, FindsIdKeyAndDeviceName)
{
    struct Case {
        const char *name;
        std::string upload;
        std::string summary;
    };
    // A JSON value is read as if a blank followed the colon, and it ends at a quote followed by a
    // comma. So `"ID":"12345",` gives 2345, and `"ID": "12345"}` gives an empty value, as the
    // closing brace takes the comma's place. In XML the tags are matched without regard to case.
    // Tabs, CR and LF are removed from values while blanks stay: tab, 4, CR LF, 2, blank becomes
    // "42 ".
    const std::vector<Case> cases = {
        {"XML elements",
         "<root><ID>42</ID><KEY>k9</KEY><DEVICENAME>Boiler room</DEVICENAME></root>",
         "ID: 42\tKey: k9\r\nDevice: Boiler room"},
        {"XML tags in any letter case, value kept as it came",
         "<Root><id>Ab1</Id><Key>xY</kEY><DeviceName>Pump a</devicename></Root>",
         "ID: Ab1\tKey: xY\r\nDevice: Pump a"},
        {"JSON in the controllers' layout",
         "{\"ID\": \"0004A3\",\"KEY\": \"s3cr\",\"DEVICENAME\": \"Hall\",\"T\": \"1\"}",
         "ID: 0004A3\tKey: s3cr\r\nDevice: Hall"},
        {"JSON keys in any letter case",
         "{\"id\": \"7\", \"Key\": \"q\", \"deviceName\": \"Tank\", \"x\": 1}",
         "ID: 7\tKey: q\r\nDevice: Tank"},
        {"JSON value without the blank loses its first character",
         "{\"ID\":\"12345\",\"KEY\": \"k\",}", "ID: 2345\tKey: k"},
        {"JSON value that no quote and comma follow comes out empty", "{\"ID\": \"12345\"}",
         "ID: "},
        {"both forms: the JSON ID replaces the XML one, key and name twice",
         "<ID>x1</ID><KEY>k1</KEY><DEVICENAME>n1</DEVICENAME>"
         "{\"ID\": \"j1\",\"KEY\": \"k2\",\"DEVICENAME\": \"n2\",}",
         "ID: j1\tKey: k1\tKey: k2\r\nDevice: n1\r\nDevice: n2"},
        {"tabs and line breaks dropped from values",
         "<ID>\t4\r\n2 </ID><KEY>a\tb</KEY><DEVICENAME>line\r\none\nand two</DEVICENAME>",
         "ID: 42 \tKey: ab\r\nDevice: lineoneand two"},
        {"key without ID starts with its tab", "<KEY>k</KEY>", "\tKey: k"},
        {"no markers", "POST / HTTP/1.1\r\n\r\n<data><T1>21.5</T1></data>", ""},
        {"closing tag without its opening tag gives an empty value", "abc</ID>", "ID: "},
        {"closing tag before the opening tag gives an empty value", "</ID>x<ID>", "ID: "},
        {"empty upload", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnExactCopy(c.upload, SummaryOfText), c.summary);
    }
}

// Keeps "not there" (no value) apart from "there but empty" (empty string), which the joined text
// of the previous test shows less directly. A closing tag alone is enough for an XML value to
// count as there, and a JSON key counts even if the end of its value isn't found.
TEST(PushSummary, EachValueInEachFormIsThereOrNot)
{
    using Value = std::optional<std::string>;
    struct Case {
        const char *name;
        std::string upload;
        Value idXml, idJson, keyXml, keyJson, deviceXml, deviceJson;
    };
    const Value none;
    const std::vector<Case> cases = {
        {"XML only", "<root><ID>42</ID><DeviceName>Hall\t1</DeviceName></root>", "42", none, none,
         none, "Hall1", none},
        {"JSON only", "{\"ID\": \"7\", \"Key\": \"q\", \"x\": 1}", none, "7", none, "q", none,
         none},
        {"both forms", "<ID>x1</ID><KEY>k1</KEY>{\"ID\": \"j1\",\"KEY\": \"k2\",}", "x1", "j1",
         "k1", "k2", none, none},
        {"found but empty", "</ID>{\"KEY\": \"12345\"}", "", none, none, "", none, none},
        {"nothing", "POST / HTTP/1.1\r\n\r\n<data><T1>21.5</T1></data>", none, none, none, none,
         none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The summary is read after the exact copy has been freed, so its strings must be copies
        // of the upload's bytes.
        const UploadSummary summary = OnExactCopy(c.upload, SummaryOf);
        EXPECT_EQ(summary.id.xml, c.idXml);
        EXPECT_EQ(summary.id.json, c.idJson);
        EXPECT_EQ(summary.key.xml, c.keyXml);
        EXPECT_EQ(summary.key.json, c.keyJson);
        EXPECT_EQ(summary.device.xml, c.deviceXml);
        EXPECT_EQ(summary.device.json, c.deviceJson);
    }
}

TEST(PushSummary, TextFromTheFields)
{
    // Each part only when its value is there, even an empty one; the JSON ID wins.
    struct Case {
        const char *name;
        UploadSummary summary;
        std::string text;
    };
    // The tab belongs to the key part and the CR LF to the device part, so each appears even if
    // nothing stands before it. With both forms present, one ID is printed but both keys and both
    // names, XML first.
    const std::vector<Case> cases = {
        {"nothing", {}, ""},
        {"all three", {{"1", {}}, {"k", {}}, {{}, "Pump"}}, "ID: 1\tKey: k\r\nDevice: Pump"},
        {"empty ID", {{"", {}}, {}, {}}, "ID: "},
        {"key alone", {{}, {{}, "k"}, {}}, "\tKey: k"},
        {"device alone", {{}, {}, {"d", {}}}, "\r\nDevice: d"},
        {"both forms",
         {{"x", "j"}, {"k1", "k2"}, {"n1", "n2"}},
         "ID: j\tKey: k1\tKey: k2\r\nDevice: n1\r\nDevice: n2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SummaryText(c.summary), c.text);
    }
}

TEST(IsNoticeRequest, GetWithinTheFirst199Positions)
{
    // Positions count from one: 198 filler characters put the G at position 199, the last that
    // matches, and one more x moves it to 200.
    const std::string padding(198, 'x');
    struct Case {
        const char *name;
        std::string request;
        bool notice;
    };
    // The search looks for "get" plus a blank in any letter case and not just at the start, so the
    // end of "widget 1.0" in a header makes a POST match too.
    const std::vector<Case> cases = {
        {"browser request", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true},
        {"lower case", "get /index.html HTTP/1.0\r\n\r\n", true},
        {"inside a header value of a POST",
         "POST /push HTTP/1.1\r\nUser-Agent: widget 1.0\r\nContent-Length: 2\r\n\r\nhi", true},
        {"starting at position 199", padding + "GET ", true},
        {"starting at position 200", padding + "xGET ", false},
        {"without the blank", "GET\r\n\r\n", false},
        {"an upload", "POST /push HTTP/1.1\r\nContent-Length: 5\r\n\r\n<a/>", false},
        {"cut short", "GE", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnExactCopy(c.request, IsNoticeRequest), c.notice);
    }
}

TEST(IsDeclaredComplete, LengthOrLastChunkEndsARequest)
{
    // Ends after a header line, without the empty line that closes the header block. Each case
    // adds its own headers and that empty line, or leaves it out on purpose.
    const std::string post = "POST /push HTTP/1.1\r\nHost: h\r\n";
    const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char *name;
        std::string request;
        bool complete;
    };
    // Chunk sizes are hexadecimal and anything after a semicolon is skipped: 1A means the 26 z
    // characters that follow. The walk must go by size and not search for the end mark: in the
    // size 7 case the data is 0, CR LF, CR LF, ab, which is exactly 7 bytes, so no last chunk has
    // come yet. A size of sixteen F digits is the largest 64-bit value, so adding it to a position
    // must not wrap round into a match. An unreadable or negative length counts as no declaration.
    const std::vector<Case> cases = {
        {"length received", post + "Content-Length: 5\r\n\r\nhello", true},
        {"length in any case, blanks around", post + "content-LENGTH:   5 \r\n\r\nhello", true},
        {"length not yet received", post + "Content-Length: 6\r\n\r\nhello", false},
        {"zero length", post + "Content-Length: 0\r\n\r\n", true},
        {"header block not yet ended", post + "Content-Length: 0\r\n", false},
        {"unreadable length", post + "Content-Length: 5x\r\n\r\nhello", false},
        {"negative length", post + "Content-Length: -1\r\n\r\n", false},
        {"no declaration", post + "\r\n<a>1</a>", false},
        {"length named only in the body", post + "\r\nContent-Length: 0\r\n\r\n", false},
        {"chunked, last chunk and empty line", chunked + "5\r\nhello\r\n0\r\n\r\n", true},
        {"chunked, coding in any case", post + "transfer-encoding: Chunked\r\n\r\n0\r\n\r\n", true},
        {"chunked, trailer lines", chunked + "2\r\nab\r\n0\r\nX-T: 1\r\n\r\n", true},
        {"chunked, extension and hex size",
         chunked + "1A;n=v\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n", true},
        {"chunked, empty line after the last chunk missing", chunked + "5\r\nhello\r\n0\r\n",
         false},
        {"chunked, in the middle of a chunk", chunked + "a\r\n0\r\n\r\n", false},
        {"chunked, data that looks like the end", chunked + "7\r\n0\r\n\r\nab\r\n", false},
        {"chunked, unreadable size", chunked + "zz\r\nhello\r\n0\r\n\r\n", false},
        {"chunked, data longer than its size", chunked + "2\r\nabXY0\r\n\r\n", false},
        {"chunked, size beyond any real chunk", chunked + "FFFFFFFFFFFFFFFF\r\nab", false},
        {"chunked wins over a length",
         post + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnExactCopy(c.request, IsDeclaredComplete), c.complete);
    }
}

// The answer is true just between the end of the header block and the first body byte. Once a
// single byte such as "d" has arrived, the client is already sending and needs no go-ahead.
TEST(AwaitsContinue, WholeHeaderWithTheExpectationAndNoBodyYet)
{
    const std::string post = "POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n";
    struct Case {
        const char *name;
        std::string request;
        bool awaits;
    };
    const std::vector<Case> cases = {
        {"as curl sends it", post + "Expect: 100-continue\r\n\r\n", true},
        {"name and value in any case, blanks around", post + "EXPECT:  100-Continue \r\n\r\n",
         true},
        {"header block not yet ended", post + "Expect: 100-continue\r\n", false},
        {"body begun", post + "Expect: 100-continue\r\n\r\nd", false},
        {"no expectation", post + "\r\n", false},
        {"another expectation", post + "Expect: 200-ok\r\n\r\n", false},
        {"named only in the body", post + "\r\nExpect: 100-continue\r\n\r\n", false},
        {"nothing yet", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnExactCopy(c.request, AwaitsContinue), c.awaits);
    }
    // The interim answer must end with an empty line, or the client would take the final answer's
    // header as part of it.
    EXPECT_EQ(kPushContinue, "HTTP/1.1 100 Continue\r\n\r\n");
}

// The expected text is spelled out here instead of being built from the constants, so a change to
// a single byte shows up. Line ends stand in ordinary literals, because a raw literal would keep
// the backslashes as characters.
TEST(PushAnswers, NoticePageAndReplyHeaderByteForByte)
{
    // Written out from the page's description: headers, the HTML 4.01 Strict document type,
    // head with meta, title and style, the centred notice, then CR LF CR LF.
    const std::string page =
        "HTTP/1.1 200 OK\r\n"
        "Server: Zelvor HTTP Server\r\n"
        "Content-type: text/html\r\n"
        "Connection: close\r\n"
        "\r\n"
        R"(<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01//EN" "http://www.w3.org/TR/html4/strict.dtd">)"
        R"(<html><head><meta content="text/html; charset=ISO-8859-1" http-equiv="content-type">)"
        R"(<title>Notice</title><style type="text/css">)"
        R"(.vystredene {position:fixed;top:45%;left:30%;width:40%;font-family:sans-serif;)"
        R"(font-size:14pt;color:#412a7c;line-height:1.5em;text-align: center;})"
        R"(body {background-color:#e0e0e0;}</style></head>)"
        R"(<body><div class="vystredene">I am not here for your GET!<br>)"
        R"(You have to POST data to me!<br></div></body></html>)"
        "\r\n\r\n";
    EXPECT_EQ(std::string(kPushNoticePage), page);
    EXPECT_EQ(std::string(kPushReplyHeader),
              "HTTP/1.1 200 OK\r\nServer: Zelvor HTTP Server\r\nCache-Control: no-cache, "
              "private\r\nConnection: close\r\n\r\n");
}

// The stamp depends on the process-wide time zone, so the test sets TZ to UTC and puts the old
// value back before it checks anything.
TEST(LocalTimeStamp, YearToMilliseconds)
{
    const char *saved = std::getenv("TZ");
    // Copied because the setenv call below may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    setenv("TZ", "UTC0", 1);
    // Makes the C library take up the changed TZ; the same call is needed again after the value is
    // restored.
    tzset();
    // 2026-12-15 08:09:05 UTC is 1797322145 s after the epoch.
    const auto when =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1797322145007));
    const std::string stamp = LocalTimeStamp(when);
    // The same day at 00:00:00, 29345 s before the other time, which is 8 h 9 min 5 s. It shows
    // that zero fields keep their full width, as the 7 ms do in "007".
    const auto midnight = std::chrono::system_clock::time_point(std::chrono::seconds(1797292800));
    const std::string first = LocalTimeStamp(midnight);
    // An unset TZ and an empty one mean different zones, so a variable that wasn't set is removed
    // again, not set to an empty string.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(stamp, "20261215-080905.007");
    EXPECT_EQ(first, "20261215-000000.000");
}

} // namespace
} // namespace divezor
