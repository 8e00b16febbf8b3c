#include "comm/trapblock.h"

#include "comm/snmptext.h"
#include "util/format.h"

namespace divezor {

namespace {

std::string ArrivalLine(std::string_view stamp, std::string_view what)
{
    std::string line = "\r\n";
    line += stamp;
    line += '\t';
    line += what;
    return line;
}

std::string BindingLine(const TSNMPMib &binding)
{
    if (binding.ValueType == SnmpType::TimeTicks)
        return "Timestamp: " + TimeTicksText(binding.Value);
    const std::string value = binding.ValueType == SnmpType::OctStr && !IsPlainText(binding.Value)
                                  ? "HEX: " + HexDump(binding.Value)
                                  : ControlsToSpaces(binding.Value);
    // A binding's name comes from the network too: a malformed one may be any bytes.
    return "MIB: " + ControlsToSpaces(binding.OID) + "\tData: " + value;
}

} // namespace

TrapBlock BuildTrapBlock(std::string_view datagram, std::string_view address, std::uint16_t port,
                         std::string_view stamp, TSNMPRec &record)
{
    TrapBlock block;
    const std::string length = std::to_string(datagram.size());
    block.decoded = record.Decode(datagram);
    if (!block.decoded) {
        block.lines.push_back(ArrivalLine(stamp, "Trap from: " + std::string(address) +
                                                     "\tLength: " + length + " - NOT Decoded!"));
        record.Clear();
        return block;
    }
    const std::string from = "Trap v." + std::to_string(record.Version) + " from: " +
                             std::string(address);
    block.lines.reserve(2 + record.Bindings.size());
    block.lines.push_back(
        ArrivalLine(stamp, from + ":" + std::to_string(port) + "\tLength: " + length));
    block.status = from;
    if (record.Version > 2)
        block.lines.push_back("Context Name: " + ControlsToSpaces(record.ContextName) +
                              "\tUser Name: " + ControlsToSpaces(record.UserName));
    else
        block.lines.push_back("Community: " + ControlsToSpaces(record.Community));
    for (const TSNMPMib &binding : record.Bindings)
        block.lines.push_back(BindingLine(binding));
    record.Clear();
    return block;
}

} // namespace divezor
