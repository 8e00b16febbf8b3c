// The SNMP message record: encoding, decoding of all three versions, the refusals, and the
// datagrams that net-snmp's tools send.
#include "snmp/snmpsend.h"

#include "snmp_captures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace divezor {
namespace {

using snmptest::HexBytes;
using snmptest::SnmpCapture;

// A whole INTEGER item, header included: Int(9) is 02 01 09. The test_snmp_ber.cpp tests hold
// these encoders to fixed bytes, so messages built from them here are a sound base.
std::string Int(std::int64_t value)
{
    return EncodeObject(EncodeSigned(value), SnmpType::Integer);
}

// Taking a view keeps NUL bytes in the content, which the binary engine ids and keys below need.
std::string Oct(std::string_view bytes)
{
    return EncodeObject(bytes, SnmpType::OctStr);
}

/// A v2c Response whose binding list holds `bindings` as they are, lengths and all.
std::string ResponseWith(std::string_view bindings)
{
    // The three integers are the request id, the error status and the error index. The lengths
    // around the binding list are computed from what is passed in, so damage inside `bindings`
    // leaves the outer structure intact.
    const std::string pdu = EncodeObject(
        Int(9) + Int(0) + Int(0) + EncodeObject(bindings, SnmpType::Seq), SnmpPdu::Response);
    // On the wire the version number is one less than the name: 0 is v1 and 1 is v2c, while v3 is
    // sent as 3.
    return EncodeObject(Int(1) + Oct("public") + pdu, SnmpType::Seq);
}

/// The PDU item of a community-form message: what follows its version and community.
std::string PduOf(const std::string &message)
{
    // ReadItem counts from 1. The first read enters the outer sequence and passes only its header,
    // the second passes the version and the third the community, which leaves the cursor on the
    // PDU's tag.
    std::size_t cursor = 1;
    ReadItem(message, cursor);
    ReadItem(message, cursor);
    ReadItem(message, cursor);
    // The minus one turns the cursor into a string index. The rest of the string is taken, so
    // `message` must end where its PDU ends.
    return message.substr(cursor - 1);
}

// Defaults describe a plain message: no authentication, no privacy, no report wanted. A test
// changes just the fields it is about.
struct V3Header {
    // A bit set: 1 for authentication, 2 for privacy, 4 for reportable. 0x05 is thus an
    // authenticated message that allows a report.
    int flags = 0;
    // 3 is the user-based security model, whose parameters V3Message always writes, whatever
    // number is put here.
    int securityModel = 3;
    std::string engineId = HexBytes("80009CBF0401");
    std::string user = "monitor";
    // Twelve bytes is the size of a truncated HMAC-MD5 or HMAC-SHA-1 code. The tests compare it as
    // bytes carried through the decoder.
    std::string authKey = std::string(12, '\xA5');
    std::string privacy;
};

/// An SNMPv3 message around `pdu` with user-based security parameters, in the clear.
std::string V3Message(const V3Header &h, const std::string &pdu)
{
    // Message id, maximum size, flags and security model, in that order. The flags travel as a
    // one-byte octet string and not as an INTEGER, hence the cast to a single char.
    const std::string global =
        EncodeObject(Int(4711) + Int(1400) + Oct(std::string(1, static_cast<char>(h.flags))) +
                         Int(h.securityModel),
                     SnmpType::Seq);
    // The order is fixed by the user-based model: engine id, boots, time, user, authentication
    // code, privacy parameters. The items carry no names, so a swap of boots and time would still
    // parse and give wrong fields.
    const std::string usm = EncodeObject(Oct(h.engineId) + Int(7) + Int(123456) + Oct(h.user) +
                                             Oct(h.authKey) + Oct(h.privacy),
                                         SnmpType::Seq);
    const std::string scoped =
        EncodeObject(Oct(HexBytes("8000AA01")) + Oct("ctx") + pdu, SnmpType::Seq);
    // The security parameters are a sequence wrapped in an octet string, unlike the scoped PDU,
    // which is a bare sequence. ReadItem passes an octet string whole, so the inner items cannot
    // be reached by moving the outer cursor on.
    return EncodeObject(Int(3) + global + Oct(usm) + scoped, SnmpType::Seq);
}

// Compares identifier, text and type. Raw is left out because the expected entries are built from
// those three fields alone.
void ExpectBindings(const TSNMPRec &rec, const std::vector<TSNMPMib> &expected)
{
    // Stops this helper before the loop can index past `expected`. It does not stop the calling
    // test, which goes on with its next check.
    ASSERT_EQ(rec.BindingCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < rec.BindingCount(); ++i) {
        SCOPED_TRACE(i);
        const TSNMPMib &want = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(rec.BindingAt(i)->OID, want.OID);
        EXPECT_EQ(rec.BindingAt(i)->Value, want.Value);
        EXPECT_EQ(rec.BindingAt(i)->ValueType, want.ValueType);
    }
}

TEST(SnmpRec, ClearResetsTheMessageButKeepsIdAndSettings)
{
    TSNMPRec rec;
    // A new record already has this community, so Clear returns to the starting value and not to
    // an empty string.
    EXPECT_EQ(rec.Community, "tarnel");
    EXPECT_EQ(rec.ID, 1);
    EXPECT_EQ(rec.MaxSize, 1472);

    // The values set here differ from what Clear must leave, so a field that it misses shows up
    // below.
    rec.Version = 3;
    rec.PDUType = 0xA2;
    rec.ID = 40;
    rec.ErrorStatus = 2;
    rec.ErrorIndex = 1;
    rec.Community = "public";
    rec.AddBinding("1.3", "x", SnmpType::OctStr);
    rec.MaxSize = 500;
    rec.Flags = TV3Flags::AuthNoPriv;
    rec.FlagReportable = true;
    rec.ContextEngineID = rec.ContextName = rec.AuthEngineID = "e";
    rec.AuthMode = TV3Auth::AuthSHA1;
    rec.AuthEngineBoots = rec.AuthEngineTime = 5;
    rec.AuthEngineTimeStamp = 6;
    rec.UserName = rec.AuthKey = rec.PrivacyParameters = "u";
    rec.Password = rec.PrivPassword = "secret";
    rec.PrivMode = TV3Priv::PrivAES;
    rec.OldTrapEnterprise = rec.OldTrapHost = "t";
    rec.OldTrapGen = rec.OldTrapSpec = 9;
    rec.OldTrapTimeTicks = 9;

    rec.Clear();
    EXPECT_EQ(rec.Version, 0);
    EXPECT_EQ(rec.PDUType, 0);
    EXPECT_EQ(rec.ErrorStatus, 0);
    EXPECT_EQ(rec.ErrorIndex, 0);
    EXPECT_EQ(rec.Community, "tarnel");
    EXPECT_EQ(rec.BindingCount(), 0);
    EXPECT_EQ(rec.Flags, TV3Flags::NoAuthNoPriv);
    EXPECT_FALSE(rec.FlagReportable);
    // The joined text is empty only if each of the three parts is.
    EXPECT_EQ(rec.ContextEngineID + rec.ContextName + rec.AuthEngineID, "");
    EXPECT_EQ(rec.UserName + rec.AuthKey + rec.PrivacyParameters, "");
    EXPECT_EQ(rec.OldTrapEnterprise + rec.OldTrapHost, "");
    // The leftovers would be 5, 5, 9 and 9, all positive, so none can cancel another in the sum.
    EXPECT_EQ(rec.AuthEngineBoots + rec.AuthEngineTime + rec.OldTrapGen + rec.OldTrapSpec, 0);
    EXPECT_EQ(rec.OldTrapTimeTicks, 0u);
    EXPECT_EQ(rec.AuthEngineTimeStamp, 0u);
    // Left alone:
    EXPECT_EQ(rec.ID, 40);
    EXPECT_EQ(rec.MaxSize, 500);
    EXPECT_EQ(rec.AuthMode, TV3Auth::AuthSHA1);
    EXPECT_EQ(rec.PrivMode, TV3Priv::PrivAES);
    // Passwords, modes and the size limit are settings and not part of one message. Clear runs
    // between messages, so wiping them would force the caller to set them again each time.
    EXPECT_EQ(rec.Password, "secret");
    EXPECT_EQ(rec.PrivPassword, "secret");
}

TEST(SnmpRec, BindingsKeepTheirOrderAndOutOfRangeIndexesGiveNone)
{
    TSNMPRec rec;
    rec.AddBinding("1.3.6.1.2.1.1.1.0", "first", SnmpType::OctStr);
    rec.AddBinding("1.3.6.1.2.1.1.3.0", "12345", SnmpType::TimeTicks);
    ExpectBindings(rec, {{"1.3.6.1.2.1.1.1.0", "first", SnmpType::OctStr},
                         {"1.3.6.1.2.1.1.3.0", "12345", SnmpType::TimeTicks}});
    // With two bindings held, 2 is the first index past the end. The answer is a null pointer and
    // not an exception, so a caller with an unchecked index has to test it.
    EXPECT_EQ(rec.BindingAt(2), nullptr);
    EXPECT_EQ(rec.BindingAt(-1), nullptr);
}

TEST(SnmpRec, EncodesTheGetRequestAndCountsRequestIdsAcrossClear)
{
    TSNMPRec rec;
    // Clear empties the version, PDU type, community and bindings, so the request is built again
    // from the start. The id is deliberately not set here, as its counting is under test.
    auto fill = [&rec] {
        rec.Version = 1;
        rec.PDUType = SnmpPdu::GetRequest;
        rec.Community = "public";
        rec.AddBinding("1.3.6.1.4.1.38783.5.1.1.0", "", SnmpType::Null);
    };
    fill();
    // The lengths add up from the inside: the binding is 14 bytes of identifier and 2 of NULL, 16
    // or 10 hex. With its header it is 18 (12), the PDU holds 3 + 3 + 3 + 20 = 29 (1D), and the
    // message holds 3 + 8 + 31 = 42 (2A).
    EXPECT_EQ(rec.Encode(), HexBytes("30 2A 02 01 01 04 06 7075626C6963"
                                     " A0 1D 02 01 01 02 01 00 02 01 00 30 12 30 10"
                                     " 06 0C 2B 06 01 04 01 82 AE 7F 05 01 01 00 05 00"));
    // Encode writes the current id and then raises it, so this message went out with 1. Calling
    // Encode twice on one record gives two different messages.
    EXPECT_EQ(rec.ID, 2);

    rec.Clear();
    fill();
    TSNMPRec sent;
    ASSERT_TRUE(sent.Decode(rec.Encode()));
    // The record was cleared between the two requests, yet the second carries the next id.
    EXPECT_EQ(sent.ID, 2);
    EXPECT_EQ(rec.ID, 3);

    rec.ID = std::numeric_limits<std::int32_t>::max();
    // The id now takes four bytes where it took one, so the PDU length rises by three, from 1D to
    // 20.
    EXPECT_NE(rec.Encode().find(HexBytes("A0 20 02 04 7F FF FF FF")), std::string::npos);
    // Past the largest value the id wraps to the most negative one, so ids below zero are valid
    // and must survive encoding and decoding.
    EXPECT_EQ(rec.ID, std::numeric_limits<std::int32_t>::min());
}

TEST(SnmpRec, EachValueTypeBuildsItsOwnContent)
{
    struct Case {
        std::int32_t type;
        std::string value;
        const char *item; ///< the value item that ends the message
    };
    // INTEGER, Counter, Gauge and TimeTicks go through the 32-bit text reader, so "twelve" becomes
    // 0 and a Counter of "-1" becomes FF FF FF FF. Bool, Enum and Counter64 are not converted: the
    // text "1" goes out as its character code, 31. Null drops its value, and a type wider than a
    // byte keeps its low byte, 0x1C4 giving C4.
    const std::vector<Case> cases = {
        {SnmpType::Integer, "-5", "02 01 FB"},
        {SnmpType::Integer, "2147483647", "02 04 7FFFFFFF"},
        {SnmpType::Integer, "twelve", "02 01 00"},
        {SnmpType::Counter, "-1", "41 04 FFFFFFFF"},
        {SnmpType::Gauge, "200", "42 01 C8"},
        // Only 32-bit signed decimals are numbers: larger counts go out as 0.
        {SnmpType::Gauge, "4294967295", "42 01 00"},
        {SnmpType::TimeTicks, "12345", "43 02 3039"},
        {SnmpType::ObjId, "1.3.6.1", "06 03 2B0601"},
        {SnmpType::IpAddr, "127.1.2.3", "40 04 7F010203"},
        {SnmpType::Null, "ignored", "05 00"},
        {SnmpType::Bool, "1", "01 01 31"},
        {SnmpType::Enum, "2", "0A 01 32"},
        {SnmpType::Counter64, "5", "46 01 35"},
        {SnmpType::OctStr, std::string("a\0\xFF", 3), "04 03 6100FF"},
        {SnmpType::Opaque, "\x9F\x78", "44 02 9F78"},
        {SnmpType::Seq, std::string("\x05\x00", 2), "30 02 0500"},
        {0x1C4, "x", "C4 01 78"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value + " as " + std::to_string(c.type));
        TSNMPRec rec;
        rec.AddBinding("1.3.6", c.value, c.type);
        const std::string message = rec.Encode();
        const std::string item = HexBytes(c.item);
        // Without this check a message shorter than the item would make the unsigned subtraction
        // on the next line wrap to a huge start, and substr would throw.
        ASSERT_GE(message.size(), item.size());
        EXPECT_EQ(message.substr(message.size() - item.size()), item);
    }
}

/// The bindings every round trip sends, and what the decoder makes of each.
struct SentAndRead {
    // What AddBinding is given: identifier, value text and type.
    TSNMPMib sent;
    std::string read;
};

// Shared by the community and the v3 round trips, so both message forms are held to the same
// results. The table is built on the first call and then reused.
const std::vector<SentAndRead> &RoundTripBindings()
{
    // Where the two texts differ, the encoder and decoder treat the type differently. A Counter of
    // "-1" is sent as its bit pattern and read without a sign as 4294967295. A Bool of "1" is sent
    // as the character 31 hex and read as the number 49; a Counter64 of "5" likewise comes back as
    // 53. The first row has NUL, line ends and FF to show that strings stay binary.
    static const std::vector<SentAndRead> bindings = {
        {{"1.3.6.1.2.1.1.1.0", std::string("bytes\0\r\n\xFF", 9), SnmpType::OctStr},
         std::string("bytes\0\r\n\xFF", 9)},
        {{"1.3.6.1.4.1.38783.5.1.1.0", "-2147483648", SnmpType::Integer}, "-2147483648"},
        {{"1.3.6.1.2.1.1.3.0", "4000000", SnmpType::TimeTicks}, "4000000"},
        {{"1.3.6.1.2.1.2.2.1.10.1", "-1", SnmpType::Counter}, "4294967295"},
        {{"1.3.6.1.2.1.2.2.1.5.1", "100000000", SnmpType::Gauge}, "100000000"},
        {{"1.3.6.1.2.1.1.2.0", "1.3.6.1.4.1.38783.1", SnmpType::ObjId}, "1.3.6.1.4.1.38783.1"},
        {{"1.3.6.1.2.1.4.20.1.1.127.0.0.1", "127.0.0.1", SnmpType::IpAddr}, "127.0.0.1"},
        {{"1.3.6.1.2.1.1.5.0", "ignored", SnmpType::Null}, ""},
        {{"1.3.6.1.4.1.38783.9", "1", SnmpType::Bool}, "49"},
        {{"1.3.6.1.2.1.31.1.1.1.6.1", "5", SnmpType::Counter64}, "53"},
        {{"1.3.6.1.4.1.38783.10", "", 0x80}, ""},
    };
    return bindings;
}

TEST(SnmpRec, CommunityMessagesSurviveEncodeAndDecode)
{
    struct Case {
        std::int32_t version;
        std::int32_t pduType;
        std::int32_t id;
        std::int32_t errorStatus;
        std::int32_t errorIndex;
        std::string community;
    };
    // The rows carry the edges: an empty community, one with a NUL inside, one of 200 bytes that
    // needs a long-form length, the largest id and a negative one. Error fields appear only with
    // Response here.
    const std::vector<Case> cases = {
        {0, SnmpPdu::GetRequest, 1, 0, 0, "public"},
        {0, SnmpPdu::Response, 2147483647, 5, 3, ""},
        {1, SnmpPdu::SetRequest, -7, 0, 0, std::string("priv\0\xFF", 6)},
        {1, SnmpPdu::Response, 77, 2, 11, "public"},
        {1, SnmpPdu::TrapV2, 300, 0, 0, std::string(200, 'c')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.pduType));
        TSNMPRec sent;
        sent.Version = c.version;
        sent.PDUType = c.pduType;
        sent.ID = c.id;
        sent.ErrorStatus = c.errorStatus;
        sent.ErrorIndex = c.errorIndex;
        sent.Community = c.community;
        std::vector<TSNMPMib> expected;
        for (const auto &[mib, read] : RoundTripBindings()) {
            sent.AddBinding(mib.OID, mib.Value, mib.ValueType);
            // The expected entry takes the identifier and type as sent, but the text from the
            // `read` column.
            expected.push_back({mib.OID, read, mib.ValueType});
        }

        // A second record, so that a field which was never sent cannot look right by being left
        // over from `sent`.
        TSNMPRec read;
        ASSERT_TRUE(read.Decode(sent.Encode()));
        EXPECT_EQ(read.Version, c.version);
        EXPECT_EQ(read.PDUType, c.pduType);
        EXPECT_EQ(read.ID, c.id);
        EXPECT_EQ(read.ErrorStatus, c.errorStatus);
        EXPECT_EQ(read.ErrorIndex, c.errorIndex);
        EXPECT_EQ(read.Community, c.community);
        ExpectBindings(read, expected);
    }
}

