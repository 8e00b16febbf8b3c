// The rules of the Modbus tab's hexadecimal fields, apart from the widgets that show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace divezor {

/// True for the characters a hex field lets through: 0-9, A-F, a-f and backspace (8).
bool IsHexFieldCharacter(char32_t character);

/// The field's text as a number: hex digits, optionally after a "$"; nothing when the text
/// is empty, holds anything else, or exceeds 32 bits.
std::optional<std::uint32_t> ParseHexField(std::string_view text);

/// `value` in uppercase hex with leading zeros to `digits` digits (more when it needs them).
std::string HexFieldText(std::uint32_t value, int digits);

/// One wheel step within 0..maximum: up adds 1 and wraps from the maximum to 0, down
/// subtracts 1 and wraps from 0 to the maximum.
int WheelStep(int value, int maximum, bool up);

} // namespace divezor
