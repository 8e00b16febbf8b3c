#include "util/format.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

extern char **environ;

using namespace std::string_literals;

namespace divezor {
namespace {

// A single-byte Latin-1 locale for one test, in which the C library's toupper folds e acute
// (E9) to E acute (C9): the system's own where it has one, else one that localedef builds in a
// temporary folder (Debian package "locales"). The "C" locale comes back afterwards.
class Latin1Locale {
public:
    Latin1Locale()
    {
        for (const char *name : {"en_US.ISO-8859-1", "en_US.iso88591", "de_DE.ISO-8859-1"})
            if (Use(name))
                return;
        char folder[] = "/tmp/divezor-locale-XXXXXX";
        if (!mkdtemp(folder))
            return;
        folder_ = folder;
        const std::string target = folder_ + "/en_US.ISO-8859-1";
        const char *argv[] = {"localedef",  "-i",           "en_US", "-f",
                              "ISO-8859-1", target.c_str(), nullptr};
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char *const *>(argv),
                         environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return;
        setenv("LOCPATH", folder_.c_str(), 1);
        Use("en_US.ISO-8859-1");
    }
    ~Latin1Locale()
    {
        std::setlocale(LC_CTYPE, "C");
        unsetenv("LOCPATH");
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    Latin1Locale(const Latin1Locale &) = delete;
    Latin1Locale &operator=(const Latin1Locale &) = delete;

    // True when the locale is in force and folds as a Latin-1 locale does.
    bool Active() const { return active_; }

private:
    bool Use(const char *name)
    {
        // Through a volatile, so that the compiler does not fold the call as the "C" locale
        // would answer it.
        volatile int eAcute = 0xE9;
        active_ = std::setlocale(LC_CTYPE, name) != nullptr && std::toupper(eAcute) == 0xC9;
        return active_;
    }

    std::string folder_;
    bool active_ = false;
};

// The byte helpers' rows about bytes 0x80 and up, run where case folding is locale-dependent.
class FormatAsciiLatin1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!locale_.Active())
            GTEST_SKIP() << "no Latin-1 locale could be set up (localedef, package locales)";
    }
    Latin1Locale locale_;
};

// Every byte value 0..255 in order.
std::string AllBytes()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

// Sets HexDumpBrackets for one test and puts the previous value back.
class BracketsGuard {
public:
    explicit BracketsGuard(bool on) : saved_(HexDumpBrackets.exchange(on)) {}
    ~BracketsGuard() { HexDumpBrackets = saved_; }
    BracketsGuard(const BracketsGuard &) = delete;
    BracketsGuard &operator=(const BracketsGuard &) = delete;

private:
    bool saved_;
};

TEST(FormatSize, LongAndShortFormsAcrossThresholds)
{
    constexpr std::int64_t Ki = 1024, Mi = Ki * Ki, Gi = Mi * Ki, Ti = Gi * Ki;
    struct Case {
        std::int64_t count;
        std::string longText;
        std::string shortText;
    };
    const std::vector<Case> cases = {
        {0, "      0   ", "       0"},
        {1, "  0.001k ", "  0.0 k "},
        {500, "  0.500k ", "  0.5 k "},
        {1024, "  1.024k ", "  1.0 k "},
        {1025, "  1.001 Ki", "  1.0 Ki"},
        {2048, "  2.000 Ki", "  2.0 Ki"},
        // The scaled value outgrows the field and is printed in full.
        {1048474, "1023.900 Ki", "1023.9 Ki"},
        {Mi, "1024.000 Ki", "1024.0 Ki"},
        {Mi + 1, "  1.000 Mi", "  1.0 Mi"},
        {3 * Mi / 2, "  1.500 Mi", "  1.5 Mi"},
        {Gi, "1024.000 Mi", "1024.0 Mi"},
        {Gi + 1, "  1.000 Gi", "  1.0 Gi"},
        {Ti, "1024.000 Gi", "1024.0 Gi"},
        {Ti + 1, "  1.000 Ti", "  1.0 Ti"},
        {5 * Ti / 2, "  2.500 Ti", "  2.5 Ti"},
        {std::numeric_limits<std::int64_t>::max(), "8388608.000 Ti", "8388608.0 Ti"},
        // Negatives always take the thousands row.
        {-1, " -0.001k ", " -0.0 k "},
        {-3000, " -3.000k ", " -3.0 k "},
        {-2 * Mi, "-2097.152k ", "-2097.2 k "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(SizeToText(c.count), c.longText);
        EXPECT_EQ(SizeToShortText(c.count), c.shortText);
    }
}

TEST(FormatHex, HexByteIsTwoUpperCaseDigits)
{
    const std::vector<std::pair<unsigned char, std::string>> cases = {
        {0x00, "00"}, {0x09, "09"}, {0x0F, "0F"}, {0x10, "10"},
        {0x7F, "7F"}, {0x80, "80"}, {0xA0, "A0"}, {0xFF, "FF"},
    };
    for (const auto &[byte, text] : cases) {
        SCOPED_TRACE(static_cast<int>(byte));
        EXPECT_EQ(HexByte(byte), text);
    }
}

TEST(FormatHex, HexDumpWithAndWithoutBrackets)
{
    struct Case {
        std::string bytes;
        std::string bracketed;
        std::string bare;
    };
    const std::vector<Case> cases = {
        {"", "[ ]", ""},
        {"\x01\xA0"s, "[ 01 A0 ]", "01 A0"},
        {"\0"s, "[ 00 ]", "00"},
        {"\xFF\0\x7F\x80"s, "[ FF 00 7F 80 ]", "FF 00 7F 80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        {
            BracketsGuard guard(true);
            EXPECT_EQ(HexDump(c.bytes), c.bracketed);
        }
        {
            BracketsGuard guard(false);
            EXPECT_EQ(HexDump(c.bytes), c.bare);
        }
    }
}

TEST(FormatHex, HexDumpOfEveryByteIsOneLine)
{
    BracketsGuard guard(false);
    const std::string dump = HexDump(AllBytes());
    ASSERT_EQ(dump.size(), 256u * 3 - 1);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(dump.substr(static_cast<std::size_t>(b) * 3, 2),
                  HexByte(static_cast<unsigned char>(b)));
        if (b < 255) {
            EXPECT_EQ(dump[static_cast<std::size_t>(b) * 3 + 2], ' ');
        }
    }
}

