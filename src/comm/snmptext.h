// Text forms of SNMP values for the SNMP tab and the trap log: type names, time ticks, the
// plain-text test of octet strings, and the object identifier fields' rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace divezor {

/// The name of a value type: "BOOL", "INTEGER", "OCTSTR", "NULL", "OBJID", "ENUM", "SEQ",
/// "SETOF", "IPADDR", "COUNTER", "GAUGE", "TIMETICKS", "OPAQUE", "COUNTER64"; any other tag
/// gives "UKNOWN" and the tag in decimal.
std::string SnmpTypeName(std::int32_t tag);

/// The type's name as a column of exactly nine characters, padded with blanks or cut.
std::string SnmpTypeColumn(std::int32_t tag);

/// True when every byte lies in 0x20 to 0x7F (so also for an empty string).
bool IsPlainText(std::string_view bytes);

/// A time-ticks value text as "<days>d hh:mm:ss", the hundredths dropped. A text that is not
/// a 32-bit signed decimal number, or is 0, comes back unchanged.
std::string TimeTicksText(std::string_view value);

/// The key filter of the object identifier fields: Backspace (8), "." and the digits pass,
/// every other character becomes 0 (discarded).
char OidKeyFilter(char typed);

/// The object identifier of a command: prefix, ".", id; every ".." folded to "." in three
/// passes (so a run of up to eight dots becomes one); then every blank removed.
std::string ComposeOid(std::string_view prefix, std::string_view id);

} // namespace divezor
