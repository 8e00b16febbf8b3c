// A decoded binding as the records carry it.
#pragma once

#include "comm/records.h"
#include "snmp/snmpsend.h"

#include <vector>

namespace divezor {

/// The record's form of one binding of a decoded message.
SnmpBinding SnmpBindingOf(const TSNMPMib &binding);

/// The bindings of a decoded message in message order: every one, or the first `limit`.
std::vector<SnmpBinding> SnmpBindingsOf(const TSNMPRec &message,
                                        std::size_t limit = static_cast<std::size_t>(-1));

} // namespace divezor
