// One Modbus exchange as the log shows it: the request over TCP or a serial line, the verdict
// on the reply, and the log's lines for the frames and the result.
#pragma once

#include "modbus/modbusvalues.h"

#include <string>
#include <string_view>

namespace divezor {

class SerialLink;

/// The verdict on one reply and its value text.
struct ModbusResult {
    ModbusVerdict verdict;
    std::string valueText; ///< the values in the chosen format, or what went wrong
    std::string crcNote;   ///< RTU only: the CRC note of RtuCrcNote
};

/// Sends `frame` to `host`:`port` over a fresh TCP connection and returns the reply (empty
/// when none came within a second). Blocks the calling thread for the exchange.
std::string ModbusTcpExchange(const std::string &host, const std::string &port,
                              std::string_view frame);

/// Sends `frame` on an open and configured `link` and returns the reply, collected until the
/// line is silent at a check, or at most about ten seconds. Input waiting from an earlier
/// exchange is dropped first. Blocks the calling thread for the exchange.
std::string ModbusRtuExchange(SerialLink &link, std::string_view frame);

/// Decodes and judges a reply to a request with `function`, in display format `format`.
ModbusResult JudgeModbusReply(ModbusTransport transport, std::string_view reply, int function,
                              int format);

/// The result's log line: "Recv < { values }" and the CRC note, or for a failure the value
/// text, the error text and the CRC note.
std::string ModbusResultLine(const ModbusResult &result);

/// The request's log line: "Send > " (TCP) or "Send » " (RTU, UTF-8) and the frame in hex.
std::string ModbusSendLine(ModbusTransport transport, std::string_view frame);

/// The raw reply's log line: "RECV < " and the reply in hex; for RTU also " CRC: " and the
/// CRC its bytes should end with, low byte first.
std::string ModbusRawLine(ModbusTransport transport, std::string_view reply);

} // namespace divezor
