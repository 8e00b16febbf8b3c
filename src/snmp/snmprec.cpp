// TSNMPRec: the message record, its encoder and decoder.
#include "net/tick.h"
#include "snmp/snmpsend.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace divezor {
namespace {

/// The bytes of a binding's value content.
std::size_t ValueSize(const TSNMPMib &mib)
{
    switch (mib.ValueType) {
    case SnmpType::Integer: return SignedSize(TextToInt32(mib.Value));
    case SnmpType::Counter:
    case SnmpType::Gauge:
    case SnmpType::TimeTicks: return UnsignedSize(TextToInt32(mib.Value));
    case SnmpType::ObjId: return OidSize(mib.Value);
    case SnmpType::IpAddr: return 4;
    case SnmpType::Null: return 0;
    default: return mib.Value.size();
    }
}

/// Writes a binding's value content, ValueSize bytes, at `out`.
char *WriteValue(char *out, const TSNMPMib &mib)
{
    switch (mib.ValueType) {
    case SnmpType::Integer: return WriteSigned(out, TextToInt32(mib.Value));
    case SnmpType::Counter:
    case SnmpType::Gauge:
    case SnmpType::TimeTicks: return WriteUnsigned(out, TextToInt32(mib.Value));
    case SnmpType::ObjId: return WriteOid(out, mib.Value);
    case SnmpType::IpAddr: {
        const std::string address = AddressToBytes(mib.Value);
        return std::copy(address.begin(), address.end(), out);
    }
    case SnmpType::Null: return out;
    default: return std::copy(mib.Value.begin(), mib.Value.end(), out);
    }
}

/// The bytes of an INTEGER item holding `value`.
std::size_t IntegerSize(std::int32_t value)
{
    return ObjectSize(SignedSize(value));
}

/// Writes an INTEGER item holding `value` at `out`.
char *WriteInteger(char *out, std::int32_t value)
{
    return WriteSigned(WriteHeader(out, SnmpType::Integer, SignedSize(value)), value);
}

/// Reads items one after another from one buffer.
class ItemCursor {
public:
    ItemCursor(std::string_view buffer, std::size_t position) : buffer_(buffer), position_(position)
    {}

    BerSpan Locate() { return LocateItem(buffer_, position_); }
    void Skip() { LocateItem(buffer_, position_); }
    std::int32_t Tag() { return LocateItem(buffer_, position_).tag; }
    std::string Text() { return ItemText(LocateItem(buffer_, position_)); }
    void TextInto(std::string &text) { ItemTextInto(LocateItem(buffer_, position_), text); }
    std::int32_t Number() { return ItemNumber(LocateItem(buffer_, position_)); }
    std::size_t Position() const { return position_; }

private:
    std::string_view buffer_;
    std::size_t position_;
};

} // namespace

void TSNMPRec::Clear()
{
    Version = 0;
    Community = "tarnel";
    PDUType = 0;
    ErrorStatus = 0;
    ErrorIndex = 0;
    // The bindings are put aside with their strings' storage for the next Decode: the trap
    // listener and the walk clear one record and fill it again for every datagram.
    if (!Bindings.empty())
        spare_.swap(Bindings);
    Bindings.clear();
    UserName.clear();
    OldTrapEnterprise.clear();
    OldTrapHost.clear();
    OldTrapGen = 0;
    OldTrapSpec = 0;
    OldTrapTimeTicks = 0;
    Flags = TV3Flags::NoAuthNoPriv;
    FlagReportable = false;
    ContextEngineID.clear();
    ContextName.clear();
    AuthEngineID.clear();
    AuthKey.clear();
    PrivacyParameters.clear();
    AuthEngineBoots = 0;
    AuthEngineTime = 0;
    AuthEngineTimeStamp = 0;
}

void TSNMPRec::AddBinding(std::string oid, std::string value, std::int32_t valueType)
{
    Bindings.emplace_back(std::move(oid), std::move(value), valueType);
}

int TSNMPRec::BindingCount() const
{
    return static_cast<int>(Bindings.size());
}

const TSNMPMib *TSNMPRec::BindingAt(int index) const
{
    if (index < 0 || index >= BindingCount())
        return nullptr;
    return &Bindings[static_cast<std::size_t>(index)];
}

