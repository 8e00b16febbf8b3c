#include "comm/discoveryprobe.h"

#include "net/endpoint.h"
#include "comm/reportedtcp.h"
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
    std::string_view value = reply.substr(at + tag.size(), kValueLimit);
    return std::string(value.substr(0, value.find('<')));
}

} // namespace

std::string StatusProbeRequest(std::string_view user, std::string_view password)
{
    std::string request = "GET /status.xml?a=";
    request.append(user).append(":").append(password).append(" HTTP/1.1\r\n\r\n");
    return request;
}

std::string StatusProbeExchange(std::string_view address, std::string_view user,
                                std::string_view password)
{
    const Endpoint endpoint = ParseEndpoint(address);
    if (endpoint.host.empty())
        return {};
    return ReportedTcpTransaction(endpoint.host, endpoint.port, kProbeFirstReplyLimit,
                          StatusProbeRequest(user, password), kTcpReplyTimeLimit,
                          kProbeConnectLimit);
}

ModelFirmware ParseModelFirmware(std::string_view reply)
{
    if (AsciiFindNoCase(reply, "401 UNAUTHORIZED") != std::string_view::npos)
        return {"?", "?"};
    return {ValueAfter(reply, "<DEVICENAME>"), ValueAfter(reply, "<FWVER>")};
}

} // namespace divezor
