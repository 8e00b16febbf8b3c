// The model and firmware probe: the status.xml request and what is read from its reply.
#pragma once

#include "comm/httprequest.h"

#include <string>
#include <string_view>

namespace divezor {

/// The two values the probe shows.
struct ModelFirmware {
    std::string model;
    std::string firmware;
};

/// What one probe of a controller brought.
struct StatusProbe {
    std::string reply;    ///< every byte received; empty when the controller was not reached
    ModelFirmware values; ///< read from the reply by ParseModelFirmware
};

/// Probes the controller at `address` (as the device table holds it, e.g.
/// "http://192.168.1.5/status.xml"): sends StatusProbeRequest with these credentials, waits at
/// most a second for the connect and a second for the first reply, on the calling thread, and
/// reads model and firmware from the reply. A failed connect is posted as the status text;
/// the steps are debug lines. An address without a host gives an empty reply at once (there
/// is no device to ask).
StatusProbe ProbeStatus(std::string_view address, const Credentials &credentials);

/// Reads the values from a status.xml reply. A reply holding "401 UNAUTHORIZED" (in any
/// letter case) gives "?" for both. Otherwise each value is the text after its tag
/// ("<DEVICENAME>", "<FWVER>", found in any letter case), at most 40 bytes, cut before the
/// first "<"; a reply without the tag gives an empty value.
ModelFirmware ParseModelFirmware(std::string_view reply);

} // namespace divezor
