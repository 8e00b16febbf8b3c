/*
 * Formats byte counts and raw bytes as text, and compares ASCII text without regard to case. The
 * two size functions answer zero themselves and pass other counts to one table-driven formatter,
 * which picks the unit and then the long or short pattern. Equality and search share one byte
 * comparison, so they agree on what matches. Callers get new values, and no call leaves state
 * behind for the next.
 */
#include "util/format.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace divezor {

std::atomic<bool> HexDumpBrackets{true};

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

struct SizeUnit {
    std::int64_t above; // strict lower bound of the counts this unit takes
    double divisor;
    const char *longPattern;
    const char *shortPattern;
};

// Checked from the largest unit down; counts of 1024 or less, negatives
// included, fall through to thousands of bytes.
constexpr std::array<SizeUnit, 4> kBinaryUnits{{
    {std::int64_t{1} << 40, 1099511627776.0, "%7.3f Ti", "%5.1f Ti"},
    {std::int64_t{1} << 30, 1073741824.0, "%7.3f Gi", "%5.1f Gi"},
    {std::int64_t{1} << 20, 1048576.0, "%7.3f Mi", "%5.1f Mi"},
    {std::int64_t{1} << 10, 1024.0, "%7.3f Ki", "%5.1f Ki"},
}};

// `pattern` must take exactly one double, as the patterns of the unit table do.
std::string FormatScaled(const char *pattern, double value)
{
    // Large enough for any int64 count divided by 1000 with three decimals.
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, pattern, value);
    // snprintf returns a negative number when it fails; the result is then an empty string.
    if (length <= 0)
        return {};
    // snprintf returns the length it wanted to write, so the cap at 63 keeps the copy inside the
    // buffer.
    return std::string(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

// Locale-free: std::toupper would also fold bytes 0x80 and up under a single-byte locale.
char AsciiUpperByte(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringAsciiCase(char a, char b)
{
    return AsciiUpperByte(a) == AsciiUpperByte(b);
}

std::string FormatSize(std::int64_t count, bool shortForm)
{
    for (const SizeUnit &unit : kBinaryUnits) {
        // The bound is strict: 1024 passes no row and shows as "  1.024k ", while 1025 takes the
        // Ki row and shows as "  1.001 Ki".
        if (count > unit.above) {
            return FormatScaled(shortForm ? unit.shortPattern : unit.longPattern,
                                static_cast<double>(count) / unit.divisor);
        }
    }
    return FormatScaled(shortForm ? "%5.1f k " : "%7.3fk ", static_cast<double>(count) / 1000.0);
}

} // namespace

std::string SizeToText(std::int64_t count)
{
    if (count == 0)
        return "      0   ";
    return FormatSize(count, false);
}

std::string SizeToShortText(std::int64_t count)
{
    if (count == 0)
        return "       0";
    return FormatSize(count, true);
}

std::string DigitsOnly(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || c == '-' || c == '\b')
            out.push_back(c);
    }
    return out;
}

std::string HexByte(unsigned char byte)
{
    return {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
}

std::string HexDump(std::string_view bytes, bool brackets)
{
    std::string out;
    // Three characters for each byte, plus three for "[ " and "]".
    out.reserve(bytes.size() * 3 + 3);
    if (brackets)
        out += "[ ";
    for (const char c : bytes) {
        out += HexByte(static_cast<unsigned char>(c));
        out.push_back(' ');
    }
    if (brackets)
        out.push_back(']');
    // Only unbracketed output still ends in a blank here: bytes 01 AB give "01 AB" or "[ 01 AB ]",
    // and no bytes give "" or "[ ]".
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string PrintableOnly(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // be dropped.
        if (static_cast<unsigned char>(c) > 30)
            out.push_back(c);
    }
    return out;
}

std::string ControlsToSpaces(std::string_view bytes)
{
    std::string out(bytes);
    for (char &c : out) {
        switch (static_cast<unsigned char>(c)) {
        case 0:
        case 7:
        case 8:
        case 9:
        case 10:
        case 13:
        case 26: c = ' '; break;
        default: break;
        }
    }
    return out;
}

std::string AsciiUpper(std::string_view bytes)
{
    std::string out(bytes);
    for (char &c : out)
        c = AsciiUpperByte(c);
    return out;
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameIgnoringAsciiCase);
}

std::size_t AsciiFindNoCase(std::string_view text, std::string_view needle)
{
    const auto found =
        std::search(text.begin(), text.end(), needle.begin(), needle.end(), SameIgnoringAsciiCase);
    // An empty needle in an empty text is found at the end too, which is position 0, not a miss.
    if (found == text.end() && !needle.empty())
        return std::string_view::npos;
    return static_cast<std::size_t>(found - text.begin());
}

} // namespace divezor
