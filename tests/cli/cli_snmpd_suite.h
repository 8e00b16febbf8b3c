// A test suite that shares one net-snmp agent (snmpd_fixture.h) among its tests.
#pragma once

#include "snmpd_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace divezor::testing {

/// Starts the agent before the suite's first test and stops it after its last; each test
/// fails at once when the agent is not ready.
class CliSnmpdSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { agent = new SnmpdAgent; }
    static void TearDownTestSuite()
    {
        delete agent;
        agent = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(agent->Ready()) << agent->Error(); }
    /// The agent as divezor takes it: 127.0.0.1:PORT.
    static std::string Target() { return "127.0.0.1:" + std::to_string(agent->Port()); }
    static inline SnmpdAgent *agent = nullptr;
};

} // namespace divezor::testing
