#include "comm/modbuscommand.h"

#include "comm/reportedtcp.h"
#include "net/tick.h"
#include "util/format.h"

#include <chrono>
#include <thread>

namespace divezor {

namespace {

using namespace std::chrono_literals;

// A device that never falls silent must not hold the caller for ever: the collection of an
// RTU reply ends after this many pieces (at least 10 s) even while bytes keep coming.
constexpr int kMaxReplyPieces = 200;

void TcpSteps(const ModbusJob &job, ModbusRecord &record)
{
    TcpReply reply = ReportedTcpReply(job.host, job.port, job.replyLimit, record.requestFrame,
                                      kTcpReplyTimeLimit, job.connectLimit);
    record.sent = !reply.connectError;
    if (reply.connectError)
        record.linkError = TcpConnectFailureText(reply.connectError);
    record.replyFrame = std::move(reply.bytes);
}

// Returns false when the port could not be opened or refused a setting: nothing was sent.
bool RtuSteps(const ModbusJob &job, ModbusRecord &record)
{
    SerialLink link;
    link.Open(job.device);
    link.Configure(job.line);
    if (link.LastError() != 0) {
        record.linkError = link.LastErrorText();
        return false;
    }
    std::this_thread::sleep_for(50ms);
    link.ReadAvailable(50ms); // stale input from an earlier exchange is no reply of this one
    record.sent = link.Write(record.requestFrame);
    std::this_thread::sleep_for(100ms);
    const auto replyDue = std::chrono::steady_clock::now() + job.rtuReplyLimit - 100ms;
    while (link.BytesWaiting() == 0 && std::chrono::steady_clock::now() < replyDue)
        std::this_thread::sleep_for(50ms);
    // The reply ends at the first check that finds the line silent.
    for (int piece = 0; piece < kMaxReplyPieces && link.BytesWaiting() > 0; ++piece) {
        record.replyFrame += link.ReadAvailable(50ms);
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A write's reply carries no values: it is confirmed when it echoes the request's function,
// start and quantity, which lie at the same place in both frames.
ModbusDecoded WriteDecoded(const ModbusRecord &record, ModbusDecoded decoded)
{
    const std::size_t at = record.transport == ModbusTransport::Tcp ? 7 : 1;
    const std::string_view reply = record.replyFrame;
    if (ModbusExceptionCode(record.transport, reply) || decoded.text == "No Data")
        return decoded;
    decoded.data.clear();
    decoded.values.clear();
    if (reply.size() >= at + 5 && reply.substr(at, 5) == record.requestFrame.substr(at, 5)) {
        decoded.text.clear();
    } else {
        HexDumpBrackets = true;
        decoded.text = "Error: " + HexDump(reply);
    }
    return decoded;
}

} // namespace

ModbusRecord RunModbusCommand(const ModbusJob &job)
{
    ModbusRecord record;
    record.time = std::chrono::system_clock::now();
    record.transport = job.transport;
    record.request = job.request;
    record.format = job.format;
    record.order = job.order;
    record.transactionId = ModbusTransactionId(TickMs());
    HexDumpBrackets = true;

    if (job.transport == ModbusTransport::Tcp) {
        record.target = job.host + ":" + job.port;
        record.requestFrame = ModbusTcpFrame(record.transactionId, job.request);
        TcpSteps(job, record);
    } else {
        record.target = job.device;
        record.line = job.line;
        record.requestFrame = ModbusRtuFrame(job.request);
        if (!RtuSteps(job, record)) {
            record.verdict = {true, record.linkError};
            return record;
        }
        record.crcMismatch = RtuCrcMismatch(record.replyFrame);
        record.crcNote = RtuCrcNote(record.replyFrame);
    }

    ModbusDecoded decoded = DecodeModbusReply(job.transport, record.replyFrame,
                                              job.request.function, job.format, job.order);
    if (!job.request.registers.empty())
        decoded = WriteDecoded(record, std::move(decoded));
    record.verdict = CheckModbusReply(job.transport, record.replyFrame, decoded.text);
    record.exception = ModbusExceptionCode(job.transport, record.replyFrame);
    record.valueText = std::move(decoded.text);
    record.data = std::move(decoded.data);
    record.values = std::move(decoded.values);
    return record;
}

bool ModbusFramesShown(const ModbusRecord &record)
{
    return record.transport == ModbusTransport::Tcp || record.linkError.empty();
}

std::string ModbusResultLine(const ModbusRecord &record)
{
    if (record.verdict.failed)
        return record.valueText + record.verdict.errorText + record.crcNote;
    return "Recv < { " + record.valueText + "}" + record.crcNote;
}

std::string ModbusSendLine(const ModbusRecord &record)
{
    // Every exchange shows its frames bracketed, whatever the last decoding left the switch at.
    return (record.transport == ModbusTransport::Tcp ? "Send > " : "Send \xC2\xBB ") +
           HexDump(record.requestFrame, true);
}

std::string ModbusRawLine(const ModbusRecord &record)
{
    std::string line = "RECV < " + HexDump(record.replyFrame, true);
    if (record.transport == ModbusTransport::Rtu) {
        const std::uint16_t expected = RtuExpectedCrc(record.replyFrame);
        line += " CRC: " + HexByte(expected & 0xFF) + HexByte(expected >> 8);
    }
    return line;
}

} // namespace divezor
