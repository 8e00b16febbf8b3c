// Reads `divezor --json` output with Python's json module, a parser independent of ours:
// each line must be one JSON object; its members come back as texts (strings as they
// decode, in UTF-8; other values in their JSON form).
#pragma once

#include "run_command.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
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
        "    for k,v in o.items():\n"
        "        t=v if isinstance(v,str) else json.dumps(v,ensure_ascii=False)\n"
        "        out.write(k.encode()+b'\\x1f'+t.encode('utf-8','surrogatepass')+b'\\x1e')\n"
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

} // namespace divezor::testing
