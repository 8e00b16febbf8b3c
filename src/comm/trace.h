// Debug lines: trace lines that workers post only while the user asked for them.
#pragma once

#include "comm/report.h"

#include <string_view>

namespace divezor {

/// Posts `line` as a time-stamped log line (rcLogStamped) while DebugLogging is on; does
/// nothing otherwise. The gate is here, at the poster: the window shows what arrives.
inline void PostTrace(std::string_view line)
{
    if (DebugLogging.load())
        PostReport(line, rcLogStamped);
}

} // namespace divezor
