// JSON texts of outside bytes, read back by Python's json module and compared with Python's
// own reading of the bytes: UTF-8 when they are valid UTF-8, else one Latin-1 character each.
#include "cli/json.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace divezor {
namespace {

// Writes each input twice, as hex in one file and inside a JSON object in the other, then has one
// Python process pair the two files line by line and judge every pair. The verdict comes back as
// an exit code and a text, and the last two checks need both.
TEST(JsonString, EveryByteStringReadsBackAsPythonReadsTheBytes)
{
    const std::vector<std::string> inputs = {
        "",
        "plain",
        "quote \" backslash \\ slash /",
        std::string("controls \x01\x02\x1f\t\r\n and zero ") + '\0' + " and DEL \x7f",
        "\xE2\x82\xAC euro, \xF0\x9F\x98\x80 emoji, \xF4\x8F\xBF\xBF last code point",
        "overlong \xC0\xAF",
        "surrogate \xED\xA0\x80",
        "above the last code point \xF4\x90\x80\x80",
        "cut off \xE2\x82",
        "lone continuation \x80 and \xFF",
    };
    char folder[] = "/tmp/divezor-jsontest-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string base = folder;
    {
        // Both streams close at the end of this block, so their buffers are written out before
        // Python opens the files.
        std::ofstream raw(base + "/inputs", std::ios::binary);
        std::ofstream json(base + "/json", std::ios::binary);
        for (const std::string &input : inputs) {
            // Taken as unsigned so that bytes from 0x80 up still give indexes from 0 to 15: 0xE2
            // splits into 14 and 2, written as e2.
            for (const unsigned char c : input)
                raw << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
            raw << '\n';
            json << cli::JsonObject().Add("v", input).Text() << '\n';
        }
    }
    // Every line ends in a newline, so [:-1] drops just the empty piece after the last one, and
    // the empty input still counts as a line.
    const char *script = "import json,sys\n"
                         "raw=open(sys.argv[1]).read().split('\\n')[:-1]\n"
                         "lines=open(sys.argv[2],'rb').read().decode('utf-8').split('\\n')[:-1]\n"
                         "assert len(raw)==len(lines)\n"
                         "for r,l in zip(raw,lines):\n"
                         "    b=bytes.fromhex(r)\n"
                         "    try: want=b.decode('utf-8')\n"
                         "    except UnicodeDecodeError: want=b.decode('latin-1')\n"
                         "    assert '\\n' not in l and '\\r' not in l\n"
                         "    got=json.loads(l)['v']\n"
                         "    if got!=want: print('mismatch', r, repr(got), repr(want))\n"
                         "print('checked', len(raw))\n";
    const auto result = testing::RunCommand(
        {"/usr/bin/python3", "-c", script, base + "/inputs", base + "/json"}, 20000);
    std::filesystem::remove_all(base);
    EXPECT_EQ(result.exitCode, 0);
    // A mismatch is printed without failing the script, so the exit code stays 0 and this exact
    // comparison is what catches it.
    EXPECT_EQ(result.output, "checked " + std::to_string(inputs.size()) + "\n");
}

} // namespace
} // namespace divezor
