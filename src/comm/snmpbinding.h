// A decoded binding as the records carry it.
#pragma once

#include "comm/records.h"
#include "snmp/snmpsend.h"

#include <vector>

namespace divezor {

/// The record's form of one binding of a decoded message.
SnmpBinding SnmpBindingOf(const TSNMPMib &binding);

/// Every binding of a decoded message, in message order.
std::vector<SnmpBinding> SnmpBindingsOf(const TSNMPRec &message);

} // namespace divezor
