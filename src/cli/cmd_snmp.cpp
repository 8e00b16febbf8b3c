// divezor snmp: SNMPv2c (or v1) Get of several objects or Set of one, or the seven system
// values, in one request by the SNMP tab's client; with --repeat the Get again after each
// period; or the walk of a subtree, printed as snmpwalk -On prints it.
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/snmpjson.h"
#include "cli/snmpvarline.h"

#include "comm/snmpcommand.h"
#include "comm/snmplines.h"
#include "comm/snmptext.h"
#include "comm/snmpwalk.h"
#include "snmp/ber.h"
#include "util/timestamp.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace divezor::cli {

namespace {

// The request of one run (its objects, or the seven system values) and how to print it.
struct SnmpOptions {
    SnmpJob job;
    bool walk = false;
    int maxRepetitions = kSnmpWalkRepetitions;
    std::string target; ///< HOST[:PORT] as given, as the time-out names it
    bool logForm = false;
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

// A Set's value as the request will carry it: numbers and addresses the encoder would turn
// into something else are refused (it takes signed 32-bit numbers and dotted quads).
std::string CheckedSetValue(std::int32_t type, const std::string &value)
{
    switch (type) {
    case SnmpType::ObjId: return CheckedOid(value);
    case SnmpType::Integer:
    case SnmpType::Counter:
    case SnmpType::Gauge:
    case SnmpType::TimeTicks: {
        const bool unsignedType = type != SnmpType::Integer;
        const long long number =
            ParseNumber(value, unsignedType ? 0 : INT32_MIN, INT32_MAX, "the value");
        return std::to_string(number);
    }
    case SnmpType::IpAddr:
        if (!IsNumericIPv4(value))
            throw UsageError("the IPADDR value \"" + value + "\" is no dotted IPv4 address");
        return value;
    default: return value;
    }
}

// The objects the user names: after the agent, or with --oid; the default object else.
std::vector<std::string> UserOids(const Invocation &args, bool set)
{
    std::vector<std::string> given(args.positionals.begin() + 2, args.positionals.end());
    if (!given.empty() && args.Has("oid"))
        throw UsageError("--oid and objects after the agent exclude each other");
    if (given.empty())
        given.push_back(args.Value("oid", "1.3.6.1.4.1.38783.5.1.1.0"));
    if (set && given.size() > 1)
        throw UsageError("set takes one object");
    std::vector<std::string> oids;
    for (const std::string &oid : given)
        oids.push_back(CheckedOid(oid));
    return oids;
}

// The subtree of a walk: one object, after the agent or with --oid; mib-2 by default, as
// snmpwalk has it. A lone first arc ("1", ".1") walks everything under it.
std::string WalkRoot(const Invocation &args)
{
    if (args.positionals.size() > 3)
        throw UsageError("walk takes one object");
    if (args.positionals.size() == 3 && args.Has("oid"))
        throw UsageError("--oid and objects after the agent exclude each other");
    const std::string root =
        args.positionals.size() == 3 ? args.positionals[2] : args.Value("oid", "1.3.6.1.2.1");
    const std::string_view arc = std::string_view(root).substr(root.rfind('.', 0) == 0 ? 1 : 0);
    if (arc == "0" || arc == "1" || arc == "2")
        return std::string(arc);
    return CheckedOid(root);
}

int SnmpVersion(const Invocation &args)
{
    const std::string version = args.Value("snmp-version", "2c");
    if (version == "2c")
        return 1;
    if (version == "1")
        return 0;
    throw UsageError("--snmp-version must be 1 or 2c (SNMPv3 is not supported), not \"" + version +
                     "\"");
}

SnmpOptions ParseOptions(const Invocation &args)
{
    SnmpOptions options;
    SnmpJob &job = options.job;
    const std::string &action = args.positionals[0];
    if (action != "get" && action != "set" && action != "system" && action != "walk")
        throw UsageError("the action must be get, set, system or walk, not \"" + action + "\"");
    options.walk = action == "walk";
    if (!options.walk && args.Has("max-repetitions"))
        throw UsageError("--max-repetitions is for walk only");
    job.action = action == "set" ? SnmpAction::Set : SnmpAction::Get;
    const bool set = job.action == SnmpAction::Set;
    if (!set)
        for (const char *setOption : {"type", "value"})
            if (args.Has(setOption))
                throw UsageError(std::string("--") + setOption + " is for set only");
    if (action == "system" && (args.Has("oid") || args.positionals.size() > 2))
        throw UsageError("system takes no objects");
    if (action != "get" && args.Has("repeat"))
        throw UsageError("--repeat is for get only");
    options.target = args.positionals[1];
    const HostPort target = ParseHostPort(options.target, "161");
    job.address = target.host;
    job.port = target.port;
    job.community = args.Value("community", set ? kSnmpWriteCommunity : kSnmpReadCommunity);
    job.timeoutMs = static_cast<int>(args.SecondsMs("timeout", 5000, 0.001, 600));
    job.retries = static_cast<int>(args.Number("retries", 0, 0, 100));
    job.version = SnmpVersion(args);
    if (action == "system") {
        for (const char *member : kSnmpSystemMembers)
            job.oids.push_back(ComposeOid(kSnmpSystemPrefix, member));
    } else if (options.walk) {
        job.oids = {WalkRoot(args)};
        options.maxRepetitions = static_cast<int>(
            args.Number("max-repetitions", kSnmpWalkRepetitions, 1, kSnmpWalkMaxRepetitions));
    } else {
        job.oids = UserOids(args, set);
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
        job.value = CheckedSetValue(job.type, args.Value("value", "1"));
    }
    options.logForm = args.Has("log-form");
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
    JsonArray oids;
    for (const std::string &oid : record.oids)
        oids.AddRaw(JsonString(oid));
    JsonObject json;
    json.Add("time", LocalTimeStamp(record.time))
        .Add("action", set ? "set" : "get")
        .AddBytes("address", record.address)
        .AddRaw("port", record.port)
        .AddBytes("community", record.community)
        .Add("oid", record.oids.empty() ? std::string() : record.oids.front())
        .AddRaw("oids", oids.Text());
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
        .Add("attempts", record.attempts)
        .AddRaw("bindings", bindings.Text())
        .AddHex("request", record.request)
        .AddHex("reply", record.reply);
    return json.Text();
}

// The one exchange of a run; its lines printed. The exit status of the exchange.
int Exchange(const Context &context, const SnmpOptions &options)
{
    const SnmpRecord record = RunSnmpCommand(options.job);
    if (context.json)
        PrintLine(RecordJson(record));
    if (context.debug || (!record.succeeded && record.source != "0.0.0.0"))
        PrintNote(SnmpRequestLine(record));
    // Silence is worded as snmpget words it; a refusal is shown as the window shows it.
    if (!record.succeeded) {
        PrintNote(record.source == "0.0.0.0" ? "Timeout: No Response from " + options.target + "."
                                             : SnmpFailureLine(record));
        return kExitFailed;
    }
    if (!context.json) {
        int n = 0;
        for (const SnmpBinding &binding : record.bindings)
            PrintLine(options.logForm
                          ? SnmpResponseLine(++n, binding.type, SnmpValueText(binding), true)
                          : SnmpVariableLine(binding));
    }
    return kExitAnswered;
}

// The walk of a run: each batch of objects printed as it comes, then how the walk ended, as
// snmpwalk words it. The exit status of the walk.
int Walk(const Context &context, const SnmpOptions &options)
{
    SnmpWalkJob job;
    job.address = options.job.address;
    job.port = options.job.port;
    job.community = options.job.community;
    job.root = options.job.oids.front();
    job.timeoutMs = options.job.timeoutMs;
    job.retries = options.job.retries;
    job.version = options.job.version;
    job.maxRepetitions = options.maxRepetitions;
    int n = 0;
    const SnmpWalkRecord record = RunSnmpWalk(job, [&](std::vector<SnmpBinding> objects) {
        std::string lines;
        for (const SnmpBinding &object : objects) {
            lines += context.json        ? SnmpBindingJson(object)
                     : options.logForm ? SnmpWalkObjectLine(++n, object, true)
                                       : SnmpVariableLine(object);
            lines += '\n';
        }
        PrintBytes(lines);
    });
    if (context.debug)
        PrintNote(SnmpWalkSummaryLine(record));
    switch (record.end) {
    case SnmpWalkEnd::NoReply:
        PrintNote(record.source == "0.0.0.0" ? "Timeout: No Response from " + options.target
                                             : SnmpWalkRequestLine(record) + '\n' +
                                                   SnmpWalkErrorLine(record));
        return kExitFailed;
    case SnmpWalkEnd::ErrorStatus:
        PrintNote(SnmpWalkRequestLine(record) + '\n' + SnmpWalkErrorLine(record));
        return kExitFailed;
    case SnmpWalkEnd::NotIncreasing:
        PrintNote("Error: OID not increasing: ." + record.before + "\n >= ." + record.after +
                  '\n');
        return kExitFailed;
    case SnmpWalkEnd::EndOfMib:
        if (!context.json)
            PrintLine("End of MIB");
        return kExitAnswered;
    default: return kExitAnswered;
    }
}

} // namespace

int RunSnmp(Context &context)
{
    const SnmpOptions options = ParseOptions(context.args);
    if (options.walk)
        return Walk(context, options);
    const long long period = RepeatPeriodMs(context.args);
    return RunRepeated(context, period, [&] { return Exchange(context, options); });
}

} // namespace divezor::cli
