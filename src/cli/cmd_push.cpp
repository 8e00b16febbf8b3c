// divezor push: the push server until interrupted; a line per upload, or one JSON object per
// upload.
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/listenerrun.h"

#include "comm/listenerlog.h"
#include "comm/pushdashboard.h"
#include "comm/pushrequest.h"
#include "comm/pushserver.h"
#include "util/lines.h"
#include "util/timestamp.h"

#include <algorithm>

namespace divezor::cli {

namespace {

// A value the upload names, or null.
void AddValue(JsonObject &object, std::string_view name, const UploadValue &value)
{
    if (const auto &text = value.Preferred())
        object.AddBytes(name, *text);
    else
        object.AddRaw(name, "null");
}

// A time between uploads in seconds, or null before the controller's second upload.
void AddInterval(JsonObject &object, std::string_view name,
                 const std::optional<std::chrono::milliseconds> &interval)
{
    if (interval)
        object.Add(name, static_cast<double>(interval->count()) / 1000.0);
    else
        object.AddRaw(name, "null");
}

std::string UploadJson(const UploadRecord &upload, const PushRow &controller, bool body)
{
    JsonObject object;
    object.Add("time", LocalTimeStamp(upload.arrival))
        .Add("peer", upload.peer.address)
        .Add("port", static_cast<int>(upload.peer.port))
        .Add("size", static_cast<std::int64_t>(upload.upload.size()))
        .Add("received", static_cast<std::int64_t>(upload.received));
    AddValue(object, "id", upload.summary.id);
    AddValue(object, "key", upload.summary.key);
    AddValue(object, "device", upload.summary.device);
    object.Add("answer", upload.notice ? "notice" : "reply")
        .Add("status", upload.notice ? 200 : upload.status);
    if (upload.notice)
        object.AddRaw("reply", "null");
    else
        object.AddBytes("reply", upload.reply);
    // The controller's row of the dashboard, this upload included.
    object.Add("cut", upload.cut).Add("uploads", static_cast<std::int64_t>(controller.uploads));
    AddInterval(object, "interval", controller.lastInterval);
    AddInterval(object, "interval_mean", controller.MeanInterval());
    object.Add("read_errors", static_cast<std::int64_t>(controller.readErrors))
        .Add("cut_uploads", static_cast<std::int64_t>(controller.cutUploads));
    if (body)
        object.AddBytes("body", upload.upload);
    return object.Text();
}

// time, peer, size and the summary, separated by tabs.
std::string UploadLine(const UploadRecord &upload)
{
    std::string line = LocalTimeStamp(upload.arrival) + "\t" + PeerText(upload.peer) + "\t" +
                       std::to_string(upload.upload.size());
    if (const std::string summary = SummaryText(upload.summary); !summary.empty()) {
        // The summary's second line goes on the same line, after a tab.
        std::string flat = MemoLines(summary);
        std::replace(flat.begin(), flat.end(), '\n', '\t');
        line += "\t" + flat;
    }
    return line;
}

} // namespace

int RunPush(Context &context)
{
    const Invocation &args = context.args;
    const int port = static_cast<int>(args.Number("port", 1080, 1, 65535));
    if (args.Has("reply"))
        PostReplyText.Set(args.Value("reply") + "\r\n");
    const bool body = args.Has("body");
    PushServerSetup setup;
    setup.address = ListenAddress(args);
    setup.status = static_cast<int>(args.Number("status", 200, 200, 599));
    const long long wanted = args.Number("count", 0, 1, 1000000000);
    long long answered = 0;
    PushDashboard dashboard;

    const auto show = [&](const ConsoleEvent &event) {
        if (const PushConnection *connection = event.record<PushConnection>()) {
            // The status bar's text, with --debug.
            ApplyCommonReport(Report{rcStatusText, PushConnectionStatus(*connection), 0},
                              context.debug);
            return false;
        }
        const UploadRecord *upload = event.record<UploadRecord>();
        if (!upload)
            return false;
        // A browser's visit is no controller's.
        const std::size_t row = upload->notice ? 0 : dashboard.Fold(SampleOf(*upload));
        if (upload->readError) {
            PrintNote(LocalTimeStamp(upload->arrival) + "\t" + PeerText(upload->peer) + "\t" +
                      PushReadErrorLine(*upload));
            return false;
        }
        if (context.debug)
            ApplyCommonReport(Report{rcLogStamped, PushReceivedTrace(*upload), 0}, true);
        if (context.json) {
            PrintLine(
                UploadJson(*upload, upload->notice ? PushRow{} : dashboard.Rows()[row], body));
        } else {
            PrintLine(UploadLine(*upload));
            if (body)
                PrintLine(MemoLines(upload->upload));
        }
        // --count counts the uploads answered with the reply, not a browser's visits.
        return !upload->notice && ++answered == wanted;
    };
    ServerPort.store(port);
    // A connection lasts at most its time limit; the wait for the end is bounded by it.
    return RunListener(context, {ListenerKind::PushServer,
                                 [&setup] {
                                     StartPushServer(setup);
                                     return true;
                                 },
                                 StopPushServer, kPushConnectionTimeLimit + std::chrono::seconds(5),
                                 show, setup.address});
}

} // namespace divezor::cli
