// A port below the unprivileged start, and the per-thread capability that lets a thread bind
// one: for the tests of a listener refused for lack of permission.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace divezor::testing {

/// The highest port that an ordinary user may not bind here (at most 1023), or 0 when every
/// port may be bound.
inline int PrivilegedPort()
{
    int unprivilegedStart = 1024;
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> unprivilegedStart;
    return unprivilegedStart <= 1 ? 0 : std::min(unprivilegedStart - 1, 1023);
}

/// Switches `capability` (one of the first 32) in the calling thread's effective set on or off
/// (Linux keeps capabilities per thread); threads it starts afterwards inherit the setting.
/// False when the system refuses, or when the capability is to be switched on but is not
/// permitted.
inline bool SetCapability(unsigned capability, bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << capability;
    if (on && !(data[0].permitted & bit))
        return false;
    data[0].effective = on ? data[0].effective | bit : data[0].effective & ~bit;
    return syscall(SYS_capset, &header, data) == 0;
}

/// SetCapability of CAP_NET_BIND_SERVICE, the capability to bind a port below 1024.
inline bool SetBindServiceCapability(bool on)
{
    return SetCapability(CAP_NET_BIND_SERVICE, on);
}

} // namespace divezor::testing
