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

/// Asks the controller at `address` (as the device table holds it, e.g.
/// "http://192.168.1.5/status.xml") for its status.xml with these credentials and returns the
/// reply: connect and first reply each within a second, on the calling thread. An address
/// without a host gives an empty reply at once (there is no device to ask).
std::string StatusProbeExchange(std::string_view address, std::string_view user,
                                std::string_view password);

/// Reads the values from a status.xml reply. A reply holding "401 UNAUTHORIZED" (in any
/// letter case) gives "?" for both. Otherwise each value is the text after its tag
/// ("<DEVICENAME>", "<FWVER>", found in any letter case), at most 40 bytes, cut before the
/// first "<"; a reply without the tag gives an empty value.
ModelFirmware ParseModelFirmware(std::string_view reply);

} // namespace divezor
