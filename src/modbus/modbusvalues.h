// Modbus replies: the verdict, the exception texts, the value conversions and the seven
// display formats. Pure functions over byte strings, apart from the byte-order setting and
// the HexDumpBrackets switch that the decoders set as they go.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divezor {

/// The byte order in which received values are read: 1 "Big Endian (ABCD)", 2 "Little
/// Endian (DCBA)", 3 "Big-Mid  (BADC)", 4 "Little-Mid (CDAB)". 1 at start. Written by the
/// window's thread when the byte-order list changes; atomic so that any thread may read it.
extern std::atomic<int> ModbusByteOrder;

/// How a reply travelled: the transports differ in header length and trailing CRC.
enum class ModbusTransport { Tcp, Rtu };

/// The display formats, numbered as the format list counts them (item index plus 1).
enum ModbusFormat : int {
    kFormatInt16 = 1,
    kFormatInt32 = 2,
    kFormatFloat32 = 3,
    kFormatBinary = 4,
    kFormatString = 5,
    kFormatHex = 6,
    kFormatFilteredString = 7,
};

/// The formats' and byte orders' names on the command line, in the lists' order.
inline constexpr std::array<const char *, 7> kModbusFormatWords = {
    "int16", "int32", "float32", "binary", "string", "hex", "filtered"};
inline constexpr std::array<const char *, 4> kModbusOrderWords = {"ABCD", "DCBA", "BADC", "CDAB"};

/// The verdict on one reply.
struct ModbusVerdict {
    /// True when the exchange is to be shown as failed.
    bool failed = false;
    /// Empty, or a blank followed by the exception text.
    std::string errorText;
};

/// The value text of a data part in one of the formats that ignore the byte order (binary,
/// string, hex, filtered string); the hex text without brackets, whatever HexDumpBrackets
/// says. Empty for any other format.
std::string ModbusDataText(std::string_view data, int format);

/// The decimal separator of the user's regional settings (UTF-8).
std::string RegionalDecimalSeparator();

/// The first two bytes as a signed 16-bit value in byte order `order`; one byte gives that
/// byte (0..255), no byte gives -32768.
std::int16_t BytesToInt16(std::string_view bytes, int order = ModbusByteOrder.load());

/// Four bytes as a signed 32-bit value in byte order `order`; fewer than four give -1.
std::int32_t BytesToInt32(std::string_view bytes, int order = ModbusByteOrder.load());

/// Four bytes as an IEEE single in byte order `order`, widened and trimmed to five decimals
/// (ties to even) while its magnitude is below 1e20; NaN stays NaN, infinities stay.
/// Fewer than four bytes give -1e-20.
double BytesToFloat32(std::string_view bytes, int order = ModbusByteOrder.load());

/// A float value as text: up to 15 significant digits, `decimalSeparator` for the point,
/// an exponent as "E+20" when one is needed, "INF" and "-INF" for the infinities.
std::string FloatText(double value, std::string_view decimalSeparator);

/// The exception or extended error text of `code`; "Unknown Error" for codes without one.
std::string ModbusErrorText(int code);

/// The exception code of an exception reply (long enough to be judged, function code byte
/// above 0x7F); none for any other reply.
std::optional<int> ModbusExceptionCode(ModbusTransport transport, std::string_view reply);

/// Judges a reply: too short, an exception (function code byte above 0x7F), or a value
/// text holding "ERR" in any letter case all make it failed.
ModbusVerdict CheckModbusReply(ModbusTransport transport, std::string_view reply,
                               std::string_view valueText);

/// A reply decoded in one display format.
struct ModbusDecoded {
    /// The value text: "No Data", "Error: " with the reply's hex dump, the values, or
    /// "Data Convert error: " with the reply's hex dump.
    std::string text;
    /// The reply's data part; empty when the reply is too short to carry one.
    std::string data;
    /// What the text shows, as numbers: each register value of the int16, int32 and float32
    /// formats (sentinels included), each data byte of the binary and hex formats; none for
    /// the string formats and when the text holds no values.
    std::vector<double> values;
};

/// Decodes a reply to a request with `functionCode` in display format `format` (1..7) and
/// byte order `order`.
ModbusDecoded DecodeModbusReply(ModbusTransport transport, std::string_view reply, int functionCode,
                                int format, int order,
                                std::string_view decimalSeparator = RegionalDecimalSeparator());

/// The value text of a Modbus TCP reply to a request with `functionCode`, in display
/// format `format` (1..7): "No Data", "Error: " with the reply's hex dump, the values, or
/// "Data Convert error: " with the reply's hex dump.
std::string DecodeTcpReply(std::string_view reply, int functionCode, int format,
                           int order = ModbusByteOrder.load(),
                           std::string_view decimalSeparator = RegionalDecimalSeparator());

/// As DecodeTcpReply for a Modbus RTU reply (address first, CRC last).
std::string DecodeRtuReply(std::string_view reply, int functionCode, int format,
                           int order = ModbusByteOrder.load(),
                           std::string_view decimalSeparator = RegionalDecimalSeparator());

} // namespace divezor
