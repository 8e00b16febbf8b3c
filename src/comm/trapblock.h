// What the trap log shows for one received datagram: a pure function of the datagram, its
// source and the time it came, so that it can be tested and fuzzed without a socket.
#pragma once

#include "snmp/snmpsend.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace divezor {

/// The trap log's block for one datagram and the status bar's text for it.
struct TrapBlock {
    bool decoded = false;           ///< the codec read the datagram
    std::vector<std::string> lines; ///< the trap log's lines, in order; the first one starts
                                    ///< with CR LF, which leaves an empty line above it
    std::string status;             ///< the status text; empty when the datagram did not decode
};

/// Decodes `datagram` into `record` (cleared again afterwards, so that one record serves every
/// datagram) and builds its block. `address` and `port` name the source; `stamp` is the local
/// time of arrival as "yyyymmdd-hhnnss.zzz".
///
/// A decoded message gives the header "Trap v.<version> from: <address>:<port>\tLength: <n>"
/// after the stamp and a tab, "Community: ..." (SNMPv1 and SNMPv2c) or "Context Name:
/// ...\tUser Name: ..." (SNMPv3), then one line per binding: "Timestamp: " and the time ticks
/// for a TIMETICKS value, otherwise "MIB: <oid>\tData: <value>", an octet string that is not
/// plain text as "HEX: " and its hex dump. Anything else gives the one line "Trap from:
/// <address>\tLength: <n> - NOT Decoded!". Texts from the datagram that are shown as they
/// came (community, context and user name, values) have their line-breaking and zero bytes
/// made blanks, so that every field stays on its own line and whole.
TrapBlock BuildTrapBlock(std::string_view datagram, std::string_view address, std::uint16_t port,
                         std::string_view stamp, TSNMPRec &record);

} // namespace divezor
