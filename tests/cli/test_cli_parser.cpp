// The parser of the command line, word by word, as getopt_long reads the same words.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace divezor::cli {
namespace {

// Checks what ParseCommandLine makes of a list of words, with two tables of cases: lines that must
// parse, and lines that must end in a UsageError with an exact text. The first test compares one
// Invocation with a ParseCase: the two flags, the positionals and the option values. The second
// catches the exception and compares its message. A leading command word such as snmp is not
// expected among the positionals, and options are keyed by their long name however the words spell
// them.
struct ParseCase {
    std::vector<std::string> words;
    std::vector<std::string> positionals;
    std::map<std::string, std::string> values;
    bool help = false;
    bool version = false;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the failing
// case. The brackets keep the word boundaries visible: -c and x print as [-c][x], -cx as [-cx].
void PrintTo(const ParseCase &parse, std::ostream *out)
{
    for (const std::string &word : parse.words)
        *out << '[' << word << ']';
}

class Parser : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parser, ReadsTheWordsAsGetoptDoes)
{
    const ParseCase &parse = GetParam();
    const Invocation invocation = ParseCommandLine(parse.words);
    // Both flags are checked in each case, so an option value that looks like a flag, such as
    // --help after --community, must leave help false.
    EXPECT_EQ(invocation.help, parse.help);
    EXPECT_EQ(invocation.version, parse.version);
    // Cases for help and version leave the other expectations empty even where the words hold
    // positionals, so what was collected before the flag is not compared.
    if (parse.help || parse.version)
        return;
    EXPECT_EQ(invocation.positionals, parse.positionals);
    const std::map<std::string, std::string> values(invocation.values.begin(),
                                                    invocation.values.end());
    EXPECT_EQ(values, parse.values);
}

const std::string kAgent = "127.0.0.1:161";

// The fields stand in the order words, positionals, values, help, version, so a version case has
// to write out false for help. A switch is expected with an empty value: -1a7 reads as the switch
// 1, then a with the rest of the word, which gives once as empty and unit as 7.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Parser,
    ::testing::Values(
        ParseCase{
            {"snmp", "get", kAgent, "-c", "public"}, {"get", kAgent}, {{"community", "public"}}},
        ParseCase{{"snmp", "get", kAgent, "-cpublic"}, {"get", kAgent}, {{"community", "public"}}},
        ParseCase{{"snmp", "-t0.5", "get", "-r", "2", kAgent, "1.3.6"},
                  {"get", kAgent, "1.3.6"},
                  {{"timeout", "0.5"}, {"retries", "2"}}},
        // A cluster of switches, and a cluster that ends in an option taking its value.
        ParseCase{{"modbus", "tcp", "h", "--raw", "-1", "--json"},
                  {"tcp", "h"},
                  {{"raw", ""}, {"once", ""}, {"json", ""}}},
        ParseCase{{"modbus", "tcp", "h", "-1a7"}, {"tcp", "h"}, {{"once", ""}, {"unit", "7"}}},
        ParseCase{
            {"modbus", "tcp", "h", "-1", "-a", "7"}, {"tcp", "h"}, {{"once", ""}, {"unit", "7"}}},
        // An option's value is taken whatever it looks like, as getopt takes it.
        ParseCase{{"snmp", "get", kAgent, "--community", "--help"},
                  {"get", kAgent},
                  {{"community", "--help"}}},
        ParseCase{{"snmp", "get", kAgent, "-c", "-V"}, {"get", kAgent}, {{"community", "-V"}}},
        ParseCase{
            {"snmp", "get", kAgent, "--community=-h"}, {"get", kAgent}, {{"community", "-h"}}},
        // "-" is standard input; after "--" every word is positional.
        ParseCase{{"http", "h", "--request", "-"}, {"h"}, {{"request", "-"}}},
        ParseCase{{"http", "-", "--dechunk"}, {"-"}, {{"dechunk", ""}}},
        ParseCase{{"snmp", "get", "--", kAgent, "-c"}, {"get", kAgent, "-c"}, {}},
        // An optional value comes only after "=", as getopt_long takes it.
        ParseCase{{"traps", "--stats"}, {}, {{"stats", ""}}},
        ParseCase{{"traps", "--stats=10", "--json"}, {}, {{"stats", "10"}, {"json", ""}}},
        // Help and version wherever an option may stand, before any other check.
        ParseCase{{"--help"}, {}, {}, true}, ParseCase{{"-h"}, {}, {}, true},
        ParseCase{{"snmp", "-h"}, {}, {}, true}, ParseCase{{"modbus", "-1h"}, {}, {}, true},
        ParseCase{{"--version"}, {}, {}, false, true}, ParseCase{{"-V"}, {}, {}, false, true},
        ParseCase{{"traps", "--version"}, {}, {}, false, true},
        ParseCase{{"snmp", "get", kAgent, "-c", "x", "-V"}, {}, {}, false, true}));

struct ErrorCase {
    std::vector<std::string> words;
    std::string error;
};

void PrintTo(const ErrorCase &error, std::ostream *out)
{
    for (const std::string &word : error.words)
        *out << '[' << word << ']';
}

class ParserError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParserError, SaysWhy)
{
    const ErrorCase &error = GetParam();
    try {
        ParseCommandLine(error.words);
        // Reached when the parser accepts the words; without it such a case would pass silently.
        ADD_FAILURE() << "no usage error";
    } catch (const UsageError &usage) {
        EXPECT_EQ(usage.what(), error.error);
    }
}

// In -1a the switch takes no value, a needs one and neither the word nor the line has more, so the
// error names -a. The spellings -c and --community count as one option, and the message names the
// second one given.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParserError,
    ::testing::Values(ErrorCase{{"snmp", "get", kAgent, "-x"}, "unknown option -x"},
                      ErrorCase{{"snmp", "get", kAgent, "-cx", "-q"}, "unknown option -q"},
                      ErrorCase{{"modbus", "tcp", "h", "-1z"}, "unknown option -z"},
                      ErrorCase{{"snmp", "get", kAgent, "-c"}, "-c needs a value (TEXT)"},
                      ErrorCase{{"modbus", "tcp", "h", "-1a"}, "-a needs a value (N)"},
                      ErrorCase{{"snmp", "get", kAgent, "-c", "a", "--community", "b"},
                                "--community given twice"},
                      ErrorCase{{"snmp", "get", kAgent, "--json=yes"}, "--json takes no value"},
                      // A letter means only what its subcommand gives it.
                      ErrorCase{{"traps", "-c", "x"}, "unknown option -c"},
                      ErrorCase{{"modbus", "tcp"}, "missing HOST[:PORT]|DEVICE"},
                      ErrorCase{{"modbus", "tcp", "h", "1.3.6"}, "unexpected argument \"1.3.6\""},
                      ErrorCase{{"traps", "--stats", "10"}, "unexpected argument \"10\""}));

} // namespace
} // namespace divezor::cli
