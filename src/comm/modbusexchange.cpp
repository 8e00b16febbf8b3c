#include "comm/modbusexchange.h"

#include "comm/reportedtcp.h"
#include "modbus/modbusframes.h"
#include "modbus/seriallink.h"
#include "util/format.h"

#include <chrono>
#include <thread>

namespace divezor {

namespace {

using namespace std::chrono_literals;

// A device that never falls silent must not hold the caller for ever: the collection of an
// RTU reply ends after this many pieces (at least 10 s) even while bytes keep coming.
constexpr int kMaxReplyPieces = 200;

} // namespace

std::string ModbusTcpExchange(const std::string &host, const std::string &port,
                              std::string_view frame)
{
    return ReportedTcpTransaction(host, port, 1000ms, frame);
}

std::string ModbusRtuExchange(SerialLink &link, std::string_view frame)
{
    std::this_thread::sleep_for(50ms);
    link.ReadAvailable(50ms); // stale input from an earlier exchange is no reply of this one
    link.Write(frame);
    std::this_thread::sleep_for(100ms);
    // The reply ends at the first check that finds the line silent.
    std::string reply;
    for (int piece = 0; piece < kMaxReplyPieces && link.BytesWaiting() > 0; ++piece) {
        reply += link.ReadAvailable(50ms);
        std::this_thread::sleep_for(50ms);
    }
    return reply;
}

ModbusResult JudgeModbusReply(ModbusTransport transport, std::string_view reply, int function,
                              int format)
{
    ModbusResult result;
    result.valueText = transport == ModbusTransport::Tcp ? DecodeTcpReply(reply, function, format)
                                                         : DecodeRtuReply(reply, function, format);
    result.verdict = CheckModbusReply(transport, reply, result.valueText);
    if (transport == ModbusTransport::Rtu)
        result.crcNote = RtuCrcNote(reply);
    return result;
}

std::string ModbusResultLine(const ModbusResult &result)
{
    if (result.verdict.failed)
        return result.valueText + result.verdict.errorText + result.crcNote;
    return "Recv < { " + result.valueText + "}" + result.crcNote;
}

std::string ModbusSendLine(ModbusTransport transport, std::string_view frame)
{
    return (transport == ModbusTransport::Tcp ? "Send > " : "Send \xC2\xBB ") + HexDump(frame);
}

std::string ModbusRawLine(ModbusTransport transport, std::string_view reply)
{
    std::string line = "RECV < " + HexDump(reply);
    if (transport == ModbusTransport::Rtu) {
        const std::uint16_t expected = RtuExpectedCrc(reply);
        line += " CRC: " + HexByte(expected & 0xFF) + HexByte(expected >> 8);
    }
    return line;
}

} // namespace divezor
