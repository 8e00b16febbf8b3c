// The command line itself: every kind of mistake gives a usage error (status 2) before any
// traffic, and every subcommand's --help matches the installed manual page.
#include "cli_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>

namespace divezor {
namespace {

using testing::RunCli;

// One wrong command line and the two texts it must produce. The test adds the "divezor: " prefix
// and the "Try '...'." wording, so the fields hold only the part that differs.
struct UsageCase {
    std::vector<std::string> arguments;
    // Searched for as a part of the message, so a case may stop early and leave out a tail such as
    // the rejected value.
    std::string error;    ///< what standard error must say
    std::string helpHint; ///< the help it points to
};

// GoogleTest finds this function by the argument's type and uses it to show a failing parameter.
// Without it the report would hold the struct's raw bytes. The words are joined by spaces without
// quoting, so an empty argument shows as a double space.
void PrintTo(const UsageCase &usage, std::ostream *out)
{
    *out << "divezor";
    for (const std::string &word : usage.arguments)
        *out << ' ' << word;
}

// Holds no state; it exists to bind the parameter type to the test and to the list of cases.
class CliUsage : public ::testing::TestWithParam<UsageCase> {};

// Runs the real program once per case. A command line that was wrongly accepted would show as a
// different status, as output, or as a run that doesn't end within the limit.
TEST_P(CliUsage, GivesStatusTwoAndSaysWhy)
{
    const UsageCase &usage = GetParam();
    const auto result = RunCli(usage.arguments, 10000);
    // The checks below mean something only if the program ended by itself, so this one stops the
    // test.
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2);
    // Standard output stays empty on a usage error; the message goes to standard error alone.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("divezor: " + usage.error), std::string::npos) << result.err;
    // The hint names the subcommand where one was recognised, as in 'divezor push --help', and the
    // general help where none was given or the word is unknown.
    EXPECT_NE(result.err.find("Try '" + usage.helpHint + "'."), std::string::npos) << result.err;
}

// Port 9 of 127.0.0.1 (discard): nothing may reach it, since every case fails before sending.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CliUsage,
    ::testing::Values(
        UsageCase{{}, "no subcommand given", "divezor --help"},
        UsageCase{{"frobnicate"}, "unknown subcommand \"frobnicate\"", "divezor --help"},
        UsageCase{
            {"http", "127.0.0.1:9", "--bogus"}, "unknown option --bogus", "divezor http --help"},
        UsageCase{{"push", "--port"}, "--port needs a value (N)", "divezor push --help"},
        UsageCase{{"http", "127.0.0.1:9", "--dechunk=yes"},
                  "--dechunk takes no value",
                  "divezor http --help"},
        UsageCase{{"push", "--port", "1090", "--port", "1091"},
                  "--port given twice",
                  "divezor push --help"},
        UsageCase{{"http"}, "missing ADDR:PORT", "divezor http --help"},
        UsageCase{{"traps", "extra"}, "unexpected argument \"extra\"", "divezor traps --help"},
        UsageCase{{"push", "--port", "70000"},
                  "--port must be a whole number from 1 to 65535, not \"70000\"",
                  "divezor push --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "--unit", "x1"},
                  "--unit must be a whole number from 0 to 255, not \"x1\"",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "udp", "127.0.0.1:9"},
                  "the transport must be tcp or rtu",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "--format", "octal"},
                  "--format must be one of int16, int32, float32, binary, string, hex, filtered",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "--order", "ABDC"},
                  "--order must be one of ABCD, DCBA, BADC, CDAB",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "rtu", "/dev/null", "--parity", "X"},
                  "--parity must be one of N, O, E, M, S",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "--baud", "9600"},
                  "--baud is for rtu only",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:0"},
                  "the port must be a whole number from 1 to 65535",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "--repeat", "0.1"},
                  "--repeat must be a number of seconds from 0.2 to 86400",
                  "divezor modbus --help"},
        UsageCase{{"snmp", "bulkwalk", "127.0.0.1:9"},
                  "the action must be get, set, system or walk",
                  "divezor snmp --help"},
        UsageCase{{"snmp", "get", "127.0.0.1:9", "--oid", "1.3.x.1"},
                  "the OID \"1.3.x.1\" is refused: the arc \"x\" is not a decimal number",
                  "divezor snmp --help"},
        // The value types of a Set, as the SNMP tab lists them.
        UsageCase{{"snmp", "set", "127.0.0.1:9", "--type", "STRING"},
                  "--type must be one of BOOL, INTEGER, OCTSTR, NULL, OBJID, ENUM, SEQ, SETOF, "
                  "IPADDR, COUNTER, GAUGE, TIMETICKS, OPAQUE, COUNTER64, not \"STRING\"",
                  "divezor snmp --help"},
        UsageCase{{"snmp", "get", "127.0.0.1:9", "--value", "1"},
                  "--value is for set only",
                  "divezor snmp --help"},
        UsageCase{{"snmp", "set", "127.0.0.1:9", "--repeat", "1"},
                  "--repeat is for get only",
                  "divezor snmp --help"},
        UsageCase{{"snmp", "get", "127.0.0.1:9", "-v", "3"},
                  "--snmp-version must be 1 or 2c (SNMPv3 is not supported), not \"3\"",
                  "divezor snmp --help"},
        UsageCase{{"snmp", "get", "127.0.0.1:9", "-t", "0,5"},
                  "--timeout must be a number of seconds from 0.001 to 600, not \"0,5\"",
                  "divezor snmp --help"},
        UsageCase{{"snmp", "set", "127.0.0.1:9", "1.3.6.1.1.0", "1.3.6.1.2.0"},
                  "set takes one object",
                  "divezor snmp --help"},
        UsageCase{{"snmp", "system", "127.0.0.1:9", "1.3.6.1.1.0"},
                  "system takes no objects",
                  "divezor snmp --help"},
        UsageCase{{"snmp", "get", "127.0.0.1:9", "1.3.6.1.1.0", "--oid", "1.3.6.1.2.0"},
                  "--oid and objects after the agent exclude each other",
                  "divezor snmp --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "-r", "10-7"},
                  "--register's last must be a whole number from 10 to 65535, not \"7\"",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "-r", "0-3", "-c", "4"},
                  "--count and a register range exclude each other",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "-r", "0-3", "--write", "1,2"},
                  "--write gives 2 values for a range of 4",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "--write", "1,,2"},
                  "each value of --write must be a whole number from -32768 to 65535, not \"\"",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "--write", "1", "--function", "6"},
                  "--write and --function exclude each other",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "-t", "1:float"},
                  "--type must be 0, 1, 3, 3:hex, 3:int, 3:float, 4, 4:hex, 4:int or 4:float",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "-1", "-l", "1000"},
                  "--repeat, --poll-rate and --once exclude each other",
                  "divezor modbus --help"},
        UsageCase{{"modbus", "tcp", "127.0.0.1:9", "-o", "0"},
                  "--timeout must be a number of seconds from 0.001 to 600, not \"0\"",
                  "divezor modbus --help"},
        UsageCase{{"http", ":80"}, "no host in \":80\"", "divezor http --help"},
        UsageCase{{"http", "127.0.0.1:99999"},
                  "the port must be a whole number from 1 to 65535",
                  "divezor http --help"},
        UsageCase{{"http", "127.0.0.1:9", "--status", "--request", "-"},
                  "--status and --request exclude each other",
                  "divezor http --help"},
        UsageCase{{"http", "127.0.0.1:9", "--request", "/nonexistent/request"},
                  "cannot read the request file \"/nonexistent/request\"",
                  "divezor http --help"}));

