// divezor: the command-line companion of the window, on the same core.
#include "cli/commands.h"
#include "cli/stopsignals.h"
#include "comm/report.h"
#include "net/waitcanceller.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <system_error>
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

// Parses the command line and runs the command; `signal` gets the signal that stopped it.
// Returns once every worker it waited for has ended and its sockets are closed.
int Run(int argc, char **argv, int &signal)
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
        PrintBytes(invocation.command ? CommandHelp(*invocation.command) : ProgramHelp());
        return kExitAnswered;
    }

    DebugLogging.store(invocation.Has("debug"));
    ConsoleTarget console;
    // The main thread's exchanges end at once on Ctrl+C, as their time limits end them.
    const net::CancelScope cancelScope(console.Canceller().get());
    // Before any other thread starts: from here on only the signal thread takes Ctrl+C.
    StopSignals stopSignals([&console] { console.Stop(); });
    int status;
    {
        // The serial port's notifiers need the main thread's event dispatcher; no event loop
        // runs.
        QCoreApplication application(argc, argv);
        Context context{invocation, console, invocation.Has("json"), invocation.Has("debug")};
        try {
            status = kRunners.at(invocation.command->name)(context);
        } catch (const UsageError &error) {
            status = UsageFailure(error.what(), invocation.command);
        } catch (const std::exception &error) {
            // A case without its own message still ends in one line, never in an abort.
            std::fprintf(stderr, "divezor: %s\n", error.what());
            status = kExitFailed;
        }
    }
    signal = stopSignals.Received();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    int signal = 0;
    int status = Run(argc, argv, signal);
    if (const int error = FinishOutput()) {
        std::fprintf(stderr, "divezor: write error: %s\n",
                     std::system_category().message(error).c_str());
        status = kExitFailed;
    }
    // Shells and loops learn of the interrupt as they do from any program that takes the
    // signal's default action.
    if (signal != 0)
        DieBySignal(signal);
    UnblockStopSignals();
    return status;
}
