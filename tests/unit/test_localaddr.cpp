/*
 * Checks how the machine's IPv4 addresses become one comma-terminated string, first from fixed
 * interface and resolver lists, then from whatever the host running the test has.
 */
#include "net/localaddr.h"

#include <gtest/gtest.h>

using divezor::FormatAddressList;

TEST(LocalAddresses, ListFormatting)
{
    struct Case {
        const char *name;
        std::vector<std::string> interfaces;
        std::vector<std::string> resolved;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"interfaces win over resolution",
         {"192.168.1.5", "10.0.0.2"},
         {"127.0.1.1"},
         "192.168.1.5,10.0.0.2,"},
        {"resolution when no interface is up",
         {},
         {"127.0.1.1", "::1", "10.1.1.1"},
         "127.0.1.1,10.1.1.1,"},
        {"nothing resolved", {}, {}, "0.0.0.0,"},
        {"only IPv6 resolved leaves the comma alone", {}, {"fe80::1", "::1"}, ","},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatAddressList(c.interfaces, c.resolved), c.expected);
    }
}

TEST(LocalAddresses, MachineListIsCommaTerminatedIPv4WithoutLoopback)
{
    const std::string list = divezor::GetLocalAddresses();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), ',');
    EXPECT_EQ(list.find(':'), std::string::npos);
    // With no interface address the list may come from name resolution, and the table above shows
    // a resolved 127.x address being kept. Loopback is therefore ruled out just for hosts that
    // have an interface address.
    if (!divezor::InterfaceIPv4Addresses().empty()) {
        EXPECT_EQ(list.find("127.0.0.1,"), std::string::npos);
    }
}
