// divezor traps: the trap listener until interrupted; one block per trap as the trap log
// shows it, or one JSON object per trap.
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/listenerrun.h"

#include "comm/snmptext.h"
#include "comm/trapblock.h"
#include "comm/trapworker.h"
#include "snmp/snmpsend.h"
#include "util/lines.h"
#include "util/timestamp.h"

#include <algorithm>
#include <cctype>

namespace divezor::cli {

namespace {

using namespace std::chrono_literals;

// The SNMP version that the message's version field stands for.
std::string VersionName(std::int32_t field)
{
    switch (field) {
    case 0: return "1";
    case 1: return "2c";
    case 3: return "3";
    default: return std::to_string(field);
    }
}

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

// The value types whose values the codec gives as decimal numbers.
bool NumberType(std::int32_t type)
{
    switch (type) {
    case SnmpType::Bool:
    case SnmpType::Integer:
    case SnmpType::Enum:
    case SnmpType::Counter:
    case SnmpType::Gauge:
    case SnmpType::TimeTicks:
    case SnmpType::Counter64: return true;
    default: return false;
    }
}

// A decimal integer as JSON writes it; a 64-bit counter stays exact this way.
bool JsonInteger(std::string_view text)
{
    const std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
    return !digits.empty() && (digits == "0" || digits[0] != '0') &&
           std::all_of(digits.begin(), digits.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string BindingJson(const SnmpBinding &binding)
{
    JsonObject object;
    object.AddBytes("oid", binding.oid).Add("type", SnmpTypeName(binding.type));
    if (!NumberType(binding.type))
        object.AddBytes("value", binding.value);
    else
        // A number cut short in the datagram has no value.
        object.AddRaw("value", JsonInteger(binding.value) ? binding.value : "null");
    return object.AddHex("raw", binding.raw).Text();
}

std::string TrapJson(const TrapRecord &trap)
{
    JsonObject object;
    object.Add("time", LocalTimeStamp(trap.arrival))
        .Add("source", trap.source.address)
        .Add("port", static_cast<int>(trap.source.port))
        .Add("length", static_cast<std::int64_t>(trap.length))
        .Add("decoded", trap.decoded);
    if (!trap.decoded)
        return object.Text();
    object.Add("version", VersionName(trap.version));
    if (trap.version > 2)
        object.AddBytes("context", trap.contextName).AddBytes("user", trap.userName);
    else
        object.AddBytes("community", trap.community);
    object.Add("pdu", PduName(trap.pduType));
    if (trap.pduType == SnmpPdu::Trap)
        object.AddBytes("enterprise", trap.enterprise)
            .AddBytes("agent", trap.agentAddress)
            .Add("generic", trap.genericTrap)
            .Add("specific", trap.specificTrap)
            .Add("uptime", trap.timeStamp);
    JsonArray bindings;
    for (const SnmpBinding &binding : trap.bindings)
        bindings.AddRaw(BindingJson(binding));
    return object.AddRaw("bindings", bindings.Text()).Text();
}

} // namespace

int RunTraps(Context &context)
{
    const int port = static_cast<int>(context.args.Number("port", 162, 1, 65535));
    const auto show = [&](const ConsoleEvent &event) {
        const TrapRecord *trap = event.record<TrapRecord>();
        if (!trap)
            return;
        if (context.json)
            PrintLine(TrapJson(*trap));
        if (context.json && !context.debug)
            return;
        const TrapBlock block = TrapBlockOf(*trap);
        if (!context.json)
            for (const std::string &line : block.lines)
                PrintLine(MemoLines(line));
        // The status bar's text, with --debug.
        if (trap->decoded)
            ApplyCommonReport(Report{rcStatusText, block.status, 0}, context.debug);
    };
    TrapPort.Set(std::to_string(port));
    // A receive cycle is 100 ms; the rest is room for a busy machine.
    return RunListener(context,
                       {ListenerKind::TrapListener, StartTrapListener, StopTrapListener, 5s, show});
}

} // namespace divezor::cli
