// The command line of `divezor`: one table of subcommands and their options, from which the
// parser, every --help text and the manual page are all made.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace divezor::cli {

/// One option of a subcommand. `argument` names its value; null for a switch.
struct OptionSpec {
    const char *name;     ///< without the leading "--"
    const char *argument; ///< e.g. "SECONDS"; null when the option takes no value
    const char *help;     ///< one sentence or two
    /// The one-letter form ('c' for -c), where the peer tools have settled one; 0 for none.
    char letter = 0;
    /// The value may be left out; it is then given only as `--name=VALUE`, as getopt_long
    /// reads an optional argument, and the option alone stores an empty value.
    bool optionalValue = false;
};

/// One key of the JSON objects a subcommand prints with --json.
struct JsonKeySpec {
    const char *name; ///< the key
    const char *type; ///< "number", "string", "boolean", "hex" (bytes as hex digits), "array" ...
    const char *meaning; ///< one sentence
};

/// One subcommand: its words, its options and what it does.
struct CommandSpec {
    const char *name;
    /// The positional words in order, e.g. {"ADDR:PORT"}; each must be given.
    std::vector<const char *> positionals;
    /// The synopsis after "divezor NAME", as the help shows it.
    const char *synopsis;
    /// One line for the list of subcommands.
    const char *summary;
    /// A paragraph or more: what it prints and when it ends.
    const char *description;
    std::vector<OptionSpec> options;
    /// The keys of its --json objects, in the order they are printed.
    std::vector<JsonKeySpec> jsonKeys = {};
    /// More positional words may follow the last one named (snmp's objects after the agent).
    bool morePositionals = false;
};

/// Every subcommand, in the order the help lists them.
const std::vector<CommandSpec> &Commands();

/// The options that every subcommand takes, listed after its own.
const std::vector<OptionSpec> &CommonOptions();

/// The subcommand called `name`; null when there is none.
const CommandSpec *FindCommand(std::string_view name);

/// A mistake in the command line: exit status 2, with this text and a pointer to --help.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A parsed command line.
struct Invocation {
    const CommandSpec *command = nullptr;
    std::vector<std::string> positionals;
    std::map<std::string, std::string, std::less<>> values; ///< switches map to ""
    bool help = false;    ///< --help or -h: print the help and end
    bool version = false; ///< --version or -V: print VersionText and end

    bool Has(std::string_view option) const { return values.find(option) != values.end(); }
    /// The option's value, or `fallback` when it was not given.
    std::string Value(std::string_view option, std::string fallback = {}) const;
    /// The option's value as a whole number in [min, max]; a usage error otherwise.
    long long Number(std::string_view option, long long fallback, long long min,
                     long long max) const;
    /// The option's value as seconds in [min, max] (ParseSecondsMs), in milliseconds; or
    /// `fallbackMs` when it was not given.
    long long SecondsMs(std::string_view option, long long fallbackMs, double min,
                        double max) const;
};

/// Parses the words after the program name as getopt_long does: `--name VALUE`,
/// `--name=VALUE`, `-l VALUE`, `-lVALUE`, clustered switches (`-fs`), `--` ending the options,
/// and a lone `-` as a positional word. The first `--help`/`-h` or `--version`/`-V` that
/// stands where an option may stand (not as an option's value) gives `help` or `version` set
/// and nothing after it checked. Throws UsageError for an unknown subcommand or option, a
/// missing or extra word, an option without its value, a switch given a value or an option
/// given twice.
Invocation ParseCommandLine(const std::vector<std::string> &words);

/// A whole number in [min, max] from `text`; a usage error naming `what` otherwise.
long long ParseNumber(std::string_view text, long long min, long long max, std::string_view what);

/// A number of seconds in [min, max] from `text`, fractions allowed ("0.5"), whatever the
/// locale; in milliseconds, rounded. A usage error naming `what` otherwise.
long long ParseSecondsMs(std::string_view text, double min, double max, std::string_view what);

/// "divezor VERSION" and a line end: what --version prints.
std::string VersionText();

/// The text of `divezor --help`.
std::string ProgramHelp();

/// The text of `divezor COMMAND --help`.
std::string CommandHelp(const CommandSpec &command);

/// The manual page, in roff (man(7)) form, dated `date` (YYYY-MM-DD).
std::string ManualPage(std::string_view version, std::string_view date);

/// Exit status for a request that got its answer, a device that failed or did not answer,
/// and a usage error.
inline constexpr int kExitAnswered = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

} // namespace divezor::cli
