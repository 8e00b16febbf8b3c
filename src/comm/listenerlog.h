// The texts that the two listeners' records show: their states, the push server's connections
// and uploads. Made here once, for the window's adapter and for the command line alike.
#pragma once

#include "comm/records.h"

#include <string>

namespace divezor {

/// What a listener's log says when it listens: "Listen at port <port>" (the push server's
/// memo) or "SNMP Trap listening at UDP port <port>".
std::string ListeningText(const ListenerState &state);

/// The status bar's text for a state, empty when the state shows none: "HTTP Server Start."
/// as the push server starts, the listening text as the trap listener listens, and the failure
/// ("HTTP Listen failed with error code: " or "SNMP Trap failed with error code: ", the error
/// number, " : " and its description).
std::string ListenerStatusText(const ListenerState &state);

/// "<address>:<port>"
std::string PeerText(const net::SocketAddress &peer);

/// "Connection from: <address>:<port>; <arrival as yyyymmdd-hhnnss.zzz>"
std::string PushConnectionLine(const PushConnection &connection);

/// "HTTP from: <address>"
std::string PushConnectionStatus(const PushConnection &connection);

/// "Read Error: <error number>", for an upload whose first read failed.
std::string PushReadErrorLine(const UploadRecord &upload);

/// "Received: <decoded size> Bytes", then CR LF and the summary when the upload names anything.
std::string PushReceivedLine(const UploadRecord &upload);

/// The debug line "Received from: <address>:<port> Length: <decoded size>".
std::string PushReceivedTrace(const UploadRecord &upload);

/// "End... <end as yyyymmdd-hhnnss.zzz>" and CR LF, which leaves an empty line below it.
std::string PushEndLine(const UploadRecord &upload);

} // namespace divezor
