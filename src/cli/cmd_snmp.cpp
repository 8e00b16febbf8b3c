// divezor snmp: SNMPv2c Get or Set of one object, or the seven system values, by the SNMP
// tab's client; with --repeat the Get again after each period.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/snmplines.h"
#include "comm/snmptext.h"
#include "snmp/snmpsend.h"

#include <array>
#include <vector>

namespace divezor::cli {

namespace {

// The value types a Set may carry, as the type list of the SNMP tab offers them.
constexpr std::array<std::int32_t, 14> kSetTypes = {
    SnmpType::Bool,   SnmpType::Integer, SnmpType::OctStr,  SnmpType::Null,    SnmpType::ObjId,
    SnmpType::Enum,   SnmpType::Seq,     SnmpType::SetOf,   SnmpType::IpAddr,  SnmpType::Counter,
    SnmpType::Gauge,  SnmpType::TimeTicks, SnmpType::Opaque, SnmpType::Counter64,
};

struct SnmpJob {
    bool set = false;
    HostPort target;
    std::string community;
    std::vector<std::string> oids;
    std::int32_t type = SnmpType::Integer;
    std::string value;
    int timeoutMs = 5000;
};

std::string CheckedOid(const std::string &oid)
{
    bool digits = false;
    for (const char c : oid) {
        if (OidKeyFilter(c) == 0 || c == 8)
            throw UsageError("--oid must be dotted decimal, not \"" + oid + "\"");
        digits = digits || c != '.';
    }
    if (!digits)
        throw UsageError("--oid must be dotted decimal, not \"" + oid + "\"");
    return oid;
}

SnmpJob ParseJob(const Invocation &args)
{
    SnmpJob job;
    const std::string &action = args.positionals[0];
    if (action != "get" && action != "set" && action != "system")
        throw UsageError("the action must be get, set or system, not \"" + action + "\"");
    job.set = action == "set";
    if (!job.set)
        for (const char *setOption : {"type", "value"})
            if (args.Has(setOption))
                throw UsageError(std::string("--") + setOption + " is for set only");
    if (action == "system" && args.Has("oid"))
        throw UsageError("--oid is not for system");
    if (action != "get" && args.Has("repeat"))
        throw UsageError("--repeat is for get only");
    job.target = ParseHostPort(args.positionals[1], "161");
    job.community = args.Value("community", job.set ? "vostrim" : "tarnel");
    job.timeoutMs = static_cast<int>(args.Number("timeout", 5000, 1, 600000));
    if (action == "system") {
        // sysDescr, sysObjectID, sysUpTime, sysContact, sysName, sysLocation, sysServices.
        for (const char *member : {"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0"})
            job.oids.push_back(ComposeOid("1.3.6.1.2.1.1.", member));
    } else {
        job.oids.push_back(CheckedOid(args.Value("oid", "1.3.6.1.4.1.38783.5.1.1.0")));
    }
    if (job.set) {
        const std::string type = args.Value("type", "INTEGER");
        bool known = false;
        for (const std::int32_t tag : kSetTypes)
            if (SnmpTypeName(tag) == type) {
                job.type = tag;
                known = true;
            }
        if (!known)
            throw UsageError("--type must be one of BOOL, INTEGER, OCTSTR, NULL, OBJID, ENUM, "
                             "SEQ, SETOF, IPADDR, COUNTER, GAUGE, TIMETICKS, OPAQUE, COUNTER64, "
                             "not \"" + type + "\"");
        job.value = args.Value("value", "1");
    }
    return job;
}

// One exchange of one object; its lines printed. The exit status of the exchange.
int Exchange(Context &context, const SnmpJob &job, const std::string &oid)
{
    TSNMPSend client;
    client.Query.Clear();
    client.Query.Version = 1;
    client.Query.PDUType = job.set ? SnmpPdu::SetRequest : SnmpPdu::GetRequest;
    client.Query.Community = job.community;
    client.Query.AddBinding(oid, job.value, job.set ? job.type : SnmpType::Null);
    client.TargetHost = job.target.host;
    client.TargetPort = job.target.port;
    client.Timeout = job.timeoutMs;
    const char *head = job.set ? "SNMP Set:\t" : "SNMP Get:\t";
    const char *direction = job.set ? "To: " : "From: ";
    // A Response that carries an error status is a refusal, shown as the window shows it.
    const bool exchanged = client.Exchange();
    if (!SnmpCommandSucceeded(exchanged, client.Reply)) {
        const std::string failure = SnmpFailureLine(client, exchanged);
        PrintNote(SnmpRequestLine(head, oid, direction, client));
        PrintNote(failure);
        if (context.json)
            PrintLine(JsonObject().Add("oid", oid).Add("ok", false).Add("error", failure).Text());
        return kExitFailed;
    }
    if (context.debug)
        PrintNote(SnmpRequestLine(job.set ? "SNMP Set:\t" : "SNMP GET:\t", oid, direction,
                                  client));
    for (int n = 1; n <= client.Reply.BindingCount(); ++n) {
        const TSNMPMib &binding = *client.Reply.BindingAt(n - 1);
        const std::string value = SnmpValueText(binding);
        if (context.json)
            PrintLine(JsonObject()
                          .Add("oid", binding.OID)
                          .Add("type", SnmpTypeName(binding.ValueType))
                          .Add("value", value)
                          .Add("from", client.HostIP + ":" + client.TargetPort)
                          .Add("ok", true)
                          .Text());
        else
            PrintLine(SnmpResponseLine(n, binding.ValueType, value, true));
    }
    return kExitAnswered;
}

} // namespace

int RunSnmp(Context &context)
{
    const SnmpJob job = ParseJob(context.args);
    const long long period = RepeatPeriodMs(context.args);
    return RunRepeated(context, period, [&] {
        int status = kExitAnswered;
        for (const std::string &oid : job.oids) {
            if (Exchange(context, job, oid) != kExitAnswered)
                status = kExitFailed;
            if (context.console.StopRequested())
                break;
        }
        return status;
    });
}

} // namespace divezor::cli
