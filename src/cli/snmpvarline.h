// The lines that snmpget -On prints for the bindings of a reply, made from the records.
#pragma once

#include "comm/records.h"

#include <string>

namespace divezor::cli {

/// One binding as `snmpget -On` prints it: ".OID = TYPE: value", e.g.
/// `.1.3.6.1.2.1.1.5.0 = STRING: "name"`; octet strings that are not text as "Hex-STRING: "
/// and their bytes (a line end after each sixteen when more follow), the exceptions of a Get
/// as net-snmp words them. No line end at the end.
std::string SnmpVariableLine(const SnmpBinding &binding);

} // namespace divezor::cli
