#include "modbus/modbusvalues.h"

#include "util/format.h"

#include <QLocale>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>

namespace divezor {

std::atomic<int> ModbusByteOrder{1};

namespace {

// Where the pieces of a reply sit for each transport.
//
//   TCP: | tid 2 | proto 2 | len 2 | unit 1 | fc 1 | count 1 | data ...      |
//   RTU: | addr 1 | fc 1 | count 1 | data ...                  | crc lo, hi |
struct ReplyLayout {
    std::size_t errorLength;    // an exception reply has exactly this length
    std::size_t functionOffset; // the function code byte
    std::size_t crcLength;      // trailing bytes that are no data
};

constexpr ReplyLayout kTcpLayout{9, 7, 0};
constexpr ReplyLayout kRtuLayout{5, 1, 2};

const ReplyLayout &LayoutOf(ModbusTransport transport)
{
    return transport == ModbusTransport::Tcp ? kTcpLayout : kRtuLayout;
}

unsigned char Byte(std::string_view bytes, std::size_t index)
{
    return static_cast<unsigned char>(bytes[index]);
}

// The 32-bit value of four received bytes, most significant byte first after reordering.
std::uint32_t Arranged32(std::string_view bytes, int order)
{
    static constexpr std::array<std::array<int, 4>, 4> kPlaces{{
        {0, 1, 2, 3}, // ABCD
        {3, 2, 1, 0}, // DCBA
        {0, 1, 3, 2}, // BADC: only the last two received bytes trade places
        {2, 3, 0, 1}, // CDAB: the 16-bit halves trade places
    }};
    const auto &places = kPlaces[(order >= 2 && order <= 4) ? order - 1 : 0];
    std::uint32_t value = 0;
    for (int place : places)
        value = (value << 8) | Byte(bytes, static_cast<std::size_t>(place));
    return value;
}

// The data part: after the byte count, or for function 5 after the echoed address, up to
// the CRC. Function 5 replies carry no byte count, so their data starts one byte later.
std::string_view DataPart(std::string_view reply, int functionCode, const ReplyLayout &layout)
{
    const std::size_t start = layout.functionOffset + (functionCode == 5 ? 3 : 2);
    if (reply.size() < start + layout.crcLength)
        return {};
    return reply.substr(start, reply.size() - start - layout.crcLength);
}

// The values of a number format, step by step as the text shows them.
template <typename Convert>
std::vector<double> InSteps(std::string_view data, std::size_t step, Convert convert)
{
    // The first step always runs; a short remainder still yields its sentinel value.
    std::vector<double> values;
    do {
        values.push_back(convert(data.substr(0, step)));
        data.remove_prefix(std::min(step, data.size()));
    } while (data.size() >= 2);
    return values;
}

std::string Binary(std::string_view data)
{
    std::string text;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const unsigned char byte = Byte(data, i);
        for (int bit = 7; bit >= 0; --bit)
            text.push_back((byte >> bit) & 1 ? '1' : '0');
        text.push_back(' ');
    }
    return text;
}

std::string ZerosToTabs(std::string_view data)
{
    // The first zero of every run of zeros becomes one tab; the other zeros vanish.
    std::string text;
    bool afterNonZero = true;
    for (char c : data) {
        if (c != '\0') {
            text.push_back(c);
            afterNonZero = true;
        } else if (afterNonZero) {
            text.push_back('\t');
            afterNonZero = false;
        }
    }
    return text;
}

std::string ControlsAsBlanks(std::string_view data)
{
    std::string text(data);
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return text;
}

std::vector<double> Values(std::string_view data, int format, int order)
{
    switch (format) {
    case kFormatInt16:
        return InSteps(data, 2, [order](std::string_view bytes) {
            return double(BytesToInt16(bytes, order));
        });
    case kFormatInt32:
        return InSteps(data, 4, [order](std::string_view bytes) {
            return double(BytesToInt32(bytes, order));
        });
    case kFormatFloat32:
        return InSteps(data, 4,
                       [order](std::string_view bytes) { return BytesToFloat32(bytes, order); });
    case kFormatBinary:
    case kFormatHex: {
        std::vector<double> bytes;
        for (std::size_t i = 0; i < data.size(); ++i)
            bytes.push_back(Byte(data, i));
        return bytes;
    }
    default: return {};
    }
}

// The value text of the data part, or nothing when a value cannot be written.
std::optional<std::string> ValueText(std::string_view data, int format,
                                     const std::vector<double> &values,
                                     std::string_view decimalSeparator)
{
    std::string text;
    switch (format) {
    case kFormatInt16:
    case kFormatInt32:
        for (const double value : values)
            text += std::to_string(static_cast<std::int64_t>(value)) + ' ';
        return text;
    case kFormatFloat32:
        for (const double value : values) {
            if (std::isnan(value))
                return std::nullopt;
            text += FloatText(value, decimalSeparator) + ' ';
        }
        return text;
    case kFormatHex: HexDumpBrackets = false; return ModbusDataText(data, format);
    case kFormatBinary:
    case kFormatString:
    case kFormatFilteredString: return ModbusDataText(data, format);
    default: return std::nullopt;
    }
}

ModbusDecoded DecodeReply(std::string_view reply, int functionCode, int format, int order,
                          std::string_view decimalSeparator, const ReplyLayout &layout)
{
    ModbusDecoded decoded;
    if (reply.size() < layout.errorLength) {
        decoded.text = "No Data";
        return decoded;
    }
    if (reply.size() == layout.errorLength) {
        HexDumpBrackets = true;
        decoded.text = "Error: " + HexDump(reply);
        return decoded;
    }
    decoded.data = DataPart(reply, functionCode, layout);
    decoded.values = Values(decoded.data, format, order);
    std::optional<std::string> text =
        ValueText(decoded.data, format, decoded.values, decimalSeparator);
    if (!text) {
        decoded.values.clear();
        text = "Data Convert error: " + HexDump(reply);
    }
    decoded.text = std::move(*text);
    return decoded;
}

} // namespace

