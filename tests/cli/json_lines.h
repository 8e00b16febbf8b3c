// Reads `divezor --json` output with Python's json module, a parser independent of ours:
// each line must be one JSON object; its members come back as texts (strings as they
// decode, in UTF-8; other values in their JSON form). Members of nested objects and arrays
// come too, named by their path ("bindings.0.oid"), and every member's JSON type beside it
// ("bindings.0.oid@type": string, number, boolean, null, array or object).
#pragma once

#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace divezor::testing {

using JsonRecord = std::map<std::string, std::string>;

/// The objects of `lines`, one per line; nullopt-like empty vector plus `ok` false when a
/// line is not a JSON object.
inline std::vector<JsonRecord> ParseJsonLines(const std::string &lines, bool &ok)
{
    ok = false;
    char folder[] = "/tmp/divezor-json-XXXXXX";
    if (!mkdtemp(folder))
        return {};
    const std::string input = std::string(folder) + "/lines";
    std::ofstream(input, std::ios::binary) << lines;
    // Members as name \x1f value \x1e, objects ended by \x1d; a line that is no object ends
    // the program with status 3.
    const char *script =
        "import json,sys\n"
        "out=sys.stdout.buffer\n"
        "def kind(v):\n"
        "    if v is None: return 'null'\n"
        "    if isinstance(v,bool): return 'boolean'\n"
        "    if isinstance(v,(int,float)): return 'number'\n"
        "    if isinstance(v,str): return 'string'\n"
        "    return 'array' if isinstance(v,list) else 'object'\n"
        "def member(k,t):\n"
        "    e=lambda text: text.encode('utf-8','surrogatepass')\n"
        "    out.write(e(k)+b'\\x1f'+e(t)+b'\\x1e')\n"
        "def emit(k,v):\n"
        "    member(k,v if isinstance(v,str) else json.dumps(v,ensure_ascii=False))\n"
        "    member(k+'@type',kind(v))\n"
        "    items=v.items() if isinstance(v,dict) else enumerate(v) if isinstance(v,list) else "
        "[]\n"
        "    for kk,vv in items: emit(k+'.'+str(kk),vv)\n"
        "for line in open(sys.argv[1],'rb').read().decode('utf-8').split('\\n'):\n"
        "    if not line: continue\n"
        "    o=json.loads(line)\n"
        "    if not isinstance(o,dict): sys.exit(3)\n"
        "    for k,v in o.items(): emit(k,v)\n"
        "    out.write(b'\\x1d')\n";
    const CommandResult result = RunCommand({"/usr/bin/python3", "-c", script, input}, 20000);
    std::filesystem::remove_all(folder);
    if (result.exitCode != 0)
        return {};
    std::vector<JsonRecord> records;
    JsonRecord record;
    std::string field;
    for (const char c : result.output) {
        if (c == '\x1d') {
            records.push_back(std::move(record));
            record.clear();
        } else if (c == '\x1e') {
            const std::size_t split = field.find('\x1f');
            record[field.substr(0, split)] = field.substr(split + 1);
            field.clear();
        } else {
            field += c;
        }
    }
    ok = true;
    return records;
}

/// `bytes` as two lowercase hex digits each, the form of a `_hex` member.
inline std::string HexDigits(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes)
        hex += {digits[byte >> 4], digits[byte & 15]};
    return hex;
}

/// Checks what a listener's object says of its sender: "time" as a local time stamp, the
/// address under `addressKey` (loopback in these tests) and "port" as a number.
inline void ExpectLoopbackSender(const JsonRecord &record, const std::string &addressKey)
{
    EXPECT_TRUE(std::regex_match(record.at("time"), std::regex(R"(\d{8}-\d{6}\.\d{3})")))
        << record.at("time");
    EXPECT_EQ(record.at(addressKey), "127.0.0.1");
    EXPECT_EQ(record.at("port@type"), "number");
    EXPECT_GT(std::stoi(record.at("port")), 0);
}

/// The objects of `lines`, each line checked to be one.
inline std::vector<JsonRecord> JsonLinesOf(const std::string &lines)
{
    bool ok = false;
    std::vector<JsonRecord> records = ParseJsonLines(lines, ok);
    EXPECT_TRUE(ok) << lines;
    return records;
}

/// Checks every member of `expected` (its path, its JSON type, its value as a text) in
/// `record`.
inline void
ExpectMembers(const JsonRecord &record,
              const std::vector<std::tuple<std::string, std::string, std::string>> &expected)
{
    for (const auto &[name, type, value] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(record.count(name));
        EXPECT_EQ(record.at(name + "@type"), type);
        EXPECT_EQ(record.at(name), value);
    }
}

} // namespace divezor::testing
