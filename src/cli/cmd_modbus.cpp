// divezor modbus: one Modbus request over TCP or a serial line, decoded as the Modbus tab
// decodes it; with --repeat again after each period.
#include "cli/commands.h"
#include "cli/json.h"

#include "net/tick.h"
#include "comm/modbusexchange.h"
#include "modbus/modbusframes.h"
#include "modbus/seriallink.h"
#include "util/format.h"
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

struct ModbusJob {
    bool tcp = true;
    HostPort target;
    std::string device;
    SerialLineSettings line;
    ModbusRequest request;
    int format = kFormatInt16;
    bool raw = false;
};

ModbusJob ParseJob(const Invocation &args)
{
    ModbusJob job;
    const std::string &transport = args.positionals[0];
    if (transport != "tcp" && transport != "rtu")
        throw UsageError("the transport must be tcp or rtu, not \"" + transport + "\"");
    job.tcp = transport == "tcp";
    for (const char *serialOption : {"baud", "data", "parity", "stop"})
        if (job.tcp && args.Has(serialOption))
            throw UsageError(std::string("--") + serialOption + " is for rtu only");
    if (job.tcp) {
        job.target = ParseHostPort(args.positionals[1], "502");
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
    ModbusByteOrder = ItemNumber(kOrders, args.Value("order", "ABCD"), "--order");
    job.raw = args.Has("raw");
    return job;
}

int RunOnce(Context &context, const ModbusJob &job)
{
    const ModbusTransport transport = job.tcp ? ModbusTransport::Tcp : ModbusTransport::Rtu;
    const std::string frame = job.tcp ? ModbusTcpFrame(ModbusTransactionId(TickMs()), job.request)
                                      : ModbusRtuFrame(job.request);
    const std::string time = LocalTimeStamp();
    ModbusResult result;
    std::string reply;
    bool sent = false;
    if (job.tcp) {
        reply = ModbusTcpExchange(job.target.host, job.target.port, frame);
        sent = true;
    } else {
        SerialLink link;
        link.Open(job.device);
        link.Configure(job.line);
        if (link.LastError() != 0) {
            result.verdict = {true, link.LastErrorText()};
        } else {
            reply = ModbusRtuExchange(link, frame);
            sent = true;
        }
    }
    if (sent)
        result = JudgeModbusReply(transport, reply, job.request.function, job.format);
    const std::string line = ModbusResultLine(result);

    if (context.json) {
        JsonObject record;
        record.Add("time", time);
        if (job.raw && sent)
            record.Add("sent", HexDump(frame)).Add("received", HexDump(reply));
        record.Add("ok", !result.verdict.failed);
        if (result.verdict.failed)
            record.Add("error", line);
        else
            record.Add("values", result.valueText);
        PrintLine(record.Text());
    } else {
        if (job.raw && sent) {
            PrintLine(ModbusSendLine(transport, frame));
            PrintLine(ModbusRawLine(transport, reply));
        }
        if (!result.verdict.failed)
            PrintLine(line);
    }
    if (result.verdict.failed) {
        PrintNote(line);
        return kExitFailed;
    }
    return kExitAnswered;
}

} // namespace

int RunModbus(Context &context)
{
    const ModbusJob job = ParseJob(context.args);
    const long long period = RepeatPeriodMs(context.args);
    HexDumpBrackets = true;
    return RunRepeated(context, period, [&] { return RunOnce(context, job); });
}

} // namespace divezor::cli
