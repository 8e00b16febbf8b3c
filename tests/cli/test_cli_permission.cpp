// A listener that may not bind its port below 1024: run as an ordinary user (setpriv, from
// root), it fails with the system's error and the advice how to get the privilege.
#include "cli_process.h"
#include "privileged_port.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace divezor {
namespace {

struct PermissionCase {
    const char *command;
    const char *error;
};

void PrintTo(const PermissionCase &permission, std::ostream *out)
{
    *out << permission.command;
}

class CliPermission : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(CliPermission, AListenerWithoutThePrivilegeSaysHowToGetIt)
{
    const int port = testing::PrivilegedPort();
    if (geteuid() != 0 || port == 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and a privileged port";
    // "nobody", without any capability.
    testing::CliProcess process({GetParam().command, "--port", std::to_string(port)},
                                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                 "--clear-groups", "--inh-caps=-all"});
    const testing::CliResult result = process.Wait(20000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(std::string(GetParam().error) + "13 : Permission denied\n"),
              std::string::npos)
        << result.err;
    const std::string program = DIVEZOR_CLI;
    EXPECT_NE(result.err.find("Run this program as root (sudo " + program +
                              ") or use capabilities: (sudo setcap "
                              "cap_net_bind_service=+epi " +
                              program + ")\n"),
              std::string::npos)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Listeners, CliPermission,
    ::testing::Values(PermissionCase{"push", "HTTP Listen failed with error code: "},
                      PermissionCase{"traps", "SNMP Trap failed with error code: "}));

} // namespace
} // namespace divezor
