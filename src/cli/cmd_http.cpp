// divezor http: one request to a controller by the HTTP request worker; the raw reply to
// standard output or to a file.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/chunked.h"
#include "comm/httprequest.h"
#include "comm/httpworker.h"
#include "net/endpoint.h"
#include "util/format.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

namespace divezor::cli {

namespace {

/// `curl -f` ends with this status when the reply's status is 400 or more; scripts written
/// for curl test for it.
constexpr int kExitHttpError = 22;

// Where the request goes and, when a URL names one, the path it asks for.
struct HttpTarget {
    Endpoint endpoint;
    std::string path; ///< empty when the target names none
};

// "[http://]host[:port][/path]", an IPv6 address in brackets. Stricter than the window's
// address field: what cannot be sent as written is refused instead of trimmed.
HttpTarget ParseTarget(const std::string &text)
{
    std::string_view rest = text;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        const std::string_view name = rest.substr(0, scheme);
        if (AsciiEqualNoCase(name, "https"))
            throw UsageError("https is not spoken: divezor http speaks plain HTTP, as the "
                             "controllers do; write http:// or no scheme");
        if (!AsciiEqualNoCase(name, "http"))
            throw UsageError("the scheme \"" + std::string(name) + "\" is not http");
        rest.remove_prefix(scheme + 3);
    }
    const auto pathAt = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, pathAt);
    HttpTarget target;
    if (pathAt != std::string_view::npos) {
        target.path = std::string(rest.substr(pathAt));
        // A fragment names a place in the page; it never goes out.
        target.path.erase(std::min(target.path.find('#'), target.path.size()));
        if (!target.path.empty() && target.path.front() == '?')
            target.path.insert(0, "/");
    }
    for (const char c : target.path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            throw UsageError("the path in \"" + text +
                             "\" holds a blank or a control character (write %20 for a blank)");
    if (authority.find('@') != std::string_view::npos)
        throw UsageError("a user in the URL is not sent; use --user and DIVEZOR_PASSWORD");

    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            throw UsageError("no \"]\" after the IPv6 address in \"" + text + "\"");
        target.endpoint.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            throw UsageError("\"" + std::string(after) + "\" after the IPv6 address in \"" + text +
                             "\" is no port");
        port = after.empty() ? "80" : after.substr(1);
    } else {
        const auto colon = authority.find(':');
        target.endpoint.host = std::string(authority.substr(0, colon));
        port = colon == std::string_view::npos ? "80" : authority.substr(colon + 1);
    }
    if (target.endpoint.host.empty())
        throw UsageError("no host in \"" + text + "\"");
    target.endpoint.port = std::to_string(ParseNumber(port, 1, 65535, "the port"));
    return target;
}

std::string ErrnoText(int error)
{
    return std::generic_category().message(error);
}

// The whole of a file or of standard input. A directory, a missing file or a read error is
// a mistake in the command line.
std::string ReadRequestFile(const std::string &name)
{
    std::error_code error;
    if (name != "-" && std::filesystem::is_directory(name, error))
        throw UsageError("the request file \"" + name + "\" is a directory");
    std::ifstream file;
    if (name != "-") {
        file.open(name, std::ios::binary);
        if (!file)
            throw UsageError("cannot read the request file \"" + name + "\": " + ErrnoText(errno));
    }
    std::istream &in = name == "-" ? std::cin : file;
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure &) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad())
        throw UsageError("cannot read the request file \"" + name + "\"");
    return text;
}

// A file ends with a line end that is no line of the request: the trailing ones are dropped.
std::string RequestFromFile(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return RequestFromLines(text);
}

// The status code of a reply that starts with an HTTP status line, as curl reads it.
std::optional<int> ReplyStatus(std::string_view reply)
{
    if (reply.substr(0, 5) != "HTTP/")
        return std::nullopt;
    const auto blank = reply.find(' ');
    if (blank == std::string_view::npos || reply.size() < blank + 4)
        return std::nullopt;
    int code = 0;
    for (const char c : reply.substr(blank + 1, 3)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        code = code * 10 + (c - '0');
    }
    return code;
}

// Where the reply goes: standard output, or the file of --output, created when the command
// starts as the shell's ">" creates it.
class ReplyOutput {
public:
    explicit ReplyOutput(const std::string &name) : name_(name)
    {
        if (name_.empty())
            return;
        file_.reset(std::fopen(name_.c_str(), "wb"));
        if (!file_)
            throw UsageError("cannot write the output file \"" + name_ + "\": " + ErrnoText(errno));
    }

