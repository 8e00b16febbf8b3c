// libFuzzer target for the SNMP message decoder: any datagram off the network must decode or be
// refused without reading outside it, and decoding must not depend on what the record held
// before (the trap listener reuses one record for every message).
#include "fuzz_require.h"
#include "snmp/snmpsend.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool SameMessage(const divezor::TSNMPRec &a, const divezor::TSNMPRec &b)
{
    if (a.Version != b.Version || a.PDUType != b.PDUType || a.ID != b.ID ||
        a.ErrorStatus != b.ErrorStatus || a.ErrorIndex != b.ErrorIndex ||
        a.Community != b.Community || a.UserName != b.UserName ||
        a.OldTrapEnterprise != b.OldTrapEnterprise || a.OldTrapHost != b.OldTrapHost ||
        a.BindingCount() != b.BindingCount())
        return false;
    for (int i = 0; i < a.BindingCount(); ++i) {
        const divezor::TSNMPMib &x = *a.BindingAt(i);
        const divezor::TSNMPMib &y = *b.BindingAt(i);
        if (x.OID != y.OID || x.Value != y.Value || x.ValueType != y.ValueType || x.Raw != y.Raw)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char *>(data), size);

    divezor::TSNMPRec fresh;
    const bool decoded = fresh.Decode(datagram);
    if (decoded)
        for (const divezor::TSNMPMib &binding : fresh.Bindings)
            Require(!binding.OID.empty());

    // A record that held another message first decodes the same datagram the same way.
    divezor::TSNMPRec reused;
    reused.AddBinding("1.3.6.1.2.1.1.1.0", "left over", divezor::SnmpType::OctStr);
    reused.Community = "left over";
    reused.OldTrapHost = "10.0.0.1";
    Require(reused.Decode(datagram) == decoded);
    Require(SameMessage(fresh, reused));
    // And again after a Clear, which keeps the bindings' storage for the next message.
    reused.Clear();
    reused.AddBinding("1.3.6.1.2.1.1.5.0", "added after Clear", divezor::SnmpType::OctStr);
    Require(reused.Decode(datagram) == decoded);
    Require(SameMessage(fresh, reused));

    // Whatever came in can go out again.
    fresh.Encode();
    return 0;
}
