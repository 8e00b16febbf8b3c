// The model and firmware probe: its request and what it reads from a status.xml reply.
#include "comm/discoveryprobe.h"

#include <gtest/gtest.h>

#include <string>

namespace divezor {
namespace {

// The name and password go into the query unchanged, joined by a colon that stays even when the
// password is empty.
TEST(DiscoveryProbeTest, RequestCarriesTheCredentialsAsGiven)
{
    EXPECT_EQ(StatusProbeRequest("admin", "pomyx"),
              "GET /status.xml?a=admin:pomyx HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusProbeRequest("tech", ""), "GET /status.xml?a=tech: HTTP/1.1\r\n\r\n");
}

TEST(DiscoveryProbeTest, ReadsModelAndFirmware)
{
    // Exactly the length limit of a value. In the case using it "<" comes only after 42 bytes, so
    // "yz" is dropped.
    const std::string forty(40, 'x');
    struct Case {
        const char *name;
        std::string reply;
        std::string model;
        std::string firmware;
    };
    // Two kinds of missing value are kept apart: "?" for both fields when the reply is a 401, even
    // if it holds a DEVICENAME, and an empty string when a tag is not there. A value may also end
    // with the reply itself, as firmware "1" does.
    const Case cases[] = {
        {"status.xml",
         "HTTP/1.1 200 OK\r\n\r\n<status><DEVICENAME>DIV280</DEVICENAME>"
         "<FWVER>1.4.2</FWVER></status>",
         "DIV280", "1.4.2"},
        {"tags found in any case, values copied as received",
         "<devicename>Div280b</devicename><FwVer>v2</FwVer>", "Div280b", "v2"},
        {"at most 40 bytes when no \"<\" comes", "<DEVICENAME>" + forty + "yz<FWVER>1", forty, "1"},
        {"cut before the first \"<\" within the 40", "<DEVICENAME>A<B>C</DEVICENAME><FWVER>", "A",
         ""},
        {"401 in upper case", "HTTP/1.1 401 UNAUTHORIZED\r\n\r\n<DEVICENAME>DIV280<", "?", "?"},
        {"401 in mixed case", "HTTP/1.1 401 Unauthorized\r\n\r\n", "?", "?"},
        {"empty reply empties both", "", "", ""},
        {"reply without either tag gives empty values", "HTTP/1.1 404 Not Found\r\n\r\nnone", "",
         ""},
        {"only one tag", "<FWVER>3.0</FWVER>", "", "3.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ModelFirmware values = ParseModelFirmware(c.reply);
        EXPECT_EQ(values.model, c.model);
        EXPECT_EQ(values.firmware, c.firmware);
    }
}

} // namespace
} // namespace divezor
