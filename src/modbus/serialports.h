// The system's serial ports, as the Modbus tab lists them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace divezor {

/// The serial ports that the tty class directory of sysfs (`ttyClass`) shows: every tty
/// backed by a device, except the UART slots where no UART was found, plus Bluetooth
/// (rfcomm) and USB gadget (ttyGS) ports, which have no device of their own. Each is named
/// by its location under /dev, in natural order (ttyS2 before ttyS10). Empty when there is
/// none; nullopt when the directory cannot be read.
///
/// Only directory entries, links and one small attribute are read: no port is opened, so
/// the list costs well under a millisecond and never touches a line's modem signals.
std::optional<std::vector<std::string>>
ListSerialPorts(const std::string &ttyClass = "/sys/class/tty");

} // namespace divezor
