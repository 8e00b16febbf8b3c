/*
 * Turns listener and upload records into the text shown for them. Each function builds its string
 * from the record alone and keeps no state, so calls may come in any order. Peer addresses with a
 * port go through PeerText, and failures through ErrorText, which keeps their form uniform.
 */
#include "comm/listenerlog.h"

#include "comm/pushrequest.h"
#include "util/errortext.h"
#include "util/timestamp.h"

namespace divezor {

std::string PeerText(const net::SocketAddress &peer)
{
    return peer.address + ":" + std::to_string(peer.port);
}

std::string ListeningText(const ListenerState &state)
{
    // Any listener kind other than PushServer gets the trap wording, so a new kind would need its
    // own branch here and in ListenerStatusText.
    return (state.listener == ListenerKind::PushServer ? "Listen at port "
                                                       : "SNMP Trap listening at UDP port ") +
           std::to_string(state.port);
}

std::string ListenerStatusText(const ListenerState &state)
{
    const bool push = state.listener == ListenerKind::PushServer;
    switch (state.phase) {
    case ListenerState::Phase::Starting: return push ? "HTTP Server Start." : "";
    // The push server shows nothing here; its listening text has to be fetched from ListeningText
    // directly.
    case ListenerState::Phase::Listening: return push ? "" : ListeningText(state);
    case ListenerState::Phase::Failed:
        return ErrorText(push ? "HTTP Listen failed with error code: "
                              : "SNMP Trap failed with error code: ",
                         state.error);
    // Leaves the switch for the empty text below, as would a phase value without a case.
    case ListenerState::Phase::Stopped: break;
    }
    return {};
}

std::string PushConnectionLine(const PushConnection &connection)
{
    return "Connection from: " + PeerText(connection.peer) + "; " +
           LocalTimeStamp(connection.arrival);
}

std::string PushConnectionStatus(const PushConnection &connection)
{
    return "HTTP from: " + connection.peer.address;
}

std::string PushReadErrorLine(const UploadRecord &upload)
{
    // Gives the bare number without the system's description, unlike the failure texts made with
    // ErrorText.
    return "Read Error: " + std::to_string(upload.readError.value());
}

std::string PushReceivedLine(const UploadRecord &upload)
{
    const std::string summary = SummaryText(upload.summary);
    // The line break belongs to the summary, so an upload without one stays on a single line with
    // no trailing CR LF.
    return "Received: " + std::to_string(upload.upload.size()) + " Bytes" +
           (summary.empty() ? "" : "\r\n" + summary);
}

std::string PushReceivedTrace(const UploadRecord &upload)
{
    return "Received from: " + PeerText(upload.peer) +
           " Length: " + std::to_string(upload.upload.size());
}

std::string PushEndLine(const UploadRecord &upload)
{
    return "End... " + LocalTimeStamp(upload.end) + "\r\n";
}

} // namespace divezor
