// divezor snmp: SNMPv2c Get or Set of one object, or the seven system values, by the SNMP
// tab's client; with --repeat the Get again after each period.
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/snmpjson.h"

#include "comm/snmpcommand.h"
#include "comm/snmplines.h"
#include "comm/snmptext.h"
#include "snmp/ber.h"
#include "util/timestamp.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace divezor::cli {

namespace {

// The requests of one run (one object, or the seven system values) and their common fields.
struct SnmpOptions {
    SnmpJob job;
    std::vector<std::string> oids;
};

std::string CheckedOid(const std::string &oid)
{
    const StrictOid strict = ParseOidStrictly(oid);
    std::string problem = strict.problem;
    for (const std::uint32_t arc : strict.arcs)
        if (arc > kLargestSentOidArc)
            problem = "the arc " + std::to_string(arc) + " is above " +
                      std::to_string(kLargestSentOidArc) + ", the largest this program sends";
    if (!problem.empty())
        throw UsageError("the OID \"" + oid + "\" is refused: " + problem);
    return strict.text;
}

SnmpOptions ParseOptions(const Invocation &args)
{
    SnmpOptions options;
    SnmpJob &job = options.job;
    const std::string &action = args.positionals[0];
    if (action != "get" && action != "set" && action != "system")
        throw UsageError("the action must be get, set or system, not \"" + action + "\"");
    job.action = action == "set" ? SnmpAction::Set : SnmpAction::Get;
    const bool set = job.action == SnmpAction::Set;
    if (!set)
        for (const char *setOption : {"type", "value"})
            if (args.Has(setOption))
                throw UsageError(std::string("--") + setOption + " is for set only");
    if (action == "system" && args.Has("oid"))
        throw UsageError("--oid is not for system");
    if (action != "get" && args.Has("repeat"))
        throw UsageError("--repeat is for get only");
    const HostPort target = ParseHostPort(args.positionals[1], "161");
    job.address = target.host;
    job.port = target.port;
    job.community = args.Value("community", set ? kSnmpWriteCommunity : kSnmpReadCommunity);
    job.timeoutMs = static_cast<int>(args.Number("timeout", 5000, 1, 600000));
    if (action == "system") {
        for (const char *member : kSnmpSystemMembers)
            options.oids.push_back(ComposeOid(kSnmpSystemPrefix, member));
    } else {
        options.oids.push_back(CheckedOid(args.Value("oid", "1.3.6.1.4.1.38783.5.1.1.0")));
    }
    if (set) {
        const std::string type = args.Value("type", "INTEGER");
        const auto known =
            std::find_if(kSnmpSetTypes.begin(), kSnmpSetTypes.end(),
                         [&](std::int32_t tag) { return SnmpTypeName(tag) == type; });
        if (known == kSnmpSetTypes.end())
            throw UsageError("--type must be one of " + SnmpSetTypeNames() + ", not \"" + type +
                             "\"");
        job.type = *known;
        job.value = args.Value("value", "1");
        if (job.type == SnmpType::ObjId)
            job.value = CheckedOid(job.value);
    }
    return options;
}

// Why a Get or Set failed, for the JSON reader: the agent's name of its error status, or
// what became of the request.
std::string FailureName(const SnmpRecord &record)
{
    if (record.succeeded)
        return {};
    if (record.answered)
        return SnmpErrorName(record.errorStatus);
    if (record.source.empty())
        return "not sent";
    return record.source == "0.0.0.0" ? "no reply" : "undecodable reply";
}

std::string RecordJson(const SnmpRecord &record)
{
    const bool set = record.action == SnmpAction::Set;
    JsonArray bindings;
    for (const SnmpBinding &binding : record.bindings)
        bindings.AddRaw(SnmpBindingJson(binding));
    JsonObject json;
    json.Add("time", LocalTimeStamp(record.time))
        .Add("action", set ? "set" : "get")
        .AddBytes("address", record.address)
        .AddRaw("port", record.port)
        .AddBytes("community", record.community)
        .Add("oid", record.oid);
    if (set)
        json.Add("set_type", SnmpTypeName(record.type)).AddBytes("set_value", record.value);
    else
        json.AddRaw("set_type", "null").AddRaw("set_value", "null");
    json.Add("source", record.source)
        .Add("answered", record.answered)
        .Add("ok", record.succeeded)
        .Add("error_status", record.errorStatus)
        .Add("error_index", record.errorIndex)
        .Add("error", FailureName(record))
        .AddRaw("bindings", bindings.Text())
        .AddHex("request", record.request)
        .AddHex("reply", record.reply);
    return json.Text();
}

// One exchange of one object; its lines printed. The exit status of the exchange.
int Exchange(const Context &context, SnmpJob job, const std::string &oid)
{
    job.oid = oid;
    const SnmpRecord record = RunSnmpCommand(job);
    if (context.json)
        PrintLine(RecordJson(record));
    // A Response that carries an error status is a refusal, shown as the window shows it.
    if (!record.succeeded) {
        PrintNote(SnmpRequestLine(record));
        PrintNote(SnmpFailureLine(record));
        return kExitFailed;
    }
    if (context.debug)
        PrintNote(SnmpRequestLine(record));
    if (!context.json) {
        int n = 0;
        for (const SnmpBinding &binding : record.bindings)
            PrintLine(SnmpResponseLine(++n, binding.type, SnmpValueText(binding), true));
    }
    return kExitAnswered;
}

} // namespace

int RunSnmp(Context &context)
{
    const SnmpOptions options = ParseOptions(context.args);
    const long long period = RepeatPeriodMs(context.args);
    return RunRepeated(context, period, [&] {
        int status = kExitAnswered;
        for (const std::string &oid : options.oids) {
            if (Exchange(context, options.job, oid) != kExitAnswered)
                status = kExitFailed;
            if (context.console.StopRequested())
                break;
        }
        return status;
    });
}

} // namespace divezor::cli