TEST(SnmpRec, V3MessagesInTheClearDecodeWithTheirSecurityParameters)
{
    TSNMPRec pduSource;
    // PduOf cuts off the version and community, so just the PDU type, id and bindings have to be
    // set here.
    pduSource.PDUType = SnmpPdu::TrapV2;
    pduSource.ID = 31337;
    std::vector<TSNMPMib> expected;
    for (const auto &[mib, read] : RoundTripBindings()) {
        pduSource.AddBinding(mib.OID, mib.Value, mib.ValueType);
        expected.push_back({mib.OID, read, mib.ValueType});
    }
    const std::string pdu = PduOf(pduSource.Encode());

    struct Case {
        int flags;
        TV3Flags decoded;
        bool reportable;
    };
    // 0x05 is 4 + 1, so it gives AuthNoPriv and a set reportable flag. The privacy bit alone,
    // 0x02, is read as NoAuthNoPriv, and the body is decoded in the clear. Bit 4 must not
    // influence the level, which is why 0x00 and 0x04 share one.
    for (const Case c :
         {Case{0x00, TV3Flags::NoAuthNoPriv, false}, Case{0x04, TV3Flags::NoAuthNoPriv, true},
          Case{0x01, TV3Flags::AuthNoPriv, false}, Case{0x05, TV3Flags::AuthNoPriv, true},
          Case{0x02, TV3Flags::NoAuthNoPriv, false}}) {
        SCOPED_TRACE(c.flags);
        V3Header header;
        header.flags = c.flags;
        TSNMPRec rec;
        ASSERT_TRUE(rec.Decode(V3Message(header, pdu)));
        EXPECT_EQ(rec.Version, 3);
        EXPECT_EQ(rec.MaxSize, 1400);
        EXPECT_EQ(rec.Flags, c.decoded);
        EXPECT_EQ(rec.FlagReportable, c.reportable);
        EXPECT_EQ(rec.AuthEngineID, header.engineId);
        EXPECT_EQ(rec.AuthEngineBoots, 7);
        EXPECT_EQ(rec.AuthEngineTime, 123456);
        EXPECT_EQ(rec.UserName, "monitor");
        EXPECT_EQ(rec.AuthKey, header.authKey);
        EXPECT_EQ(rec.PrivacyParameters, "");
        EXPECT_EQ(rec.ContextEngineID, HexBytes("8000AA01"));
        EXPECT_EQ(rec.ContextName, "ctx");
        // Version 3 has no community, so the field holds the value that a cleared record has.
        EXPECT_EQ(rec.Community, "tarnel");
        EXPECT_EQ(rec.PDUType, SnmpPdu::TrapV2);
        // The id comes from the PDU. The header has a message id of its own, 4711, which must not
        // end up here.
        EXPECT_EQ(rec.ID, 31337);
        ExpectBindings(rec, expected);
    }

    // Another security model's parameters are not read as the user-based ones.
    V3Header other;
    other.securityModel = 2;
    TSNMPRec rec;
    ASSERT_TRUE(rec.Decode(V3Message(other, pdu)));
    EXPECT_EQ(rec.UserName, "");
    EXPECT_EQ(rec.AuthEngineID, "");
    // The context belongs to the scoped PDU and not to the security parameters, so it is read
    // under any security model, as are the bindings.
    EXPECT_EQ(rec.ContextName, "ctx");
    EXPECT_EQ(rec.BindingCount(), static_cast<int>(expected.size()));
}

