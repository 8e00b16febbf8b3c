/*
 * Turns the bindings of a decoded SNMP message into the form that the records carry, in message
 * order.
 */
#include "comm/snmpbinding.h"

#include <algorithm>

namespace divezor {

SnmpBinding SnmpBindingOf(const TSNMPMib &binding)
{
    return SnmpBinding{binding.OID, binding.ValueType, binding.Value, binding.Raw};
}

std::vector<SnmpBinding> SnmpBindingsOf(const TSNMPRec &message, std::size_t limit)
{
    // With the default limit the message's own count wins.
    const std::size_t count = std::min(limit, message.Bindings.size());
    std::vector<SnmpBinding> bindings;
    bindings.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        bindings.push_back(SnmpBindingOf(message.Bindings[i]));
    return bindings;
}

} // namespace divezor
