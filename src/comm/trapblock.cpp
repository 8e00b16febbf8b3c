/*
 * Turns one received datagram into the lines of the trap log in three steps. DecodeTrap runs the
 * codec and moves what it read into a TrapRecord, TrapBlockOf lays that record out as separate
 * lines plus a status text, and TrapBlockText joins the lines. The record is the only link between
 * decoding and layout, so a field that DecodeTrap leaves unset shows its default value or is
 * skipped by the same test on version or PDU type.
 */
#include "comm/trapblock.h"

#include "comm/snmpbinding.h"
#include "comm/snmptext.h"
#include "comm/trapstats.h"
#include "util/format.h"
#include "util/lines.h"
#include "util/timestamp.h"

#include <utility>

namespace divezor {

namespace {

std::string BindingLine(const SnmpBinding &binding)
{
    if (binding.type == SnmpType::TimeTicks)
        return "Timestamp: " + TimeTicksText(binding.value);
    // Only octet strings can become a hex dump; values of the other types go through
    // ControlsToSpaces, as plain octet strings do.
    const std::string value = binding.type == SnmpType::OctStr && !IsPlainText(binding.value)
                                  ? "HEX: " + HexDump(binding.value)
                                  : ControlsToSpaces(binding.value);
    // A binding's name comes from the network too: a malformed one may be any bytes.
    return "MIB: " + ControlsToSpaces(binding.oid) + "\tData: " + value;
}

// The SNMPv1 Trap-PDU's own fields, which tell one kind of trap from another.
std::string IdentityLine(const TrapRecord &trap)
{
    return "Enterprise: " + ControlsToSpaces(trap.enterprise) +
           "\tAgent: " + ControlsToSpaces(trap.agentAddress) +
           "\tGeneric: " + GenericTrapName(trap.genericTrap) +
           "\tSpecific: " + std::to_string(trap.specificTrap);
}

} // namespace

TrapRecord DecodeTrap(std::string_view datagram, const net::SocketAddress &source, WallTime arrival,
                      TSNMPRec &message)
{
    TrapRecord trap;
    trap.arrival = arrival;
    trap.source = source;
    trap.length = datagram.size();
    trap.decoded = message.Decode(datagram);
    if (trap.decoded) {
        // The record is cleared right after: its texts are taken, not copied.
        trap.version = message.Version;
        // Version is the number carried in the message: 0 is SNMPv1, 1 is SNMPv2c and 3 is SNMPv3.
        // TrapBlockOf repeats this test, and the two have to agree, or it would print texts that
        // were never filled.
        if (message.Version > 2) {
            trap.contextName = std::move(message.ContextName);
            trap.userName = std::move(message.UserName);
        } else {
            trap.community = std::move(message.Community);
        }
        trap.pduType = message.PDUType;
        trap.enterprise = std::move(message.OldTrapEnterprise);
        trap.agentAddress = std::move(message.OldTrapHost);
        trap.genericTrap = message.OldTrapGen;
        trap.specificTrap = message.OldTrapSpec;
        trap.timeStamp = message.OldTrapTimeTicks;
        // An SNMPv1 Trap-PDU has no request id, so the record keeps its default there.
        if (message.PDUType != SnmpPdu::Trap)
            trap.requestId = message.ID;
        trap.bindings = SnmpBindingsOf(message, kTrapBindingLimit);
        trap.moreBindings = message.Bindings.size() - trap.bindings.size();
    }
    // Has to follow the block above, because the verdict depends on the decoded flag, the version
    // and the PDU type. It also runs for a datagram that failed to decode, to find out why.
    trap.fault = TrapFaultOf(datagram, trap);
    message.Clear();
    return trap;
}

TrapBlock TrapBlockOf(const TrapRecord &trap)
{
    TrapBlock block;
    const std::string head = "\r\n" + LocalTimeStamp(trap.arrival) + "\t";
    const std::string &address = trap.source.address;
    const std::string length = std::to_string(trap.length);
    if (!trap.decoded) {
        block.lines.push_back(head + "Trap from: " + address + "\tLength: " + length +
                              " - NOT Decoded!");
        return block;
    }
    const std::string from = "Trap v." + std::to_string(trap.version) + " from: " + address;
    // The 4 covers the header, the identity line, the community or context line and the closing
    // count. With 3 bindings kept, room for 7 lines is reserved and at most 7 are added.
    block.lines.reserve(4 + trap.bindings.size());
    std::string header =
        head + from + ":" + std::to_string(trap.source.port) + "\tLength: " + length;
    if (trap.pduType == SnmpPdu::InformRequest)
        header +=
            "\tInform ID: " + std::to_string(trap.requestId) + (trap.repeat ? ", repeat" : "");
    block.lines.push_back(std::move(header));
    block.status = from;
    // DecodeTrap copies the enterprise, agent and trap numbers whatever the PDU type, but they
    // have a meaning only in this one.
    if (trap.pduType == SnmpPdu::Trap)
        block.lines.push_back(IdentityLine(trap));
    if (trap.version > 2)
        block.lines.push_back("Context Name: " + ControlsToSpaces(trap.contextName) +
                              "\tUser Name: " + ControlsToSpaces(trap.userName));
    else
        block.lines.push_back("Community: " + ControlsToSpaces(trap.community));
    for (const SnmpBinding &binding : trap.bindings)
        block.lines.push_back(BindingLine(binding));
    if (trap.moreBindings > 0)
        block.lines.push_back("... " + std::to_string(trap.moreBindings) + " more bindings");
    return block;
}

std::string TrapBlockText(const TrapBlock &block)
{
    std::string text;
    for (const std::string &line : block.lines)
        text += MemoLines(line) + '\n';
    return text;
}

} // namespace divezor
