#include "comm/discoveryprobe.h"

#include <algorithm>
#include <cctype>

namespace divezor {

namespace {

constexpr std::size_t kValueLimit = 40;

// Where `needle` starts in `text`, ASCII letters compared without regard to case.
std::size_t FindNoCase(std::string_view text, std::string_view needle)
{
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                   [](char a, char b) {
                                       return std::toupper(static_cast<unsigned char>(a)) ==
                                              std::toupper(static_cast<unsigned char>(b));
                                   });
    return found == text.end() && !needle.empty() ? std::string_view::npos
                                                  : static_cast<std::size_t>(found - text.begin());
}

std::string ValueAfter(std::string_view reply, std::string_view tag)
{
    const std::size_t at = FindNoCase(reply, tag);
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

ModelFirmware ParseModelFirmware(std::string_view reply)
{
    if (FindNoCase(reply, "401 UNAUTHORIZED") != std::string_view::npos)
        return {"?", "?"};
    return {ValueAfter(reply, "<DEVICENAME>"), ValueAfter(reply, "<FWVER>")};
}

} // namespace divezor