// Declared ahead because the version test uses it before its definition further down.
std::string ReadFile(const char *path);

// Takes the expected version from the manual page and not from a constant, so that raising it in
// one place and forgetting the other fails.
TEST(CliVersion, NamesTheProgramAndTheManualPagesVersion)
{
    // The version the manual page's header carries: .TH DIVEZOR 1 "" "divezor VERSION" ...
    const std::string page = ReadFile(DIVEZOR_MAN_PAGE);
    // The match refers to the characters of `page` and doesn't copy them, so `page` has to outlive
    // it and stay unchanged.
    std::smatch header;
    ASSERT_TRUE(std::regex_search(page, header, std::regex("\"divezor ([0-9.]+)\"")));
    // The option works after a subcommand too, even where required words are missing: "snmp -V"
    // has no action and "modbus tcp --version" no address, yet neither is a usage error.
    for (const std::vector<std::string> &words : std::vector<std::vector<std::string>>{
             {"--version"}, {"-V"}, {"snmp", "-V"}, {"modbus", "tcp", "--version"}}) {
        SCOPED_TRACE(words.back());
        const auto result = RunCli(words, 10000);
        EXPECT_EQ(result.exitCode, 0);
        // The whole output is compared, so nothing but this line may be printed.
        EXPECT_EQ(result.out, "divezor " + header[1].str() + "\n");
        EXPECT_EQ(result.err, "");
    }
}

