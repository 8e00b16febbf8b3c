// divezor modbus: one Modbus request over TCP or a serial line, decoded as the Modbus tab
// decodes it; with --repeat again after each period.
#include "cli/commands.h"
#include "cli/json.h"

#include "comm/modbuscommand.h"
#include "util/timestamp.h"

#include <array>

namespace divezor::cli {

namespace {

// The format list and the byte-order list of the Modbus tab, in their order.
constexpr std::array<const char *, 7> kFormats = {"int16",  "int32", "float32", "binary",
                                                  "string", "hex",   "filtered"};
constexpr std::array<const char *, 4> kOrders = {"ABCD", "DCBA", "BADC", "CDAB"};
constexpr std::array<const char *, 3> kStopBits = {"1", "1.5", "2"};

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
    ModbusJob job;
    bool raw = false;
};

ModbusOptions ParseOptions(const Invocation &args)
{
    ModbusOptions options;
    ModbusJob &job = options.job;
    const std::string &transport = args.positionals[0];
    if (transport != "tcp" && transport != "rtu")
        throw UsageError("the transport must be tcp or rtu, not \"" + transport + "\"");
    job.transport = transport == "tcp" ? ModbusTransport::Tcp : ModbusTransport::Rtu;
    const bool tcp = job.transport == ModbusTransport::Tcp;
    for (const char *serialOption : {"baud", "data", "parity", "stop"})
        if (tcp && args.Has(serialOption))
            throw UsageError(std::string("--") + serialOption + " is for rtu only");
    if (tcp) {
        const HostPort target = ParseHostPort(args.positionals[1], "502");
        job.host = target.host;
        job.port = target.port;
    } else {
        job.device = args.positionals[1];
        const std::string parity = args.Value("parity", "E");
        if (parity.size() != 1 || std::string("NOEMS").find(parity[0]) == std::string::npos)
            throw UsageError("--parity must be one of N, O, E, M, S, not \"" + parity + "\"");
        job.line = {static_cast<int>(args.Number("baud", 19200, 1, 4000000)),
                    static_cast<int>(args.Number("data", 8, 5, 8)), parity[0],
                    ItemNumber(kStopBits, args.Value("stop", "1"), "--stop") - 1};
    }
    job.request = {static_cast<std::uint8_t>(args.Number("unit", 1, 0, 255)),
                   static_cast<std::uint8_t>(args.Number("function", 3, 0, 255)),
                   static_cast<std::uint16_t>(args.Number("register", 1000, 0, 65535)),
                   static_cast<std::uint16_t>(args.Number("count", 8, 0, 65535))};
    job.format = ItemNumber(kFormats, args.Value("format", "int16"), "--format");
    job.order = ItemNumber(kOrders, args.Value("order", "ABCD"), "--order");
    options.raw = args.Has("raw");
    return options;
}

std::string RecordJson(const ModbusRecord &record)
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
        .Add("format", kFormats[std::size_t(record.format - 1)])
        .Add("order", kOrders[std::size_t(record.order - 1)])
        .Add("sent", record.sent)
        .Add("ok", !record.verdict.failed)
        .AddBytes("error", record.verdict.failed ? ModbusResultLine(record) : std::string())
        .AddRaw("exception", record.exception ? std::to_string(*record.exception) : "null")
        .AddRaw("values", values.Text())
        .AddBytes("text", record.valueText)
        .AddHex("data", record.data)
        .Add("crc_mismatch", record.crcMismatch)
        .AddBytes("link_error", record.linkError)
        .AddHex("request", record.requestFrame)
        .AddHex("reply", record.replyFrame);
    return json.Text();
}

int RunOnce(const Context &context, const ModbusOptions &options)
{
    const ModbusRecord record = RunModbusCommand(options.job);
    if (context.json) {
        PrintLine(RecordJson(record));
    } else {
        if (options.raw && ModbusFramesShown(record)) {
            PrintLine(ModbusSendLine(record));
            PrintLine(ModbusRawLine(record));
        }
        if (!record.verdict.failed)
            PrintLine(ModbusResultLine(record));
    }
    if (record.verdict.failed) {
        PrintNote(ModbusResultLine(record));
        return kExitFailed;
    }
    return kExitAnswered;
}

} // namespace

int RunModbus(Context &context)
{
    const ModbusOptions options = ParseOptions(context.args);
    const long long period = RepeatPeriodMs(context.args);
    return RunRepeated(context, period, [&] { return RunOnce(context, options); });
}

} // namespace divezor::cli
