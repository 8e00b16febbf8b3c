// divezor modbus: one Modbus request over TCP or a serial line, decoded as the Modbus tab
// decodes it; with --repeat again after each period.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/modbuscommand.h"
#include "modbus/modbusmatrix.h"
#include "util/timestamp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>
#include <vector>

namespace divezor::cli {

namespace {

// The format list and the byte-order list of the Modbus tab, in their order.
constexpr const auto &kFormats = kModbusFormatWords;
// An entry's place plus one is the code that a job and a record carry, here as in the format list,
// so each lookup by code subtracts one. Reordering a list would change what the codes mean.
constexpr const auto &kOrders = kModbusOrderWords;
// Unlike the two lists above, the serial line settings take a zero-based index into this one, so
// ParseOptions subtracts one from what ItemNumber returns.
constexpr const auto &kStopBits = kModbusStopBitWords;

// Compares exactly, case included, and returns the one-based place: the first item gives 1. A
// value outside the list ends in a UsageError that names the accepted words.
template <std::size_t N>
int ItemNumber(const std::array<const char *, N> &items, const std::string &value,
               const char *option)
{
    for (std::size_t i = 0; i < N; ++i)
        if (value == items[i])
            return static_cast<int>(i) + 1;
    std::string known;
    for (const char *item : items)
        known += std::string(known.empty() ? "" : ", ") + item;
    throw UsageError(std::string(option) + " must be one of " + known + ", not \"" + value + "\"");
}

// The exchange and how to print it.
struct ModbusOptions {
    // Filled by ParseOptions and then left alone; each run of a repeated command hands the same
    // job to RunModbusCommand.
    ModbusJob job;
    bool raw = false;
    long long periodMs = 0;
    /// Also every reading of the reply (--matrix, or --expect with the value to look for).
    bool matrix = false;
    // Empty stands for "no --expect". ParseOptions refuses a blank value, so the printing code can
    // test for emptiness alone.
    std::string expect;
};

// "FIRST-LAST" or "FIRST:LAST" as start and count; a single number with the count of --count.
void ParseRegisters(const Invocation &args, ModbusRequest &request)
{
    const std::string text = args.Value("register", "1000");
    // A minus at the very start counts as the separator too, so "-5" is taken as a range with an
    // empty first part, not as a negative register.
    const std::size_t dash = text.find_first_of("-:");
    if (dash == std::string::npos) {
        // Only the register is set here; the count stays as ParseRequest put it in, from --count
        // or its default of 8.
        request.reg = static_cast<std::uint16_t>(ParseNumber(text, 0, 65535, "--register"));
        return;
    }
    if (args.Has("count"))
        throw UsageError("--count and a register range exclude each other");
    const long long first = ParseNumber(text.substr(0, dash), 0, 65535, "--register's first");
    // The first register is the lower bound for the last, so a reversed range such as 10-5 is
    // refused instead of giving a negative count.
    const long long last = ParseNumber(text.substr(dash + 1), first, 65535, "--register's last");
    request.reg = static_cast<std::uint16_t>(first);
    // Both ends belong to the range: 1000-1007 gives 1007 - 1000 + 1 = 8 registers.
    request.data = static_cast<std::uint16_t>(last - first + 1);
}

// The registers of --write: a comma-separated list, each 0 to 65535 or, as two's complement,
// -32768 to -1.
std::vector<std::uint16_t> ParseWrite(const std::string &list)
{
    std::vector<std::uint16_t> registers;
    // The loop has no condition because the last value ends at the end of the text, not at a
    // comma. For "1,2" the first pass takes "1" up to index 1, the second starts at 2, finds no
    // comma, takes "2" and leaves. An empty list or a trailing comma therefore still hands an
    // empty piece to ParseNumber.
    for (std::size_t at = 0;;) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        // The cast turns a negative value into its two's complement: -1 goes out as 65535, -32768
        // as 32768.
        registers.push_back(static_cast<std::uint16_t>(
            ParseNumber(list.substr(at, comma - at), -32768, 65535, "each value of --write")));
        if (comma == list.size())
            break;
        at = comma + 1;
    }
    if (registers.size() > kModbusMaxWriteRegisters)
        throw UsageError("--write takes at most " + std::to_string(kModbusMaxWriteRegisters) +
                         " values");
    return registers;
}

// mbpoll's data types: the function code that reads them and, after a colon, the format.
void ApplyDataType(const Invocation &args, ModbusJob &job)
{
    const std::string type = args.Value("type");
    // The table digit is not the function code. 3 and 4 trade places: type 3 reads with function 4
    // (input registers), type 4 with function 3 (holding registers).
    static const std::pair<const char *, int> kTables[] = {{"0", 1}, {"1", 2}, {"3", 4}, {"4", 3}};
    static const std::pair<const char *, int> kTypeFormats[] = {{"", kFormatInt16},
                                                                {":hex", kFormatHex},
                                                                {":int", kFormatInt32},
                                                                {":float", kFormatFloat32}};
    // Without a colon, find gives npos and the whole text is the table. The colon stays with the
    // format part, as in the suffixes above: "4:float" splits into "4" and ":float", while "4"
    // leaves an empty suffix and so int16.
    const std::string table = type.substr(0, type.find(':'));
    const std::string format = type.substr(table.size());
    // Functions 1 and 2 read single bits, so they match only the empty suffix: "0" is accepted,
    // "0:hex" finds no pair and falls through to the error.
    for (const auto &[name, function] : kTables)
        for (const auto &[suffix, code] : kTypeFormats)
            if (table == name && format == suffix && (suffix[0] == 0 || function >= 3)) {
                job.request.function = static_cast<std::uint8_t>(function);
                job.format = code;
                return;
            }
    throw UsageError("--type must be 0, 1, 3, 3:hex, 3:int, 3:float, 4, 4:hex, 4:int or "
                     "4:float, not \"" +
                     type + "\"");
}

// Fills the request in layers, each overwriting part of the one before: defaults and plain
// options, then the register range, then --type, then --write. The order of the steps matters.
void ParseRequest(const Invocation &args, ModbusJob &job)
{
    // These pairs set the same fields, so without this check the later step would silently win
    // over the other option. The first element spells out std::pair because the list's type is
    // deduced from it; the braced ones convert to that type.
    for (const auto &[option, other] : {std::pair{"type", "function"},
                                        {"type", "format"},
                                        {"write", "function"},
                                        {"write", "count"},
                                        {"write", "type"}})
        if (args.Has(option) && args.Has(other))
            throw UsageError(std::string("--") + option + " and --" + other +
                             " exclude each other");
    // The values go in by position: unit, function, register, count. The 1000 is only a filler,
    // since ParseRegisters sets the register on both of its paths.
    job.request = {static_cast<std::uint8_t>(args.Number("unit", 1, 0, 255)),
                   static_cast<std::uint8_t>(args.Number("function", 3, 0, 255)), 1000,
                   static_cast<std::uint16_t>(args.Number("count", 8, 0, 65535))};
    ParseRegisters(args, job.request);
    job.format = ItemNumber(kFormats, args.Value("format", "int16"), "--format");
    // Must come after the line above, which stores int16 when --format is absent and would
    // otherwise undo the format that --type chose.
    if (args.Has("type"))
        ApplyDataType(args, job);
    if (args.Has("write")) {
        // Function 16 writes multiple registers; it is used for a single value as well.
        job.request.function = 16;
        job.request.registers = ParseWrite(args.Value("write"));
        // Only a range written out by the user is compared with the list: 100-103 with three
        // values is refused as 4 against 3. With a single register the count is just the default
        // of 8 and says nothing about the write.
        if (args.Value("register").find_first_of("-:") != std::string::npos &&
            job.request.data != job.request.registers.size())
            throw UsageError("--write gives " + std::to_string(job.request.registers.size()) +
                             " values for a range of " + std::to_string(job.request.data));
        // The list's length replaces the default count, so the request states as many registers as
        // it carries.
        job.request.data = static_cast<std::uint16_t>(job.request.registers.size());
    }
}

// How long to wait, and how often to poll: --timeout, and --repeat or mbpoll's --poll-rate.
void ParseTiming(const Invocation &args, ModbusOptions &options)
{
    if (args.Has("timeout")) {
        const std::chrono::milliseconds limit(args.SecondsMs("timeout", 0, 0.001, 600));
        options.job.connectLimit = limit;
        options.job.replyLimit = limit;
        // On a serial line --timeout can lengthen the wait for the reply but not shorten it below
        // the job's preset limit.
        options.job.rtuReplyLimit = std::max(limit, options.job.rtuReplyLimit);
    }
    // Each Has counts as 0 or 1, so a sum above 1 means that at least two of the three were given.
    const int pollOptions = args.Has("repeat") + args.Has("poll-rate") + args.Has("once");
    if (pollOptions > 1)
        throw UsageError("--repeat, --poll-rate and --once exclude each other");
    // --poll-rate is already in milliseconds, with 200 as its least value. Its fallback of 0 goes
    // unused, as the option is read only when present.
    options.periodMs =
        args.Has("poll-rate") ? args.Number("poll-rate", 0, 200, 86400000) : RepeatPeriodMs(args);
}

// Checks the whole command line before anything is opened or sent; a mistake leaves as a
// UsageError. The first positional is the transport, the second a host with an optional port for
// tcp or a device name for rtu.
ModbusOptions ParseOptions(const Invocation &args)
{
    ModbusOptions options;
    ModbusJob &job = options.job;
    const std::string &transport = args.positionals[0];
    if (transport != "tcp" && transport != "rtu")
        throw UsageError("the transport must be tcp or rtu, not \"" + transport + "\"");
    job.transport = transport == "tcp" ? ModbusTransport::Tcp : ModbusTransport::Rtu;
    const bool tcp = job.transport == ModbusTransport::Tcp;
    // With tcp these options would have no effect, so they are refused instead of being ignored.
    for (const char *serialOption : {"baud", "data", "parity", "stop"})
        if (tcp && args.Has(serialOption))
            throw UsageError(std::string("--") + serialOption + " is for rtu only");
    if (tcp) {
        // 502 is the standard port of Modbus over TCP, used when the target names none.
        const HostPort target = ParseHostPort(args.positionals[1], "502");
        job.host = target.host;
        job.port = target.port;
    } else {
        job.device = args.positionals[1];
        const std::string parity = args.Value("parity", "E");
        // The length is tested first, so parity[0] is read only from a text of exactly one
        // character. Lower-case letters are refused.
        if (parity.size() != 1 || std::string("NOEMS").find(parity[0]) == std::string::npos)
            throw UsageError("--parity must be one of N, O, E, M, S, not \"" + parity + "\"");
        job.line = {static_cast<int>(args.Number("baud", 19200, 1, 4000000)),
                    static_cast<int>(args.Number("data", 8, 5, 8)), parity[0],
                    ItemNumber(kStopBits, args.Value("stop", "1"), "--stop") - 1};
    }
    ParseRequest(args, job);
    job.order = ItemNumber(kOrders, args.Value("order", "ABCD"), "--order");
    ParseTiming(args, options);
    options.raw = args.Has("raw");
    // --expect looks for its value among the matrix cells, so it turns the matrix on by itself.
    options.matrix = args.Has("matrix") || args.Has("expect");
    options.expect = args.Value("expect");
    if (args.Has("expect") && options.expect.find_first_not_of(" \t") == std::string::npos)
        throw UsageError("--expect needs a value");
    return options;
}

// What a failed exchange prints to standard error: a connect that failed named with its
// target, else the result line.
std::string FailureText(const ModbusRecord &record)
{
    // Over TCP, a request that was not sent is reported by its link error. A serial failure gets
    // the result line even when nothing went out.
    if (record.transport == ModbusTransport::Tcp && !record.sent)
        return record.target + ": " + record.linkError;
    return ModbusResultLine(record);
}

// The registers a write sent, as a JSON array; null for a request that writes none.
std::string WrittenJson(const ModbusRecord &record)
{
    if (record.request.registers.empty())
        return "null";
    JsonArray values;
    for (const std::uint16_t value : record.request.registers)
        values.AddRaw(std::to_string(value));
    return values.Text();
}

// The list setting that gives a cell's reading, in the command line's words; the current
// one for the cell the reply was read in (int16 reads alike in two orders).
std::string SettingWords(const MatrixCell &cell, const ModbusRecord &record)
{
    // Format 0 marks a reading that no entry of the format list gives; PrintMatrix then leaves out
    // the parentheses.
    if (cell.format == 0)
        return {};
    const bool current = MatrixCellIsSetting(cell, record.format, record.order);
    // A cell can list several orders. For the current cell the order in use is named, because the
    // first one listed might be a different one.
    const int order = current ? record.order : cell.orders.front();
    std::string words = std::string("--format ") + kFormats[std::size_t(cell.format - 1)];
    // A cell that lists as many orders as there are reads the same in each of them, so --order is
    // named only when the choice matters.
    if (cell.orders.size() < kOrders.size())
        words += std::string(" --order ") + kOrders[std::size_t(order - 1)];
    return words;
}

// Every reading of the reply: one line per cell, its name, its values and the setting that
// gives it ("current" for the one the reply was read in); then, with --expect, the matches.
void PrintMatrix(const ModbusRecord &record, const ModbusOptions &options)
{
    const std::vector<MatrixCell> cells = DecodeMatrix(record.data, RegionalDecimalSeparator());
    std::string matches;
    for (const MatrixCell &cell : cells) {
        std::string line = MatrixCellName(cell);
        // Pads the name to 14 columns but keeps at least one blank before the values: a name of 5
        // characters gets 9 blanks, one of 14 gets 1.
        line.resize(std::max<std::size_t>(line.size() + 1, 14), ' ');
        line += cell.text;
        if (const std::string words = SettingWords(cell, record); !words.empty())
            line += "\t(" + words +
                    (MatrixCellIsSetting(cell, record.format, record.order) ? ", current)" : ")");
        PrintLine(line);
        if (!options.expect.empty() && MatrixCellMatches(cell, options.expect))
            matches += (matches.empty() ? "" : ", ") + MatrixCellName(cell);
    }
    if (!options.expect.empty())
        PrintLine("Matches " + options.expect + ": " + (matches.empty() ? "none" : matches));
}

// The cells as a JSON array, each with its values as numbers; empty for a failed exchange,
// whose data part holds no values.
std::string MatrixJson(const ModbusRecord &record, const ModbusOptions &options)
{
    JsonArray cells;
    const std::vector<MatrixCell> matrix =
        record.verdict.failed ? std::vector<MatrixCell>()
                              : DecodeMatrix(record.data, RegionalDecimalSeparator());
    for (const MatrixCell &cell : matrix) {
        JsonArray values;
        if (!cell.wholes.empty()) {
            // The text holds the whole numbers exactly, a uint64 above 2^53 included.
            for (std::size_t at = 0; at < cell.text.size();) {
                // The values are separated by blanks and the last one ends with the text. For "12
                // 34" the pieces are 0 to 2 and 3 to 5; the next start, 6, ends the loop.
                const std::size_t blank = std::min(cell.text.find(' ', at), cell.text.size());
                values.AddRaw(cell.text.substr(at, blank - at));
                at = blank + 1;
            }
        }
        for (const double real : cell.reals)
            values.AddRaw(JsonNumber(real));
        JsonArray orders;
        for (const int order : cell.orders)
            orders.AddRaw("\"" + std::string(kOrders[std::size_t(order - 1)]) + "\"");
        JsonObject json;
        json.Add("cell", MatrixCellName(cell))
            .Add("kind", kMatrixKinds[std::size_t(cell.kind)])
            .AddRaw("arrangement",
                    cell.arrangement < 0
                        ? "null"
                        : "\"" + std::string(kMatrixArrangements[std::size_t(cell.arrangement)]) +
                              "\"")
            .AddBytes("text", cell.text)
            .AddRaw("values", values.Text())
            .AddRaw("format", cell.format == 0 ? "null"
                                               : "\"" +
                                                     std::string(kFormats[std::size_t(
                                                         cell.format - 1)]) +
                                                     "\"")
            .AddRaw("orders", orders.Text())
            .Add("current", MatrixCellIsSetting(cell, record.format, record.order))
            .Add("match", !options.expect.empty() && MatrixCellMatches(cell, options.expect));
        cells.AddRaw(json.Text());
    }
    return cells.Text();
}

// A failed exchange gives an object with the same keys, told apart by "ok" and "error". The keys
// "matrix" and "expect" appear only when the matrix was asked for.
std::string RecordJson(const ModbusRecord &record, const ModbusOptions &options)
{
    const bool tcp = record.transport == ModbusTransport::Tcp;
    JsonArray values;
    for (const double value : record.values)
        values.AddRaw(JsonNumber(value));
    JsonObject json;
    json.Add("time", LocalTimeStamp(record.time))
        .Add("transport", tcp ? "tcp" : "rtu")
        .AddBytes("target", record.target)
        .Add("unit", int(record.request.device))
        .Add("function", int(record.request.function))
        .Add("register", int(record.request.reg))
        .Add("count", int(record.request.data))
        .AddRaw("written", WrittenJson(record))
        .Add("format", kFormats[std::size_t(record.format - 1)])
        .Add("order", kOrders[std::size_t(record.order - 1)])
        .Add("sent", record.sent)
        .Add("ok", !record.verdict.failed)
        .AddBytes("error", record.verdict.failed ? FailureText(record) : std::string())
        .AddRaw("exception", record.exception ? std::to_string(*record.exception) : "null")
        .AddRaw("values", values.Text())
        .AddBytes("text", record.valueText)
        .AddHex("data", record.data)
        .Add("crc_mismatch", record.crcMismatch)
        .AddBytes("link_error", record.linkError)
        .AddHex("request", record.requestFrame)
        .AddHex("reply", record.replyFrame);
    // With --matrix alone "expect" is null, which tells "nothing looked for" from "looked for and
    // not matched".
    if (options.matrix) {
        json.AddRaw("matrix", MatrixJson(record, options));
        if (options.expect.empty())
            json.AddRaw("expect", "null");
        else
            json.Add("expect", options.expect);
    }
    return json.Text();
}

// The line of a write that the device confirmed: how many registers, from where.
std::string WrittenLine(const ModbusRecord &record)
{
    return "Written " + std::to_string(record.request.registers.size()) + " registers from " +
           std::to_string(record.request.reg);
}

// Makes one exchange and returns its exit status. With --json the record is printed whether or not
// it failed; as text, a failure leaves only its frames, if asked for, on standard output.
int RunOnce(const Context &context, const ModbusOptions &options)
{
    const ModbusRecord record = RunModbusCommand(options.job);
    if (context.json) {
        PrintLine(RecordJson(record, options));
    } else {
        // Comes before the verdict is looked at, so --raw can show the frames of a failed exchange
        // too.
        if (options.raw && ModbusFramesShown(record)) {
            PrintLine(ModbusSendLine(record));
            PrintLine(ModbusRawLine(record));
        }
        // The reply to a write carries no register values, so a confirmed write gets a line made
        // from the request.
        if (!record.verdict.failed)
            PrintLine(record.request.registers.empty() ? ModbusResultLine(record)
                                                       : WrittenLine(record));
        if (!record.verdict.failed && options.matrix)
            PrintMatrix(record, options);
    }
    // Applies to both output forms: with --json the failure is in the object and also goes out as
    // a note.
    if (record.verdict.failed) {
        PrintNote(FailureText(record));
        return kExitFailed;
    }
    return kExitAnswered;
}

} // namespace

// The options are parsed once, outside the repeated call, so a mistake in them shows before the
// first exchange and each period repeats the same request.
int RunModbus(Context &context)
{
    const ModbusOptions options = ParseOptions(context.args);
    return RunRepeated(context, options.periodMs, [&] { return RunOnce(context, options); });
}

} // namespace divezor::cli
