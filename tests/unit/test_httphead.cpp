/*
 * Pins how the full size of an HTTP message is told from what has arrived so far: the bytes up to
 * the end of the header block plus the declared body length, or no value where the headers give no
 * usable size. A table runs the forms of the length header, and a second test sets the limit on
 * the search for the block's end.
 */
#include "comm/httphead.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using divezor::DeclaredMessageSize;

TEST(HttpHead, DeclaredMessageSize)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char *name;
        std::string received;
        // Unset where no size can be told, which differs from a declared length of 0: that one
        // gives the header size alone, 38.
        std::optional<std::uint64_t> expected;
    };
    // Header sizes counted by hand: the status line is 17 bytes, each CR LF 2.
    const Case cases[] = {
        {"length, body not yet here", ok + "Content-Length: 100\r\n\r\n", 17 + 21 + 2 + 100},
        {"any case, blanks around", ok + "content-LENGTH:\t 7 \r\n\r\nabc", 17 + 21 + 2 + 7},
        {"zero", ok + "Content-Length: 0\r\n\r\n", 17 + 19 + 2},
        {"header not complete", ok + "Content-Length: 100\r\n", std::nullopt},
        {"no length", ok + "Connection: close\r\n\r\n", std::nullopt},
        {"chunked wins over a length",
         ok + "Content-Length: 10\r\nTransfer-Encoding: Chunked\r\n\r\n", std::nullopt},
        {"not a number", ok + "Content-Length: 12x\r\n\r\n", std::nullopt},
        {"negative", ok + "Content-Length: -5\r\n\r\n", std::nullopt},
        {"beyond 64 bits", ok + "Content-Length: 18446744073709551616\r\n\r\n", std::nullopt},
        {"sum beyond 64 bits", ok + "Content-Length: 18446744073709551615\r\n\r\n", std::nullopt},
        {"a length in the body does not count", ok + "\r\nContent-Length: 5\r\n\r\n", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeclaredMessageSize(c.received), c.expected);
    }
}

TEST(HttpHead, HeaderBlockMustEndWithinTheSearchLimit)
{
    const std::string received =
        "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(100, 'p') + "\r\nContent-Length: 3\r\n\r\n";
    // The 3 body bytes are declared but not part of received.
    const std::uint64_t whole = received.size() + 3;
    EXPECT_EQ(DeclaredMessageSize(received, received.size()), whole);
    // The limit must take in the closing empty line whole; one byte less cuts off its LF.
    EXPECT_EQ(DeclaredMessageSize(received, received.size() - 1), std::nullopt);
}
