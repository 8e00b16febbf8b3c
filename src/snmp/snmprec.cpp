// TSNMPRec: the message record, its encoder and decoder.
#include "net/tick.h"
#include "snmp/snmpsend.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace divezor {
namespace {

std::string BindingContent(const TSNMPMib &mib)
{
    switch (mib.ValueType) {
    case SnmpType::Integer: return EncodeSigned(TextToInt32(mib.Value));
    case SnmpType::Counter:
    case SnmpType::Gauge:
    case SnmpType::TimeTicks: return EncodeUnsigned(TextToInt32(mib.Value));
    case SnmpType::ObjId: return OidToBytes(mib.Value);
    case SnmpType::IpAddr: return AddressToBytes(mib.Value);
    case SnmpType::Null: return {};
    default: return mib.Value;
    }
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
    // Written in place: each item's length is known from its parts before its header goes out.
    std::string bindings;
    for (const TSNMPMib &mib : Bindings) {
        const std::string oid = OidToBytes(mib.OID);
        const std::string value = BindingContent(mib);
        AppendHeader(bindings, SnmpType::Seq, ObjectSize(oid.size()) + ObjectSize(value.size()));
        AppendObject(bindings, SnmpType::ObjId, oid);
        AppendObject(bindings, mib.ValueType, value);
    }
    const std::string version = EncodeSigned(Version);
    const std::string id = EncodeSigned(ID);
    const std::string status = EncodeSigned(ErrorStatus);
    const std::string index = EncodeSigned(ErrorIndex);
    const std::size_t pdu = ObjectSize(id.size()) + ObjectSize(status.size()) +
                            ObjectSize(index.size()) + ObjectSize(bindings.size());
    const std::size_t message =
        ObjectSize(version.size()) + ObjectSize(Community.size()) + ObjectSize(pdu);
    std::string out;
    out.reserve(ObjectSize(message));
    AppendHeader(out, SnmpType::Seq, message);
    AppendObject(out, SnmpType::Integer, version);
    AppendObject(out, SnmpType::OctStr, Community);
    AppendHeader(out, PDUType, pdu);
    AppendObject(out, SnmpType::Integer, id);
    AppendObject(out, SnmpType::Integer, status);
    AppendObject(out, SnmpType::Integer, index);
    AppendObject(out, SnmpType::Seq, bindings);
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
            AuthEngineID = usm.Text();
            AuthEngineBoots = usm.Number();
            AuthEngineTime = usm.Number();
            AuthEngineTimeStamp = static_cast<std::uint32_t>(TickMs());
            UserName = usm.Text();
            AuthKey = usm.Text();
            PrivacyParameters = usm.Text();
        }
        // The scoped PDU of a private message is encrypted, and no privacy key is held.
        if (Flags == TV3Flags::AuthPriv)
            return false;
        items.Skip(); // scopedPDU, entered
        ContextEngineID = items.Text();
        ContextName = items.Text();
    } else {
        Community = items.Text();
    }

    PDUType = items.Tag();
    if (PDUType == SnmpPdu::Trap) {
        OldTrapEnterprise = items.Text();
        OldTrapHost = items.Text();
        OldTrapGen = items.Number();
        OldTrapSpec = items.Number();
        // TimeTicks are unsigned: a count past 2^31 - 1 is kept, not made 0.
        OldTrapTimeTicks = TextToUInt32(items.Text()).value_or(0);
    } else {
        ID = items.Number();
        ErrorStatus = items.Number();
        ErrorIndex = items.Number();
    }

    items.Skip(); // the binding list, entered
    while (items.Position() < end) {
        const std::size_t before = items.Position();
        items.Skip(); // the binding's sequence, entered
        std::string oid = items.Text();
        const BerSpan value = items.Locate();
        if (!oid.empty())
            Bindings.emplace_back(std::move(oid), ItemText(value), value.tag,
                                  std::string(value.content));
        // Fewer than two bytes left: no read can move the cursor any more.
        if (items.Position() == before)
            break;
    }
    return true;
}

} // namespace divezor
