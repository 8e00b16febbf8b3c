// The SNMP tab's text rules: type names and columns, time ticks, plain text, the OID fields,
// the agent's error statuses.
#include "comm/snmptext.h"

#include "snmp/snmpsend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace divezor {
namespace {

TEST(SnmpTypeText, NamesAndColumns)
{
    struct Case {
        std::int32_t tag;
        std::string name;
        std::string column;
    };
    const std::vector<Case> cases = {
        {0x01, "BOOL", "BOOL     "},
        {0x02, "INTEGER", "INTEGER  "},
        {0x04, "OCTSTR", "OCTSTR   "},
        {0x05, "NULL", "NULL     "},
        {0x06, "OBJID", "OBJID    "},
        {0x0A, "ENUM", "ENUM     "},
        {0x30, "SEQ", "SEQ      "},
        {0x31, "SETOF", "SETOF    "},
        {0x40, "IPADDR", "IPADDR   "},
        {0x41, "COUNTER", "COUNTER  "},
        {0x42, "GAUGE", "GAUGE    "},
        {0x43, "TIMETICKS", "TIMETICKS"},
        {0x44, "OPAQUE", "OPAQUE   "},
        {0x46, "COUNTER64", "COUNTER64"},
        // The context tags of a Response (noSuchObject, noSuchInstance) and other strays.
        {0x80, "UKNOWN128", "UKNOWN128"},
        {0x81, "UKNOWN129", "UKNOWN129"},
        {0x03, "UKNOWN3", "UKNOWN3  "},
        {0x45, "UKNOWN69", "UKNOWN69 "},
        {0xA2, "UKNOWN162", "UKNOWN162"},
        {1000, "UKNOWN1000", "UKNOWN100"},
        {-1, "UKNOWN-1", "UKNOWN-1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(SnmpTypeName(c.tag), c.name);
        EXPECT_EQ(SnmpTypeColumn(c.tag), c.column);
    }
}

TEST(SnmpTypeText, PlainTextIsPrintableAsciiAndDelete)
{
    struct Case {
        std::string bytes;
        bool plain;
    };
    const std::vector<Case> cases = {
        {"", true},      {"ABC", true},          {" ~", true},      {"\x7F", true},
        {"\x1F", false}, {"A\rB", false},        {"line\n", false}, {std::string("A\0B", 3), false},
        {"\x80", false}, {"caf\xC3\xA9", false}, {"\xFF", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(IsPlainText(c.bytes), c.plain);
    }
}

TEST(SnmpTypeText, TimeTicks)
{
    struct Case {
        std::string value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"123456789", "14d 06:56:07"},
        {"0", "0"},
        {"99", "0d 00:00:00"},
        {"100", "0d 00:00:01"},
        {"8639999", "0d 23:59:59"},
        {"8640000", "1d 00:00:00"},
        {"2147483647", "248d 13:13:56"},
        // TimeTicks are unsigned: past 2^31 - 1 up to 2^32 - 1. snmpget shows 2147483648 as
        // "248 days, 13:13:56.48" and 4294967295 as "497 days, 2:27:52.95".
        {"2147483648", "248d 13:13:56"},
        {"4294967295", "497d 02:27:52"},
        // Not unsigned 32-bit numbers: returned as they came.
        {"4294967296", "4294967296"},
        {"", ""},
        {"12ab", "12ab"},
        {"-0", "-0"},
        {"-8640100", "-8640100"},
        {"+100", "+100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TimeTicksText(c.value), c.text);
    }
}

TEST(SnmpOidFields, KeyFilterPassesDigitsDotAndBackspace)
{
    const std::string passing = "\b.0123456789";
    for (int code = 0; code < 256; ++code) {
        const char typed = static_cast<char>(code);
        const bool passes = passing.find(typed) != std::string::npos && typed != '\0';
        SCOPED_TRACE(code);
        EXPECT_EQ(OidKeyFilter(typed), passes ? typed : '\0');
    }
}

TEST(SnmpOidFields, Composition)
{
    struct Case {
        std::string prefix;
        std::string id;
        std::string oid;
    };
    const std::vector<Case> cases = {
        {"1.3.6.1.4.1.38783.", "5.1.1.0", "1.3.6.1.4.1.38783.5.1.1.0"},
        {"1.3.6.1.4.1.38783", "5.1.1.0", "1.3.6.1.4.1.38783.5.1.1.0"},
        {"1.3.6.1.4.1.38783.", ".5.1.1.0", "1.3.6.1.4.1.38783.5.1.1.0"},
        {"1.3.6.1.2.1.1.", "3.0", "1.3.6.1.2.1.1.3.0"},
        // The dots are folded before the blanks go, so a blank can leave an empty arc.
        {"1.3. ", "6", "1.3..6"},
        {" 1 . 3 ", " 6 ", "1.3.6"},
        // Eight dots fold to one, nine leave two.
        {"1...", "....2", "1.2"},
        {"1...", ".....2", "1..2"},
        {"", "", "."},
        {"1.3.6", "", "1.3.6."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix + "|" + c.id);
        EXPECT_EQ(ComposeOid(c.prefix, c.id), c.oid);
    }
}

TEST(SnmpErrorStatus, StandardNames)
{
    // The error-status enumeration of the SNMPv2 PDU (RFC 3416, section 3).
    struct Case {
        std::int32_t status;
        std::string name;
    };
    const std::vector<Case> cases = {
        {0, "noError"},
        {1, "tooBig"},
        {2, "noSuchName"},
        {3, "badValue"},
        {4, "readOnly"},
        {5, "genErr"},
        {6, "noAccess"},
        {7, "wrongType"},
        {8, "wrongLength"},
        {9, "wrongEncoding"},
        {10, "wrongValue"},
        {11, "noCreation"},
        {12, "inconsistentValue"},
        {13, "resourceUnavailable"},
        {14, "commitFailed"},
        {15, "undoFailed"},
        {16, "authorizationError"},
        {17, "notWritable"},
        {18, "inconsistentName"},
        {19, "unknown"},
        {-1, "unknown"},
        {2147483647, "unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(SnmpErrorName(c.status), c.name);
    }
}

TEST(SnmpErrorStatus, RefusalIsAFailureWithItsStatusNameAndIndex)
{
    // A Response (community "vostrim", request id 1) refusing a Set of sysDescr.0 to "changed":
    // error status 17, error index 1, the binding as sent.
    const std::string refusal("\x30\x2E\x02\x01\x01\x04\x07vostrim"
                              "\xA2\x20\x02\x01\x01\x02\x01\x11\x02\x01\x01"
                              "\x30\x15\x30\x13\x06\x08\x2B\x06\x01\x02\x01\x01\x01\x00\x04\x07"
                              "changed",
                              48);
    TSNMPRec query;
    TSNMPRec reply;
    ASSERT_TRUE(reply.Decode(refusal));
    EXPECT_FALSE(SnmpCommandSucceeded(true, reply));
    EXPECT_EQ(SnmpErrorText(true, reply, query), "17 notWritable index 1");

    // The same Response with error status 0 is a success.
    std::string accepted = refusal;
    accepted[21] = '\x00';
    accepted[24] = '\x00';
    ASSERT_TRUE(reply.Decode(accepted));
    EXPECT_TRUE(SnmpCommandSucceeded(true, reply));

    // No reply at all: the failure shows both records' statuses, as it always did.
    TSNMPRec nothing;
    EXPECT_FALSE(SnmpCommandSucceeded(false, nothing));
    EXPECT_EQ(SnmpErrorText(false, nothing, query), "0 0");
}

} // namespace
} // namespace divezor
