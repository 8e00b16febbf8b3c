// The subcommands of `divezor`: each runs the window's own workers and codecs and prints
// what the window would show, one record per line.
#pragma once

#include "cli/console.h"
#include "cli/options.h"
#include "comm/httprequest.h"

#include <chrono>
#include <functional>
#include <string>

namespace divezor::cli {

/// What a subcommand gets: its parsed command line and the console target.
struct Context {
    const Invocation &args;
    ConsoleTarget &console;
    bool json = false;
    bool debug = false;
};

int RunDiscover(Context &context);
int RunHttp(Context &context);
int RunPush(Context &context);
int RunModbus(Context &context);
int RunSnmp(Context &context);
int RunTraps(Context &context);

/// The user name and password of requests that carry credentials: --user and the
/// DIVEZOR_PASSWORD environment variable, each the default pair's where it is not given.
Credentials CredentialsOf(const Invocation &args);

/// "HOST[:PORT]" split, with `defaultPort` when no port is given; a usage error for an
/// empty host or a port outside 1 to 65535.
struct HostPort {
    std::string host;
    std::string port;
};
HostPort ParseHostPort(const std::string &text, const char *defaultPort);

/// True when `text` is a dotted-quad IPv4 address.
bool IsNumericIPv4(const std::string &text);

/// The numeric IPv4 address of --bind, "0.0.0.0" (every interface) when it is not given; a
/// usage error for anything else.
std::string ListenAddress(const Invocation &args);

/// The period of --repeat in milliseconds, or 0 when it was not given.
long long RepeatPeriodMs(const Invocation &args);

/// Runs `once` and, with a period, again one period after each run ends, until a stop is
/// asked; reports that come meanwhile are applied with ApplyCommonReport. Returns the exit
/// status of the last run.
int RunRepeated(Context &context, long long periodMs, const std::function<int()> &once);

/// Applies the reports that are waiting now (debug lines of an exchange just made).
void ApplyWaitingReports(Context &context);

} // namespace divezor::cli