// Reads the file unchanged, in binary mode. A file that can't be opened gives an empty string and
// no error, so callers first check for something the page must contain.
std::string ReadFile(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The option names ("--name") that a text mentions.
std::set<std::string> OptionNames(const std::string &text)
{
    // Matches lower-case letters and hyphens after the two dashes and captures the name without
    // them. A name with a digit would be cut off at the digit, so such an option would need a
    // wider pattern.
    static const std::regex option("--([a-z][a-z-]*)");
    // A set, since the help may mention an option several times: in the usage line, in its own
    // line and in another option's text.
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// The letter part of `option`'s line in the help ("-c, " or empty); none when it has no line.
std::optional<std::string> HelpLetter(const std::string &help, const std::string &option)
{
    std::smatch match;
    // An option's line has two spaces, then four characters that are either a letter such as "-c,
    // " or blanks. The character required after the name (space, newline or "[") keeps "--log"
    // from matching the line of "--log-size".
    if (!std::regex_search(help, match, std::regex("\n  (-., |    )--" + option + "[ \n[]")))
        return std::nullopt;
    // The comma and space stay in the result, so it can be put directly in front of "--name". An
    // empty string means a line without a letter, which differs from the nullopt of no line.
    return match[1].str() == "    " ? "" : match[1].str();
}

// The program's own help is the list of options, and the manual page is checked against it; an
// option that only the page mentions is not looked for.
TEST(CliHelp, EverySubcommandHasHelpAndTheManualPageDescribesTheSameOptions)
{
    std::string page = ReadFile(DIVEZOR_MAN_PAGE);
    // Stops at once if the page is empty or isn't the expected one, before every option is
    // reported as missing.
    ASSERT_NE(page.find(".TH DIVEZOR 1"), std::string::npos);
    // roff writes "\-\-name" where the help writes "--name".
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    const auto program = RunCli({"--help"}, 10000);
    EXPECT_EQ(program.exitCode, 0);
    for (const char *name : {"discover", "http", "push", "modbus", "snmp", "traps"}) {
        SCOPED_TRACE(name);
        // The two spaces are the indent of the subcommand list, so the name must stand there and
        // not merely within a sentence.
        EXPECT_NE(program.out.find(std::string("  ") + name), std::string::npos);
        const auto help = RunCli({name, "--help"}, 10000);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        // rfind with position 0 can match only at the start, so this tests that the help begins
        // with the usage line.
        EXPECT_EQ(help.out.rfind(std::string("Usage: divezor ") + name + " ", 0), 0u) << help.out;
        // Names are gathered from the complete help text, so an option that is merely mentioned in
        // a description must have its own line as well, or the letter lookup below fails.
        const std::set<std::string> options = OptionNames(help.out);
        EXPECT_TRUE(options.count("json") && options.count("debug") && options.count("help"));
        const std::size_t section = page.find(std::string(".SS \"") + name + "\"");
        ASSERT_NE(section, std::string::npos);
        // Cuts out this subcommand's section, so that an entry under another one doesn't count.
        // The search starts one past the section's own ".SS". In the last section find() gives
        // npos, and the huge count left after the subtraction makes substr run to the end of the
        // page.
        const std::string text = page.substr(section, page.find(".SS", section + 1) - section);
        // Each option has its own entry: ".B --name" for a switch, ".BI "--name " ARG" else
        // (".BI "--name" "[=ARG]"" when the value may be left out), its letter first where it
        // has one, as the help shows it.
        for (const std::string &option : options) {
            const std::optional<std::string> letter = HelpLetter(help.out, option);
            // Tests whether the optional holds a value; an empty letter passes.
            ASSERT_TRUE(letter) << option;
            // Hides the subcommand's `name` inside this loop. For an option with a letter it
            // becomes text like "-c, --count".
            const std::string name = *letter + "--" + option;
            // The three searches stand for a switch, an option with a value and an option whose
            // value may be left out. The newline in front ties each to the start of a line, and
            // the character after the name keeps a longer option from matching.
            EXPECT_TRUE(text.find("\n.B " + name + "\n") != std::string::npos ||
                        text.find("\n.BI \"" + name + " \"") != std::string::npos ||
                        text.find("\n.BI \"" + name + "\" \"[=") != std::string::npos)
                << name;
        }
    }
}

} // namespace
} // namespace divezor
