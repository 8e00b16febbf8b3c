// One Modbus exchange over TCP or a serial line, from the request's fields to a record of what
// went out, what came back and how it decodes; and the log's lines made from that record.
#pragma once

#include "comm/records.h"
#include "modbus/modbusframes.h"
#include "modbus/modbusvalues.h"
#include "modbus/seriallink.h"
#include "net/tcptransaction.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace divezor {

/// What one Modbus exchange is to do.
struct ModbusJob {
    ModbusTransport transport = ModbusTransport::Rtu;
    std::string host;         ///< TCP: a name or an address, as typed
    std::string port = "502"; ///< TCP: decimal text
    std::string device;       ///< RTU: the serial port's system location
    SerialLineSettings line;  ///< RTU: the line settings
    ModbusRequest request;
    int format = kFormatInt16; ///< display format, 1..7 (ModbusFormat)
    int order = 1;             ///< byte order, 1..4 (as ModbusByteOrder counts them)
    /// TCP: how long the connect may take, and how long to wait for the reply's first bytes.
    std::chrono::milliseconds connectLimit = kTcpConnectLimit;
    std::chrono::milliseconds replyLimit{1000};
    /// RTU: how long to wait after sending for the reply's first bytes; the reply is
    /// collected from the first check after 100 ms that finds bytes waiting.
    std::chrono::milliseconds rtuReplyLimit{100};
};

/// What one Modbus exchange did.
struct ModbusRecord {
    WallTime time; ///< when the exchange began
    ModbusTransport transport = ModbusTransport::Rtu;
    std::string target;      ///< "host:port" for TCP, the serial device for RTU
    SerialLineSettings line; ///< RTU: the line settings asked for
    ModbusRequest request;
    std::uint16_t transactionId = 0; ///< TCP: the frame's identifier
    int format = kFormatInt16;
    int order = 1;
    std::string requestFrame; ///< the whole frame, CRC included for RTU
    std::string replyFrame;   ///< every byte that came back, possibly none
    /// The frame went out: false when the serial port could not be opened, refused a
    /// setting or would not take the frame, or the TCP connect failed.
    bool sent = false;
    /// Failed or not, and the exception text; for a serial port that failed, its error text.
    ModbusVerdict verdict;
    std::optional<int> exception; ///< the exception code of an exception reply
    std::string valueText;        ///< the values in the chosen format, or what went wrong
    bool crcMismatch = false;     ///< RTU: the reply carries another CRC than its bytes give
    std::string crcNote;          ///< RTU: ", CRC invalid EXPECTED / CARRIED", or empty
    std::string linkError;        ///< why the serial port or the TCP connect failed; else empty
    std::string data;             ///< the reply's data part (see ModbusDecoded)
    std::vector<double> values;   ///< the values as numbers (see ModbusDecoded)
};

/// Runs one exchange: builds the frame for the job's transport, sends it over a fresh TCP
/// connection (connect and first reply within the job's limits) or on the serial port
/// (opened, configured and closed within the call), collects the reply and decodes it in the
/// job's format and byte order. A write of registers carries no values: its value text is
/// empty when the reply echoes the request's function, start and quantity, else an error
/// text. Blocks the calling thread for the exchange; needs no event loop, so any thread may
/// call it. A failed TCP connect is also posted as the status text, as every TCP transaction
/// does; nothing else is posted but debug lines.
ModbusRecord RunModbusCommand(const ModbusJob &job);

/// Whether the log shows the exchange's frame lines: for every TCP exchange, and for an RTU
/// exchange whose serial port opened and took its settings.
bool ModbusFramesShown(const ModbusRecord &record);

/// The result's log line: "Recv < { values }" and the CRC note, or for a failure the value
/// text, the error text and the CRC note.
std::string ModbusResultLine(const ModbusRecord &record);

/// The request's log line: "Send > " (TCP) or "Send » " (RTU, UTF-8) and the frame in hex.
std::string ModbusSendLine(const ModbusRecord &record);

/// The raw reply's log line: "RECV < " and the reply in hex; for RTU also " CRC: " and the
/// CRC its bytes should end with, low byte first.
std::string ModbusRawLine(const ModbusRecord &record);

} // namespace divezor
