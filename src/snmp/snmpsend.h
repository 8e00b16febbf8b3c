// Module snmpsend: SNMP messages to bytes and back (SNMPv1, community-based SNMPv2c, and the
// SNMPv3 header with user-based security parameters, all in BER), and a client that exchanges
// one request and one reply with an agent over UDP.
//
// Every value travels as text: an object identifier as dotted decimal, a number in decimal, an
// address as a dotted quad, an octet string as its raw bytes.
#pragma once

#include "snmp/ber.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace divezor {

namespace net {
class UdpSocket;
}

/// Value types, identified by their BER tag.
namespace SnmpType {
inline constexpr std::int32_t Bool = 0x01;      ///< BOOL: sent as the text's bytes
inline constexpr std::int32_t Integer = 0x02;   ///< INTEGER: signed number
inline constexpr std::int32_t OctStr = 0x04;    ///< OCTSTR: the bytes
inline constexpr std::int32_t Null = 0x05;      ///< NULL: no content
inline constexpr std::int32_t ObjId = 0x06;     ///< OBJID: dotted object identifier
inline constexpr std::int32_t Enum = 0x0A;      ///< ENUM: sent as the text's bytes
inline constexpr std::int32_t Seq = 0x30;       ///< SEQ: constructed
inline constexpr std::int32_t SetOf = 0x31;     ///< SETOF: constructed
inline constexpr std::int32_t IpAddr = 0x40;    ///< IPADDR: four octets
inline constexpr std::int32_t Counter = 0x41;   ///< COUNTER: unsigned 32-bit number
inline constexpr std::int32_t Gauge = 0x42;     ///< GAUGE: unsigned 32-bit number
inline constexpr std::int32_t TimeTicks = 0x43; ///< TIMETICKS: unsigned 32-bit number
inline constexpr std::int32_t Opaque = 0x44;    ///< OPAQUE: the bytes
inline constexpr std::int32_t Counter64 = 0x46; ///< COUNTER64: sent as the text's bytes
} // namespace SnmpType

/// PDU types, identified by the PDU's tag.
namespace SnmpPdu {
inline constexpr std::int32_t GetRequest = 0xA0;     ///< GetRequest
inline constexpr std::int32_t GetNextRequest = 0xA1; ///< GetNextRequest
inline constexpr std::int32_t Response = 0xA2;       ///< Response
inline constexpr std::int32_t SetRequest = 0xA3;     ///< SetRequest
inline constexpr std::int32_t Trap = 0xA4;           ///< SNMPv1 Trap-PDU, with its own layout
inline constexpr std::int32_t GetBulkRequest = 0xA5; ///< GetBulkRequest
inline constexpr std::int32_t InformRequest = 0xA6;  ///< InformRequest
inline constexpr std::int32_t TrapV2 = 0xA7;         ///< SNMPv2-Trap
inline constexpr std::int32_t Report = 0xA8;         ///< Report
} // namespace SnmpPdu

/// The exceptions an SNMPv2 Response carries in place of a value (empty content), as tags.
namespace SnmpException {
inline constexpr std::int32_t NoSuchObject = 0x80;   ///< noSuchObject
inline constexpr std::int32_t NoSuchInstance = 0x81; ///< noSuchInstance
inline constexpr std::int32_t EndOfMibView = 0x82;   ///< endOfMibView: nothing follows
} // namespace SnmpException

/// SNMPv3 msgFlags: authentication and privacy.
enum class TV3Flags { NoAuthNoPriv, AuthNoPriv, AuthPriv };
/// SNMPv3 authentication protocol (kept as a setting; the codec never signs).
enum class TV3Auth { AuthMD5, AuthSHA1 };
/// SNMPv3 privacy protocol (kept as a setting; the codec never encrypts).
enum class TV3Priv { PrivDES, Priv3DES, PrivAES };

/// One variable binding.
struct TSNMPMib {
    /// A binding of `oid`, `value` and `valueType`; `raw` only from the decoder.
    TSNMPMib(std::string oid = {}, std::string value = {}, std::int32_t valueType = SnmpType::Null,
             std::string raw = {})
        : OID(std::move(oid)), Value(std::move(value)), ValueType(valueType), Raw(std::move(raw))
    {}

    std::string OID;        ///< dotted decimal
    std::string Value;      ///< the value as text (a byte string)
    std::int32_t ValueType; ///< a tag from SnmpType, or any tag met when decoding
    std::string Raw;        ///< decoded: the value's content octets; else empty
};

/// One SNMP message: header, PDU fields and bindings, with its encoder and decoder.
class TSNMPRec {
public:
    std::int32_t Version = 0;         ///< 0 SNMPv1, 1 SNMPv2c, 3 SNMPv3
    std::int32_t PDUType = 0;         ///< tag of the PDU
    std::int32_t ID = 1;              ///< request id; grows by 1 with each Encode
    std::int32_t ErrorStatus = 0;     ///< error status of the PDU
    std::int32_t ErrorIndex = 0;      ///< error index of the PDU
    std::string Community = "tarnel"; ///< community of an SNMPv1 or SNMPv2c message
    std::vector<TSNMPMib> Bindings;   ///< the bindings in message order

