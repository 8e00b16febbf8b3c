// The decimal separator of the regional settings against the C library's own locale data:
// each locale is tried in a fresh run of this program, as the locale is read once per process.
#include "modbus/modbusvalues.h"

#include "../peers/run_command.h"

#include <gtest/gtest.h>

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using divezor::testing::RunCommand;

constexpr const char *kChild = "DIVEZOR_SEPARATOR_CHILD";

TEST(DecimalSeparator, IsTheOneTheLocaleDefines)
{
    if (std::getenv(kChild)) {
        // The run started below: its locale comes from the environment it was given.
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
        const std::string radix = nl_langinfo(RADIXCHAR);
        std::printf("radix=%s\n", radix.c_str());
        EXPECT_EQ(divezor::RegionalDecimalSeparator(), radix);
        return;
    }
    char folder[] = "/tmp/divezor-locale-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string locales = folder;
    // Not a skip: without the locale data (Debian package locales) the test cannot run.
    const auto made =
        RunCommand({"localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"}, 60000);
    ASSERT_EQ(made.exitCode, 0) << "localedef could not make de_DE.UTF-8";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const struct {
        const char *locale;
        const char *radix; // what glibc's data for the locale says, checked again in the run
    } cases[] = {{"C", "."}, {"de_DE.UTF-8", ","}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        const auto run = RunCommand({"env", "LOCPATH=" + locales, std::string("LC_ALL=") + c.locale,
                                     std::string(kChild) + "=1", self,
                                     "--gtest_filter=DecimalSeparator.IsTheOneTheLocaleDefines"},
                                    60000);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("radix=") + c.radix + "\n"), std::string::npos)
            << run.output;
    }
    std::filesystem::remove_all(locales);
}

} // namespace
