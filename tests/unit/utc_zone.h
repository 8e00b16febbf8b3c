// Local time made UTC for one test, so that the logs' local time stamps have known texts.
#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace divezor::testing {

/// 2026-12-15 08:09:05.007 UTC: 1797322145 s after the epoch, and 7 ms.
inline const std::chrono::system_clock::time_point kUtcMorning{
    std::chrono::milliseconds(1797322145007)};
/// kUtcMorning as the logs write it in UTC.
inline constexpr const char *kUtcMorningStamp = "20261215-080905.007";

/// Sets TZ to UTC while it lives; the zone before comes back afterwards.
class UtcZone {
public:
    UtcZone()
    {
        if (const char *saved = std::getenv("TZ"))
            saved_ = saved;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    ~UtcZone()
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    UtcZone(const UtcZone &) = delete;
    UtcZone &operator=(const UtcZone &) = delete;

private:
    std::optional<std::string> saved_;
};

} // namespace divezor::testing
