/*
 * Checks that DecodeChunked replaces the chunked body of an HTTP message with its joined data
 * while keeping the header as it came, and that ChunkWalker steps through a bare body and tells
 * why it stopped. Tables of whole messages go through ExpectDecodes, which compares one output
 * string per case; the walker test calls Next() itself, under both rule sets. Broken or cut input
 * is expected to give the data read up to that point, so a decoded string alone does not show that
 * a body was complete.
 */
#include "comm/chunked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace divezor {
namespace {

// Ends with the empty line, so a case appends its body directly. Expected texts start with it too,
// because decoding leaves the Transfer-Encoding line in place.
const std::string kHeader = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

struct Case {
    const char *name;
    std::string message;
    std::string expected;
};

// Mismatches are EXPECT failures, so the remaining cases still run and the trace names the one
// that failed.
void ExpectDecodes(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Decoded from a heap copy without a terminator, so that the sanitizer
        // builds catch any read past the end of the message.
        const auto exact = std::make_unique<char[]>(c.message.size());
        std::copy(c.message.begin(), c.message.end(), exact.get());
        // The explicit length matters: one message holds zero bytes, at which a view made from a
        // plain char pointer would end.
        EXPECT_EQ(DecodeChunked(std::string_view(exact.get(), c.message.size())), c.expected);
    }
}

TEST(DecodeChunked, DecodesChunkedBodies)
{
    // A size line is read for at most ten digits and two bytes are then skipped as its line end.
    // With "00000000031" the ten digits give 3, "1" and CR are skipped, and the three data bytes
    // are LF, a, b. Where data runs out early, what is there is kept: size A claims 10 bytes, but
    // only "xyz" comes.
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

TEST(DecodeChunked, ReturnsNonChunkedMessagesUnchanged)
{
    // Each lacks at least one thing decoding depends on: the word inside the header, or the CR LF
    // CR LF that closes it. The third has the word only in its body, the fourth and fifth never
    // contain CR LF CR LF, and the last splits the word with a blank.
    const std::vector<std::string> messages = {
        "",
        "chunked",
        "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n5\r\nchunked\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n5\r\nHello\r\n0\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\n\n5\nHello\n0\n\n",
        "HTTP/1.1 200 OK\r\nX: CHUNKE D\r\n\r\n\0\xFF"s,
    };
    for (const std::string &message : messages) {
        // These cases have no names, so the message itself is the trace; PrintToString escapes its
        // line ends and zero bytes.
        SCOPED_TRACE(testing::PrintToString(message));
        EXPECT_EQ(DecodeChunked(message), message);
    }
}

TEST(DecodeChunked, UnreadableSizeLineEndsTheBody)
{
    // A leading blank, a sign and a 0x prefix are forms that strtol accepts in base 16, so a
    // parser built on it would fail here. The bad line ends the body without an error, and chunks
    // before it stay: "abc" survives the "-1".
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

// 7FFFFFFF is 2147483647, the largest size still accepted, so its data is clipped to the three
// bytes present. Adding an offset to it would not fit a signed 32-bit integer.
TEST(DecodeChunked, NeverReadsPastTheEnd)
{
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

TEST(ChunkWalker, GivesEachChunkAndWhyTheWalkEnded)
{
    // Here `body` has no HTTP header, `chunks` lists what Next() must yield in order, and `end` is
    // what End() must say once Next() has yielded nothing.
    struct WalkCase {
        const char *name;
        ChunkRules rules;
        std::string body;
        std::vector<std::string> chunks;
        ChunkEnd end;
    };
    const auto trusting = ChunkRules::Trusting;
    const auto framing = ChunkRules::Framing;
    // The rule sets differ most on damaged data. For "3\r\nab" Trusting hands out "ab" and then
    // reports Cut, while Framing reports Cut and hands out nothing; Framing also withholds "abc"
    // when XY follows instead of CR LF. Under Trusting, Cut also covers complete data without its
    // two closing bytes, as with "de".
    const std::vector<WalkCase> cases = {
        {"trusting, last chunk",
         trusting,
         "5\r\nHello\r\n0\r\n\r\n",
         {"Hello"},
         ChunkEnd::LastChunk},
        {"trusting, body ends after a chunk",
         trusting,
         "3\r\nabc\r\n",
         {"abc"},
         ChunkEnd::Exhausted},
        {"trusting, data cut short", trusting, "3\r\nab", {"ab"}, ChunkEnd::Cut},
        {"trusting, CR LF after data unchecked",
         trusting,
         "3\r\nabcXY2\r\nde",
         {"abc", "de"},
         ChunkEnd::Cut},
        {"trusting, extension", trusting, "5;x\r\nHello", {}, ChunkEnd::Unreadable},
        {"trusting, beyond 31 bits", trusting, "80000000\r\nxyz", {}, ChunkEnd::Unreadable},
        {"framing, last chunk", framing, "5\r\nHello\r\n0\r\n\r\n", {"Hello"}, ChunkEnd::LastChunk},
        {"framing, extension and blanks",
         framing,
         "1A;n=v \r\n" + std::string(26, 'z') + "\r\n0\r\n",
         {std::string(26, 'z')},
         ChunkEnd::LastChunk},
        {"framing, data not followed by CR LF", framing, "3\r\nabcXY", {}, ChunkEnd::Malformed},
        {"framing, data cut short", framing, "3\r\nab", {}, ChunkEnd::Cut},
        {"framing, size line cut short", framing, "5", {}, ChunkEnd::Cut},
        {"framing, empty body", framing, "", {}, ChunkEnd::Cut},
        {"framing, not hex", framing, "zz\r\n", {}, ChunkEnd::Unreadable},
        {"framing, sixteen digits", framing, "FFFFFFFFFFFFFFFF\r\nab", {}, ChunkEnd::Unreadable},
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto exact = std::make_unique<char[]>(c.body.size());
        std::copy(c.body.begin(), c.body.end(), exact.get());
        ChunkWalker walker(std::string_view(exact.get(), c.body.size()), c.rules);
        std::vector<std::string> chunks;
        // No case has more than two chunks. The bound makes a walker that never ends fail the
        // comparison below instead of hanging the test.
        for (int i = 0; i < 10; ++i) {
            const std::optional<std::string_view> data = walker.Next();
            if (!data)
                break;
            chunks.emplace_back(*data);
        }
        EXPECT_EQ(chunks, c.chunks);
        EXPECT_EQ(walker.End(), c.end);
        EXPECT_FALSE(walker.Next()) << "a walk that ended stays ended";
    }
    // After the last chunk the walk stands just past its size line: where a trailer begins.
    ChunkWalker walker("5\r\nHello\r\n0\r\nX-T: 1\r\n\r\n", ChunkRules::Framing);
    while (walker.Next()) {
    }
    // The three parts are 3 + 7 + 3 bytes, so the position is 13, the offset of "X-T".
    EXPECT_EQ(walker.Position(), std::string("5\r\nHello\r\n0\r\n").size());
}

} // namespace
} // namespace divezor
