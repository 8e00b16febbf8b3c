/*
 * Builds log lines from the records of SNMP commands, as text without a line end. The response
 * line takes its value as finished text, which SnmpValueText prepares from a binding.
 */
#include "comm/snmplines.h"

#include "comm/snmptext.h"
#include "util/format.h"

namespace divezor {

std::string SnmpValueText(const SnmpBinding &binding)
{
    // A tab or line break counts as not plain, so such a string is shown as hex; an empty one is
    // plain and stays empty.
    if (binding.type == SnmpType::OctStr && !IsPlainText(binding.value))
        return "HEX: " + HexDump(binding.value);
    if (binding.type == SnmpType::TimeTicks)
        return TimeTicksText(binding.value);
    return binding.value;
}

std::string SnmpResponseLine(int n, std::int32_t type, std::string_view value, bool withType)
{
    std::string line = "Response MIB " + std::to_string(n) + ':';
    if (withType)
        line += ' ' + SnmpTypeColumn(type);
    line += '\t';
    line.append(value);
    return line;
}

std::string SnmpRequestLine(const SnmpRecord &record)
{
    const bool set = record.action == SnmpAction::Set;
    // Only a Get that succeeded shouts its name.
    const char *head = set ? "SNMP Set:\t" : record.succeeded ? "SNMP GET:\t" : "SNMP Get:\t";
    std::string oids;
    for (const std::string &oid : record.oids)
        oids += (oids.empty() ? "" : " ") + oid;
    return head + oids + '\t' + (set ? "To: " : "From: ") + record.source + ':' + record.port;
}

std::string SnmpFailureLine(const SnmpRecord &record)
{
    return "SNMP Error:\t" + record.errorText;
}

} // namespace divezor