std::string TSNMPRec::Encode()
{
    // Measured first, so that every header goes out before its content and the message is
    // written once, in place, into a buffer of its exact size.
    std::size_t list = 0;
    for (const TSNMPMib &mib : Bindings)
        list += ObjectSize(ObjectSize(OidSize(mib.OID)) + ObjectSize(ValueSize(mib)));
    const std::size_t pdu =
        IntegerSize(ID) + IntegerSize(ErrorStatus) + IntegerSize(ErrorIndex) + ObjectSize(list);
    const std::size_t message =
        IntegerSize(Version) + ObjectSize(Community.size()) + ObjectSize(pdu);
    std::string out(ObjectSize(message), '\0');
    char *at = WriteHeader(out.data(), SnmpType::Seq, message);
    at = WriteInteger(at, Version);
    at = WriteHeader(at, SnmpType::OctStr, Community.size());
    at = std::copy(Community.begin(), Community.end(), at);
    at = WriteHeader(at, PDUType, pdu);
    at = WriteInteger(at, ID);
    at = WriteInteger(at, ErrorStatus);
    at = WriteInteger(at, ErrorIndex);
    at = WriteHeader(at, SnmpType::Seq, list);
    for (const TSNMPMib &mib : Bindings) {
        const std::size_t oid = OidSize(mib.OID);
        const std::size_t value = ValueSize(mib);
        at = WriteHeader(at, SnmpType::Seq, ObjectSize(oid) + ObjectSize(value));
        at = WriteOid(WriteHeader(at, SnmpType::ObjId, oid), mib.OID);
        at = WriteValue(WriteHeader(at, mib.ValueType, value), mib);
    }
    ID = static_cast<std::int32_t>(static_cast<std::uint32_t>(ID) + 1);
    return out;
}

bool TSNMPRec::Decode(std::string_view data)
{
    Clear();
    if (data.size() < 2 || !(static_cast<unsigned char>(data[0]) & 0x20))
        return false;
    std::size_t position = 2;
    const std::optional<std::size_t> outer = ReadLength(data, position);
    if (!outer || data.size() < *outer + 2)
        return false;
    // Never beyond the data, should a long-form outer length leave it a little short.
    const std::size_t end = std::min(position + *outer, data.size() + 1);

    ItemCursor items(data, position);
    Version = items.Number();
    if (Version == 3) {
        items.Skip(); // msgGlobalData, entered
        items.Skip(); // msgID
        MaxSize = items.Number();
        const std::string flags = items.Text();
        const int bits = flags.empty() ? 0 : static_cast<unsigned char>(flags[0]);
        FlagReportable = (bits & 0x04) != 0;
        Flags = (bits & 0x03) == 1   ? TV3Flags::AuthNoPriv
                : (bits & 0x03) == 3 ? TV3Flags::AuthPriv
                                     : TV3Flags::NoAuthNoPriv;
        const std::int32_t securityModel = items.Number();
        const std::string security = items.Text();
        if (securityModel == 3 && !security.empty()) {
            ItemCursor usm(security, 1);
            usm.Skip(); // UsmSecurityParameters, entered
            usm.TextInto(AuthEngineID);
            AuthEngineBoots = usm.Number();
            AuthEngineTime = usm.Number();
            AuthEngineTimeStamp = static_cast<std::uint32_t>(TickMs());
            usm.TextInto(UserName);
            usm.TextInto(AuthKey);
            usm.TextInto(PrivacyParameters);
        }
        // The scoped PDU of a private message is encrypted, and no privacy key is held.
        if (Flags == TV3Flags::AuthPriv)
            return false;
        items.Skip(); // scopedPDU, entered
        items.TextInto(ContextEngineID);
        items.TextInto(ContextName);
    } else {
        items.TextInto(Community);
    }

    PDUType = items.Tag();
    if (PDUType == SnmpPdu::Trap) {
        items.TextInto(OldTrapEnterprise);
        items.TextInto(OldTrapHost);
        OldTrapGen = items.Number();
        OldTrapSpec = items.Number();
        // TimeTicks are unsigned: a count past 2^31 - 1 is kept, not made 0.
        OldTrapTimeTicks = TextToUInt32(items.Text()).value_or(0);
    } else {
        ID = items.Number();
        ErrorStatus = items.Number();
        ErrorIndex = items.Number();
    }

    // The bindings put aside are written over in place, their strings' storage reused.
    Bindings.swap(spare_);
    std::size_t count = 0;
    items.Skip(); // the binding list, entered
    while (items.Position() < end) {
        const std::size_t before = items.Position();
        items.Skip(); // the binding's sequence, entered
        TSNMPMib &mib = count < Bindings.size() ? Bindings[count] : Bindings.emplace_back();
        items.TextInto(mib.OID);
        const BerSpan value = items.Locate();
        if (!mib.OID.empty()) {
            ItemTextInto(value, mib.Value);
            mib.ValueType = value.tag;
            mib.Raw.assign(value.content);
            ++count;
        }
        // Fewer than two bytes left: no read can move the cursor any more.
        if (items.Position() == before)
            break;
    }
    Bindings.erase(Bindings.begin() + static_cast<std::ptrdiff_t>(count), Bindings.end());
    return true;
}

} // namespace divezor
