// The requests sent to a controller and the credentials they carry.
#include "comm/httprequest.h"

#include <gtest/gtest.h>

#include <string>

namespace divezor {
namespace {

// With the flag set, the typed pair is dropped as a whole; without it, the typed pair is taken
// unchanged, even when its password is empty.
TEST(Credentials, DefaultPairAndWhenItWins)
{
    const Credentials defaults = DefaultCredentials();
    EXPECT_EQ(defaults.user, "admin");
    EXPECT_EQ(defaults.password, "pomyx");
    const Credentials chosen = ChooseCredentials(true, {"tech", "secret"});
    EXPECT_EQ(chosen.user, "admin");
    EXPECT_EQ(chosen.password, "pomyx");
    const Credentials typed = ChooseCredentials(false, {"a b", ""});
    EXPECT_EQ(typed.user, "a b");
    EXPECT_EQ(typed.password, "");
}

// The request line has no line end of its own. The probe adds two CR LF, one to end the line and
// one as the empty line that closes a header block without headers.
TEST(StatusRequest, LineAsTheEditStartsAndRequestAsSent)
{
    EXPECT_EQ(StatusRequestLine("admin", "pomyx"), "GET /status.xml?a=admin:pomyx HTTP/1.1");
    EXPECT_EQ(StatusProbeRequest("admin", "pomyx"),
              "GET /status.xml?a=admin:pomyx HTTP/1.1\r\n\r\n");
    // Nothing percent-encoded, an empty password left empty.
    EXPECT_EQ(StatusProbeRequest("a b", "p@ss:w%"),
              "GET /status.xml?a=a b:p@ss:w% HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusProbeRequest("tech", ""), "GET /status.xml?a=tech: HTTP/1.1\r\n\r\n");
}

TEST(LogCsvRequest, CarriesHostAndBasicAuthorization)
{
    // Base64 texts from Python's base64.b64encode of the UTF-8 pair.
    struct Case {
        const char *name;
        Credentials credentials;
        const char *basic;
    };
    // The name in the last row is split after \xab because a hex escape runs on through every hex
    // digit: the c of "ch" would be read as part of it.
    const Case cases[] = {
        {"default pair", {"admin", "pomyx"}, "YWRtaW46cG9teXg="},
        {"padding of one", {"tech", "s3cret:x"}, "dGVjaDpzM2NyZXQ6eA=="},
        {"empty password", {"a", ""}, "YTo="},
        {"bytes beyond ASCII",
         {"t\xc3\xab"
          "ch",
          "p\xc3\xa4:ss"},
         "dMOrY2g6cMOkOnNz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The pair goes into the header as user, colon, password in Base64, so an empty password
        // still encodes the colon: "a:" gives YTo=.
        EXPECT_EQ(LogCsvRequest("192.168.1.5", c.credentials),
                  std::string("GET /logger/log.csv HTTP/1.1\r\nHost: 192.168.1.5\r\n"
                              "Authorization: Basic ") +
                      c.basic + "\r\nConnection: close\r\n\r\n");
    }
}

// After the line ends are made CR LF, two more follow: one ends the last line, one is the empty
// line. So an "a" with two LF behind it comes out with four CR LF, and an empty text still gives
// two.
TEST(RequestFromLines, EveryLineEndGoesAsCrLfAndTheEmptyLineFollows)
{
    struct Case {
        const char *name;
        std::string text;
        std::string request;
    };
    // The row with a zero byte passes its lengths, 3 and 7, since a string built from a plain
    // literal would stop at the zero.
    const Case cases[] = {
        {"empty", "", "\r\n\r\n"},
        {"one line", "GET / HTTP/1.1", "GET / HTTP/1.1\r\n\r\n"},
        {"LF", "GET /x HTTP/1.1\nHost: h", "GET /x HTTP/1.1\r\nHost: h\r\n\r\n"},
        {"CR LF stays one line end", "a\r\nb", "a\r\nb\r\n\r\n"},
        {"a lone CR", "a\rb", "a\r\nb\r\n\r\n"},
        {"LF CR is two line ends", "a\n\rb", "a\r\n\r\nb\r\n\r\n"},
        {"trailing empty lines are kept", "a\n\n", "a\r\n\r\n\r\n\r\n"},
        {"any other byte as it is", std::string("\x00\xff\t", 3),
         std::string("\x00\xff\t\r\n\r\n", 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RequestFromLines(c.text), c.request);
    }
}

} // namespace
} // namespace divezor
