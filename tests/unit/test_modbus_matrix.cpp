// The matrix of readings. Received bytes and their values come from Python's struct module
// (struct.pack of the value, big-endian, its bytes then sent in the column's arrangement) and
// from the worked examples of the program's documentation (data part 00 0A FF F6).
#include "modbus/modbusmatrix.h"

#include "modbus/modbusvalues.h"
#include "snmp_captures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace divezor {
namespace {

using snmptest::HexBytes;

const MatrixCell *Find(const std::vector<MatrixCell> &cells, std::string_view name)
{
    for (const MatrixCell &cell : cells)
        if (MatrixCellName(cell) == name)
            return &cell;
    return nullptr;
}

struct Reading {
    const char *data; // as received, in hex
    const char *cell; // "kind ARRANGEMENT"
    const char *text;
};

TEST(ModbusMatrix, EachCellReadsItsArrangement)
{
    const Reading readings[] = {
        // struct.pack('>f', 23.75) = 41be0000, sent as each arrangement names it.
        {"41be0000", "float32 ABCD", "23.75"},
        {"0000be41", "float32 DCBA", "23.75"},
        {"be410000", "float32 BADC", "23.75"},
        {"000041be", "float32 CDAB", "23.75"},
        {"bd800000", "float32 ABCD", "-0.0625"},
        {"80bd0000", "float32 BADC", "-0.0625"},
        // struct.pack('>i', -123456789) = f8a432eb.
        {"f8a432eb", "int32 ABCD", "-123456789"},
        {"eb32a4f8", "int32 DCBA", "-123456789"},
        {"a4f8eb32", "int32 BADC", "-123456789"},
        {"32ebf8a4", "int32 CDAB", "-123456789"},
        {"f8a4eb32", "int32 ABDC", "-123456789"},
        // struct.pack('>I', 3000000000) = b2d05e00.
        {"b2d05e00", "uint32 ABCD", "3000000000"},
        {"d0b2005e", "uint32 BADC", "3000000000"},
        {"5e00b2d0", "uint32 CDAB", "3000000000"},
        {"b2d0005e", "uint32 ABDC", "3000000000"},
        // struct.pack('>d', 1234.5678) = 40934a456d5cfaad.
        {"40934a456d5cfaad", "float64 ABCD", "1234.5678"},
        {"adfa5c6d454a9340", "float64 DCBA", "1234.5678"},
        {"9340454a5c6dadfa", "float64 BADC", "1234.5678"},
        {"faad6d5c4a454093", "float64 CDAB", "1234.5678"},
        // struct.pack('>q', -1234567890123) and struct.pack('>Q', 18000000000000000000).
        {"fffffee08e04fb35", "int64 ABCD", "-1234567890123"},
        {"35fb048ee0feffff", "int64 DCBA", "-1234567890123"},
        {"ffffe0fe048e35fb", "int64 BADC", "-1234567890123"},
        {"fb358e04fee0ffff", "int64 CDAB", "-1234567890123"},
        {"f9ccd8a1c5080000", "uint64 ABCD", "18000000000000000000"},
        {"0000c508d8a1f9cc", "uint64 CDAB", "18000000000000000000"},
        // The documented example 00 0A FF F6, every value of the data part.
        {"000afff6", "int16 ABCD", "10 -10"},
        {"000afff6", "int16 DCBA", "2560 -2305"},
        {"000afff6", "uint16 ABCD", "10 65526"},
        {"000afff6", "int32 ABCD", "720886"},
        {"000afff6", "int32 DCBA", "-151057920"},
        {"000afff6", "int32 ABDC", "718591"},
        {"000afff6", "int32 CDAB", "-655350"},
        {"000afff6", "binary", "00000000 00001010 11111111 11110110 "},
        {"000afff6", "hex", "00 0A FF F6"},
        {"41420000 4300", "string", "AB\tC\t"},
        {"410d0a42", "filtered", "A  B"},
        // Two floats, and a partial value at the end left out.
        {"41200000 3fc00000", "float32 ABCD", "10 1.5"},
        {"41200000 3fc0", "float32 ABCD", "10"},
    };
    for (const Reading &r : readings) {
        SCOPED_TRACE(std::string(r.cell) + " of " + r.data);
        const std::vector<MatrixCell> cells = DecodeMatrix(HexBytes(r.data), ".");
        const MatrixCell *cell = Find(cells, r.cell);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text, r.text);
    }
}

TEST(ModbusMatrix, KindsWiderThanTheDataHaveNoCells)
{
    const std::vector<MatrixCell> two = DecodeMatrix(HexBytes("000a"), ".");
    EXPECT_NE(Find(two, "int16 ABCD"), nullptr);
    EXPECT_EQ(Find(two, "int32 ABCD"), nullptr);
    EXPECT_EQ(Find(two, "float64 ABCD"), nullptr);
    EXPECT_EQ(Find(two, "int16 BADC"), nullptr); // one register: nothing to swap
    EXPECT_EQ(Find(DecodeMatrix(HexBytes("40934a456d5cfaad"), "."), "float64 ABDC"), nullptr);
    // The formats of one reading are there even for an empty data part.
    const std::vector<MatrixCell> none = DecodeMatrix("", ".");
    ASSERT_EQ(none.size(), 4u);
    EXPECT_EQ(MatrixCellName(none[0]), "binary");
    EXPECT_EQ(none[0].text, "");
}

