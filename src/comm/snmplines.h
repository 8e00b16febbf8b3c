// The lines that SNMP Get and Set add to the log, for the window and the command line alike.
#pragma once

#include "snmp/snmpsend.h"

#include <string>
#include <string_view>

namespace divezor {

/// A Get binding's value as the log shows it: an octet string that is not plain text as
/// "HEX: " and its hex dump, time ticks as days and time, anything else as it came.
std::string SnmpValueText(const TSNMPMib &binding);

/// "Response MIB <n>:" then, with `withType`, a blank, the nine-character type column and a
/// tab, else a tab; then `value`.
std::string SnmpResponseLine(int n, std::int32_t type, std::string_view value, bool withType);

/// The request line, e.g. "SNMP GET:\t<oid>\tFrom: <address>:<port>": `head` carries the
/// words up to the object, `direction` "From: " or "To: ".
std::string SnmpRequestLine(std::string_view head, std::string_view oid,
                            std::string_view direction, const TSNMPSend &client);

/// The line that ends a failed Get or Set: "SNMP Error:\t" and SnmpErrorText (the agent's
/// error status, its name and index, or both records' statuses when no reply came).
/// `exchanged` is what TSNMPSend::Exchange gave.
std::string SnmpFailureLine(const TSNMPSend &client, bool exchanged);

} // namespace divezor
