#include "comm/snmpcommand.h"

#include "comm/snmpbinding.h"
#include "comm/snmptext.h"

namespace divezor {

std::string SnmpSetTypeNames()
{
    std::string names;
    for (const std::int32_t type : kSnmpSetTypes)
        names += (names.empty() ? "" : ", ") + SnmpTypeName(type);
    return names;
}

SnmpRecord RunSnmpCommand(const SnmpJob &job)
{
    const bool set = job.action == SnmpAction::Set;
    SnmpRecord record;
    record.action = job.action;
    record.address = job.address;
    record.port = job.port;
    record.community = job.community;
    record.oids = job.oids;
    if (set && record.oids.size() > 1)
        record.oids.resize(1);
    record.type = set ? job.type : SnmpType::Null;
    record.value = set ? job.value : std::string();

    TSNMPSend client;
    client.Query.Clear();
    client.Query.Version = job.version;
    client.Query.PDUType = set ? SnmpPdu::SetRequest : SnmpPdu::GetRequest;
    client.Query.Community = job.community;
    for (const std::string &oid : record.oids)
        client.Query.AddBinding(oid, record.value, record.type);
    client.TargetHost = job.address;
    client.TargetPort = job.port;
    client.Timeout = job.timeoutMs;

    record.time = std::chrono::system_clock::now();
    bool exchanged = false;
    do {
        // The bytes Exchange sends: a copy encodes them with the same request id.
        record.request = TSNMPRec(client.Query).Encode();
        ++record.attempts;
        exchanged = client.Exchange();
        // Only silence is worth another try: a failed send or a datagram that came is final.
    } while (!exchanged && client.HostIP == "0.0.0.0" && record.attempts <= job.retries);
    record.source = client.HostIP;
    record.answered = exchanged;
    record.succeeded = SnmpCommandSucceeded(exchanged, client.Reply);
    record.errorStatus = client.Reply.ErrorStatus;
    record.errorIndex = client.Reply.ErrorIndex;
    record.errorText = SnmpErrorText(exchanged, client.Reply, client.Query);
    record.bindings = SnmpBindingsOf(client.Reply);
    // A datagram came when the source is an address: the buffer then holds it.
    if (!record.source.empty() && record.source != "0.0.0.0")
        record.reply = client.Buffer;
    return record;
}

} // namespace divezor
