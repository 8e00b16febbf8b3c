// The matrix of readings of one data part.
#include "modbus/modbusmatrix.h"

#include "modbus/modbusvalues.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

namespace divezor {

namespace {

// The order matters: WidthOf compares against it, ListSetting indexes a table by it, and
// kFirstTextKind is the number of kinds listed here.
enum Kind { kInt16, kUint16, kInt32, kUint32, kFloat32, kInt64, kUint64, kFloat64 };
constexpr int kFirstTextKind = 8;

// Where each byte of a value comes from, most significant first, per column; an empty
// entry where the column does not apply to the width.
using Places = std::vector<int>;
// For the bytes 12 34 56 78, column 3 reads 56781234 and column 4 reads 12347856. Empty entries
// keep the later columns in position, because the column number is stored in the cell and used as
// an index again.
const std::array<Places, 5> &PlacesOf(std::size_t width)
{
    static const std::array<Places, 5> k2 = {Places{0, 1}, Places{1, 0}, Places{}, Places{},
                                             Places{}};
    static const std::array<Places, 5> k4 = {Places{0, 1, 2, 3}, Places{3, 2, 1, 0},
                                             Places{1, 0, 3, 2}, Places{2, 3, 0, 1},
                                             Places{0, 1, 3, 2}};
    static const std::array<Places, 5> k8 = {
        Places{0, 1, 2, 3, 4, 5, 6, 7}, Places{7, 6, 5, 4, 3, 2, 1, 0},
        Places{1, 0, 3, 2, 5, 4, 7, 6}, Places{6, 7, 4, 5, 2, 3, 0, 1}, Places{}};
    return width == 2 ? k2 : width == 4 ? k4 : k8;
}

std::size_t WidthOf(int kind)
{
    return kind <= kUint16 ? 2 : kind <= kFloat32 ? 4 : 8;
}

// The byte-order list's settings that read a number kind in a column: the list reads 16-bit
// values as AB with orders 1 and 3, as BA with 2 and 4, and 32-bit values in orders 1 to 4
// as ABCD, DCBA, ABDC and CDAB.
void ListSetting(MatrixCell &cell)
{
    // Zero marks a kind for which the list has no setting: the unsigned and the 64-bit ones. Their
    // orders stay untouched.
    static const int kFormatOfKind[] = {kFormatInt16, 0, kFormatInt32, 0, kFormatFloat32, 0, 0, 0};
    cell.format = kFormatOfKind[cell.kind];
    if (cell.format == kFormatInt16)
        cell.orders = cell.arrangement == 0 ? std::vector{1, 3} : std::vector{2, 4};
    else if (cell.format != 0) {
        // No order reads column 2, so a 32-bit cell there gives its format up again. Columns 3 and
        // 4 map to orders 4 and 3.
        static const int kOrderOfColumn[] = {1, 2, 0, 4, 3};
        if (const int order = kOrderOfColumn[cell.arrangement])
            cell.orders = {order};
        else
            cell.format = 0;
    }
}

// Each step moves the earlier bytes up by eight bits: bytes 12 34 with places 1, 0 give 0x34, then
// 0x3412. `bytes` must reach the largest place.
std::uint64_t Arranged(std::string_view bytes, const Places &places)
{
    std::uint64_t value = 0;
    for (const int place : places)
        value = value << 8 | static_cast<unsigned char>(bytes[std::size_t(place)]);
    return value;
}

// One value of a number kind: its text and its number.
void AddValue(MatrixCell &cell, std::uint64_t bits, std::string_view decimalSeparator)
{
    std::string text;
    switch (cell.kind) {
    case kFloat32: {
        const float single = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        // MatrixCellMatches compares with this number, not with the shortened text.
        cell.reals.push_back(single);
        // The list's own float text, five decimals at most, so that a cell reads as the
        // setting it names.
        const char arranged[4] = {char(bits >> 24), char(bits >> 16), char(bits >> 8),
                                  char(bits)};
        // Order 1, because the bytes are already arranged with the most significant first.
        text = FloatText(BytesToFloat32(std::string_view(arranged, 4), 1), decimalSeparator);
        break;
    }
    case kFloat64:
        cell.reals.push_back(std::bit_cast<double>(bits));
        text = FloatText(cell.reals.back(), decimalSeparator);
        break;
    default: {
        const std::size_t width = WidthOf(cell.kind);
        const bool isSigned = cell.kind == kInt16 || cell.kind == kInt32 || cell.kind == kInt64;
        // 128 bits hold both the signed and the unsigned 64-bit range, so one list serves all
        // integer kinds and -1 stays distinct from 18446744073709551615.
        __int128 whole = static_cast<__int128>(bits);
        // Applies the sign for the narrow widths: 0xFFFE in 16 bits becomes 65534 - 65536 = -2.
        if (isSigned && width < 8 && bits >> (width * 8 - 1))
            whole -= static_cast<__int128>(1) << (width * 8);
        else if (isSigned && width == 8)
            whole = static_cast<std::int64_t>(bits);
        cell.wholes.push_back(whole);
        // std::to_string has no __int128 overload. Negating in 128 bits works even for the lowest
        // 64-bit value, whose magnitude still fits std::uint64_t.
        text = whole < 0 ? "-" + std::to_string(static_cast<std::uint64_t>(-whole))
                         : std::to_string(static_cast<std::uint64_t>(whole));
    }
    }
    cell.text += (cell.text.empty() ? "" : " ") + text;
}

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<double> RealOf(std::string text)
{
    // std::from_chars knows only the point as decimal separator and takes no leading plus, so the
    // comma is replaced and the plus skipped. The number must use up the whole text: "1.234,5"
    // becomes "1.234.5" and is refused.
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0;
    const char *end = text.data() + text.size();
    const char *start = text.data() + (!text.empty() && text[0] == '+');
    const auto result = std::from_chars(start, end, value);
    if (result.ec != std::errc() || result.ptr != end || start == end)
        return std::nullopt;
    return value;
}

std::optional<__int128> WholeOf(const std::string &text)
{
    const char *end = text.data() + text.size();
    const char *start = text.data() + (!text.empty() && text[0] == '+');
    std::int64_t whole = 0;
    // Signed comes first for negative numbers, unsigned then covers those above
    // 9223372036854775807. Both are exact, where a double would round large values.
    if (const auto r = std::from_chars(start, end, whole); r.ec == std::errc() && r.ptr == end)
        return whole;
    std::uint64_t large = 0;
    if (const auto r = std::from_chars(start, end, large); r.ec == std::errc() && r.ptr == end)
        return large;
    // 10.0 names the whole number 10 as well.
    const std::optional<double> real = RealOf(text);
    // The bound keeps the cast within std::int64_t; outside that range its result would be
    // undefined.
    if (real && std::isfinite(*real) && std::trunc(*real) == *real && std::fabs(*real) < 0x1p63)
        return static_cast<std::int64_t>(*real);
    return std::nullopt;
}

// The tolerance is relative, one part in 10000: 230.02 matches 230 (0.02 against about 0.023),
// 230.04 does not. A tiny value such as 0.00001 does not match 0.
bool Near(double value, double expected)
{
    if (value == expected)
        return true;
    return std::fabs(value - expected) <= 1e-4 * std::max(std::fabs(value), std::fabs(expected));
}

} // namespace

std::vector<MatrixCell> DecodeMatrix(std::string_view data, std::string_view decimalSeparator)
{
    std::vector<MatrixCell> cells;
    for (int kind = 0; kind < kFirstTextKind; ++kind) {
        const std::size_t width = WidthOf(kind);
        if (data.size() < width)
            continue;
        const auto &columns = PlacesOf(width);
        for (int column = 0; column < int(columns.size()); ++column) {
            const Places &places = columns[std::size_t(column)];
            if (places.empty())
                continue;
            MatrixCell cell;
            cell.kind = kind;
            cell.arrangement = column;
            // Only full values are read: five bytes at width 2 give two values, and the fifth byte
            // is left out. Kind must be set before this loop, and arrangement too before
            // ListSetting.
            for (std::size_t at = 0; at + width <= data.size(); at += width)
                AddValue(cell, Arranged(data.substr(at, width), places), decimalSeparator);
            ListSetting(cell);
            cells.push_back(std::move(cell));
        }
    }
    for (int kind = kFirstTextKind; kind < int(kMatrixKinds.size()); ++kind) {
        MatrixCell cell;
        cell.kind = kind;
        // Relies on the text formats being numbered from kFormatBinary upwards in the order of the
        // text entries in kMatrixKinds.
        cell.format = kFormatBinary + (kind - kFirstTextKind);
        cell.text = ModbusDataText(data, cell.format);
        cell.orders = {1, 2, 3, 4};
        cells.push_back(std::move(cell));
    }
    return cells;
}

bool MatrixCellIsSetting(const MatrixCell &cell, int format, int order)
{
    // Format 0 means that no setting gives this reading, so it must not match a `format` of 0.
    return cell.format != 0 && cell.format == format &&
           std::find(cell.orders.begin(), cell.orders.end(), order) != cell.orders.end();
}

bool MatrixCellMatches(const MatrixCell &cell, std::string_view expected)
{
    const std::string wanted(Trimmed(expected));
    if (wanted.empty())
        return false;
    // A text cell must match as a whole, while a number cell matches as soon as one of its values
    // does.
    if (cell.kind >= kFirstTextKind)
        return Trimmed(cell.text) == wanted;
    if (cell.kind == kFloat32 || cell.kind == kFloat64) {
        const std::optional<double> real = RealOf(wanted);
        return real && std::any_of(cell.reals.begin(), cell.reals.end(),
                                   [&](double value) { return Near(value, *real); });
    }
    const std::optional<__int128> whole = WholeOf(wanted);
    return whole && std::find(cell.wholes.begin(), cell.wholes.end(), *whole) != cell.wholes.end();
}

std::string MatrixCellName(const MatrixCell &cell)
{
    std::string name = kMatrixKinds[std::size_t(cell.kind)];
    if (cell.arrangement >= 0)
        name += std::string(" ") + kMatrixArrangements[std::size_t(cell.arrangement)];
    return name;
}

} // namespace divezor
