/*
 * Fetches a controller's status page in one blocking TCP exchange and picks two values out of the
 * raw reply by plain text search, without an XML parser. ProbeStatus keeps the whole reply beside
 * the values that ParseModelFirmware reads from it.
 */
#include "comm/discoveryprobe.h"

#include "comm/reportedtcp.h"
#include "net/endpoint.h"
#include "util/format.h"

namespace divezor {

namespace {

constexpr std::size_t kValueLimit = 40;
constexpr std::chrono::milliseconds kProbeFirstReplyLimit{1000};
// A forged reply may name hosts that drop connection attempts; each holds the caller this long.
constexpr std::chrono::milliseconds kProbeConnectLimit{1000};

std::string ValueAfter(std::string_view reply, std::string_view tag)
{
    const std::size_t at = AsciiFindNoCase(reply, tag);
    if (at == std::string_view::npos)
        return {};
    // The limit applies before the search for "<", so text with no closing tag still yields at
    // most 40 bytes: "<FWVER>2.10</FWVER>" gives "2.10".
    std::string_view value = reply.substr(at + tag.size(), kValueLimit);
    return std::string(value.substr(0, value.find('<')));
}

} // namespace

StatusProbe ProbeStatus(std::string_view address, const Credentials &credentials)
{
    StatusProbe probe;
    const Endpoint endpoint = ParseEndpoint(address);
    if (!endpoint.host.empty())
        probe.reply =
            ReportedTcpTransaction(endpoint.host, endpoint.port, kProbeFirstReplyLimit,
                                   StatusProbeRequest(credentials.user, credentials.password),
                                   kTcpReplyTimeLimit, kProbeConnectLimit);
    // Runs for an unreached controller too: its empty reply gives two empty values, not "?".
    probe.values = ParseModelFirmware(probe.reply);
    return probe;
}

ModelFirmware ParseModelFirmware(std::string_view reply)
{
    if (AsciiFindNoCase(reply, "401 UNAUTHORIZED") != std::string_view::npos)
        return {"?", "?"};
    return {ValueAfter(reply, "<DEVICENAME>"), ValueAfter(reply, "<FWVER>")};
}

} // namespace divezor
