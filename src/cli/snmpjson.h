// The JSON form of an SNMP binding, for every command that prints bindings.
#pragma once

#include "comm/records.h"

#include <string>

namespace divezor::cli {

/// One binding as a JSON object: oid, type (its name), value (a JSON number for the number
/// types, null when the datagram cut such a number short; otherwise the bytes, lossless), text
/// (the value as the text output shows it) and raw (the value's content octets as hex).
std::string SnmpBindingJson(const SnmpBinding &binding);

} // namespace divezor::cli