    /// Writes `bytes`; false, with the reason as a note, when the file refuses them.
    bool Write(std::string_view bytes)
    {
        if (!file_) {
            PrintBytes(bytes);
            return true;
        }
        std::FILE *file = file_.release();
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const int writeError = errno;
        const bool closed = std::fclose(file) == 0;
        if (written && closed)
            return true;
        PrintNote("divezor: cannot write the output file \"" + name_ +
                  "\": " + ErrnoText(written ? errno : writeError));
        return false;
    }

private:
    struct Closer {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    std::string name_;
    std::unique_ptr<std::FILE, Closer> file_;
};

// How the reply is shown.
struct ShowOptions {
    bool dechunk = false;
    bool json = false;
    bool fail = false;
    bool silent = false;
};

void Note(const ShowOptions &show, const std::string &text)
{
    if (!show.silent)
        PrintNote(text);
}

// The exchange's notes to standard error, then its reply (as one JSON object with `json`).
// Returns the exit status.
int ShowEnd(const HttpReply &end, const Endpoint &endpoint, const ShowOptions &show,
            ReplyOutput &output)
{
    if (end.connectError)
        PrintNote(HttpConnectFailureText(end.connectError));
    if (!end.failure.empty())
        PrintNote(end.failure);
    if (!end.answered) {
        if (!end.connectError && end.failure.empty())
            PrintNote("No reply from " + HostPortText(endpoint.host, endpoint.port));
        return kExitFailed;
    }
    if (!end.cut.empty())
        Note(show, end.cut);
    std::string sizeText = SizeToText(static_cast<std::int64_t>(end.reply.size())) + "B";
    Note(show, sizeText.erase(0, sizeText.find_first_not_of(' ')));

    const std::optional<int> status = ReplyStatus(end.reply);
    if (show.fail && status && *status >= 400) {
        PrintNote("The requested URL returned error: " + std::to_string(*status));
        return kExitHttpError;
    }
    std::string decoded;
    if (show.dechunk)
        decoded = DecodeChunked(end.reply);
    const std::string &reply = show.dechunk ? decoded : end.reply;
    if (!show.json)
        return output.Write(reply) ? kExitAnswered : kExitFailed;
    JsonObject object;
    object.Add("address", end.host)
        .Add("port", static_cast<std::int64_t>(ParseNumber(endpoint.port, 1, 65535, "port")))
        .Add("size", static_cast<std::int64_t>(end.reply.size()))
        .AddBytes("reply", reply);
    if (end.cut.empty())
        object.AddRaw("cut", "null");
    else
        object.Add("cut", end.cut);
    object.AddRaw("status", status ? std::to_string(*status) : "null");
    return output.Write(object.Text() + "\n") ? kExitAnswered : kExitFailed;
}

} // namespace

int RunHttp(Context &context)
{
    const auto started = std::chrono::steady_clock::now();
    const Invocation &args = context.args;
    if (args.Has("status") && args.Has("request"))
        throw UsageError("--status and --request exclude each other");
    const HttpTarget parsed = ParseTarget(args.positionals[0]);
    const Endpoint &endpoint = parsed.endpoint;
    if (!parsed.path.empty() && args.Has("request"))
        throw UsageError("the URL's path and --request exclude each other: the request file "
                         "holds the request line");
    if (!parsed.path.empty() && args.Has("status"))
        throw UsageError("--status asks for status.xml, the URL for " + parsed.path);
    const long long maxTimeMs = args.SecondsMs("max-time", 0, 0.001, 86400);
    const ShowOptions show{args.Has("dechunk"), context.json, args.Has("fail"), args.Has("silent")};
    const std::string target = HostPortText(endpoint.host, endpoint.port);

    std::string request;
    std::string note;
    if (args.Has("request")) {
        request = RequestFromFile(ReadRequestFile(args.Value("request")));
        note = "Sending customt HTTP command to " + target;
    } else if (!parsed.path.empty()) {
        request = "GET " + parsed.path + " HTTP/1.1\r\n\r\n";
        note = "Getting " + parsed.path + " from : " + target;
    } else {
        const Credentials credentials = CredentialsOf(args);
        request = StatusProbeRequest(credentials.user, credentials.password);
        note = "Getting status.xml from : " + target + " as " + credentials.user;
    }
    ReplyOutput output(args.Value("output"));
    Note(show, note);

    StartHttpGet(endpoint.host, endpoint.port, std::move(request), context.console.Canceller());
    int status = kExitFailed;
    std::int64_t received = 0;
    bool shown = false;
    const auto deadline = maxTimeMs > 0 ? started + std::chrono::milliseconds(maxTimeMs)
                                        : std::chrono::steady_clock::time_point::max();
    const auto end = context.console.Pump(
        [&](const ConsoleEvent &event) {
            if (const auto *reply = event.record<HttpReply>()) {
                status = ShowEnd(*reply, endpoint, show, output);
                shown = true;
                return false;
            }
            const Report *report = event.report();
            if (report && report->code == rcHttpIdle)
                return true;
            if (report && report->code == rcHttpSize)
                received = report->number;
            if (report)
                ApplyCommonReport(*report, context.debug);
            return false;
        },
        deadline);
    if (end == ConsoleTarget::End::Done)
        return status;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // Interrupted or out of time: the worker's waits end at once, and it closes its connection.
    context.console.Canceller()->Cancel();
    context.console.Pump(
        [](const ConsoleEvent &event) {
            const Report *report = event.report();
            return report && report->code == rcHttpIdle;
        },
        std::chrono::steady_clock::now() + std::chrono::seconds(5), false);
    if (end == ConsoleTarget::End::Stopped)
        return kExitFailed;
    if (!shown) {
        PrintNote("Operation timed out after " + std::to_string(spent.count()) +
                  " milliseconds with " + std::to_string(received) + " bytes received");
        return kExitFailed;
    }
    return status;
}

} // namespace divezor::cli
