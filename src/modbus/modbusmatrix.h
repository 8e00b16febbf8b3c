// One Modbus data part read in every value kind and every byte arrangement at once, for the
// technician who knows a value but not in which order the device sends it. Pure functions.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace divezor {

/// The byte arrangements of the matrix's columns, as vendors name them for a 32-bit value
/// (letters from the most significant byte): ABCD big-endian, DCBA little-endian, BADC bytes
/// swapped within each register, CDAB registers swapped, and ABDC the byte-order list's own
/// "Big-Mid" reading (b0 b1 b3 b2). 16-bit kinds use the first two, 64-bit kinds the first
/// four over four registers (ABCDEFGH, HGFEDCBA, BADCFEHG, GHEFCDAB).
inline constexpr std::array<const char *, 5> kMatrixArrangements = {"ABCD", "DCBA", "BADC",
                                                                    "CDAB", "ABDC"};

/// The column captions that explain the arrangements, short enough for a table's column.
inline constexpr std::array<const char *, 5> kMatrixArrangementTitles = {
    "ABCD (big-endian)", "DCBA (little-endian)", "BADC (byte swap)", "CDAB (word swap)",
    "ABDC (Big-Mid)"};

/// The matrix's rows: the value kinds, then the formats that have one reading.
inline constexpr std::array<const char *, 12> kMatrixKinds = {
    "int16", "uint16", "int32",  "uint32", "float32", "int64",
    "uint64", "float64", "binary", "string", "hex",   "filtered"};

/// One reading of the data part.
struct MatrixCell {
    /// Row: an index into kMatrixKinds.
    int kind = 0;
    /// Column: an index into kMatrixArrangements; -1 for the kinds that have one reading.
    int arrangement = -1;
    /// Every whole value of the data part, separated by one blank as the single reading
    /// separates them; the text itself for the kinds that have one reading.
    std::string text;
    /// The real kinds' values as read (a float32 before the trim to five decimals that its
    /// text shows).
    std::vector<double> reals;
    /// The whole-number kinds' values exactly (int64 and uint64 included).
    std::vector<__int128> wholes;
    /// The display format (1..7) of the byte-order list's setting that gives this reading,
    /// 0 when no setting does.
    int format = 0;
    /// The byte orders (1..4) that give it with that format.
    std::vector<int> orders;
};

/// Every reading of a data part: one cell per kind and arrangement that applies to it, in
/// the order of the rows and then of the columns. A kind whose width exceeds the data part
/// has no cells; a partial value at the end is left out.
std::vector<MatrixCell> DecodeMatrix(std::string_view data, std::string_view decimalSeparator);

/// True when the list setting `format` and `order` gives exactly the cell's reading.
bool MatrixCellIsSetting(const MatrixCell &cell, int format, int order);

/// True when the cell holds the value a technician expects: a number equal to an integer
/// cell's value exactly, or within a relative 1e-4 of a real cell's value (NaN never
/// matches); for the kinds with one reading, a text equal to the cell's after trimming
/// blanks, tabs and line ends at both ends. Either "." or "," is taken as the decimal point.
bool MatrixCellMatches(const MatrixCell &cell, std::string_view expected);

/// "int32 CDAB" or "string": how the command line and the status bar name a cell.
std::string MatrixCellName(const MatrixCell &cell);

} // namespace divezor
