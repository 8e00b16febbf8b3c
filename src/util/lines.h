// Line ends in texts that come from devices, files and the user.
#pragma once

#include <string>
#include <string_view>

namespace divezor {

/// `text` as lines ended by LF: each CR LF and each lone CR becomes one LF, as a memo reads
/// them; every other byte stays.
std::string MemoLines(std::string_view text);

} // namespace divezor
