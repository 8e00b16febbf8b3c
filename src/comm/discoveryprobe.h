// The model and firmware probe: the status.xml request and what is read from its reply.
#pragma once

#include <string>
#include <string_view>

namespace divezor {

/// The probe's request: "GET /status.xml?a=" user ":" password " HTTP/1.1" CR LF CR LF, the
/// credentials exactly as given and no header at all.
std::string StatusProbeRequest(std::string_view user, std::string_view password);

/// The two values the probe shows.
struct ModelFirmware {
    std::string model;
    std::string firmware;
};

/// Reads the values from a status.xml reply. A reply holding "401 UNAUTHORIZED" (in any
/// letter case) gives "?" for both. Otherwise each value is the text after its tag
/// ("<DEVICENAME>", "<FWVER>", found in any letter case), at most 40 bytes, cut before the
/// first "<"; a reply without the tag gives an empty value.
ModelFirmware ParseModelFirmware(std::string_view reply);

} // namespace divezor
