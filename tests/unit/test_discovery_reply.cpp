// Discovery answers: the fields cut from a reply, the duplicate rule and the seen-serials table.
#include "comm/discovery.h"
#include "comm/discoveryreply.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace divezor {
namespace {

struct ParseCase {
    const char *name;
    std::string reply;
    DiscoveryReply expected;
};

TEST(DiscoveryReplyTest, CutsHostNameSerialAndAddress)
{
    // Shared by the cases that differ only in line ends, MAC separators or a split address. The
    // serial comes out with colons, while the hyphen in the host name stays.
    const DiscoveryReply usual{"DIVEZOR-1", "00:04:A3:12:34:56", "http://192.168.1.5/status.xml"};
    // Host name and serial each need a line end after them to be cut off; whatever remains becomes
    // the address, with its line ends removed. So in the two-line case the MAC, which no line end
    // follows, lands in the address and the serial stays empty.
    const ParseCase cases[] = {
        {"CR LF line ends", "DIVEZOR-1\r\n00:04:A3:12:34:56\r\nhttp://192.168.1.5/status.xml\r\n",
         usual},
        {"LF line ends", "DIVEZOR-1\n00:04:A3:12:34:56\nhttp://192.168.1.5/status.xml\n", usual},
        {"CR line ends", "DIVEZOR-1\r00:04:A3:12:34:56\rhttp://192.168.1.5/status.xml\r", usual},
        {"MAC with hyphens", "DIVEZOR-1\r\n00-04-A3-12-34-56\r\nhttp://192.168.1.5/status.xml",
         usual},
        {"MAC with points", "DIVEZOR-1\r\n00.04.A3.12.34.56\r\nhttp://192.168.1.5/status.xml",
         usual},
        {"blanks anywhere removed, host name's inner ones too",
         " DIVEZOR 1 \r\n 00:04:A3:12:34:56\r\nhttp://192.168.1.5 /status.xml ",
         {"DIVEZOR1", "00:04:A3:12:34:56", "http://192.168.1.5/status.xml"}},
        {"address lines joined",
         "DIVEZOR-1\r\n00:04:A3:12:34:56\r\nhttp://192.168.1.5\r\n/status.xml\r\n", usual},
        // Four line-end bytes become two LFs: the serial line is then empty.
        {"empty line between host name and serial",
         "DIVEZOR-1\r\n\r\n00:04:A3:12:34:56\r\nhttp://192.168.1.5/status.xml\r\n",
         {"DIVEZOR-1", "", "00:04:A3:12:34:56http://192.168.1.5/status.xml"}},
        {"single line is all address",
         "http://192.168.1.5/status.xml",
         {"", "", "http://192.168.1.5/status.xml"}},
        {"two lines: no address",
         "DIVEZOR-1\n00:04:A3:12:34:56",
         {"DIVEZOR-1", "", "00:04:A3:12:34:56"}},
        {"empty reply", "", {"", "", ""}},
        {"bytes above 127 kept as they are",
         "Kotol\xe8\r\nAB-CD\r\nhttp://x\xff",
         {"Kotol\xe8", "AB:CD", "http://x\xff"}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        const DiscoveryReply fields = ParseDiscoveryReply(c.reply);
        EXPECT_EQ(fields.hostName, c.expected.hostName);
        EXPECT_EQ(fields.serial, c.expected.serial);
        EXPECT_EQ(fields.address, c.expected.address);
        // The serial can also be read without the other fields, and both ways must agree.
        EXPECT_EQ(DiscoveryReplySerial(c.reply), c.expected.serial);
    }
}

TEST(DiscoveryReplyTest, DuplicateRule)
{
    struct Case {
        const char *name;
        std::string held;
        std::string serial;
        bool duplicate;
    };
    // Only the first 17 characters count, the length of a MAC with separators (6 × 2 digits + 5),
    // and both serials must have that many. That is why "SN-1234" does not even match itself.
    const Case cases[] = {
        {"same MAC", "00:04:A3:12:34:56", "00:04:A3:12:34:56", true},
        {"letter case ignored", "00:04:a3:ab:cd:ef", "00:04:A3:AB:CD:EF", true},
        {"one digit differs", "00:04:A3:12:34:56", "00:04:A3:12:34:57", false},
        {"longer serial, same first 17", "00:04:A3:12:34:56", "00:04:A3:12:34:56:99", true},
        {"held serial longer, same first 17", "00:04:A3:12:34:56-X", "00:04:A3:12:34:56", true},
        {"shorter than 17 never a duplicate", "SN-1234", "SN-1234", false},
        {"16 characters never a duplicate", "0004A3123456ABCD", "0004A3123456ABCD", false},
        {"held serial shorter than 17", "00:04:A3:12:34:5", "00:04:A3:12:34:56", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table for each case, so that a serial held by an earlier one cannot match.
        SeenSerials seen;
        EXPECT_FALSE(seen.IsDuplicate(c.serial)) << "an empty table holds nothing";
        seen.Add(c.held);
        EXPECT_EQ(seen.IsDuplicate(c.serial), c.duplicate);
    }
}

TEST(DiscoveryReplyTest, FullTableReplacesItsLastEntry)
{
    // Gives a distinct 17-character serial for each n used here, long enough for the duplicate
    // rule: 1023 ends in 03:FF, 1024 in 04:00.
    auto serial = [](int n) {
        char text[32];
        std::snprintf(text, sizeof text, "00:04:A3:00:%02X:%02X", (n >> 8) & 255, n & 255);
        return std::string(text);
    };
    SeenSerials seen;
    for (int n = 0; n < 1024; ++n)
        seen.Add(serial(n));
    // The checks below hold only for a table that is exactly full, hence ASSERT.
    ASSERT_EQ(seen.Count(), 1024u);
    seen.Add(serial(1024));
    EXPECT_EQ(seen.Count(), 1024u);
    EXPECT_TRUE(seen.IsDuplicate(serial(1024)));
    EXPECT_FALSE(seen.IsDuplicate(serial(1023))) << "the last entry was replaced";
    EXPECT_TRUE(seen.IsDuplicate(serial(1022)));
    // The oldest entry is still known: a full table gives up its newest entry, not its first.
    EXPECT_TRUE(seen.IsDuplicate(serial(0)));
}

TEST(DiscoveryReplyTest, DatagramsOf30BytesOrLessAreNoAnswers)
{
    // 6 + 2 + 17 + 2 + 4 bytes, the shortest length that is taken as an answer.
    const std::string reply31 = "ABCDEF\r\n00:04:A3:12:34:56\r\nhttp"; // 31 bytes
    ASSERT_EQ(reply31.size(), 31u);
    SeenSerials seen;
    EXPECT_FALSE(TakeDiscoveryDatagram(kDiscoveryQuery, seen)) << "the query's own echo";
    // Cut to 30 bytes it still holds the full host name and serial, so only the length rule
    // refuses it. The count of 0 then shows that a refused datagram leaves no serial behind.
    EXPECT_FALSE(TakeDiscoveryDatagram(reply31.substr(0, 30), seen));
    EXPECT_EQ(seen.Count(), 0u);

    const auto first = TakeDiscoveryDatagram(reply31, seen);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->hostName, "ABCDEF");
    EXPECT_EQ(first->serial, "00:04:A3:12:34:56");
    EXPECT_EQ(first->address, "http");
    // At 41 bytes this one passes the length rule. It is refused because its serial, once the
    // hyphens become colons, equals the held one apart from letter case; the different address
    // plays no part.
    EXPECT_FALSE(TakeDiscoveryDatagram("abcdef\n00-04-a3-12-34-56\nhttp://elsewhere", seen))
        << "the same controller written another way";
    EXPECT_EQ(seen.Count(), 1u);
}

} // namespace
} // namespace divezor
