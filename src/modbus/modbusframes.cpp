/*
 * Builds Modbus requests and checks the CRC of RTU replies. ModbusPdu lays out the part both
 * transports share; ModbusTcpFrame puts a header with the length before it, while ModbusRtuFrame
 * puts the address before it and a CRC after it. Words go high byte first except the CRC, which is
 * written and read low byte first. Requests and replies use the same ModbusCrc16.
 */
#include "modbus/modbusframes.h"

#include <cstdio>

namespace divezor {

namespace {

void AppendWord(std::string &frame, std::uint16_t value)
{
    frame.push_back(static_cast<char>(value >> 8));
    frame.push_back(static_cast<char>(value & 0xFF));
}

std::string Hex(unsigned value)
{
    char buffer[16];
    const int length = std::snprintf(buffer, sizeof buffer, "%02X", value);
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace

std::uint16_t ModbusCrc16(std::string_view bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        // The reflected form takes each byte in at the low end and shifts right, which is why the
        // polynomial is applied when bit 0 drops out.
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::uint16_t ModbusTransactionId(std::uint64_t tickMs)
{
    // 12345 ms gives 123. Calls within the same tenth of a second share an identifier, and the
    // count restarts at 0 after 6553.5 seconds.
    return static_cast<std::uint16_t>((tickMs / 100) % 65535);
}

std::string ModbusPdu(const ModbusRequest &request)
{
    std::string pdu(1, static_cast<char>(request.function));
    AppendWord(pdu, request.reg);
    if (request.registers.empty()) {
        AppendWord(pdu, request.data);
        return pdu;
    }
    // | function 1 | start 2 | quantity 2 | byte count 1 | registers 2 each |
    AppendWord(pdu, static_cast<std::uint16_t>(request.registers.size()));
    pdu.push_back(static_cast<char>(request.registers.size() * 2));
    for (const std::uint16_t value : request.registers)
        AppendWord(pdu, value);
    return pdu;
}

std::string ModbusTcpFrame(std::uint16_t transactionId, const ModbusRequest &request)
{
    // | transaction 2 | protocol 0 2 | length 2 | unit 1 | PDU |
    const std::string pdu = ModbusPdu(request);
    std::string frame;
    AppendWord(frame, transactionId);
    AppendWord(frame, 0);
    // The unit byte counts towards the length: a five-byte PDU gives 6.
    AppendWord(frame, static_cast<std::uint16_t>(1 + pdu.size()));
    frame.push_back(static_cast<char>(request.device));
    return frame + pdu;
}

std::string ModbusRtuFrame(const ModbusRequest &request)
{
    // | address 1 | PDU | CRC low, high |
    std::string frame = static_cast<char>(request.device) + ModbusPdu(request);
    // Taken over address and PDU, before either CRC byte is appended.
    const std::uint16_t crc = ModbusCrc16(frame);
    frame.push_back(static_cast<char>(crc & 0xFF));
    frame.push_back(static_cast<char>(crc >> 8));
    return frame;
}

namespace {

// The CRC in a reply's last two bytes, low byte first; the reply has two bytes or more.
std::uint16_t RtuCarriedCrc(std::string_view reply)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(reply[reply.size() - 1]) * 256u +
                                      static_cast<unsigned char>(reply[reply.size() - 2]));
}

} // namespace

std::uint16_t RtuExpectedCrc(std::string_view reply)
{
    return ModbusCrc16(reply.substr(0, reply.size() > 2 ? reply.size() - 2 : 0));
}

bool RtuCrcMismatch(std::string_view reply)
{
    // The size test must come first, because RtuCarriedCrc reads the last two bytes. Five bytes is
    // the shortest Modbus exception reply; anything shorter is not reported as a mismatch.
    return reply.size() >= 5 && RtuCarriedCrc(reply) != RtuExpectedCrc(reply);
}

std::string RtuCrcNote(std::string_view reply)
{
    if (!RtuCrcMismatch(reply))
        return {};
    return ", CRC invalid " + Hex(RtuExpectedCrc(reply)) + " / " + Hex(RtuCarriedCrc(reply));
}

} // namespace divezor
