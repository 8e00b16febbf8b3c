// divezor http: one request to a controller by the HTTP request worker; the raw reply to
// standard output.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/chunked.h"
#include "comm/discoveryprobe.h"
#include "net/endpoint.h"
#include "comm/httpworker.h"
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

// The file's lines as the request edit of the window holds them: the trailing line ends
// dropped, every line end sent as CR LF, and the empty line that ends the request added.
std::string RequestFromLines(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string request;
    for (char c : MemoLines(text)) {
        if (c == '\n')
            request += '\r';
        request += c;
    }
    return request + "\r\n\r\n";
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
    ParseNumber(endpoint.port, 1, 65535, "the port");
    const std::string target = EndpointText(endpoint);

    std::string request;
    if (args.Has("request")) {
        request = RequestFromLines(ReadRequestFile(args.Value("request")));
        PrintNote("Sending customt HTTP command to " + target);
    } else {
        const Credentials credentials = CredentialsOf(args);
        request = StatusProbeRequest(credentials.user, credentials.password);
        PrintNote("Getting status.xml from : " + target + " as " + credentials.user);
    }

    StartHttpGet(endpoint.host, endpoint.port, std::move(request));
    std::string reply;
    bool answered = false;
    bool noted = false;
    std::int64_t size = 0;
    const auto end = context.console.Pump(
        [&](const ConsoleEvent &event) {
        if (!event.report())
            return false;
        const Report &report = *event.report();
            switch (report.code) {
            case rcHttpData:
                reply = report.text;
                answered = true;
                return false;
            case rcHttpLine:
                PrintNote(MemoLines(report.text));
                noted = true;
                return false;
            case rcHttpSize: size = report.number; return false;
            case rcHttpIdle: return true;
            default: ApplyCommonReport(report, context.debug); return false;
            }
        },
        std::chrono::steady_clock::time_point::max());
    if (end == ConsoleTarget::End::Stopped)
        return kExitFailed;
    if (!answered) {
        if (!noted)
            PrintNote("No reply from " + target);
        return kExitFailed;
    }
    if (args.Has("dechunk"))
        reply = DecodeChunked(reply);
    std::string sizeText = SizeToText(size) + "B";
    PrintNote(sizeText.erase(0, sizeText.find_first_not_of(' ')));
    if (context.json)
        PrintLine(JsonObject()
                      .Add("address", target)
                      .Add("size", static_cast<std::int64_t>(size))
                      .Add("reply", reply)
                      .Text());
    else
        PrintBytes(reply);
    return kExitAnswered;
}

} // namespace divezor::cli
