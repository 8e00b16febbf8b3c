// Text helpers shared by the logs and labels: byte sizes, hex dumps, byte filters and
// ASCII case folding.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace divezor {

/// When on (the default), HexDump encloses its output in "[ " and "]". Switched by the
/// Modbus exchange and its decoders on whichever thread runs them; any thread may read it.
extern std::atomic<bool> HexDumpBrackets;

/// Byte count in a ten-character style field for the Data HTTP size label:
/// "%7.3fk " up to 1024 (negatives included), else "%7.3f Ki", " Mi", " Gi", " Ti".
std::string SizeToText(std::int64_t count);

/// Byte count in an eight-character style field for the push server size label:
/// "%5.1f k " up to 1024 (negatives included), else "%5.1f Ki", " Mi", " Gi", " Ti".
std::string SizeToShortText(std::int64_t count);

/// The digits, "-" and backspace (byte 8) of text, in order; everything else dropped.
std::string DigitsOnly(std::string_view text);

/// Two upper-case hexadecimal digits.
std::string HexByte(unsigned char byte);

/// Bytes as hex pairs separated by one blank, in "[ " and "]" when `brackets` is true.
std::string HexDump(std::string_view bytes, bool brackets);

/// Bytes as hex pairs separated by one blank, bracketed while HexDumpBrackets is on.
inline std::string HexDump(std::string_view bytes)
{
    return HexDump(bytes, HexDumpBrackets.load(std::memory_order_relaxed));
}

/// Bytes without every byte of value 30 or less; bytes 31 to 255 stay.
std::string PrintableOnly(std::string_view bytes);

/// A copy of the same length with bytes 0, 7, 8, 9, 10, 13 and 26 replaced by a blank.
std::string ControlsToSpaces(std::string_view bytes);

/// A copy with the ASCII letters a-z made upper case; every other byte, 0x80 to 0xFF
/// included, stays as it is whatever the process locale.
std::string AsciiUpper(std::string_view bytes);

/// True when `a` and `b` have the same length and the same bytes, ASCII letters compared
/// without regard to case.
bool AsciiEqualNoCase(std::string_view a, std::string_view b);

/// Where `needle` first starts in `text`, ASCII letters compared without regard to case;
/// std::string_view::npos when nowhere. An empty needle is found at 0.
std::size_t AsciiFindNoCase(std::string_view text, std::string_view needle);

} // namespace divezor
