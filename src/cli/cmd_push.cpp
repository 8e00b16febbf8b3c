// divezor push: the push server until interrupted; a line per upload.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/pushrequest.h"
#include "comm/pushserver.h"
#include "util/lines.h"

#include <algorithm>

namespace divezor::cli {

namespace {

// One connection as the push server reports it: "Connection from: <peer>; <time>", the
// decoded upload, then "End... <time>".
class UploadLines {
public:
    UploadLines(bool json, bool body) : json_(json), body_(body) {}

    void Apply(const Report &report)
    {
        if (report.code == rcPushData) {
            upload_ = report.text;
            received_ = true;
            return;
        }
        if (report.code != rcPushLine)
            return;
        const std::string &text = report.text;
        static constexpr std::string_view kConnection = "Connection from: ";
        if (text.rfind(kConnection, 0) == 0) {
            const std::size_t split = text.find("; ");
            peer_ = text.substr(kConnection.size(), split - kConnection.size());
            time_ = split == std::string::npos ? std::string() : text.substr(split + 2);
            received_ = false;
        } else if (text.rfind("End... ", 0) == 0) {
            if (received_)
                Print();
        } else if (text.rfind("Read Error: ", 0) == 0) {
            PrintNote(time_ + "\t" + peer_ + "\t" + text);
        } else if (text.rfind("Listen at port ", 0) == 0 && !listening_) {
            listening_ = true;
            PrintNote(text);
        }
    }

private:
    void Print() const
    {
        const std::string summary = PushSummary(upload_);
        if (json_) {
            JsonObject record;
            record.Add("time", time_)
                .Add("peer", peer_)
                .Add("size", static_cast<std::int64_t>(upload_.size()))
                .Add("summary", MemoLines(summary));
            if (body_)
                record.Add("body", upload_);
            PrintLine(record.Text());
            return;
        }
        std::string line = time_ + "\t" + peer_ + "\t" + std::to_string(upload_.size());
        if (!summary.empty()) {
            // The summary's second line goes on the same line, after a tab.
            std::string flat = MemoLines(summary);
            std::replace(flat.begin(), flat.end(), '\n', '\t');
            line += "\t" + flat;
        }
        PrintLine(line);
        if (body_)
            PrintLine(MemoLines(upload_));
    }

    const bool json_;
    const bool body_;
    bool listening_ = false;
    bool received_ = false;
    std::string peer_;
    std::string time_;
    std::string upload_;
};

} // namespace

int RunPush(Context &context)
{
    const Invocation &args = context.args;
    const int port = static_cast<int>(args.Number("port", 1080, 1, 65535));
    if (args.Has("reply"))
        PostReplyText.Set(args.Value("reply") + "\r\n");

    UploadLines uploads(context.json, args.Has("body"));
    bool ended = false;
    const auto apply = [&](const ConsoleEvent &event) {
        if (!event.report())
            return false;
        const Report &report = *event.report();
        if (report.code == rcPushServerIdle) {
            ended = true;
            return true;
        }
        if (!ApplyCommonReport(report, context.debug))
            uploads.Apply(report);
        return false;
    };
    ServerPort.store(port);
    StartPushServer();
    if (context.console.Pump(apply, std::chrono::steady_clock::time_point::max()) ==
        ConsoleTarget::End::Done)
        return kExitFailed; // it ended by itself: it could not listen
    // Interrupted: the server answers what has arrived, closes its sockets and ends.
    StopPushServer();
    // A connection lasts at most its time limit; the wait is bounded by it.
    context.console.Pump(apply, std::chrono::steady_clock::now() + kPushConnectionTimeLimit +
                                    std::chrono::seconds(5),
                         false);
    return ended ? kExitAnswered : kExitFailed;
}

} // namespace divezor::cli
