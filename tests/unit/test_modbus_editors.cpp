// The rules behind the Modbus tab's hex fields and serial lists.
#include "modbus/hexfield.h"
#include "modbus/seriallink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace divezor {
namespace {

TEST(ModbusHexField, TypedCharacters)
{
    // Wrapping the literal in a u32string leaves out its terminating zero, which a loop over the
    // bare array would test too. Backspace has to pass so that typed text can be deleted.
    for (char32_t c : std::u32string(U"0123456789ABCDEFabcdef\b"))
        EXPECT_TRUE(IsHexFieldCharacter(c)) << static_cast<unsigned>(c);
    // The list holds the direct neighbours of the accepted ranges: / and : around the digits, @
    // and G around A-F, the backquote and g around a-f. A dollar sign cannot be typed, although
    // ParseHexField takes one at the front of a text.
    for (char32_t c : std::u32string(U"gG -$xX\t\r\x7F/:@`\u00C4\u0660"))
        EXPECT_FALSE(IsHexFieldCharacter(c)) << static_cast<unsigned>(c);
}

TEST(ModbusHexField, TextToNumber)
{
    // Digits are read as hex with or without a leading $, so "123" is 291. The limit is on the
    // value and not on the length: nine digits fail for 100000000, which is 2^32, while twelve
    // digits that amount to 1 pass.
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
        {"3E8", 1000},
        {"3e8", 1000},
        {"$FF", 255},
        {"0008", 8},
        {"123", 0x123},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"000000000001", 1}, // leading zeros do not count against 32 bits
        {"100000000", std::nullopt},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"1$", std::nullopt},
        {"0x10", std::nullopt},
        {" 1", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto &[text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseHexField(text), value);
    }
}

TEST(ModbusHexField, NumberToText)
{
    EXPECT_EQ(HexFieldText(10, 2), "0A");
    EXPECT_EQ(HexFieldText(3, 2), "03");
    EXPECT_EQ(HexFieldText(1000, 4), "03E8");
    EXPECT_EQ(HexFieldText(0, 4), "0000");
    EXPECT_EQ(HexFieldText(65535, 4), "FFFF");
    // The second argument is a minimum width: it pads with zeros but never cuts digits off, so
    // five digits come out of a four-digit field.
    EXPECT_EQ(HexFieldText(0x12345, 4), "12345");
}

TEST(ModbusHexField, WheelWrapsAtBothEnds)
{
    // Both ends of the range, 0 and maximum, are valid values, so a step past one lands exactly on
    // the other.
    struct Case {
        int value, maximum;
        bool up;
        int result;
    };
    const std::vector<Case> cases = {
        {0, 255, false, 255},      {1, 255, false, 0},        {255, 255, true, 0},
        {254, 255, true, 255},     {0, 65535, false, 65535},  {65535, 65535, true, 0},
        {1000, 65535, true, 1001}, {1000, 65535, false, 999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.up ? " up" : " down"));
        EXPECT_EQ(WheelStep(c.value, c.maximum, c.up), c.result);
    }
}

TEST(ModbusSerialSettings, FromListTexts)
{
    struct Case {
        const char *speed, *dataBits, *parity;
        int stopIndex;
        SerialLineSettings settings;
    };
    // A speed or data-bits text that is no number falls back to 19200 or 8, as "", "x" and "96 00"
    // show. An empty parity text has no such default and gives a zero character. The stop index is
    // passed through unchanged.
    const std::vector<Case> cases = {
        {"19200", "8", "E", 0, {19200, 8, 'E', 0}},  {"128000", "9", "M", 1, {128000, 9, 'M', 1}},
        {"1200", "4", "S", 2, {1200, 4, 'S', 2}},    {"", "x", "N", 0, {19200, 8, 'N', 0}},
        {"96 00", "8 ", "", 0, {19200, 8, '\0', 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.speed) + "/" + c.dataBits + "/" + c.parity);
        const SerialLineSettings s =
            LineSettingsFromTexts(c.speed, c.dataBits, c.parity, c.stopIndex);
        EXPECT_EQ(s.speed, c.settings.speed);
        EXPECT_EQ(s.dataBits, c.settings.dataBits);
        EXPECT_EQ(s.parity, c.settings.parity);
        EXPECT_EQ(s.stopIndex, c.settings.stopIndex);
    }
}

TEST(ModbusSerialLink, PortThatCannotBeOpenedKeepsItsErrorAndSendsNothing)
{
    SerialLink link;
    EXPECT_EQ(link.LastError(), 0);
    EXPECT_EQ(link.LastErrorText(), "");
    EXPECT_FALSE(link.Open("/dev/divezor-no-such-port"));
    EXPECT_NE(link.LastError(), 0);
    EXPECT_NE(link.LastErrorText().find("/dev/divezor-no-such-port"), std::string::npos);
    // The text is kept before further calls on the closed link, because Configure must fail
    // without replacing the reason the port did not open.
    const std::string text = link.LastErrorText();
    EXPECT_FALSE(link.Configure({}));
    EXPECT_EQ(link.LastErrorText(), text);
    EXPECT_FALSE(link.Write("\x01\x03"));
    EXPECT_EQ(link.BytesWaiting(), 0u);
    EXPECT_EQ(link.ReadAvailable(std::chrono::milliseconds(0)), "");
}

} // namespace
} // namespace divezor
