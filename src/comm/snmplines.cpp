#include "comm/snmplines.h"

#include "comm/snmptext.h"
#include "util/format.h"

namespace divezor {

std::string SnmpValueText(const TSNMPMib &binding)
{
    if (binding.ValueType == SnmpType::OctStr && !IsPlainText(binding.Value))
        return "HEX: " + HexDump(binding.Value);
    if (binding.ValueType == SnmpType::TimeTicks)
        return TimeTicksText(binding.Value);
    return binding.Value;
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

std::string SnmpRequestLine(std::string_view head, std::string_view oid,
                            std::string_view direction, const TSNMPSend &client)
{
    std::string line(head);
    line.append(oid).append("\t").append(direction);
    return line + client.HostIP + ':' + client.TargetPort;
}

std::string SnmpFailureLine(const TSNMPSend &client, bool exchanged)
{
    return "SNMP Error:\t" + SnmpErrorText(exchanged, client.Reply, client.Query);
}

} // namespace divezor
