/*
 * Splits a time point into whole seconds, which the C library breaks down into local time, and the
 * milliseconds left over.
 */
#include "util/timestamp.h"

#include <cstdio>
#include <ctime>

namespace divezor {

std::string LocalTimeStamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = when.time_since_epoch();
    const std::time_t seconds =
        static_cast<std::time_t>(floor<std::chrono::seconds>(sinceEpoch).count());
    const auto millis = floor<milliseconds>(sinceEpoch).count() % 1000;
    std::tm local{};
#if defined(_WIN32)
    // The two platforms take these arguments in opposite order; both fill the caller's own tm, not
    // a shared one.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

} // namespace divezor
