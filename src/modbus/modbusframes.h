// Modbus request frames for Modbus TCP and Modbus RTU, and the RTU reply's CRC check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace divezor {

/// The four request fields of the Modbus tab.
struct ModbusRequest {
    std::uint8_t device = 1;   ///< unit identifier (TCP) or slave address (RTU)
    std::uint8_t function = 3; ///< function code, sent as it is
    std::uint16_t reg = 1000;  ///< start address
    std::uint16_t data = 8;    ///< quantity or value; sent unchanged for every function code
    /// Registers to write: when there are any, the PDU takes the layout of Write Multiple
    /// Registers (function 16) and `data` is not sent. The window never sets them.
    std::vector<std::uint16_t> registers = {};
};

/// The most registers one Write Multiple Registers request may carry.
inline constexpr std::size_t kModbusMaxWriteRegisters = 123;

/// The standard Modbus CRC-16 (start 0xFFFF, polynomial 0xA001 reflected); 0xFFFF for none.
std::uint16_t ModbusCrc16(std::string_view bytes);

/// The transaction identifier at `tickMs`: tenths of a second, modulo 65535.
std::uint16_t ModbusTransactionId(std::uint64_t tickMs);

/// The PDU: the five bytes function, register high and low, data high and low; or, with
/// registers to write, function, register, their count, the byte count and each register,
/// high byte first.
std::string ModbusPdu(const ModbusRequest &request);

/// The Modbus TCP frame: identifier, protocol 0, length (unit and PDU), unit, PDU; 12 bytes
/// without registers to write.
std::string ModbusTcpFrame(std::uint16_t transactionId, const ModbusRequest &request);

/// The Modbus RTU frame: address, PDU, CRC low byte first; 8 bytes without registers to
/// write.
std::string ModbusRtuFrame(const ModbusRequest &request);

/// The CRC an RTU reply should end with: that of all but its last two bytes.
std::uint16_t RtuExpectedCrc(std::string_view reply);

/// True when a reply of five bytes or more carries another CRC than its bytes give.
bool RtuCrcMismatch(std::string_view reply);

/// ", CRC invalid EXPECTED / CARRIED" (uppercase hex, at least two digits) when a reply of
/// five bytes or more carries another CRC than its bytes give; empty otherwise.
std::string RtuCrcNote(std::string_view reply);

} // namespace divezor