TEST(ModbusMatrix, CellsNameTheListSettingThatReadsThem)
{
    // The list's readings of 00 0A FF F6, from the documented table: order 1 gives 720886,
    // 2 gives -151057920, 3 gives 718591, 4 gives -655350; int16 reads alike with 1 and 3.
    const std::vector<MatrixCell> cells = DecodeMatrix(HexBytes("000afff6"), ".");
    const struct {
        const char *cell;
        int format;
        std::vector<int> orders;
    } settings[] = {
        {"int16 ABCD", 1, {1, 3}}, {"int16 DCBA", 1, {2, 4}},  {"int32 ABCD", 2, {1}},
        {"int32 DCBA", 2, {2}},    {"int32 ABDC", 2, {3}},     {"int32 CDAB", 2, {4}},
        {"int32 BADC", 0, {}},     {"float32 BADC", 0, {}},    {"float32 CDAB", 3, {4}},
        {"uint16 ABCD", 0, {}},    {"uint32 ABCD", 0, {}},     {"hex", 6, {1, 2, 3, 4}},
        {"string", 5, {1, 2, 3, 4}},
    };
    for (const auto &s : settings) {
        SCOPED_TRACE(s.cell);
        const MatrixCell *cell = Find(cells, s.cell);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->format, s.format);
        EXPECT_EQ(cell->orders, s.orders);
        for (int order = 1; order <= 4; ++order)
            EXPECT_EQ(MatrixCellIsSetting(*cell, s.format, order),
                      s.format != 0 && std::count(s.orders.begin(), s.orders.end(), order) == 1);
    }
    EXPECT_FALSE(MatrixCellIsSetting(*Find(cells, "int32 ABCD"), 3, 1));
}

TEST(ModbusMatrix, FloatCellsReadAsTheListWritesThem)
{
    // struct.pack('>f', 0.1) = 3dcccccd: the list trims to five decimals; a comma separator.
    const std::vector<MatrixCell> cells = DecodeMatrix(HexBytes("3dcccccd"), ",");
    EXPECT_EQ(Find(cells, "float32 ABCD")->text, "0,1");
    // 7fc00000 is a NaN, 7f800000 infinity (IEEE 754).
    EXPECT_EQ(Find(DecodeMatrix(HexBytes("7fc00000"), "."), "float32 ABCD")->text, "NAN");
    EXPECT_EQ(Find(DecodeMatrix(HexBytes("7f800000"), "."), "float32 ABCD")->text, "INF");
}

TEST(ModbusMatrix, ExpectedValuesMatchFloatsWithinARelativeTenThousandthAndWholesExactly)
{
    const struct {
        const char *data;
        const char *cell;
        const char *expected;
        bool matches;
    } cases[] = {
        // 23.75 as a float32: relative 1e-4 either way (23.75 * 1e-4 = 0.002375).
        {"41be0000", "float32 ABCD", "23.75", true},
        {"41be0000", "float32 ABCD", " 23.752 ", true},
        {"41be0000", "float32 ABCD", "23.748", true},
        {"41be0000", "float32 ABCD", "23.753", false},
        {"41be0000", "float32 ABCD", "23.746", false},
        {"41be0000", "float32 ABCD", "23,75", true},
        {"41be0000", "float32 ABCD", "-23.75", false},
        {"41be0000", "float32 ABCD", "", false},
        {"41be0000", "float32 ABCD", "warm", false},
        // 0.1 as a float32 is 0.100000001490116...: within the tolerance of 0.1.
        {"3dcccccd", "float32 ABCD", "0.1", true},
        // Zero matches only zero; a negative value its own sign.
        {"00000000", "float32 ABCD", "0", true},
        {"00000000", "float32 ABCD", "0.00001", false},
        {"bd800000", "float32 ABCD", "-0.0625", true},
        {"bd800000", "float32 ABCD", "0.0625", false},
        // A NaN matches nothing, not even "nan".
        {"7fc00000", "float32 ABCD", "nan", false},
        {"7fc00000", "float32 ABCD", "NAN", false},
        {"41be0000", "float32 ABCD", "nan", false},
        {"7f800000", "float32 ABCD", "inf", true},
        // Whole numbers exactly; 10.0 names 10; any value of the data part counts.
        {"000afff6", "int16 ABCD", "-10", true},
        {"000afff6", "int16 ABCD", "10", true},
        {"000afff6", "int16 ABCD", "10.0", true},
        {"000afff6", "int16 ABCD", "10.0001", false},
        {"000afff6", "int16 ABCD", "11", false},
        {"000afff6", "uint16 ABCD", "65526", true},
        {"000afff6", "uint16 ABCD", "-10", false},
        {"f8a432eb", "int32 ABCD", "-123456789", true},
        {"f8a432eb", "int32 ABCD", "-123456788", false},
        {"f9ccd8a1c5080000", "uint64 ABCD", "18000000000000000000", true},
        {"f9ccd8a1c5080000", "uint64 ABCD", "18000000000000000001", false},
        {"fffffee08e04fb35", "int64 ABCD", "-1234567890123", true},
        {"40934a456d5cfaad", "float64 ABCD", "1234.5678", true},
        {"40934a456d5cfaad", "float64 ABCD", "1234.7", false},
        // Texts after trimming.
        {"446976657a6f7200", "string", "Divezor", true},
        {"446976657a6f7200", "filtered", "Divezor", true},
        {"446976657a6f7200", "string", "divezor", false},
        {"000afff6", "hex", "00 0A FF F6", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " of " + c.data + " against \"" + c.expected + "\"");
        const std::vector<MatrixCell> cells = DecodeMatrix(HexBytes(c.data), ".");
        const MatrixCell *cell = Find(cells, c.cell);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(MatrixCellMatches(*cell, c.expected), c.matches);
    }
}

} // namespace
} // namespace divezor
