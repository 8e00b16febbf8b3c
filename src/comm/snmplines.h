// The lines that SNMP Get and Set add to the log, for the window and the command line alike.
#pragma once

#include "comm/snmpcommand.h"

#include <string>
#include <string_view>

namespace divezor {

/// A Get binding's value as the log shows it: an octet string that is not plain text as
/// "HEX: " and its hex dump, time ticks as days and time, anything else as it came.
std::string SnmpValueText(const SnmpBinding &binding);

/// "Response MIB <n>:" then, with `withType`, a blank, the nine-character type column and a
/// tab, else a tab; then `value`.
std::string SnmpResponseLine(int n, std::int32_t type, std::string_view value, bool withType);

/// The request line: "SNMP GET:\t<oid>\tFrom: <source>:<port>" for a Get that succeeded,
/// "SNMP Get:\t..." for one that failed, "SNMP Set:\t<oid>\tTo: <source>:<port>" for a Set.
/// Several objects stand in <oid> separated by blanks.
std::string SnmpRequestLine(const SnmpRecord &record);

/// The line that ends a failed Get or Set: "SNMP Error:\t" and the record's error text (the
/// agent's error status, its name and index, or both records' statuses when no reply came).
std::string SnmpFailureLine(const SnmpRecord &record);

} // namespace divezor
