// divezor: the command-line companion of the window, on the same core.
#include "cli/commands.h"
#include "cli/stopsignals.h"
#include "comm/report.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

using namespace divezor;
using namespace divezor::cli;

namespace {

const std::map<std::string, int (*)(Context &), std::less<>> kRunners = {
    {"discover", RunDiscover}, {"http", RunHttp}, {"push", RunPush},
    {"modbus", RunModbus},     {"snmp", RunSnmp}, {"traps", RunTraps},
};

int UsageFailure(const std::string &text, const CommandSpec *command)
{
    const std::string help = command ? "divezor " + std::string(command->name) + " --help"
                                     : std::string("divezor --help");
    std::fprintf(stderr, "divezor: %s\nTry '%s'.\n", text.c_str(), help.c_str());
    return kExitUsage;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> words(argv + 1, argv + argc);
    const CommandSpec *command = words.empty() ? nullptr : FindCommand(words[0]);
    Invocation invocation;
    try {
        invocation = ParseCommandLine(words);
    } catch (const UsageError &error) {
        return UsageFailure(error.what(), command);
    }
    if (invocation.version) {
        std::fputs(VersionText().c_str(), stdout);
        return kExitAnswered;
    }
    if (invocation.help) {
        const std::string text =
            invocation.command ? CommandHelp(*invocation.command) : ProgramHelp();
        std::fputs(text.c_str(), stdout);
        return kExitAnswered;
    }

    DebugLogging.store(invocation.Has("debug"));
    ConsoleTarget console;
    // Before any other thread starts: from here on only the signal thread takes Ctrl+C.
    StopSignals stopSignals([&console] { console.Stop(); });
    // The serial port's notifiers need the main thread's event dispatcher; no event loop runs.
    QCoreApplication application(argc, argv);
    Context context{invocation, console, invocation.Has("json"), invocation.Has("debug")};
    try {
        return kRunners.at(invocation.command->name)(context);
    } catch (const UsageError &error) {
        return UsageFailure(error.what(), invocation.command);
    } catch (const std::exception &error) {
        // A case without its own message still ends in one line, never in an abort.
        std::fprintf(stderr, "divezor: %s\n", error.what());
        return kExitFailed;
    }
}
