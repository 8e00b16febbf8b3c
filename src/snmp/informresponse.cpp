// The Response that acknowledges an InformRequest.
#include "snmp/snmpsend.h"

namespace divezor {

namespace {

// The complete item at `cursor` if it carries `tag`; the cursor moves as LocateItem moves it.
std::optional<std::string_view> Expect(std::string_view buffer, std::size_t &cursor,
                                       std::int32_t tag)
{
    const BerSpan item = LocateItem(buffer, cursor);
    if (!item.complete || item.tag != tag)
        return std::nullopt;
    return item.content;
}

} // namespace

std::optional<std::string> InformResponse(std::string_view datagram)
{
    //  SEQUENCE { version, community, InformRequest { request-id, error-status, error-index,
    //  variable-bindings } }: every field is checked, since a reply goes back to whoever sent
    //  the datagram.
    std::size_t cursor = 1;
    const auto message = Expect(datagram, cursor, SnmpType::Seq);
    if (!message)
        return std::nullopt;
    cursor = 1;
    const auto version = Expect(*message, cursor, SnmpType::Integer);
    const auto community = Expect(*message, cursor, SnmpType::OctStr);
    // Only the community-based versions: SNMPv1 (0) and SNMPv2c (1).
    if (!version || !community || version->size() != 1 ||
        static_cast<unsigned char>((*version)[0]) > 1)
        return std::nullopt;
    const auto pdu = Expect(*message, cursor, SnmpPdu::InformRequest);
    if (!pdu)
        return std::nullopt;
    cursor = 1;
    const auto requestId = Expect(*pdu, cursor, SnmpType::Integer);
    const auto errorStatus = Expect(*pdu, cursor, SnmpType::Integer);
    const auto errorIndex = Expect(*pdu, cursor, SnmpType::Integer);
    const auto bindings = Expect(*pdu, cursor, SnmpType::Seq);
    if (!requestId || requestId->empty() || !errorStatus || !errorIndex || !bindings)
        return std::nullopt;
    // The request id and the bindings go back as their very bytes.
    const std::string zero = EncodeObject(EncodeSigned(0), SnmpType::Integer);
    const std::string response = EncodeObject(EncodeObject(*requestId, SnmpType::Integer) + zero +
                                                  zero + EncodeObject(*bindings, SnmpType::Seq),
                                              SnmpPdu::Response);
    return EncodeObject(EncodeObject(*version, SnmpType::Integer) +
                            EncodeObject(*community, SnmpType::OctStr) + response,
                        SnmpType::Seq);
}

} // namespace divezor
