// Switches DebugLogging for one test.
#pragma once

#include "comm/report.h"

namespace divezor::testing {

/// Sets DebugLogging for its lifetime and puts it back off on every path.
class DebugSetting {
public:
    /// Sets DebugLogging to `on`.
    explicit DebugSetting(bool on) { DebugLogging = on; }
    /// Turns DebugLogging off.
    ~DebugSetting() { DebugLogging = false; }
    DebugSetting(const DebugSetting &) = delete;
    DebugSetting &operator=(const DebugSetting &) = delete;
};

} // namespace divezor::testing
