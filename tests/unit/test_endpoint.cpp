#include "net/endpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace divezor {
namespace {

struct EndpointCase {
    std::string address;
    std::string host;
    std::string port;
};

TEST(ParseEndpoint, SplitsHostAndPort)
{
    const std::vector<EndpointCase> cases = {
        // The device table's form: the path is dropped by the digit filter.
        {"http://192.168.1.2:8080/status.xml", "192.168.1.2", "8080"},
        // Typed addresses arrive with "://" put in front.
        {"://10.0.0.7", "10.0.0.7", "80"},
        // A colon with nothing after it gives an empty port, not the default.
        {"://10.0.0.7:", "10.0.0.7", ""},
        {"://dev.local:a1b2", "dev.local", "12"},
        {"://dev.local:80-81", "dev.local", "80-81"},
        {"://dev.local:8\b0", "dev.local", "8\b0"},
        // Only the first colon separates.
        {"://dev.local:1:2", "dev.local", "12"},
        // Without a colon the path stays part of the host.
        {"http://dev.local/status.xml", "dev.local/status.xml", "80"},
        // Only the first "://" is removed.
        {"http://a:1/x://y:9", "a", "19"},
        {"://:502", "", "502"},
        {"://", "", "80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const Endpoint endpoint = ParseEndpoint(c.address);
        EXPECT_EQ(endpoint.host, c.host);
        EXPECT_EQ(endpoint.port, c.port);
    }
}

} // namespace
} // namespace divezor
