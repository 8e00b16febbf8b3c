/*
 * Converts between hexadecimal text and 32-bit numbers, and steps a number round a range.
 * HexDigitValue decides what a digit is for both the keystroke filter and the parser, but the
 * filter refuses the "$" that the parser accepts in front.
 */
#include "modbus/hexfield.h"

namespace divezor {

namespace {

int HexDigitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

} // namespace

bool IsHexFieldCharacter(char32_t character)
{
    return character == U'\b' || HexDigitValue(character) >= 0;
}

std::optional<std::uint32_t> ParseHexField(std::string_view text)
{
    if (!text.empty() && text.front() == '$')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
        // Checked after each digit, so value is at most 0xFFFFFFFF before it is multiplied and 64
        // bits cannot overflow; leading zeros do no harm.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string HexFieldText(std::uint32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Runs once even for 0, giving "0". 0x1F with four digits grows as "F", "1F" and is then
    // padded to "001F".
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

int WheelStep(int value, int maximum, bool up)
{
    if (up)
        return value >= maximum ? 0 : value + 1;
    return value <= 0 ? maximum : value - 1;
}

} // namespace divezor
