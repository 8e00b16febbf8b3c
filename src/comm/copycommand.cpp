/*
 * Turns a Modbus, SNMP or HTTP job into a command line for `divezor` itself or for mbpoll,
 * net-snmp or curl. Each builder collects words that are already fit for the shell and joins them
 * with blanks; text from the job that may hold special characters goes through ShellWord or
 * SecretWord first. A job that the target tool cannot reproduce gives an empty line and a note
 * with the reason, while a note beside a line tells of a difference in behaviour. In the HTTP
 * builders the password is replaced by a reference to a shell variable. CopiedText finally lays
 * out lines and notes as one text.
 */
#include "comm/copycommand.h"

#include "comm/snmptext.h"
#include "net/endpoint.h"
#include "util/format.h"
#include "util/lines.h"

#include <QByteArray>

#include <array>
#include <cstdio>

namespace divezor {

namespace {

// A duration in milliseconds as the command lines take seconds: "5", "0.25".
std::string Seconds(long long ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
    std::string seconds = text;
    // The three decimals are always written, so this loop stops at the point at the latest and
    // leaves the zeros of the whole part alone: 250 gives "0.250", then "0.25"; 10000 gives
    // "10.000", then "10.", and the test below takes the point, leaving "10".
    while (seconds.back() == '0')
        seconds.pop_back();
    if (seconds.back() == '.')
        seconds.pop_back();
    return seconds;
}

// Adds blanks and no quoting: a word that needs quotes must already have them, and shell syntax
// such as "|" passes through as it stands.
std::string Joined(const std::vector<std::string> &words)
{
    std::string line;
    for (const std::string &word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

// The empty line marks the refusal; CopiedText then prints the note alone.
CopiedCommand Refused(std::string note)
{
    return {{}, std::move(note)};
}

// `text` as one shell word in which each occurrence of `secret` is read from the password
// variable when the shell runs the line.
std::string SecretWord(std::string_view text, std::string_view secret)
{
    // An empty secret would be found at every position without moving `at` forward, so it has to
    // leave here, before the loop.
    if (secret.empty() || text.find(secret) == std::string_view::npos)
        return ShellWord(text);
    const std::string variable = std::string("\"${") + kPasswordVariable + "}\"";
    std::string word;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(secret, at);
        // After the last occurrence `found` is npos; the length is then huge and substr cuts it to
        // the rest of the text. Quoted pieces and the variable are written without a blank between
        // them, so the shell joins them into one word: with the secret "abc", "xabcy" becomes x,
        // the variable in double quotes, and y.
        const std::string_view piece = text.substr(at, found - at);
        if (!piece.empty())
            word += ShellWord(piece);
        if (found == std::string_view::npos)
            return word;
        word += variable;
        at = found + secret.size();
    }
}

std::string Base64(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

// A request line as a shell word; a Basic authorization of the user and password is computed
// from the password variable when the shell runs the line.
std::string RequestLineWord(std::string_view line, const HttpCopyJob &job)
{
    static constexpr std::string_view kBasic = "Authorization: Basic ";
    // The header carries the password in Base64, where SecretWord's plain search would not find
    // it, so it is recognised by encoding user and password again and comparing. The shell's
    // printf repeats '%s' for its second argument and so joins "user:" and the password with no
    // line end, which would otherwise be encoded too; -w0 keeps base64 from wrapping a long
    // result.
    if (!job.password.empty() && line.substr(0, kBasic.size()) == kBasic &&
        line.substr(kBasic.size()) == Base64(job.user + ":" + job.password))
        return ShellWord(kBasic) + "\"$(printf '%s' " + ShellWord(job.user + ":") +
               "\"${" + kPasswordVariable + "}\" | base64 -w0)\"";
    return SecretWord(line, job.password);
}

// The request edit's lines, as the request sends them, without the empty lines at its end
// (`dropped` counts them): a request file's line ends and curl both end the request there.
std::vector<std::string> RequestLines(std::string_view text, std::size_t &dropped)
{
    // Starts with one empty line, so the result has at least one element even for an empty text
    // and CurlCommand may call front().
    std::vector<std::string> lines(1);
    for (const char c : MemoLines(text)) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    dropped = 0;
    // The first line stays even when it is empty. "GET / HTTP/1.1" followed by two line ends
    // splits into three lines, of which two are dropped.
    for (; lines.size() > 1 && lines.back().empty(); ++dropped)
        lines.pop_back();
    return lines;
}

// True for text that can be a method or a header name: not empty, and free of blanks, control
// characters and HTTP's separators.
bool IsToken(std::string_view text)
{
    if (text.empty())
        return false;
    // The two comparisons together reject bytes from 0x80 up whether char is signed (they are
    // negative, so below ' ') or unsigned (they are above 127).
    for (const char c : text)
        if (c <= ' ' || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(c) !=
                                        std::string_view::npos)
            return false;
    return true;
}

// A path that curl sends as it stands: printable ASCII, no blank, no fragment.
bool IsPlainPath(std::string_view path)
{
    if (path.empty() || path[0] != '/')
        return false;
    // A "#" must be refused because curl takes it as the start of a fragment and leaves it and
    // what follows out of the request.
    for (const char c : path)
        if (c <= ' ' || c >= 127 || c == '#')
            return false;
    return true;
}

} // namespace

// Gives one word that a POSIX shell reads back as exactly `word`. Characters outside the plain
// list lead to single quotes, inside which the shell expands nothing.
std::string ShellWord(std::string_view word)
{
    static constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                               "0123456789_-+=./:,@%";
    // An empty word must not pass as plain: it would vanish from the line and shift the arguments
    // after it. It falls through and becomes ''.
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos)
        return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        // A single quote cannot be escaped inside single quotes, so the quotes are closed, an
        // escaped quote is added and they are opened again: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

CopiedCommand DivezorModbusCommand(const ModbusJob &job)
{
    std::vector<std::string> words = {"divezor", "modbus"};
    const ModbusJob defaults;
    if (job.transport == ModbusTransport::Tcp) {
        words.insert(words.end(), {"tcp", ShellWord(HostPortText(job.host, job.port))});
    } else {
        const SerialLineSettings &line = job.line;
        if (line.dataBits < 5 || line.dataBits > 8)
            return Refused("divezor takes 5 to 8 data bits, not " +
                           std::to_string(line.dataBits));
        // The remainder keeps the stop bit index within 0 to 2, whatever number the job holds.
        words.insert(words.end(),
                     {"rtu", ShellWord(job.device), "-b", std::to_string(line.speed), "-d",
                      std::to_string(line.dataBits), "--parity", std::string(1, line.parity),
                      "-s", kModbusStopBitWords[std::size_t(line.stopIndex) % 3]});
    }
    const ModbusRequest &request = job.request;
    words.insert(words.end(), {"-a", std::to_string(request.device)});
    // Registers in the request mean a write of several values: --write then takes the place of
    // both --function and -c, since the list itself gives the count. Without registers, `data`
    // goes out as -c for whichever function is named.
    if (request.registers.empty())
        words.insert(words.end(), {"--function", std::to_string(request.function)});
    words.insert(words.end(), {"-r", std::to_string(request.reg)});
    if (request.registers.empty()) {
        words.insert(words.end(), {"-c", std::to_string(request.data)});
    } else {
        std::string values;
        for (const std::uint16_t value : request.registers)
            values += (values.empty() ? "" : ",") + std::to_string(value);
        words.insert(words.end(), {"--write", values});
    }
    // Format and order count from 1 in the job and from 0 in the word tables; the remainders keep
    // the indexes within 0 to 6 and 0 to 3.
    words.insert(words.end(),
                 {"--format", kModbusFormatWords[std::size_t(job.format - 1) % 7], "--order",
                  kModbusOrderWords[std::size_t(job.order - 1) % 4]});
    // TCP and RTU have separate reply limits, so each is compared with its own default from a
    // fresh ModbusJob, and -o is written only when they differ.
    const auto limit = job.transport == ModbusTransport::Tcp ? job.replyLimit : job.rtuReplyLimit;
    const auto usual =
        job.transport == ModbusTransport::Tcp ? defaults.replyLimit : defaults.rtuReplyLimit;
    if (limit != usual)
        words.insert(words.end(), {"-o", Seconds(limit.count())});
    return {Joined(words), {}};
}

CopiedCommand MbpollCommand(const ModbusJob &job)
{
    const ModbusRequest &request = job.request;
    // mbpoll's tables by the function code that reads them.
    static constexpr std::array<const char *, 4> kTables = {"0", "1", "4", "3"};
    // This check must come first: the function code minus one indexes kTables below, which has
    // four entries. A request with registers is reported as function 16, whatever its function
    // field says.
    if (!request.registers.empty() || request.function < 1 || request.function > 4)
        return Refused("mbpoll reads with functions 1 to 4 only; this request uses function " +
                       std::to_string(request.registers.empty() ? request.function : 16));
    std::string type = kTables[request.function - 1];
    const bool registers = request.function >= 3;
    // A wide value fills two registers. Coils and inputs are never wide, even if the job still
    // holds a 32-bit format.
    const bool wide = registers && (job.format == kFormatInt32 || job.format == kFormatFloat32);
    std::string note;
    std::vector<std::string> extra;
    if (registers) {
        // Builds the suffix of -t and checks the byte order where it matters: function 3 with
        // 32-bit floats gives "4:float". Hex takes no order check.
        switch (job.format) {
        case kFormatInt16:
            if (job.order == 2 || job.order == 4)
                return Refused("mbpoll reads 16-bit registers high byte first only, not " +
                               std::string(kModbusOrderWords[job.order - 1]));
            break;
        case kFormatHex: type += ":hex"; break;
        case kFormatInt32:
        case kFormatFloat32:
            type += job.format == kFormatInt32 ? ":int" : ":float";
            // mbpoll reads the low word first unless -B: CDAB, or ABCD with -B.
            if (job.order == 1)
                extra.push_back("-B");
            else if (job.order != 4)
                return Refused("mbpoll reads 32-bit values as ABCD or CDAB only, not " +
                               std::string(kModbusOrderWords[job.order - 1]));
            break;
        default:
            return Refused("mbpoll cannot show registers as " +
                           std::string(kModbusFormatWords[job.format - 1]));
        }
    } else {
        note = "mbpoll lists each coil or input as 0 or 1";
    }
    // The job counts registers but mbpoll counts values, so 10 registers of Int32 become -c 5,
    // while 5 registers would leave half a value and are refused.
    if (wide && request.data % 2 != 0)
        return Refused("mbpoll reads 32-bit values in pairs of registers; " +
                       std::to_string(request.data) + " registers are no whole pairs");
    const unsigned count = wide ? request.data / 2u : request.data;
    if (count < 1 || count > 125)
        return Refused("mbpoll reads 1 to 125 values at once, not " + std::to_string(count));

    std::vector<std::string> words = {"mbpoll"};
    if (job.transport == ModbusTransport::Tcp) {
        words.insert(words.end(), {"-m", "tcp", "-p", ShellWord(job.port)});
    } else {
        const SerialLineSettings &line = job.line;
        static constexpr std::string_view kParities = "NEO";
        static constexpr std::array<const char *, 3> kParityWords = {"none", "even", "odd"};
        const std::size_t parity = kParities.find(line.parity);
        // These limits concern the serial line, so they stand in this branch alone; a TCP job with
        // device 0 is not refused here. Stop index 0 means one stop bit and 2 means two; index 1
        // has no counterpart in mbpoll.
        if ((line.dataBits != 7 && line.dataBits != 8) || parity == std::string_view::npos ||
            line.stopIndex == 1 || request.device == 0)
            return Refused("mbpoll takes 7 or 8 data bits, parity none, even or odd, 1 or 2 "
                           "stop bits and a slave address from 1");
        words.insert(words.end(), {"-m", "rtu", "-b", std::to_string(line.speed), "-d",
                                   std::to_string(line.dataBits), "-s",
                                   line.stopIndex == 0 ? "1" : "2", "-P", kParityWords[parity]});
    }
    // With -0 mbpoll counts references from 0, so the job's register number can go out unchanged;
    // without it mbpoll would read one register lower.
    words.insert(words.end(), {"-a", std::to_string(request.device), "-t", type, "-0", "-r",
                               std::to_string(request.reg), "-c", std::to_string(count)});
    // The options end with -1, which makes mbpoll poll once instead of repeating until it is
    // stopped. The host or serial device follows as the positional argument.
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back("-1");
    words.push_back(ShellWord(job.transport == ModbusTransport::Tcp ? job.host : job.device));
    return {Joined(words), note};
}

CopiedCommand DivezorSnmpCommand(const SnmpJob &job)
{
    const bool set = job.action == SnmpAction::Set;
    std::vector<std::string> words = {"divezor", "snmp", set ? "set" : "get",
                                      ShellWord(HostPortText(job.address, job.port))};
    // A get names each object of the job; a set names the first alone, because the command carries
    // a single type and value.
    for (std::size_t i = 0; i < job.oids.size() && (!set || i == 0); ++i)
        words.push_back(ShellWord(job.oids[i]));
    words.insert(words.end(), {"-c", ShellWord(job.community)});
    // Version 0 stands for SNMP v1. Like the timeout and the retries below, the version is written
    // only when it departs from what the command is left to assume.
    if (job.version == 0)
        words.insert(words.end(), {"-v", "1"});
    if (set)
        words.insert(words.end(),
                     {"--type", SnmpTypeName(job.type), "--value", ShellWord(job.value)});
    if (job.timeoutMs != SnmpJob{}.timeoutMs)
        words.insert(words.end(), {"-t", Seconds(job.timeoutMs)});
    if (job.retries != 0)
        words.insert(words.end(), {"-r", std::to_string(job.retries)});
    return {Joined(words), {}};
}

CopiedCommand NetSnmpCommand(const SnmpJob &job)
{
    const bool set = job.action == SnmpAction::Set;
    std::string typeLetter;
    if (set) {
        // The value types that snmpset encodes as this program does.
        switch (job.type) {
        // A type that is not listed, such as a counter, has no letter here and ends in the
        // refusal.
        case SnmpType::Integer: typeLetter = "i"; break;
        case SnmpType::OctStr: typeLetter = "s"; break;
        case SnmpType::Null: typeLetter = "n"; break;
        case SnmpType::ObjId: typeLetter = "o"; break;
        case SnmpType::IpAddr: typeLetter = "a"; break;
        case SnmpType::Gauge: typeLetter = "u"; break;
        case SnmpType::TimeTicks: typeLetter = "t"; break;
        default:
            return Refused("snmpset cannot send a value of type " + SnmpTypeName(job.type));
        }
    }
    // Version, timeout and retries are spelled out even at the job's defaults, since net-snmp has
    // defaults of its own and would otherwise wait and repeat differently. -On prints object
    // identifiers as numbers.
    std::vector<std::string> words = {set ? "snmpset" : "snmpget",
                                      "-v",
                                      job.version == 0 ? "1" : "2c",
                                      "-c",
                                      ShellWord(job.community),
                                      "-On",
                                      "-t",
                                      Seconds(job.timeoutMs),
                                      "-r",
                                      std::to_string(job.retries),
                                      ShellWord(HostPortText(job.address, job.port))};
    for (std::size_t i = 0; i < job.oids.size() && (!set || i == 0); ++i)
        words.push_back(ShellWord(job.oids[i]));
    // snmpset reads its arguments as object, type, value, so this pair has to follow the single
    // object added above. An empty value still takes its place, as ''.
    if (set)
        words.insert(words.end(), {typeLetter, ShellWord(job.value)});
    return {Joined(words), {}};
}

CopiedCommand DivezorHttpCommand(const HttpCopyJob &job)
{
    std::size_t dropped = 0;
    const std::vector<std::string> lines = RequestLines(job.request, dropped);
    std::string note;
    if (dropped > 0)
        note = "The window sends the " + std::to_string(dropped) +
               " empty line(s) that end the request edit after the request; these lines do not";
    // The shell's printf applies its format again for each further argument, so one '%s\n' prints
    // each request line with a line end. Format and pipe sign are shell syntax and therefore
    // bypass ShellWord.
    std::vector<std::string> words = {"printf", "'%s\\n'"};
    // An empty line inside the request becomes '' and so still prints as an empty line; it
    // separates the headers from a body.
    for (const std::string &line : lines)
        words.push_back(RequestLineWord(line, job));
    words.insert(words.end(), {"|", "divezor", "http", ShellWord(HostPortText(job.host, job.port)),
                               "--request", "-"});
    if (job.dechunk)
        words.push_back("--dechunk");
    return {Joined(words), note};
}

CopiedCommand CurlCommand(const HttpCopyJob &job)
{
    std::size_t dropped = 0;
    const std::vector<std::string> lines = RequestLines(job.request, dropped);
    const std::string &first = lines.front();
    // The first and last blanks bound the path: in "GET /a HTTP/1.1" they are at 3 and 6, which
    // gives "/a". Any further blank lands inside the path, where IsPlainPath refuses it.
    const std::size_t space = first.find(' ');
    const std::size_t last = first.rfind(' ');
    if (space == std::string::npos || last == space)
        return Refused("curl cannot send this request as it stands: its first line is not "
                       "METHOD PATH HTTP/1.x");
    const std::string method = first.substr(0, space);
    const std::string path = first.substr(space + 1, last - space - 1);
    const std::string version = first.substr(last + 1);
    if (!IsToken(method) || !IsPlainPath(path) ||
        (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return Refused("curl cannot send this request as it stands: its first line is not "
                       "METHOD PATH HTTP/1.x with a plain path");

    // -i prints the response headers with the body, -g stops curl from expanding brackets and
    // braces in the URL, and --path-as-is keeps it from resolving "/../".
    std::vector<std::string> words = {"curl", "-s", "-i", "-g", "--path-as-is"};
    // curl decodes a chunked body by itself, so the option is needed when the job does not ask for
    // that.
    if (!job.dechunk)
        words.push_back("--raw");
    if (version == "HTTP/1.0")
        words.push_back("--http1.0");
    // HEAD needs -I: with -X HEAD curl would send the method but still wait for a body. GET is
    // curl's default and needs no option.
    if (method == "HEAD")
        words.push_back("-I");
    else if (method != "GET")
        words.insert(words.end(), {"-X", method});
    // curl adds these headers of its own unless the request names them.
    std::vector<std::string> own = {"Host", "User-Agent", "Accept"};
    std::vector<std::string> headers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        const std::size_t colon = line.find(':');
        if (line.empty() || colon == std::string::npos || !IsToken(line.substr(0, colon)))
            return Refused("curl cannot send this request as it stands: line " +
                           std::to_string(i + 1) + " is no header \"Name: value\"" +
                           (line.empty() ? " (a body follows)" : ""));
        const std::string name = line.substr(0, colon);
        // What the request sets itself is struck from `own`, whatever its case, so that the
        // removal words below do not name it again.
        std::erase_if(own,
                      [&](const std::string &header) { return AsciiEqualNoCase(header, name); });
        const std::string value = line.substr(colon + 1);
        if (value.empty()) {
            // The semicolon form is needed because curl takes "Name:" with nothing after it as an
            // order to leave that header out.
            headers.push_back(ShellWord(name + ";")); // curl sends "Name;" as "Name:"
        } else if (value.find_first_not_of(" \t") == std::string::npos) {
            return Refused("curl cannot send the header \"" + name +
                           "\" with a blank value as it stands");
        } else {
            headers.push_back(RequestLineWord(line, job));
        }
    }
    // Here that same "Name:" form is wanted: it removes each header that curl would add but the
    // request does not have.
    for (const std::string &header : own)
        words.insert(words.end(), {"-H", header + ":"});
    // These are shell words already, some holding a command substitution, so quoting them again
    // would send that text literally.
    for (const std::string &header : headers)
        words.insert(words.end(), {"-H", header});
    words.push_back(
        SecretWord("http://" + HostPortText(job.host, job.port) + path, job.password));
    return {Joined(words), {}};
}

// Writes the note above its line with "# " in front, which a shell script reads as a comment. A
// refused command leaves its note alone, and one with neither adds nothing.
std::string CopiedText(const std::vector<CopiedCommand> &commands)
{
    std::string text;
    for (const CopiedCommand &command : commands) {
        if (!command.note.empty())
            text += "# " + command.note + "\n";
        if (!command.line.empty())
            text += command.line + "\n";
    }
    return text;
}

} // namespace divezor
