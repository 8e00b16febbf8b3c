// divezor traps: the trap listener until interrupted; one block per trap as the trap log
// shows it, or one JSON object per trap.
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/listenerrun.h"
#include "cli/snmpjson.h"

#include "comm/snmptext.h"
#include "comm/trapblock.h"
#include "comm/trapinform.h"
#include "comm/traplogfile.h"
#include "comm/trapstats.h"
#include "comm/trapworker.h"
#include "snmp/snmpsend.h"
#include "util/lines.h"
#include "util/timestamp.h"

namespace divezor::cli {

namespace {

using namespace std::chrono_literals;

// The SNMP version that the message's version field stands for.
std::string VersionName(std::int32_t field)
{
    // The field is one less than the name for v1 and v2c but equal to it for v3, so 1 gives "2c".
    // A number without a name, such as 2, comes out as its digits.
    switch (field) {
    case 0: return "1";
    case 1: return "2c";
    case 3: return "3";
    default: return std::to_string(field);
    }
}

// A tag outside the list becomes "tag N" with its decimal number, so the "pdu" key in TrapJson has
// text for unknown tags too.
std::string PduName(std::int32_t tag)
{
    switch (tag) {
    case SnmpPdu::GetRequest: return "GetRequest";
    case SnmpPdu::GetNextRequest: return "GetNextRequest";
    case SnmpPdu::Response: return "Response";
    case SnmpPdu::SetRequest: return "SetRequest";
    case SnmpPdu::Trap: return "Trap";
    case SnmpPdu::GetBulkRequest: return "GetBulkRequest";
    case SnmpPdu::InformRequest: return "InformRequest";
    case SnmpPdu::TrapV2: return "SNMPv2-Trap";
    case SnmpPdu::Report: return "Report";
    default: return "tag " + std::to_string(tag);
    }
}

// The keys vary with the message: decoding, version and PDU type each decide which ones follow.
// RunTraps sends the same text to the console and to a JSON log.
std::string TrapJson(const TrapRecord &trap)
{
    JsonObject object;
    object.Add("time", LocalTimeStamp(trap.arrival))
        .Add("source", trap.source.address)
        .Add("port", static_cast<int>(trap.source.port))
        .Add("length", static_cast<std::int64_t>(trap.length))
        .Add("decoded", trap.decoded);
    // A datagram that did not decode ends here, with its arrival, sender and length only; a reader
    // must look at "decoded" before expecting "version" or "bindings".
    if (!trap.decoded)
        return object.Text();
    object.Add("version", VersionName(trap.version));
    // An SNMPv3 message names a user and a context where the older versions carry a community.
    if (trap.version > 2)
        object.AddBytes("context", trap.contextName).AddBytes("user", trap.userName);
    else
        object.AddBytes("community", trap.community);
    object.Add("pdu", PduName(trap.pduType));
    // The v1 Trap PDU has its own header fields and no request id; the other PDU types are given
    // the request id instead.
    if (trap.pduType == SnmpPdu::Trap)
        object.AddBytes("enterprise", trap.enterprise)
            .AddBytes("agent", trap.agentAddress)
            .Add("generic", trap.genericTrap)
            .Add("generic_name", GenericTrapName(trap.genericTrap))
            .Add("specific", trap.specificTrap)
            .Add("uptime", static_cast<std::int64_t>(trap.timeStamp));
    else
        object.Add("request_id", trap.requestId);
    if (trap.pduType == SnmpPdu::InformRequest)
        object.Add("repeat", trap.repeat);
    JsonArray bindings;
    for (const SnmpBinding &binding : trap.bindings)
        bindings.AddRaw(SnmpBindingJson(binding));
    return object.AddRaw("bindings", bindings.Text())
        .Add("more_bindings", static_cast<std::int64_t>(trap.moreBindings))
        .Text();
}

// The log file that --log asks for, or none; `json` tells whether it takes JSON Lines.
std::unique_ptr<TrapLogFile> TrapLogOf(const Invocation &args, bool &json)
{
    // Without --log, `json` is left as it was, so the caller must initialise it and test the
    // returned pointer before relying on it.
    if (!args.Has("log"))
        return nullptr;
    // Only the path is set here; the size and the number of files kept hold their defaults, which
    // serve below as the defaults of --log-size and --log-keep.
    TrapLogSettings settings{args.Value("log")};
    if (settings.path.empty())
        throw UsageError("--log needs a file name");
    const std::string format = args.Value("log-format", "text");
    if (format != "text" && format != "json")
        throw UsageError("--log-format must be text or json, not \"" + format + "\"");
    json = format == "json";
    // The limit is in bytes, from 1 to 2^40.
    settings.maxBytes = static_cast<std::uint64_t>(
        args.Number("log-size", static_cast<long long>(settings.maxBytes), 1, 1LL << 40));
    settings.keep = static_cast<int>(args.Number("log-keep", settings.keep, 1, 1000));
    return std::make_unique<TrapLogFile>(std::move(settings));
}

std::string StatsJson(const TrapStats &stats)
{
    JsonArray senders;
    for (const TrapSender &sender : stats.senders)
        senders.AddRaw(JsonObject()
                           .Add("source", sender.address)
                           .Add("datagrams", static_cast<std::int64_t>(sender.datagrams))
                           .Add("traps", static_cast<std::int64_t>(sender.traps))
                           .Add("last_seen", LocalTimeStamp(sender.lastSeen))
                           .AddBytes("last_trap", sender.lastTrap)
                           .Text());
    const auto count = [](std::uint64_t n) { return static_cast<std::int64_t>(n); };
    // The "type" key tells these objects from the trap objects in the same output, which have no
    // such key.
    return JsonObject()
        .Add("type", "stats")
        .Add("time", LocalTimeStamp(stats.at))
        .Add("final", stats.final)
        .Add("datagrams", count(stats.datagrams))
        .Add("traps", count(stats.traps))
        .Add("informs", count(stats.informs))
        .Add("not_snmp", count(stats.notSnmp))
        .Add("unsupported", count(stats.unsupported))
        .Add("encrypted", count(stats.encrypted))
        .Add("truncated", count(stats.truncated))
        .Add("kernel_drops", count(stats.kernelDrops))
        .Add("rate_last_second", stats.lastSecond)
        .Add("rate_last_minute", stats.lastMinute)
        .AddRaw("senders", senders.Text())
        .Add("senders_dropped", count(stats.sendersDropped))
        .Text();
}

void PrintStats(const TrapStats &stats, bool json)
{
    if (json) {
        PrintLine(StatsJson(stats));
        return;
    }
    PrintLine("");
    PrintLine("Trap counters: " + TrapStatsLine(stats));
    for (const TrapSender &sender : stats.senders) {
        // The cells are taken by position without a check, so TrapSenderCells has to give at least
        // four, in the order of the labels below.
        const std::vector<std::string> cells = TrapSenderCells(sender);
        PrintLine(MemoLines(cells[0] + "\tTraps: " + cells[1] + "\tLast seen: " + cells[2] +
                            "\tLast trap: " + cells[3]));
    }
}

} // namespace

// The options are checked first, so a usage error is thrown before the listener starts. `show`
// holds references to the locals here, which stay alive because RunListener is called within this
// function.
int RunTraps(Context &context)
{
    const Invocation &args = context.args;
    const int port = static_cast<int>(args.Number("port", 162, 1, 65535));
    const std::string address = ListenAddress(args);
    // The presence of the option turns the filter on, not its text, so an empty community is still
    // compared with that of each trap.
    const bool filtered = args.Has("community");
    const std::string community = args.Value("community");
    const bool stats = args.Has("stats");
    const std::string every = args.Value("stats");
    // --stats without a value gives period 0, which means the final counters only; a given value
    // must lie between 1 and 86400 seconds.
    const auto statsPeriod =
        std::chrono::milliseconds(every.empty() ? 0 : ParseSecondsMs(every, 1, 86400, "--stats"));
    auto nextStats = std::chrono::steady_clock::now() + statsPeriod;
    bool logJson = false;
    const std::unique_ptr<TrapLogFile> log = TrapLogOf(args, logJson);
    const auto show = [&](const ConsoleEvent &event) {
        if (const TrapStats *counters = event.record<TrapStats>()) {
            const auto now = std::chrono::steady_clock::now();
            // This is tested only when counters arrive, so a periodic report may come late but not
            // early.
            const bool due = statsPeriod.count() > 0 && now >= nextStats;
            if (stats && (counters->final || due)) {
                PrintStats(*counters, context.json);
                // The next report is counted from this one, not from the time it was due: with a
                // period of 10 s, one due at 10 s but printed at 10.4 s puts the next at 20.4 s or
                // later. Late reports therefore do not bunch up.
                nextStats = now + statsPeriod;
            }
            return false;
        }
        const TrapRecord *trap = event.record<TrapRecord>();
        // With a community asked for, only the v1 and v2c traps that carry it.
        if (!trap ||
            (filtered && !(trap->decoded && trap->version <= 1 && trap->community == community)))
            return false;
        // The JSON text is built once, when the console, the log or both take it.
        if (context.json || (log && logJson)) {
            const std::string json = TrapJson(*trap);
            if (context.json)
                PrintLine(json);
            if (log && logJson)
                log->Append(json + '\n');
        }
        // The text block is still needed with --json when the log is a text log, or when --debug
        // wants the block's status text; otherwise the work ends here.
        if (context.json && !context.debug && !(log && !logJson))
            return false;
        const TrapBlock block = TrapBlockOf(*trap);
        if (log && !logJson)
            log->Append(TrapBlockText(block));
        // This loop is for the console alone: the text log has already received the whole block,
        // with --json or without.
        if (!context.json)
            for (const std::string &line : block.lines)
                PrintLine(MemoLines(line));
        // The status bar's text, with --debug.
        if (trap->decoded)
            ApplyCommonReport(Report{rcStatusText, block.status, 0}, context.debug);
        return false;
    };
    // These three settings are shared with the listener rather than passed to it, so they are
    // stored before RunListener starts it.
    AnswerInforms.store(args.Has("answer-informs"));
    TrapPort.Set(std::to_string(port));
    TrapAddress.Set(address);
    // A receive cycle is 100 ms; the rest is room for a busy machine.
    return RunListener(context, {ListenerKind::TrapListener, StartTrapListener, StopTrapListener,
                                 5s, show, address});
}

} // namespace divezor::cli
