#include "cli/commands.h"

#include <cstdlib>

#include <arpa/inet.h>

namespace divezor::cli {

Credentials CredentialsOf(const Invocation &args)
{
    Credentials credentials = DefaultCredentials();
    credentials.user = args.Value("user", credentials.user);
    if (const char *password = std::getenv("DIVEZOR_PASSWORD"))
        credentials.password = password;
    return credentials;
}

HostPort ParseHostPort(const std::string &text, const char *defaultPort)
{
    const std::size_t colon = text.rfind(':');
    HostPort target{text.substr(0, colon),
                    colon == std::string::npos ? defaultPort : text.substr(colon + 1)};
    if (target.host.empty())
        throw UsageError("no host in \"" + text + "\"");
    ParseNumber(target.port, 1, 65535, "the port");
    return target;
}

bool IsNumericIPv4(const std::string &text)
{
    in_addr parsed{};
    return inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

std::string ListenAddress(const Invocation &args)
{
    const std::string address = args.Value("bind", "0.0.0.0");
    if (!IsNumericIPv4(address))
        throw UsageError("--bind must be a numeric IPv4 address, not \"" + address + "\"");
    return address;
}

long long RepeatPeriodMs(const Invocation &args)
{
    return args.SecondsMs("repeat", 0, 0.2, 86400);
}

namespace {

// What a command that waits for nothing in particular does with each event: the common
// reports applied, everything else passed by.
bool ApplyCommon(const Context &context, const ConsoleEvent &event)
{
    if (const Report *report = event.report())
        ApplyCommonReport(*report, context.debug);
    return false;
}

} // namespace

void ApplyWaitingReports(Context &context)
{
    context.console.Pump([&](const ConsoleEvent &event) { return ApplyCommon(context, event); },
                         std::chrono::steady_clock::now(), false);
}

int RunRepeated(Context &context, long long periodMs, const std::function<int()> &once)
{
    // A stop that came before the first exchange leaves nothing answered.
    int status = kExitFailed;
    while (!context.console.StopRequested()) {
        status = once();
        ApplyWaitingReports(context);
        if (periodMs <= 0)
            break;
        // The period counts from the end of the exchange, as the window's repeat does; a stop
        // ends the pause.
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
        context.console.Pump([&](const ConsoleEvent &event) { return ApplyCommon(context, event); },
                             due);
    }
    return status;
}

} // namespace divezor::cli
