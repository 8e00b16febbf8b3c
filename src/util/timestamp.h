// The local date and time as the logs show it.
#pragma once

#include <chrono>
#include <string>

namespace divezor {

/// `when` in local time as "yyyymmdd-hhnnss.zzz": four-digit year, month, day, a hyphen,
/// hours 00 to 23, minutes, seconds, a point and milliseconds.
std::string LocalTimeStamp(std::chrono::system_clock::time_point when);

/// The current local date and time in the same form.
inline std::string LocalTimeStamp()
{
    return LocalTimeStamp(std::chrono::system_clock::now());
}

} // namespace divezor
