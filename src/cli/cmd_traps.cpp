// divezor traps: the trap listener until interrupted; one block per trap as the trap log
// shows it.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/trapworker.h"
#include "util/lines.h"

#include <vector>

namespace divezor::cli {

namespace {

// The lines of one trap's block: each block's first line starts with CR LF (the empty line
// above it in the log). With --json a block is printed when the next begins, or when the
// listener has been quiet for a moment, or at the end.
class TrapBlocks {
public:
    explicit TrapBlocks(bool json) : json_(json) {}

    void Line(const std::string &text)
    {
        const bool first = text.rfind("\r\n", 0) == 0;
        if (!json_) {
            PrintLine(MemoLines(text));
            return;
        }
        if (first)
            Flush();
        lines_.push_back(first ? text.substr(2) : text);
    }

    void Flush()
    {
        if (lines_.empty())
            return;
        std::string array = "[";
        for (const std::string &line : lines_)
            array += (array.size() > 1 ? "," : "") + JsonString(line);
        PrintLine(JsonObject().AddRaw("trap", array + "]").Text());
        lines_.clear();
    }

private:
    const bool json_;
    std::vector<std::string> lines_;
};

} // namespace

int RunTraps(Context &context)
{
    const int port = static_cast<int>(context.args.Number("port", 162, 1, 65535));
    TrapBlocks blocks(context.json);
    bool ended = false;
    const auto apply = [&](const ConsoleEvent &event) {
        if (!event.report())
            return false;
        const Report &report = *event.report();
        switch (report.code) {
        case rcTrapIdle: ended = true; return true;
        case rcTrapLine: blocks.Line(report.text); return false;
        case rcTrapText:
            if (context.debug)
                PrintNote(report.text);
            return false;
        case rcStatusText:
            // The listener says once that it listens: the sign that it is ready.
            if (context.debug || report.text.rfind("SNMP Trap listening at ", 0) == 0)
                PrintNote(report.text);
            return false;
        default: ApplyCommonReport(report, context.debug); return false;
        }
    };
    TrapPort.Set(std::to_string(port));
    if (!StartTrapListener()) {
        ApplyWaitingReports(context);
        return kExitFailed;
    }
    ConsoleTarget::End end;
    do {
        // A block's lines come together: a quiet moment ends the last block.
        end = context.console.Pump(apply, std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(200));
        if (end == ConsoleTarget::End::TimedOut)
            blocks.Flush();
    } while (end == ConsoleTarget::End::TimedOut);
    if (end == ConsoleTarget::End::Done) {
        blocks.Flush();
        return kExitFailed; // it ended by itself: it could not bind its port
    }
    StopTrapListener();
    context.console.Pump(apply, std::chrono::steady_clock::now() + std::chrono::seconds(5), false);
    blocks.Flush();
    return ended ? kExitAnswered : kExitFailed;
}

} // namespace divezor::cli