    std::int32_t MaxSize = 1472;             ///< SNMPv3 msgMaxSize
    TV3Flags Flags = TV3Flags::NoAuthNoPriv; ///< SNMPv3 msgFlags, authentication and privacy
    bool FlagReportable = false;             ///< SNMPv3 msgFlags, reportable bit
    std::string ContextEngineID;             ///< SNMPv3 scoped PDU
    std::string ContextName;                 ///< SNMPv3 scoped PDU
    TV3Auth AuthMode = TV3Auth::AuthMD5;     ///< SNMPv3 setting, never changed by the program
    std::string AuthEngineID;                ///< USM msgAuthoritativeEngineID
    std::int32_t AuthEngineBoots = 0;        ///< USM msgAuthoritativeEngineBoots
    std::int32_t AuthEngineTime = 0;         ///< USM msgAuthoritativeEngineTime
    std::uint32_t AuthEngineTimeStamp = 0;   ///< millisecond tick when the USM fields were read
    std::string UserName;                    ///< USM msgUserName
    std::string Password;                    ///< SNMPv3 setting, never set by the program
    std::string AuthKey;                     ///< USM msgAuthenticationParameters as received
    TV3Priv PrivMode = TV3Priv::PrivDES;     ///< SNMPv3 setting, never changed by the program
    std::string PrivPassword;                ///< SNMPv3 setting, never set by the program
    std::string PrivacyParameters;           ///< USM msgPrivacyParameters as received

    std::string OldTrapEnterprise;      ///< SNMPv1 trap: enterprise, dotted decimal
    std::string OldTrapHost;            ///< SNMPv1 trap: agent address, dotted quad
    std::int32_t OldTrapGen = 0;        ///< SNMPv1 trap: generic trap
    std::int32_t OldTrapSpec = 0;       ///< SNMPv1 trap: specific trap
    std::uint32_t OldTrapTimeTicks = 0; ///< SNMPv1 trap: time stamp (TimeTicks, unsigned)

    /// Resets the message fields to their defaults and drops the bindings (keeping their
    /// storage for the next ones); leaves `ID`, `MaxSize`, `AuthMode`, `PrivMode`, `Password`
    /// and `PrivPassword` alone.
    void Clear();

    /// Appends a binding.
    void AddBinding(std::string oid, std::string value, std::int32_t valueType);

    /// The number of bindings.
    int BindingCount() const;

    /// The binding at a 0-based index; null when the index is negative or not below the count.
    const TSNMPMib *BindingAt(int index) const;

    /// The message in community form (version, community, PDU with request id, error status,
    /// error index and bindings); `ID` then grows by 1.
    std::string Encode();

    /// Clears the record and fills it from `data`. False for fewer than two bytes, a first byte
    /// without the constructed bit, data shorter than the outer length + 2, and every SNMPv3
    /// message flagged AuthPriv (its scoped PDU is encrypted and cannot be read); the record
    /// then keeps what was read before. Any other malformed input decodes: a missing or cut-off
    /// field becomes empty text or 0, a binding whose OID comes out empty is left out.
    bool Decode(std::string_view data);

private:
    std::vector<TSNMPMib> spare_; ///< cleared bindings, kept for their strings' storage
};

/// The Response that acknowledges the SNMPv1 or SNMPv2c InformRequest message `datagram`: the
/// same version, community and request id, error status and error index 0, and the variable
/// bindings exactly as they came. None for any other message, for one that is not well formed,
/// and for SNMPv3 (acknowledging one takes an engine of the receiver's own and its users).
std::optional<std::string> InformResponse(std::string_view datagram);

/// A one-shot SNMP client: sends `Query` to `TargetHost`:`TargetPort` over UDP and decodes the
/// first datagram that comes back into `Reply`.
class TSNMPSend {
public:
    /// A client with its socket and two cleared records.
    TSNMPSend();
    /// Closes the socket.
    ~TSNMPSend();
    TSNMPSend(const TSNMPSend &) = delete;
    TSNMPSend &operator=(const TSNMPSend &) = delete;

    std::string TargetHost;               ///< agent's host name or address
    std::string TargetPort = "161";       ///< agent's UDP port
    std::string IPInterface = "0.0.0.0";  ///< local address to bind to
    std::int32_t Timeout = 5000;          ///< how long to wait for the reply, in ms
    std::unique_ptr<net::UdpSocket> Sock; ///< the socket of the exchange
    std::string Buffer; ///< the last datagram sent, then the last datagram received
    std::string HostIP; ///< "0.0.0.0" while waiting; then the reply's source address
    TSNMPRec Query;     ///< the request
    TSNMPRec Reply;     ///< the decoded reply

    /// Binds to `IPInterface` on any free port, sends `Query` encoded to the target and waits
    /// up to `Timeout` for one datagram, decoded into `Reply`. True only when a datagram came
    /// and decoded. A failed bind, resolution or send leaves `Reply` and `HostIP` as they
    /// were; after that `HostIP` is "0.0.0.0" until a datagram comes, then its source address.
    /// Each call uses a fresh socket, so a client may run more than one exchange.
    bool Exchange();
};

} // namespace divezor
