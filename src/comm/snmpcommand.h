// One SNMP Get or Set: the SNMPv2c request set up from the command's fields, exchanged with the
// agent, and returned as a record; with the lists the commands share (the Set's value types,
// the system values' objects, the default communities).
#pragma once

#include "comm/records.h"
#include "snmp/snmpsend.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace divezor {

/// The value types a Set may carry, in the order the window's type list shows them.
inline constexpr std::array<std::int32_t, 14> kSnmpSetTypes = {
    SnmpType::Bool,  SnmpType::Integer,   SnmpType::OctStr, SnmpType::Null,      SnmpType::ObjId,
    SnmpType::Enum,  SnmpType::Seq,       SnmpType::SetOf,  SnmpType::IpAddr,    SnmpType::Counter,
    SnmpType::Gauge, SnmpType::TimeTicks, SnmpType::Opaque, SnmpType::Counter64,
};

/// The names of the Set's value types, in their order, joined by ", ".
std::string SnmpSetTypeNames();

/// The object identifier prefix of the MIB-II system group.
inline constexpr const char *kSnmpSystemPrefix = "1.3.6.1.2.1.1.";

/// The system values after that prefix: sysDescr, sysObjectID, sysUpTime, sysContact,
/// sysName, sysLocation, sysServices.
inline constexpr std::array<const char *, 7> kSnmpSystemMembers = {"1.0", "2.0", "3.0", "4.0",
                                                                   "5.0", "6.0", "7.0"};

/// The community of a Get, and of a Set, unless the user gives another.
inline constexpr const char *kSnmpReadCommunity = "tarnel";
inline constexpr const char *kSnmpWriteCommunity = "vostrim";

/// What a command asks of the agent.
enum class SnmpAction { Get, Set };

/// One Get or Set.
struct SnmpJob {
    SnmpAction action = SnmpAction::Get;
    std::string address;      ///< the agent's host name or address, as typed
    std::string port = "161"; ///< the agent's UDP port, decimal text
    std::string community;
    /// The objects, dotted decimal (as composed by ComposeOid), one binding each in one
    /// request; a Set uses the first.
    std::vector<std::string> oids;
    std::int32_t type = SnmpType::Null; ///< Set: the value's type (one of kSnmpSetTypes)
    std::string value;                  ///< Set: the value as text
    int timeoutMs = 5000;               ///< how long to wait for each reply
    int retries = 0; ///< how many times to send the request again when no reply came
    int version = 1; ///< 0 SNMPv1, 1 SNMPv2c
};

/// What one Get or Set did.
struct SnmpRecord {
    WallTime time; ///< when the request went out
    SnmpAction action = SnmpAction::Get;
    std::string address;
    std::string port;
    std::string community;
    std::vector<std::string> oids;      ///< the objects asked for, in request order
    std::int32_t type = SnmpType::Null; ///< the request binding's type (NULL for a Get)
    std::string value;                  ///< the request binding's value text (empty for a Get)
    /// Where the reply came from: empty when the request could not be sent, "0.0.0.0" when no
    /// datagram came, else the sender's address.
    std::string source;
    bool answered = false;        ///< a reply came and decoded
    bool succeeded = false;       ///< answered, and the agent did not refuse (error status 0)
    std::int32_t errorStatus = 0; ///< the reply's error status
    std::int32_t errorIndex = 0;  ///< the reply's error index
    /// What a failed command shows after "SNMP Error:\t" (SnmpErrorText).
    std::string errorText;
    std::vector<SnmpBinding> bindings; ///< the reply's bindings, in message order
    std::string request;               ///< the request datagram (the last one sent)
    int attempts = 0;                  ///< how many times the request went out
    std::string reply;                 ///< the reply datagram; empty when none came
};

/// Sends the job's request (SNMPv2c or SNMPv1; for a Get one binding per object with an empty
/// NULL value, for a Set the first object with the value in its type) and waits up to the
/// job's time limit for the reply; when none came, sends it again, up to `retries` more
/// times. Blocks the calling thread for the exchange; any thread may call it. Posts nothing.
SnmpRecord RunSnmpCommand(const SnmpJob &job);

} // namespace divezor