TEST(SnmpRec, DecodeRefusesWhatIsNoMessage)
{
    TSNMPRec pduSource;
    pduSource.AddBinding("1.3.6", "7", SnmpType::Integer);
    const std::string pdu = PduOf(pduSource.Encode());
    V3Header priv;
    // Authentication and privacy together, 1 + 2.
    priv.flags = 0x03;
    priv.privacy = HexBytes("0011223344556677");
    // With privacy the scoped PDU is replaced by an octet string holding the encrypted bytes, so
    // the tag in that place is 04 and not 30.
    const std::string encryptedPdu = Oct(std::string(40, '\x5A'));

    // Two kinds of refusal are listed: an outer item that does not fit the data, and privacy. 30
    // 10 claims 16 bytes and 15 follow, one too few. FFFFFFFE plus the two bytes of tag and length
    // marker is exactly 2^32, which would wrap to 0 in 32-bit arithmetic. The clear-text row shows
    // that the flags alone lead to the refusal, whatever form the scoped PDU has.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"empty", ""},
        {"one byte", HexBytes("30")},
        {"first byte not constructed", HexBytes("020101")},
        {"outer length beyond the data", HexBytes("3010") + std::string(15, '\x05')},
        {"outer length bytes cut off", HexBytes("3082 00")},
        {"outer length over 31 bits", HexBytes("3084 80000000 020101")},
        {"outer length 2^32 - 2", HexBytes("3084 FFFFFFFE 020101")},
        {"AuthPriv, scoped PDU encrypted", V3Message(priv, encryptedPdu)},
        {"AuthPriv, scoped PDU in the clear", V3Message(priv, pdu)},
        {"AuthPriv with the reportable bit",
         [&] {
             V3Header reportable = priv;
             // The privacy flags with the reportable bit added, 3 + 4. The lambda is called on the
             // spot to make a changed copy without touching `priv`.
             reportable.flags = 0x07;
             return V3Message(reportable, encryptedPdu);
         }()},
    };
    for (const auto &[name, data] : cases) {
        SCOPED_TRACE(name);
        TSNMPRec rec;
        // Old content is put in first, so the checks below prove that a refused Decode still
        // empties the record. A caller cannot go on using the previous message after a failure.
        rec.AddBinding("1.3", "left over", SnmpType::OctStr);
        rec.Community = "left over";
        EXPECT_FALSE(rec.Decode(data));
        EXPECT_EQ(rec.BindingCount(), 0);
        EXPECT_EQ(rec.Community, "tarnel");
        EXPECT_EQ(rec.PDUType, 0);
    }

    // A private message keeps the header it was refused with.
    TSNMPRec rec;
    // The header and user parameters are not encrypted, so they are already read when the privacy
    // flag leads to the refusal. The caller can then still say who sent the message.
    ASSERT_FALSE(rec.Decode(V3Message(priv, encryptedPdu)));
    EXPECT_EQ(rec.Version, 3);
    EXPECT_EQ(rec.Flags, TV3Flags::AuthPriv);
    EXPECT_EQ(rec.UserName, "monitor");
    EXPECT_EQ(rec.PrivacyParameters, priv.privacy);
}

