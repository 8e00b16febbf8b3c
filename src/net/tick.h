// The program's millisecond clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace divezor {

/// Milliseconds on the monotonic clock (on Linux: since boot, suspend excluded), as an
/// unsigned 64-bit count that never wraps in practice and never goes back.
inline std::uint64_t TickMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace divezor