TEST(FormatFilters, DigitsOnlyKeepsDigitsDashAndBackspace)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"8080", "8080"},
        {"http://10.0.0.7:80/status.xml", "1000780"},
        {"port -12a3", "-123"},
        {"\b5\x00\xB2+6"s, "\b56"}, // 0xB2 is a superscript two in Latin-1, not a digit
    };
    for (const auto &[text, digits] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(DigitsOnly(text), digits);
    }
}

TEST(FormatFilters, PrintableOnlyDropsBytesUpTo30)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"<v>12.5</v>\r\n\t", "<v>12.5</v>"},
        {"a\0b\x1E"s
         "c\x1F"s,
         "abc\x1F"},
    };
    for (const auto &[bytes, kept] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(PrintableOnly(bytes), kept);
    }
    EXPECT_EQ(PrintableOnly(AllBytes()), AllBytes().substr(31));
}

TEST(FormatFilters, ControlsToSpacesReplacesSevenBytesAndKeepsLength)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Hello device\r\n", "Hello device  "},
        {"\0\a\b\t\n\r\x1A"s, "       "},
        {"\x01\x06\x0B\x0C\x0E\x1B\x1F\x7F\xFF", "\x01\x06\x0B\x0C\x0E\x1B\x1F\x7F\xFF"},
    };
    for (const auto &[bytes, spaced] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(ControlsToSpaces(bytes), spaced);
    }

    std::string expected = AllBytes();
    for (const int b : {0, 7, 8, 9, 10, 13, 26})
        expected[static_cast<std::size_t>(b)] = ' ';
    EXPECT_EQ(ControlsToSpaces(AllBytes()), expected);
}

TEST_F(FormatAsciiLatin1, AsciiUpperFoldsOnlyAsciiLetters)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Transfer-Encoding: chunked\r\n", "TRANSFER-ENCODING: CHUNKED\r\n"},
        // The neighbours of the letter ranges stay.
        {"@AZ[`az{", "@AZ[`AZ{"},
        // Latin-1 letters (e acute, y diaeresis, mu) fold under a single-byte locale's toupper.
        {"\xE9\xFF\xB5\x80x\0"s, "\xE9\xFF\xB5\x80X\0"s},
    };
    for (const auto &[bytes, upper] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(AsciiUpper(bytes), upper);
    }

    std::string expected = AllBytes();
    for (char c = 'a'; c <= 'z'; ++c)
        expected[static_cast<unsigned char>(c)] = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(AsciiUpper(AllBytes()), expected);
}

TEST_F(FormatAsciiLatin1, EqualAndFindIgnoreOnlyAsciiCase)
{
    struct Case {
        std::string text;
        std::string needle;
        bool equal;        // AsciiEqualNoCase(text, needle)
        std::size_t found; // AsciiFindNoCase(text, needle)
    };
    constexpr std::size_t npos = std::string_view::npos;
    const std::vector<Case> cases = {
        {"", "", true, 0},
        {"abc", "", false, 0},
        {"", "a", false, npos},
        {"00:1e:c0:AB:cd:EF", "00:1E:C0:ab:CD:ef", true, 0},
        {"HTTP/1.1 401 Unauthorized\r\n", "401 UNAUTHORIZED", false, 9},
        {"<devicename>Divezor</DeviceName>", "<DEVICENAME>", false, 0},
        {"<a><DeviceName>", "<devicename>", false, 3},
        // Only a partial match where the text ends.
        {"xxab", "abc", false, npos},
        {"ab", "abc", false, npos},
        // Bytes that differ by 0x20 but are not letters.
        {"@[", "`{", false, npos},
        // Latin-1 E acute against e acute.
        {"\xC9", "\xE9", false, npos},
        {"caf\xE9", "CAF\xE9", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.needle));
        EXPECT_EQ(AsciiEqualNoCase(c.text, c.needle), c.equal);
        EXPECT_EQ(AsciiEqualNoCase(c.needle, c.text), c.equal);
        EXPECT_EQ(AsciiFindNoCase(c.text, c.needle), c.found);
    }
}

} // namespace
} // namespace divezor
