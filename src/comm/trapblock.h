// One datagram taken by the trap listener: decoded into a record, and the trap log's block made
// from that record. Both are pure functions, so that they can be tested and fuzzed without a
// socket.
#pragma once

#include "comm/records.h"
#include "snmp/snmpsend.h"

#include <string>
#include <string_view>
#include <vector>

namespace divezor {

/// Decodes `datagram`, which came from `source` at `arrival`, into its record. `message` is
/// the codec's record that the listener reuses for every datagram: it is cleared again
/// afterwards. A datagram that the codec does not read gives a record with `decoded` false and
/// only the arrival, source and length set. The record keeps at most kTrapBindingLimit
/// bindings and counts the others.
TrapRecord DecodeTrap(std::string_view datagram, const net::SocketAddress &source, WallTime arrival,
                      TSNMPRec &message);

/// The trap log's block for one datagram and the status bar's text for it.
struct TrapBlock {
    std::vector<std::string> lines; ///< the trap log's lines, in order; the first one starts
                                    ///< with CR LF, which leaves an empty line above it
    std::string status;             ///< the status text; empty when the datagram did not decode
};

/// The block of `trap`. Its first line is CR LF, the arrival as "yyyymmdd-hhnnss.zzz" in local
/// time and a tab, then for a decoded message "Trap v.<version> from: <address>:<port>\tLength:
/// <n>" (an InformRequest adds "\tInform ID: <request id>", and ", repeat" for a retry). An
/// SNMPv1 Trap-PDU's line "Enterprise: <oid>\tAgent: <address>\tGeneric: <name>\tSpecific:
/// <n>" follows, then "Community: ..." (SNMPv1 and SNMPv2c) or "Context Name: ...\tUser Name:
/// ..." (SNMPv3) and one line per binding kept: "Timestamp: " and the time ticks for a
/// TIMETICKS value, otherwise "MIB: <oid>\tData: <value>", an octet string that is not plain
/// text as "HEX: " and its hex dump; the bindings left out make one last line "... <n> more
/// bindings". Anything else gives the one line "Trap from: <address>\tLength:
/// <n> - NOT Decoded!". Texts from the datagram that are shown as they came (community,
/// context and user name, object names and values) have their line-breaking and zero bytes
/// made blanks, so that every field stays on its own line and whole.
TrapBlock TrapBlockOf(const TrapRecord &trap);

/// The block's lines as the trap log shows them, each ended by LF: the leading CR LF makes an
/// empty line before the header.
std::string TrapBlockText(const TrapBlock &block);

} // namespace divezor
