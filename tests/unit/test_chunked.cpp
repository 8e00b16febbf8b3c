#include "comm/chunked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace divezor {
namespace {

const std::string kHeader = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

struct Case {
    const char* name;
    std::string message;
    std::string expected;
};

void ExpectDecodes(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoded from a heap copy without a terminator, so that the sanitizer
        // builds catch any read past the end of the message.
        const auto exact = std::make_unique<char[]>(c.message.size());
        std::copy(c.message.begin(), c.message.end(), exact.get());
        EXPECT_EQ(DecodeChunked(std::string_view(exact.get(), c.message.size())), c.expected);
    }
}

TEST(DecodeChunked, DecodesChunkedBodies) {
    const std::vector<Case> cases = {
        {"single chunk", kHeader + "5\r\nHello\r\n0\r\n\r\n", kHeader + "Hello"},
        {"two chunks joined", kHeader + "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", kHeader + "abcdefg"},
        {"word in mixed case, any header",
         "HTTP/1.1 200 OK\r\nX-Mode: ChUnKeD\r\n\r\n5\r\nHello\r\n0\r\n\r\n",
         "HTTP/1.1 200 OK\r\nX-Mode: ChUnKeD\r\n\r\nHello"},
        {"lower-case hex size", kHeader + "1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
         kHeader + "abcdefghijklmnopqrstuvwxyz"},
        {"upper-case hex size", kHeader + "1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
         kHeader + "abcdefghijklmnopqrstuvwxyz"},
        {"trailer after last chunk dropped", kHeader + "2\r\nab\r\n0\r\nX-Trailer: y\r\n\r\n",
         kHeader + "ab"},
        {"empty body", kHeader, kHeader},
        {"missing 0 chunk", kHeader + "3\r\nabc\r\n2\r\nde\r\n", kHeader + "abcde"},
        {"last chunk shorter than its size", kHeader + "3\r\nabc\r\nA\r\nxyz", kHeader + "abcxyz"},
        {"zero and high bytes pass through", kHeader + "4\r\n\0\xFF\0\x80\r\n0\r\n\r\n"s,
         kHeader + "\0\xFF\0\x80"s},
        // The two bytes after a chunk's data are skipped whatever they are.
        {"size lines trusted", kHeader + "3\r\nabcXY5\r\nHello", kHeader + "abcHello"},
        {"ten-digit size line", kHeader + "0000000003\r\nabc\r\n0\r\n\r\n", kHeader + "abc"},
        // Only "0000000003" is read; the data then starts at the LF after the CR.
        {"eleven-digit size line", kHeader + "00000000031\r\nabc\r\n0\r\n\r\n", kHeader + "\nab"},
    };
    ExpectDecodes(cases);
}

TEST(DecodeChunked, ReturnsNonChunkedMessagesUnchanged) {
    const std::vector<std::string> messages = {
        "",
        "chunked",
        "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n5\r\nchunked\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n5\r\nHello\r\n0\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\n\n5\nHello\n0\n\n",
        "HTTP/1.1 200 OK\r\nX: CHUNKE D\r\n\r\n\0\xFF"s,
    };
    for (const std::string& message : messages) {
        SCOPED_TRACE(testing::PrintToString(message));
        EXPECT_EQ(DecodeChunked(message), message);
    }
}

TEST(DecodeChunked, UnreadableSizeLineEndsTheBody) {
    const std::vector<Case> cases = {
        {"extension", kHeader + "5;name=v\r\nHello\r\n0\r\n\r\n", kHeader},
        {"not hex", kHeader + "zz\r\nHello\r\n0\r\n\r\n", kHeader},
        {"leading blank", kHeader + " 5\r\nHello\r\n0\r\n\r\n", kHeader},
        {"empty size line", kHeader + "\r\nHello\r\n", kHeader},
        {"0x prefix", kHeader + "0x5\r\nHello\r\n", kHeader},
        {"after a good chunk", kHeader + "3\r\nabc\r\n-1\r\nHello\r\n", kHeader + "abc"},
        // Beyond the non-negative 32-bit range.
        {"80000000", kHeader + "3\r\nabc\r\n80000000\r\nxyz", kHeader + "abc"},
        {"FFFFFFFF", kHeader + "3\r\nabc\r\nFFFFFFFF\r\nxyz", kHeader + "abc"},
        {"ten F digits", kHeader + "FFFFFFFFFF\r\nxyz", kHeader},
    };
    ExpectDecodes(cases);
}

TEST(DecodeChunked, NeverReadsPastTheEnd) {
    // Each message ends inside a size line or inside data that the size line
    // claims runs far beyond it.
    const std::vector<Case> cases = {
        {"largest size", kHeader + "7FFFFFFF\r\nabc", kHeader + "abc"},
        {"largest size, nothing after", kHeader + "7fffffff\r\n", kHeader},
        {"size line without CR at the end", kHeader + "5", kHeader},
        {"size line cut after CR", kHeader + "5\r", kHeader},
        {"ten digits then end", kHeader + "0000000005", kHeader},
        {"data cut after a full chunk", kHeader + "2\r\nab", kHeader + "ab"},
        {"data and one byte of its CR LF", kHeader + "2\r\nab\r", kHeader + "ab"},
    };
    ExpectDecodes(cases);
}

}  // namespace
}  // namespace divezor