std::string ModbusDataText(std::string_view data, int format)
{
    switch (format) {
    case kFormatBinary: return Binary(data);
    case kFormatString: return ZerosToTabs(data);
    case kFormatHex: return HexDump(data, false);
    case kFormatFilteredString: return ControlsAsBlanks(data);
    default: return {};
    }
}

std::string RegionalDecimalSeparator()
{
    return QLocale::system().decimalPoint().toStdString();
}

std::int16_t BytesToInt16(std::string_view bytes, int order)
{
    if (bytes.empty())
        return -32768;
    if (bytes.size() == 1)
        return Byte(bytes, 0);
    const bool swapped = order == 2 || order == 4;
    const unsigned high = Byte(bytes, swapped ? 1 : 0);
    const unsigned low = Byte(bytes, swapped ? 0 : 1);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
}

std::int32_t BytesToInt32(std::string_view bytes, int order)
{
    if (bytes.size() < 4)
        return -1;
    return static_cast<std::int32_t>(Arranged32(bytes, order));
}

double BytesToFloat32(std::string_view bytes, int order)
{
    if (bytes.size() < 4)
        return -1e-20;
    const double value = std::bit_cast<float>(Arranged32(bytes, order));
    if (std::isnan(value) || !(std::fabs(value) < 1e20))
        return value;
    // Five decimals are all a register value carries; this also hides the single's noise
    // (0.1f reads 0.1, not 0.100000001490116).
    const double scaled = std::nearbyint(value * 100000.0);
    constexpr double kInt64Limit = 9223372036854775808.0; // 2^63
    if (scaled < -kInt64Limit || scaled >= kInt64Limit)
        return value;
    // Through an integer, so that a value trimmed to zero is 0 and not -0. Dividing gives the
    // double nearest the trimmed decimal (1.5, not the 1.5000000000000002 of a product with
    // the inexact 0.00001), which a reader of the number sees.
    return static_cast<double>(static_cast<std::int64_t>(scaled)) / 100000.0;
}

std::string FloatText(double value, std::string_view decimalSeparator)
{
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (std::isnan(value))
        return "NAN";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text;
    for (const char *p = buffer; p != result.ptr; ++p) {
        if (*p == '.')
            text += decimalSeparator;
        else
            text.push_back(*p == 'e' ? 'E' : *p);
    }
    return text;
}

std::string ModbusErrorText(int code)
{
    switch (code) {
    case 1: return "Illegal function";
    case 2: return "Illegal data address";
    case 3: return "Illegal data value";
    case 4: return "Slave device failure";
    case 5: return "Acknowledge";
    case 6: return "Slave device busy";
    case 8: return "Memory parity error";
    case 0x0A: return "Gateway path unavailable";
    case 0x0B: return "Gateway target device failed to respond";
    case 0x20: return "Character Receive Timeout";
    case 0x21: return "Illegal data size";
    case 0x22: return "Illegal Device Address";
    case 0x23: return "Illegal destination address";
    case 0x24: return "Illegal Destination Size";
    case 0x25: return "No Response";
    case 0x66: return "TX Buffer Overrun";
    case 0x67: return "Send Timeout";
    case 0x6B: return "Data Size Overrun";
    case 0x6E: return "String Overrun";
    case 0x78: return "Invalid Pointer";
    case 0x96: return "CRC Error";
    case 0xE8: return "Invalid Memory Address";
    case 0xE9: return "Transmition Buffer Too Small";
    default: return "Unknown Error";
    }
}

std::optional<int> ModbusExceptionCode(ModbusTransport transport, std::string_view reply)
{
    const ReplyLayout &layout = LayoutOf(transport);
    if (reply.size() < layout.errorLength || Byte(reply, layout.functionOffset) <= 0x7F)
        return std::nullopt;
    return Byte(reply, layout.functionOffset + 1);
}

ModbusVerdict CheckModbusReply(ModbusTransport transport, std::string_view reply,
                               std::string_view valueText)
{
    ModbusVerdict verdict;
    if (reply.size() < LayoutOf(transport).errorLength) {
        verdict.failed = true;
    } else if (const std::optional<int> code = ModbusExceptionCode(transport, reply)) {
        verdict.failed = true;
        verdict.errorText = " " + ModbusErrorText(*code);
    }
    // Catches the decoders' "Error: " and "Data Convert error: " texts, and string data
    // that happens to spell the same three letters.
    if (AsciiUpper(valueText).find("ERR") != std::string::npos)
        verdict.failed = true;
    return verdict;
}

ModbusDecoded DecodeModbusReply(ModbusTransport transport, std::string_view reply, int functionCode,
                                int format, int order, std::string_view decimalSeparator)
{
    return DecodeReply(reply, functionCode, format, order, decimalSeparator, LayoutOf(transport));
}

std::string DecodeTcpReply(std::string_view reply, int functionCode, int format, int order,
                           std::string_view decimalSeparator)
{
    return DecodeReply(reply, functionCode, format, order, decimalSeparator, kTcpLayout).text;
}

std::string DecodeRtuReply(std::string_view reply, int functionCode, int format, int order,
                           std::string_view decimalSeparator)
{
    return DecodeReply(reply, functionCode, format, order, decimalSeparator, kRtuLayout).text;
}

} // namespace divezor
