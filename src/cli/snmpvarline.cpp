#include "cli/snmpvarline.h"

#include "snmp/snmpsend.h"
#include "util/format.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace divezor::cli {

namespace {

// The exceptions a v2c Response carries in place of a value (RFC 3416).
constexpr std::int32_t kNoSuchObject = 0x80;
constexpr std::int32_t kNoSuchInstance = 0x81;
constexpr std::int32_t kEndOfMibView = 0x82;

// net-snmp's test of text, in the C locale: printable ASCII and the blanks.
bool IsTextByte(unsigned char c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= '\t' && c <= '\r');
}

std::string HexBytes(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 16 == 0)
            text += '\n';
        text += HexByte(static_cast<unsigned char>(bytes[i])) + ' ';
    }
    return text;
}

std::string OctetString(std::string_view bytes)
{
    if (bytes.empty())
        return "\"\"";
    for (const char c : bytes)
        if (!IsTextByte(static_cast<unsigned char>(c)))
            return "Hex-STRING: " + HexBytes(bytes);
    std::string text = "STRING: \"";
    for (const char c : bytes) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + '"';
}

// "(ticks) D days, H:MM:SS.cc", with "1 day," and no days part below one day.
std::string Timeticks(const std::string &value)
{
    std::uint64_t ticks = 0;
    std::sscanf(value.c_str(), "%" SCNu64, &ticks);
    const std::uint64_t seconds = ticks / 100;
    const std::uint64_t days = seconds / 86400;
    char time[64];
    std::snprintf(time, sizeof time, "%u:%02u:%02u.%02u", unsigned(seconds / 3600 % 24),
                  unsigned(seconds / 60 % 60), unsigned(seconds % 60), unsigned(ticks % 100));
    const std::string dayPart = days == 0   ? ""
                                : days == 1 ? "1 day, "
                                            : std::to_string(days) + " days, ";
    return "Timeticks: (" + value + ") " + dayPart + time;
}

// An Opaque that wraps an ASN.1 float (tag 9F 78, four bytes of IEEE 754 single precision),
// as net-snmp's agent serves its load averages: "Opaque: Float: %f"; other Opaques in hex.
std::string OpaqueText(std::string_view raw)
{
    if (raw.size() == 7 && raw.substr(0, 3) == std::string_view("\x9f\x78\x04", 3)) {
        std::uint32_t bits = 0;
        for (const char c : raw.substr(3))
            bits = bits << 8 | static_cast<unsigned char>(c);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        char text[64];
        std::snprintf(text, sizeof text, "Opaque: Float: %f", static_cast<double>(value));
        return text;
    }
    return "OPAQUE: " + HexBytes(raw);
}

std::string ValueText(const SnmpBinding &binding)
{
    switch (binding.type) {
    case SnmpType::Integer: return "INTEGER: " + binding.value;
    case SnmpType::OctStr: return OctetString(binding.raw);
    case SnmpType::Null: return "NULL";
    case SnmpType::ObjId: return "OID: ." + binding.value;
    case SnmpType::IpAddr: return "IpAddress: " + binding.value;
    case SnmpType::Counter: return "Counter32: " + binding.value;
    case SnmpType::Gauge: return "Gauge32: " + binding.value;
    case SnmpType::TimeTicks: return Timeticks(binding.value);
    case SnmpType::Opaque: return OpaqueText(binding.raw);
    case SnmpType::Counter64: return "Counter64: " + binding.value;
    case kNoSuchObject: return "No Such Object available on this agent at this OID";
    case kNoSuchInstance: return "No Such Instance currently exists at this OID";
    case kEndOfMibView:
        return "No more variables left in this MIB View (It is past the end of the MIB tree)";
    default: return "Variable has bad type";
    }
}

} // namespace

std::string SnmpVariableLine(const SnmpBinding &binding)
{
    return "." + binding.oid + " = " + ValueText(binding);
}

} // namespace divezor::cli