TEST(SnmpRec, MalformedInnerItemsStillDecodeWithoutReadingPastTheData)
{
    // Ten bytes in all: a two-byte header and eight bytes of identifier. The hand-written bindings
    // below are built around it.
    const std::string sysDescr = HexBytes("06 08 2B06010201010100");
    // A well-formed binding, put next to a damaged one to show that the damage does not spread.
    const std::string good = EncodeObject(sysDescr + Oct("ok"), SnmpType::Seq);
    struct Case {
        const char *name;
        std::string data;
        std::vector<TSNMPMib> bindings;
    };
    // A sequence is entered by its header, so a wrong binding length does not stop the read: 30 0E
    // claims 14 bytes, 13 follow, and the identifier is still found. A bad value becomes empty
    // text with its tag kept. A bad identifier gives an empty OID, and such a binding is left out.
    // In the last row the outer length marks the end, so the second `good` is not read.
    const std::vector<Case> cases = {
        {"value claims more than the datagram holds",
         ResponseWith(good + HexBytes("30 0E") + sysDescr + HexBytes("04 7F 41")),
         {{"1.3.6.1.2.1.1.1.0", "ok", 4}, {"1.3.6.1.2.1.1.1.0", "", 4}}},
        {"value length bytes cut off by the end",
         ResponseWith(good + HexBytes("30 0C") + sysDescr + HexBytes("04 84 00 00")),
         {{"1.3.6.1.2.1.1.1.0", "ok", 4}, {"1.3.6.1.2.1.1.1.0", "", 4}}},
        {"value length over 31 bits",
         ResponseWith(HexBytes("30 0F") + sysDescr + HexBytes("04 84 FFFFFFFF 41")),
         {{"1.3.6.1.2.1.1.1.0", "", 4}}},
        {"OID claims more than the datagram holds",
         ResponseWith(good + HexBytes("30 04 06 40 2B 06")),
         {{"1.3.6.1.2.1.1.1.0", "ok", 4}}},
        {"noSuchObject",
         ResponseWith(EncodeObject(sysDescr + HexBytes("8000"), SnmpType::Seq)),
         {{"1.3.6.1.2.1.1.1.0", "", 0x80}}},
        {"binding with an empty OID is left out",
         ResponseWith(EncodeObject(HexBytes("0600 0500"), SnmpType::Seq) + good),
         {{"1.3.6.1.2.1.1.1.0", "ok", 4}}},
        {"a stray byte after the last binding",
         ResponseWith(good + HexBytes("30")),
         {{"1.3.6.1.2.1.1.1.0", "ok", 4}}},
        {"bytes after the message are not bindings",
         ResponseWith(good) + good,
         {{"1.3.6.1.2.1.1.1.0", "ok", 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSNMPRec rec;
        ASSERT_TRUE(rec.Decode(c.data));
        EXPECT_EQ(rec.Community, "public");
        // 9 is the id that ResponseWith writes; reading it shows that the fields ahead of the
        // bindings are unharmed.
        EXPECT_EQ(rec.ID, 9);
        ExpectBindings(rec, c.bindings);
    }

    // Whatever is missing becomes empty text or 0.
    TSNMPRec rec;
    // The outer sequence holds a version and nothing else. Reads at the end of the data give empty
    // items, which turn into empty text and 0. A true result therefore means that the outer form
    // was accepted, not that all fields were present.
    ASSERT_TRUE(rec.Decode(HexBytes("3003 020101")));
    EXPECT_EQ(rec.Version, 1);
    EXPECT_EQ(rec.Community, "");
    EXPECT_EQ(rec.ErrorStatus, 0);
    EXPECT_EQ(rec.BindingCount(), 0);
}

/// What a captured datagram must decode to.
struct CaptureCase {
    const char *name;
    // A reference, so the capture must outlive the table. The table is static, and the captures it
    // names must last as long.
    const SnmpCapture &capture;
    std::int32_t version;
    std::string community;
    std::int32_t pduType;
    std::int32_t id;
    std::vector<TSNMPMib> bindings;
    bool encodesAlike = false; ///< the record sends these very bytes for the same fields
};

const std::string kEnt = "1.3.6.1.4.1.38783";
// TimeTicks count hundredths of a second, so this uptime is 123.45 seconds.
const TSNMPMib kUptime12345{"1.3.6.1.2.1.1.3.0", "12345", SnmpType::TimeTicks};

// In v2 notifications the uptime comes first and this fixed identifier second, and its value says
// which trap it is. The v1 format has fields of its own for that.
TSNMPMib TrapOid(const std::string &oid)
{
    return {"1.3.6.1.6.3.1.1.4.1.0", oid, SnmpType::ObjId};
}

const std::vector<CaptureCase> &NetSnmpCases()
{
    // Built on the first call, when the namespace-scope strings it copies, such as kEnt, have
    // already been constructed. In the last row 2.4294967215 is chosen because 80 + 4294967215 is
    // 4294967295, the largest joined first number that fits 32 bits.
    static const std::vector<CaptureCase> cases = {
        {"Get v1",
         snmptest::kGetV1,
         0,
         "public",
         SnmpPdu::GetRequest,
         969168257,
         {{"1.3.6.1.2.1.1.1.0", "", SnmpType::Null}},
         true},
        {"Get v2c",
         snmptest::kGetV2c,
         1,
         "public",
         SnmpPdu::GetRequest,
         199644476,
         {{"1.3.6.1.2.1.1.1.0", "", SnmpType::Null}, {"1.3.6.1.2.1.1.3.0", "", SnmpType::Null}},
         true},
        {"Set v2c",
         snmptest::kSetV2c,
         1,
         "private",
         SnmpPdu::SetRequest,
         315825190,
         {{kEnt + ".5.1.1.0", "-5", SnmpType::Integer},
          {kEnt + ".5.1.2.0", "Hi there", SnmpType::OctStr},
          {kEnt + ".5.1.3.0", "127.1.2.3", SnmpType::IpAddr},
          {kEnt + ".5.1.4.0", kEnt + ".99999", SnmpType::ObjId},
          {kEnt + ".5.1.5.0", "4294967295", SnmpType::TimeTicks},
          {kEnt + ".5.1.6.0", "200", SnmpType::Gauge},
          {kEnt + ".5.1.7.0", std::string("\x00\xFF\x80", 3), SnmpType::OctStr}}},
        // The v1 trap layout has no request id: ID keeps the new record's 1.
        {"Trap v1",
         snmptest::kTrapV1,
         0,
         "public",
         SnmpPdu::Trap,
         1,
         {{kEnt + ".1.0", "alarm", SnmpType::OctStr},
          {kEnt + ".2.0", "2147483647", SnmpType::Integer}}},
        {"Trap v2c",
         snmptest::kTrapV2c,
         1,
         "public",
         SnmpPdu::TrapV2,
         1045307681,
         {kUptime12345,
          TrapOid(kEnt + ".0.1"),
          {kEnt + ".1.0", "-2147483648", SnmpType::Integer},
          {kEnt + ".2.0", "door", SnmpType::OctStr}},
         true},
        {"Inform v2c",
         snmptest::kInformV2c,
         1,
         "public",
         SnmpPdu::InformRequest,
         186100802,
         {kUptime12345, TrapOid(kEnt + ".0.2"), {kEnt + ".1.0", "65535", SnmpType::Gauge}}},
        {"Get v3 discovery",
         snmptest::kGetV3Discovery,
         3,
         "tarnel",
         SnmpPdu::GetRequest,
         1331537789,
         {}},
        {"Trap v3 noAuthNoPriv",
         snmptest::kTrapV3NoAuthNoPriv,
         3,
         "tarnel",
         SnmpPdu::TrapV2,
         1798585215,
         {kUptime12345, TrapOid(kEnt + ".0.3"), {kEnt + ".1.0", "open", SnmpType::OctStr}}},
        {"Trap v3 authNoPriv",
         snmptest::kTrapV3AuthNoPriv,
         3,
         "tarnel",
         SnmpPdu::TrapV2,
         361379958,
         {kUptime12345, TrapOid(kEnt + ".0.4"), {kEnt + ".1.0", "7", SnmpType::Integer}}},
        // Length fields of 127, 128, 255 and 256 and sub-identifiers on both sides of every
        // base-128 byte boundary, as net-snmp wrote them.
        {"Set v2c across length and sub-identifier boundaries",
         snmptest::kSetV2cEdges,
         1,
         "private",
         SnmpPdu::SetRequest,
         1471329413,
         {{kEnt + ".127.128", std::string(127, 'a'), SnmpType::OctStr},
          {kEnt + ".16383.16384", std::string(128, 'b'), SnmpType::OctStr},
          {kEnt + ".2097151.2097152", std::string(255, 'c'), SnmpType::OctStr},
          {kEnt + ".268435455.268435456", std::string(256, 'd'), SnmpType::OctStr},
          {kEnt + ".999999999.1000000000", "2.2147483647", SnmpType::ObjId},
          {kEnt + ".9.10.99.100", "2147483647", SnmpType::Gauge},
          {kEnt + ".5.0", "-129", SnmpType::Integer}},
         true},
        {"Trap v2c across sub-identifier boundaries",
         snmptest::kTrapV2cEdges,
         1,
         "public",
         SnmpPdu::TrapV2,
         24533693,
         {kUptime12345,
          TrapOid(kEnt + ".0.8"),
          {kEnt + ".9.10.99.100.127.128.16383.16384.268435455.268435456.4294967295",
           "2.4294967215", SnmpType::ObjId},
          {kEnt + ".1.0", std::string(127, 'w'), SnmpType::OctStr},
          {kEnt + ".2.0", std::string(128, 'x'), SnmpType::OctStr},
          {kEnt + ".3.0", std::string(255, 'y'), SnmpType::OctStr},
          {kEnt + ".4.0", std::string(256, 'z'), SnmpType::OctStr}}},
    };
    return cases;
}

// Shared by the fresh-record and the reused-record tests, so both hold a capture to the same
// fields.
void ExpectDecoded(const TSNMPRec &rec, const CaptureCase &c)
{
    EXPECT_EQ(rec.Version, c.version);
    EXPECT_EQ(rec.Community, c.community);
    EXPECT_EQ(rec.PDUType, c.pduType);
    EXPECT_EQ(rec.ID, c.id);
    // None of the captures reports an error, so zero is expected throughout and the table has no
    // column for it.
    EXPECT_EQ(rec.ErrorStatus, 0);
    EXPECT_EQ(rec.ErrorIndex, 0);
    ExpectBindings(rec, c.bindings);
}

TEST(SnmpCapture, NetSnmpDatagramsDecodeFieldByField)
{
    for (const CaptureCase &c : NetSnmpCases()) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.capture.command);
        // A new record for each datagram keeps one capture's result apart from the next; reuse is
        // tested separately below.
        TSNMPRec rec;
        ASSERT_TRUE(rec.Decode(HexBytes(c.capture.hex)));
        ExpectDecoded(rec, c);
    }
}

TEST(SnmpCapture, OneRecordReusedForEveryDatagramHoldsOnlyTheLastOne)
{
    // The trap listener keeps one record, which keeps its bindings' storage from one message to
    // the next. In both orders each message follows a longer and a shorter one; with and
    // without a Clear between, as the listener and a plain Decode do.
    const std::vector<CaptureCase> &cases = NetSnmpCases();
    // Declared outside both loops on purpose, since what one message leaves behind for the next is
    // the subject here.
    TSNMPRec rec;
    for (const bool clear : {false, true}) {
        for (std::size_t step = 0; step < 2 * cases.size(); ++step) {
            // Forward through the table and then back. With eleven cases, steps 0 to 10 give
            // indexes 0 to 10, and step 11 gives 22 - 1 - 11 = 10 again, down to 0 at step 21. The
            // last case is thus also decoded twice in a row.
            const std::size_t index =
                step < cases.size() ? step : 2 * cases.size() - 1 - step;
            const CaptureCase &c = cases[index];
            SCOPED_TRACE(std::string(c.name) + (clear ? ", after Clear" : ""));
            if (clear)
                rec.Clear();
            rec.ID = 1; // what a v1 trap, which has no request id, leaves as it was
            ASSERT_TRUE(rec.Decode(HexBytes(c.capture.hex)));
            ExpectDecoded(rec, c);
            // In these captures NULL values are the only ones without content, so Raw must be
            // empty for them and filled for the rest. A reused binding that kept its old Raw would
            // fail here.
            for (const TSNMPMib &binding : rec.Bindings)
                EXPECT_EQ(binding.Raw.empty(), binding.ValueType == SnmpType::Null)
                    << binding.OID;
        }
    }
}

TEST(SnmpCapture, RequestsEncodeAsNetSnmpSendsThem)
{
    for (const CaptureCase &c : NetSnmpCases()) {
        // Some captures decode well but cannot be reproduced byte for byte. The smaller Set holds
        // Gauge 200 as 00 C8, where this encoder writes C8, and its TimeTicks of 4294967295 would
        // be sent as 0.
        if (!c.encodesAlike)
            continue;
        SCOPED_TRACE(std::string(c.name) + ": " + c.capture.command);
        TSNMPRec rec;
        rec.Version = c.version;
        rec.Community = c.community;
        rec.PDUType = c.pduType;
        // Encode would otherwise send a new record's id of 1, and the comparison covers the whole
        // datagram.
        rec.ID = c.id;
        for (const TSNMPMib &binding : c.bindings)
            rec.AddBinding(binding.OID, binding.Value, binding.ValueType);
        EXPECT_EQ(rec.Encode(), HexBytes(c.capture.hex));
    }
}

TEST(SnmpCapture, DecodedBindingsKeepTheirValuesContentOctets)
{
    // snmpset ... i -5, s 'Hi there', a 127.1.2.3, o ....99999, t 4294967295, u 200, x 00FF80:
    // the content of each value item, as it stands in the capture.
    TSNMPRec rec;
    ASSERT_TRUE(rec.Decode(HexBytes(snmptest::kSetV2c.hex)));
    // Raw holds more than the text does: Gauge 200 is 00 C8 here, with the leading zero that the
    // decoded "200" no longer shows. In the fourth value 99999 is 6 * 16384 + 13 * 128 + 31, hence
    // 86 8D 1F.
    const std::vector<std::string> raw = {
        "FB",    "4869207468657265", "7F010203", "2B0601040182AE7F868D1F", "00FFFFFFFF", "00C8",
        "00FF80"};
    ASSERT_EQ(rec.BindingCount(), static_cast<int>(raw.size()));
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(rec.Bindings[i].Raw, HexBytes(raw[i])) << rec.Bindings[i].OID;
    // A value whose length runs past the end of the data has no content to keep.
    ASSERT_TRUE(rec.Decode(ResponseWith(HexBytes("300A06032B0601"
                                                 "0405"
                                                 "616263"))));
    // The binding's length of 0A is right, 5 bytes of identifier item and 5 for the value. The
    // value's own header claims five content bytes where three remain, so the binding is kept
    // without content.
    ASSERT_EQ(rec.BindingCount(), 1);
    EXPECT_EQ(rec.Bindings[0].OID, "1.3.6.1");
    EXPECT_EQ(rec.Bindings[0].Raw, "");
    // A binding the program makes has none.
    rec.AddBinding("1.3.6.1.2.1.1.1.0", "x", SnmpType::OctStr);
    // The new binding follows the decoded one, so it is the last. Its place held another binding
    // after the first Decode, and nothing of that Raw may show through.
    EXPECT_EQ(rec.BindingAt(rec.BindingCount() - 1)->Raw, "");
}

TEST(SnmpCapture, NetSnmpV1TrapCarriesItsOwnFields)
{
    TSNMPRec rec;
    ASSERT_TRUE(rec.Decode(HexBytes(snmptest::kTrapV1.hex)));
    EXPECT_EQ(rec.OldTrapEnterprise, kEnt);
    EXPECT_EQ(rec.OldTrapHost, "127.0.0.1");
    // Generic code 6 means enterprise-specific, and it is this value that gives the specific code
    // on the next line its meaning.
    EXPECT_EQ(rec.OldTrapGen, 6);
    EXPECT_EQ(rec.OldTrapSpec, 17);
    EXPECT_EQ(rec.OldTrapTimeTicks, 12345u);
}

TEST(SnmpCapture, NetSnmpV3HeadersAndUserBasedParameters)
{
    // The two engine ids differ, so a decoder that mixed up the security engine and the context
    // engine would be caught.
    const std::string engine = HexBytes("80009CBF04746573746167656E74");
    const std::string context = HexBytes("80001F88803D9DE05FC8BE206B00000000");
    struct Case {
        const SnmpCapture &capture;
        bool decodes;
        TV3Flags flags;
        bool reportable;
        std::string engineId;
        std::int32_t engineBoots;
        std::int32_t engineTime;
        std::string user;
        std::string authKey;
        std::string privacy;
        std::string contextEngineId;
        std::string contextName;
    };
    // A discovery request is sent to learn the engine id, so engine, boots, time and user are
    // still empty and the reportable bit asks for the answer. The authPriv row expects an empty
    // context, because the context lies inside the encrypted part.
    const std::vector<Case> cases = {
        {snmptest::kGetV3Discovery, true, TV3Flags::NoAuthNoPriv, true, "", 0, 0, "", "", "", "",
         ""},
        {snmptest::kTrapV3NoAuthNoPriv, true, TV3Flags::NoAuthNoPriv, false, engine, 1, 89718,
         "plainuser", "", "", context, "ctxname"},
        {snmptest::kTrapV3AuthNoPriv, true, TV3Flags::AuthNoPriv, false, engine, 1, 89721,
         "authuser", HexBytes("217CBEF952B7202F3D534F93"), "", context, ""},
        // Refused: the scoped PDU is encrypted. The header read before that stays.
        {snmptest::kTrapV3AuthPriv, false, TV3Flags::AuthPriv, false, engine, 1, 89726, "privuser",
         HexBytes("DCC4CD31177DE43A4014AE4D"), HexBytes("CD86BA8E2AD239E5"), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capture.command);
        TSNMPRec rec;
        EXPECT_EQ(rec.Decode(HexBytes(c.capture.hex)), c.decodes);
        EXPECT_EQ(rec.Version, 3);
        // Read from the message header in place of the 1472 that a new record starts with, and
        // this holds for the refused message too.
        EXPECT_EQ(rec.MaxSize, 65507);
        EXPECT_EQ(rec.Flags, c.flags);
        EXPECT_EQ(rec.FlagReportable, c.reportable);
        EXPECT_EQ(rec.AuthEngineID, c.engineId);
        EXPECT_EQ(rec.AuthEngineBoots, c.engineBoots);
        EXPECT_EQ(rec.AuthEngineTime, c.engineTime);
        EXPECT_EQ(rec.UserName, c.user);
        EXPECT_EQ(rec.AuthKey, c.authKey);
        EXPECT_EQ(rec.PrivacyParameters, c.privacy);
        EXPECT_EQ(rec.ContextEngineID, c.contextEngineId);
        EXPECT_EQ(rec.ContextName, c.contextName);
        if (!c.decodes) {
            // The PDU type and bindings sit in the encrypted part, so they must stay as in a
            // cleared record and not hold bytes taken from the ciphertext.
            EXPECT_EQ(rec.PDUType, 0);
            EXPECT_EQ(rec.BindingCount(), 0);
        }
    }
}

} // namespace
} // namespace divezor
