// Reads `divezor --json` output with Python's json module, a parser independent of ours:
// each line must be one JSON object; its members come back as texts (strings as they
// decode, in UTF-8; other values in their JSON form). The members of nested objects and
// arrays come back too, under their paths: "bindings.0.oid", "values.1"; and the JSON type
// of each member under its path and "#type": "number", "string", "boolean", "null",
// "array" or "object".
#pragma once

#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
        "for line in open(sys.argv[1],'rb').read().decode('utf-8').split('\\n'):\n"
        "    if not line: continue\n"
        "    o=json.loads(line)\n"
        "    if not isinstance(o,dict): sys.exit(3)\n"
        "    def walk(k,v):\n"
        "        t=v if isinstance(v,str) else json.dumps(v,ensure_ascii=False)\n"
        "        out.write(k.encode()+b'\\x1f'+t.encode('utf-8','surrogatepass')+b'\\x1e')\n"
        "        n='boolean' if isinstance(v,bool) else 'number' if isinstance(v,(int,float)) else"
        " 'string' if isinstance(v,str) else 'null' if v is None else"
        " 'array' if isinstance(v,list) else 'object'\n"
        "        out.write(k.encode()+b'#type\\x1f'+n.encode()+b'\\x1e')\n"
        "        inner=v.items() if isinstance(v,dict) else enumerate(v) if isinstance(v,list) else []\n"
        "        for i,x in inner: walk(k+'.'+str(i),x)\n"
        "    for k,v in o.items(): walk(k,v)\n"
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
inline void ExpectMembers(
    const JsonRecord &record,
    const std::vector<std::tuple<std::string, std::string, std::string>> &expected)
{
    for (const auto &[name, type, value] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(record.count(name));
        EXPECT_EQ(record.at(name + "#type"), type);
        EXPECT_EQ(record.at(name), value);
    }
}

} // namespace divezor::testing
