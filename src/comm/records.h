// The records that workers deliver: what happened, as fields, for whichever face receives it.
// The window's adapter turns each into the lines it shows; the command line prints text or
// JSON from the same fields. No face reads display text back.
#pragma once

#include "net/sockets.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace divezor {

using WallTime = std::chrono::system_clock::time_point;

/// A controller that answered the discovery query, new to the run.
struct DiscoveryAnswer {
    std::string hostName;
    std::string serial;  ///< its MAC, as the answer gives it ("-" and "." read as ":")
    std::string address; ///< the URL the controller names, e.g. "http://192.168.1.5/status.xml"
    net::SocketAddress sender; ///< where the answer came from
};

/// Which listener a state belongs to.
enum class ListenerKind { PushServer, TrapListener };

/// A listener's state.
struct ListenerState {
    enum class Phase {
        Starting,  ///< the worker runs and is about to open its port
        Listening, ///< the port is open (the push server: again after each connection)
        Failed,    ///< the port could not be opened: `error` tells why; Stopped follows
        Stopped,   ///< the worker has ended
    };
    ListenerKind listener = ListenerKind::PushServer;
    Phase phase = Phase::Starting;
    std::uint16_t port = 0;
    std::error_code error;
};

/// One variable binding as it came: the text form the codec gives and the value's own bytes.
struct SnmpBinding {
    std::string oid;       ///< dotted decimal
    std::int32_t type = 0; ///< the value's BER tag (SnmpType)
    std::string value;     ///< the value as text: a number in decimal, an address as a dotted
                           ///< quad, an octet string as its bytes
    std::string raw;       ///< the value's content octets as received
};

/// Why a datagram that reached the trap listener is no trap.
enum class TrapFault {
    None,        ///< a notification: SNMPv1 Trap, SNMPv2-Trap or InformRequest
    NotSnmp,     ///< no SNMP message at all
    Unsupported, ///< an SNMP message of another version, or whose PDU is no notification
    Encrypted,   ///< an SNMPv3 message with privacy: its PDU cannot be read
    Truncated,   ///< shorter than its own length field says
};

/// The most bindings that one trap record keeps, and so one block shows: a datagram of 64 KiB
/// may carry thousands.
inline constexpr std::size_t kTrapBindingLimit = 500;

/// One datagram taken by the trap listener, decoded or not.
struct TrapRecord {
    WallTime arrival; ///< when the system took the datagram off the network
    net::SocketAddress source;
    std::size_t length = 0;        ///< the datagram's size in bytes
    bool decoded = false;          ///< the codec read it; the fields below are set only then
    std::int32_t version = 0;      ///< 0 SNMPv1, 1 SNMPv2c, 3 SNMPv3
    std::string community;         ///< SNMPv1 and SNMPv2c
    std::string contextName;       ///< SNMPv3
    std::string userName;          ///< SNMPv3
    std::int32_t pduType = 0;      ///< the PDU's tag (SnmpPdu)
    std::string enterprise;        ///< SNMPv1 Trap-PDU
    std::string agentAddress;      ///< SNMPv1 Trap-PDU
    std::int32_t genericTrap = 0;  ///< SNMPv1 Trap-PDU
    std::int32_t specificTrap = 0; ///< SNMPv1 Trap-PDU
    std::uint32_t timeStamp = 0;   ///< SNMPv1 Trap-PDU, in hundredths of a second
    std::int32_t requestId = 0;    ///< every other PDU: its request id
    bool repeat = false;           ///< an InformRequest that its sender already sent with this
                                   ///< request id a moment ago: a retry of an inform shown
    /// The first bindings in message order, at most kTrapBindingLimit.
    std::vector<SnmpBinding> bindings;
    std::size_t moreBindings = 0; ///< how many bindings came beyond those
    TrapFault fault = TrapFault::None; ///< set whether or not the codec read it
};

/// One sender in the trap listener's counters.
struct TrapSender {
    std::string address;
    std::uint64_t datagrams = 0; ///< everything it sent
    std::uint64_t traps = 0;     ///< the notifications among them
    WallTime lastSeen;           ///< its last datagram's arrival
    std::string lastTrap;        ///< its last notification's trap OID (SNMPv1: the generic
                                 ///< trap's name); empty before the first
};

/// The trap listener's counters since it started: every datagram is counted once, as a trap
/// or under the reason it is none.
struct TrapStats {
    WallTime at;        ///< when they were taken
    bool final = false; ///< taken as the listener stopped
    std::uint64_t datagrams = 0;
    std::uint64_t traps = 0;   ///< notifications, informs included
    std::uint64_t informs = 0; ///< InformRequests among the traps
    std::uint64_t notSnmp = 0, unsupported = 0, encrypted = 0, truncated = 0;
    std::uint64_t kernelDrops = 0;    ///< datagrams the system dropped, its buffer full
    double lastSecond = 0;            ///< datagrams per second in the last whole second
    double lastMinute = 0;            ///< datagrams per second over the last 60 whole seconds
    std::vector<TrapSender> senders;  ///< the senders kept, the most recently seen first
    std::uint64_t sendersDropped = 0; ///< senders no longer kept (the least recently seen go)
};

/// A connection that the push server has accepted; its upload follows.
struct PushConnection {
    WallTime arrival;
    net::SocketAddress peer;
};

/// A value that the push server reads from an upload, as an XML element ("<ID>...</ID>") and
/// as a JSON key in the controllers' layout ("ID": "...",): each form present or not.
struct UploadValue {
    std::optional<std::string> xml;
    std::optional<std::string> json;

    /// The JSON form where the upload has one, else the XML form; none when it has neither.
    const std::optional<std::string> &Preferred() const { return json ? json : xml; }
};

/// The controller's ID, key and device name as an upload names them; control bytes dropped.
struct UploadSummary {
    UploadValue id;
    UploadValue key;
    UploadValue device;
};

/// What one connection to the push server brought and how it was answered.
struct UploadRecord {
    WallTime arrival; ///< when the connection was accepted
    WallTime end;     ///< when it was closed
    net::SocketAddress peer;
    std::error_code readError; ///< nothing came: why (the fields below are then empty)
    std::size_t received = 0;  ///< the request's size as it came, chunked coding included
    bool cut = false;          ///< the request met the connection's size or time limit, or
                               ///< Stop: what had come was answered, the rest was not read
    std::string upload;        ///< the request with a chunked body decoded
    UploadSummary summary;     ///< what the decoded upload names
    bool notice = false;       ///< a browser's GET, answered with the notice page
    std::string reply;         ///< an upload's answer: the reply text after the headers
    int status = 200;          ///< the HTTP status of that answer
};

/// The end of one HTTP exchange by the request worker: one for every exchange it starts.
struct HttpReply {
    std::string host;
    std::string port;
    std::error_code connectError; ///< the connect failed: nothing was sent
    bool answered = false;        ///< reply bytes came
    std::string reply;            ///< every byte received, as it came
    std::string cut;              ///< the note telling where the reply was cut; empty when it
                                  ///< was not
    std::string failure;          ///< the note telling why the exchange could not run (no
                                  ///< thread, no memory); empty when it ran
};

/// Any record a worker delivers.
using Record = std::variant<DiscoveryAnswer, ListenerState, TrapRecord, PushConnection,
                            UploadRecord, HttpReply, TrapStats>;

} // namespace divezor
