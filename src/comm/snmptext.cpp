/*
 * Turns SNMP numbers and values into the words and layouts shown to the user, and applies the
 * rules for typed object identifiers. The functions keep no state. Names come from a switch or
 * from a table indexed by the number, and a number without a name gets a fallback text instead of
 * failing. SnmpCommandSucceeded decides whether a command worked, and SnmpErrorText words the
 * other outcome from the same two facts.
 */
#include "comm/snmptext.h"

#include "snmp/ber.h"
#include "snmp/snmpsend.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace divezor {

std::string SnmpTypeName(std::int32_t tag)
{
    switch (tag) {
    case 0x01: return "BOOL";
    case 0x02: return "INTEGER";
    case 0x04: return "OCTSTR";
    case 0x05: return "NULL";
    case 0x06: return "OBJID";
    case 0x0A: return "ENUM";
    case 0x30: return "SEQ";
    case 0x31: return "SETOF";
    case 0x40: return "IPADDR";
    case 0x41: return "COUNTER";
    case 0x42: return "GAUGE";
    case 0x43: return "TIMETICKS";
    case 0x44: return "OPAQUE";
    case 0x46: return "COUNTER64";
    // Tags between the cases land here too: 0x45 comes out as UKNOWN69.
    default: return "UKNOWN" + std::to_string(tag);
    }
}

std::string SnmpTypeColumn(std::int32_t tag)
{
    // Ten added blanks make even the shortest name long enough, so the cut at nine leaves OBJID
    // with four blanks and TIMETICKS whole.
    return (SnmpTypeName(tag) + std::string(10, ' ')).substr(0, 9);
}

std::string GenericTrapName(std::int32_t generic)
{
    static constexpr std::array<std::string_view, 7> kNames = {
        "coldStart",       "warmStart",          "linkDown", "linkUp", "authenticationFailure",
        "egpNeighborLoss", "enterpriseSpecific",
    };
    // Negative numbers must be caught before the cast to size_t, which would make them huge
    // indexes.
    if (generic < 0 || generic >= std::int32_t(kNames.size()))
        return std::to_string(generic);
    return std::string(kNames[std::size_t(generic)]);
}

bool IsSnmpNumberType(std::int32_t tag)
{
    switch (tag) {
    case SnmpType::Bool:
    case SnmpType::Integer:
    case SnmpType::Enum:
    case SnmpType::Counter:
    case SnmpType::Gauge:
    case SnmpType::TimeTicks:
    case SnmpType::Counter64: return true;
    default: return false;
    }
}

bool IsPlainText(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value >= 0x20 && value <= 0x7F;
    });
}

std::string TimeTicksText(std::string_view value)
{
    // TimeTicks are unsigned 32-bit: a device up for more than 248.5 days counts past 2^31.
    const std::uint32_t ticks = TextToUInt32(value).value_or(0);
    // Zero stands both for a real 0 and for text that did not parse, so either is shown as it
    // came.
    if (ticks == 0)
        return std::string(value);
    char text[64];
    // A day has 8640000 hundredths of a second, an hour 360000, a minute 6000. For 9012345 the
    // remainder after one day is 372345, which gives 1d 01:02:03 and drops the last 45 hundredths.
    std::snprintf(text, sizeof text, "%ud %.2u:%.2u:%.2u", ticks / 8640000,
                  (ticks % 8640000) / 360000, (ticks % 360000) / 6000, (ticks % 6000) / 100);
    return text;
}

char OidKeyFilter(char typed)
{
    if (typed == '\b' || typed == '.' || (typed >= '0' && typed <= '9'))
        return typed;
    return '\0';
}

std::string ComposeOid(std::string_view prefix, std::string_view id)
{
    std::string oid = std::string(prefix) + "." + std::string(id);
    // Each pass turns a pair of dots into one, so a run halves, rounded up: eight dots become
    // four, two, one, while nine become five, three, two.
    for (int pass = 0; pass < 3; ++pass) {
        std::string folded;
        for (std::size_t at = 0; at < oid.size(); ++at) {
            folded += oid[at];
            if (oid[at] == '.' && at + 1 < oid.size() && oid[at + 1] == '.')
                ++at;
        }
        oid = std::move(folded);
    }
    std::erase(oid, ' ');
    return oid;
}

std::string SnmpErrorName(std::int32_t status)
{
    // The error-status values of the SNMPv2 PDUs, in number order.
    static constexpr std::array<std::string_view, 19> kNames = {
        "noError",
        "tooBig",
        "noSuchName",
        "badValue",
        "readOnly",
        "genErr",
        "noAccess",
        "wrongType",
        "wrongLength",
        "wrongEncoding",
        "wrongValue",
        "noCreation",
        "inconsistentValue",
        "resourceUnavailable",
        "commitFailed",
        "undoFailed",
        "authorizationError",
        "notWritable",
        "inconsistentName",
    };
    if (status < 0 || status >= std::int32_t(kNames.size()))
        return "unknown";
    return std::string(kNames[std::size_t(status)]);
}

bool SnmpCommandSucceeded(bool exchanged, const TSNMPRec &reply)
{
    return exchanged && reply.ErrorStatus == 0;
}

std::string SnmpErrorText(bool exchanged, const TSNMPRec &reply, const TSNMPRec &query)
{
    if (exchanged && reply.ErrorStatus != 0)
        return std::to_string(reply.ErrorStatus) + ' ' + SnmpErrorName(reply.ErrorStatus) +
               " index " + std::to_string(reply.ErrorIndex);
    return std::to_string(reply.ErrorStatus) + ' ' + std::to_string(query.ErrorStatus);
}

} // namespace divezor
