// Text helpers shared by the logs and labels: byte sizes, hex dumps and byte filters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace divezor {

/// When on (the default), HexDump encloses its output in "[ " and "]".
/// Written only by the window's thread; other threads read whatever it holds.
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

/// Bytes as hex pairs separated by one blank, bracketed while HexDumpBrackets is on.
std::string HexDump(std::string_view bytes);

/// Bytes without every byte of value 30 or less; bytes 31 to 255 stay.
std::string PrintableOnly(std::string_view bytes);

/// A copy of the same length with bytes 0, 7, 8, 9, 10, 13 and 26 replaced by a blank.
std::string ControlsToSpaces(std::string_view bytes);

}  // namespace divezor
