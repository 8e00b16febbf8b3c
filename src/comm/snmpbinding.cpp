#include "comm/snmpbinding.h"

namespace divezor {

SnmpBinding SnmpBindingOf(const TSNMPMib &binding)
{
    return SnmpBinding{binding.OID, binding.ValueType, binding.Value, binding.Raw};
}

std::vector<SnmpBinding> SnmpBindingsOf(const TSNMPRec &message)
{
    std::vector<SnmpBinding> bindings;
    bindings.reserve(message.Bindings.size());
    for (const TSNMPMib &binding : message.Bindings)
        bindings.push_back(SnmpBindingOf(binding));
    return bindings;
}

} // namespace divezor
