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

} // namespace divezor
