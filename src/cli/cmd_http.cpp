// divezor http: one request to a controller by the HTTP request worker; the raw reply to
// standard output.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/chunked.h"
#include "comm/httprequest.h"
#include "comm/httpworker.h"
#include "net/endpoint.h"
#include "util/format.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace divezor::cli {

namespace {

std::string ReadRequestFile(const std::string &name)
{
    std::string text;
    if (name == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
        return text;
    }
    std::ifstream file(name, std::ios::binary);
    if (!file)
        throw UsageError("cannot read the request file \"" + name + "\"");
    text.assign(std::istreambuf_iterator<char>(file), {});
    return text;
}

// A file ends with a line end that is no line of the request: the trailing ones are dropped.
std::string RequestFromFile(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return RequestFromLines(text);
}

// The exchange's notes to standard error, then its reply to standard output (as one JSON
// object with `json`). Returns the exit status.
int ShowEnd(const HttpReply &end, const std::string &target, long long port, bool dechunk,
            bool json)
{
    if (end.connectError)
        PrintNote(HttpConnectFailureText(end.connectError));
    if (!end.failure.empty())
        PrintNote(end.failure);
    if (!end.answered) {
        if (!end.connectError && end.failure.empty())
            PrintNote("No reply from " + target);
        return kExitFailed;
    }
    if (!end.cut.empty())
        PrintNote(end.cut);
    std::string sizeText = SizeToText(static_cast<std::int64_t>(end.reply.size())) + "B";
    PrintNote(sizeText.erase(0, sizeText.find_first_not_of(' ')));

    std::string decoded;
    if (dechunk)
        decoded = DecodeChunked(end.reply);
    const std::string &reply = dechunk ? decoded : end.reply;
    if (!json) {
        PrintBytes(reply);
        return kExitAnswered;
    }
    JsonObject object;
    object.Add("address", end.host)
        .Add("port", static_cast<std::int64_t>(port))
        .Add("size", static_cast<std::int64_t>(end.reply.size()))
        .AddBytes("reply", reply);
    if (end.cut.empty())
        object.AddRaw("cut", "null");
    else
        object.Add("cut", end.cut);
    PrintLine(object.Text());
    return kExitAnswered;
}

} // namespace

int RunHttp(Context &context)
{
    const Invocation &args = context.args;
    if (args.Has("status") && args.Has("request"))
        throw UsageError("--status and --request exclude each other");
    const Endpoint endpoint = ParseEndpoint(args.positionals[0]);
    if (endpoint.host.empty())
        throw UsageError("no host in \"" + args.positionals[0] + "\"");
    const long long port = ParseNumber(endpoint.port, 1, 65535, "the port");
    const std::string target = EndpointText(endpoint);

    std::string request;
    if (args.Has("request")) {
        request = RequestFromFile(ReadRequestFile(args.Value("request")));
        PrintNote("Sending customt HTTP command to " + target);
    } else {
        const Credentials credentials = CredentialsOf(args);
        request = StatusProbeRequest(credentials.user, credentials.password);
        PrintNote("Getting status.xml from : " + target + " as " + credentials.user);
    }

    StartHttpGet(endpoint.host, endpoint.port, std::move(request), context.console.Canceller());
    int status = kExitFailed;
    const auto end = context.console.Pump(
        [&](const ConsoleEvent &event) {
            if (const auto *reply = event.record<HttpReply>()) {
                status = ShowEnd(*reply, target, port, args.Has("dechunk"), context.json);
                return false;
            }
            const Report *report = event.report();
            if (report && report->code == rcHttpIdle)
                return true;
            if (report)
                ApplyCommonReport(*report, context.debug);
            return false;
        },
        std::chrono::steady_clock::time_point::max());
    if (end != ConsoleTarget::End::Stopped)
        return status;
    // Its waits are cancelled: the worker ends at once and closes its connection.
    context.console.Pump(
        [](const ConsoleEvent &event) {
            const Report *report = event.report();
            return report && report->code == rcHttpIdle;
        },
        std::chrono::steady_clock::now() + std::chrono::seconds(5), false);
    return kExitFailed;
}

} // namespace divezor::cli
