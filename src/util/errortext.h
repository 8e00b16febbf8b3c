// The one form of the lines that report a failed system call to the user.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace divezor {

/// `lead`, the error number in decimal, " : " and the system's description of the error.
/// `lead` carries the line's own wording up to the number, e.g. "TCP connect failed with
/// error code " or "!Sender failed with error code: ".
inline std::string ErrorText(std::string_view lead, const std::error_code &error)
{
    return std::string(lead) + std::to_string(error.value()) + " : " + error.message();
}

/// The advice shown when a listener may not bind its port: how to run the program at `path`
/// with the privilege, or how to give it the one capability.
inline std::string NoPortPermissionText(std::string_view path)
{
    const std::string program(path);
    return "You don't have permissions to listen on selected port. Run this program as root "
           "(sudo " +
           program + ") or use capabilities: (sudo setcap cap_net_bind_service=+epi " + program +
           ")";
}

} // namespace divezor
