// Text forms of SNMP values for the SNMP tab and the trap log: type names, time ticks, the
// plain-text test of octet strings, the object identifier fields' rules, and the agent's error
// statuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace divezor {

class TSNMPRec;

/// The name of a value type: "BOOL", "INTEGER", "OCTSTR", "NULL", "OBJID", "ENUM", "SEQ",
/// "SETOF", "IPADDR", "COUNTER", "GAUGE", "TIMETICKS", "OPAQUE", "COUNTER64"; any other tag
/// gives "UKNOWN" and the tag in decimal.
std::string SnmpTypeName(std::int32_t tag);

/// The type's name as a column of exactly nine characters, padded with blanks or cut.
std::string SnmpTypeColumn(std::int32_t tag);

/// The name of an SNMPv1 generic trap: "coldStart" (0), "warmStart", "linkDown", "linkUp",
/// "authenticationFailure", "egpNeighborLoss", "enterpriseSpecific" (6); any other number in
/// decimal.
std::string GenericTrapName(std::int32_t generic);

/// True for the value types that the codec gives as decimal numbers: BOOL, INTEGER, ENUM,
/// COUNTER, GAUGE, TIMETICKS and COUNTER64.
bool IsSnmpNumberType(std::int32_t tag);

/// True when every byte lies in 0x20 to 0x7F (so also for an empty string).
bool IsPlainText(std::string_view bytes);

/// A time-ticks value text as "<days>d hh:mm:ss", the hundredths dropped. A text that is not
/// an unsigned 32-bit decimal number (up to 4294967295), or is 0, comes back unchanged.
std::string TimeTicksText(std::string_view value);

/// The key filter of the object identifier fields: Backspace (8), "." and the digits pass,
/// every other character becomes 0 (discarded).
char OidKeyFilter(char typed);

/// The object identifier of a command: prefix, ".", id; every ".." folded to "." in three
/// passes (so a run of up to eight dots becomes one); then every blank removed.
std::string ComposeOid(std::string_view prefix, std::string_view id);

/// The standard name of an SNMP error status: "noError" (0), "tooBig", "noSuchName",
/// "badValue", "readOnly", "genErr", "noAccess", "wrongType", "wrongLength", "wrongEncoding",
/// "wrongValue", "noCreation", "inconsistentValue", "resourceUnavailable", "commitFailed",
/// "undoFailed", "authorizationError", "notWritable", "inconsistentName" (18); any other
/// number gives "unknown".
std::string SnmpErrorName(std::int32_t status);

/// True when a Get or Set succeeded: the exchange brought a reply that decoded, and the agent
/// did not refuse the request (error status 0). `exchanged` is what TSNMPSend::Exchange gave.
bool SnmpCommandSucceeded(bool exchanged, const TSNMPRec &reply);

/// What a failed Get or Set shows after "SNMP Error:\t". A reply whose error status is not 0:
/// the status, its name and the error index ("17 notWritable index 1"). No reply, or one that
/// did not decode: the reply's and the query's error statuses ("0 0").
std::string SnmpErrorText(bool exchanged, const TSNMPRec &reply, const TSNMPRec &query);

} // namespace divezor
