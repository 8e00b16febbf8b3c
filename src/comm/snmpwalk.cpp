/*
 * Reads a subtree from an SNMP agent by asking repeatedly for what follows the last object
 * received, and words the result for the log. RunSnmpWalk drives the loop: Ask sends one request
 * with its retries through WalkClient, StepSnmpWalk judges the response without any network
 * access, and the kept objects go to the caller's batch function before the next request is sent.
 * The query, the reply and the record are shared by all requests of a walk.
 */
#include "comm/snmpwalk.h"

#include "comm/snmpbinding.h"
#include "comm/snmplines.h"
#include "comm/snmptext.h"
#include "net/sockets.h"
#include "net/waitcanceller.h"
#include "snmp/snmpsend.h"

#include <algorithm>
#include <cstdio>

namespace divezor {

namespace {

// SNMPv2 reports these in the binding's type while the error status stays 0, so the status test
// alone would miss them.
bool IsException(std::int32_t type)
{
    return type == SnmpException::NoSuchObject || type == SnmpException::NoSuchInstance ||
           type == SnmpException::EndOfMibView;
}

constexpr std::int32_t kNoSuchName = 2;

bool InSubtree(const std::vector<std::uint32_t> &root, const std::vector<std::uint32_t> &arcs)
{
    return arcs.size() >= root.size() && std::equal(root.begin(), root.end(), arcs.begin());
}

std::string OidText(const std::vector<std::uint32_t> &arcs)
{
    std::string text;
    for (const std::uint32_t arc : arcs)
        text += (text.empty() ? "" : ".") + std::to_string(arc);
    return text;
}

// The walk's client: one socket for all its requests (a socket per request costs more than
// snmpd takes to answer), and each reply matched to its request by the request id, so that a
// late answer to a request sent before is passed over.
class WalkClient {
public:
    explicit WalkClient(const SnmpWalkJob &job) : job_(job) {}

    // Sends `query` and waits up to the job's time limit for the reply to it, decoded into
    // `reply`. `source` as TSNMPSend::Exchange leaves HostIP. True when the reply came.
    bool Exchange(TSNMPRec &query, TSNMPRec &reply, std::string &source)
    {
        // The socket is opened by the first request. A failure is remembered, so later calls fail
        // without trying to open again.
        if (!opened_) {
            opened_ = true;
            openError_ = socket_.Bind("0.0.0.0", 0);
            if (!openError_)
                openError_ = socket_.Connect(job_.address, job_.port);
        }
        const std::int32_t id = query.ID;
        const std::string request = query.Encode();
        if (openError_ || socket_.Send(request))
            return false;
        reply.Clear();
        source = "0.0.0.0";
        // One deadline covers the whole loop, so replies that are passed over do not lengthen the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(std::max(job_.timeoutMs, 0));
        std::string datagram;
        net::SocketAddress sender;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || socket_.Receive(left, datagram, sender))
                return false;
            // Set before decoding: a datagram that does not decode leaves the sender's address
            // here, and Ask then does not send again.
            source = sender.address;
            if (!reply.Decode(datagram))
                return false;
            if (reply.ID == id)
                return true;
            // A late reply must not count as an answer; if nothing else comes, the source has to
            // read as silence for Ask to retry.
            source = "0.0.0.0";
        }
    }

private:
    // Held by reference, so the job must outlive the client.
    const SnmpWalkJob &job_;
    net::UdpSocket socket_;
    bool opened_ = false;
    std::error_code openError_;
};

// One request of the walk for `oid`, sent again after each silence up to the job's retries.
// True when a reply came and decoded.
bool Ask(WalkClient &client, TSNMPRec &query, TSNMPRec &reply, std::int32_t pdu,
         const std::string &oid, const SnmpWalkJob &job, SnmpWalkRecord &record)
{
    query.Clear();
    query.Version = job.version;
    query.Community = job.community;
    query.PDUType = pdu;
    if (pdu == SnmpPdu::GetBulkRequest) {
        // A GetBulk carries non-repeaters and max-repetitions where the others carry the
        // error status and index.
        query.ErrorStatus = 0;
        query.ErrorIndex = job.maxRepetitions;
    }
    query.AddBinding(oid, {}, SnmpType::Null);
    bool answered = false;
    // Counts the sends of this request alone, while record.requests adds up over the walk; with 2
    // retries the loop sends at most three times.
    int attempts = 0;
    do {
        ++attempts;
        ++record.requests;
        answered = client.Exchange(query, reply, record.source);
    } while (!answered && record.source == "0.0.0.0" && attempts <= job.retries && !net::WaitsCancelled());
    return answered;
}

} // namespace

std::vector<std::uint32_t> SnmpOidArcs(std::string_view oid)
{
    std::vector<std::uint32_t> arcs;
    std::size_t at = 0;
    while (at < oid.size()) {
        std::size_t end = oid.find('.', at);
        if (end == std::string_view::npos)
            end = oid.size();
        // A leading, doubled or trailing dot gives an empty piece, which adds no arc: .1..3
        // becomes 1 and 3.
        if (end > at) {
            std::uint32_t arc = 0;
            for (const char c : oid.substr(at, end - at))
                arc = c >= '0' && c <= '9' ? arc * 10 + std::uint32_t(c - '0') : 0;
            arcs.push_back(arc);
        }
        at = end + 1;
    }
    return arcs;
}

SnmpWalkStep StepSnmpWalk(const std::vector<std::uint32_t> &root, std::string_view last,
                          int version, std::int32_t errorStatus,
                          const std::vector<SnmpBinding> &bindings)
{
    SnmpWalkStep step;
    step.last = std::string(last);
    // SNMPv1 has no endOfMibView value, so noSuchName is how an agent says that nothing follows.
    if (errorStatus != 0) {
        step.end = version == 0 && errorStatus == kNoSuchName ? SnmpWalkEnd::EndOfMib
                                                               : SnmpWalkEnd::ErrorStatus;
        return step;
    }
    if (bindings.empty()) {
        step.end = SnmpWalkEnd::EndOfSubtree;
        return step;
    }
    std::vector<std::uint32_t> previous = SnmpOidArcs(last);
    for (const SnmpBinding &binding : bindings) {
        std::vector<std::uint32_t> arcs = SnmpOidArcs(binding.oid);
        if (!InSubtree(root, arcs)) {
            step.end = SnmpWalkEnd::EndOfSubtree;
            return step;
        }
        step.kept.push_back(binding);
        // An endOfMibView binding repeats the object identifier asked for, so this test has to
        // precede the order test, which would call it NotIncreasing.
        if (IsException(binding.type)) {
            step.end = SnmpWalkEnd::EndOfMibView;
            return step;
        }
        // An equal object fails too, since asking from it again could loop forever. Arcs compare
        // as numbers, so 1.3.10 follows 1.3.9.
        if (!std::lexicographical_compare(previous.begin(), previous.end(), arcs.begin(),
                                          arcs.end())) {
            step.end = SnmpWalkEnd::NotIncreasing;
            return step;
        }
        step.last = binding.oid;
        previous = std::move(arcs);
    }
    return step;
}

SnmpWalkRecord RunSnmpWalk(const SnmpWalkJob &job, const SnmpWalkBatch &batch)
{
    const std::vector<std::uint32_t> root = SnmpOidArcs(job.root);
    SnmpWalkRecord record;
    record.address = job.address;
    record.port = job.port;
    // Rebuilt from the arcs, so a root typed as .1.3.6 is sent and logged as 1.3.6.
    record.root = OidText(root);

    WalkClient client(job);
    TSNMPRec query;
    TSNMPRec reply;
    const auto deliver = [&](std::vector<SnmpBinding> objects) {
        if (objects.empty())
            return;
        record.objects += objects.size();
        batch(std::move(objects));
    };

    record.time = std::chrono::system_clock::now();
    const auto start = std::chrono::steady_clock::now();
    bool bulk = job.version != 0;
    bool bulkAnswered = false;
    std::string last = record.root;
    for (;;) {
        const bool answered = Ask(client, query, reply,
                                  bulk ? SnmpPdu::GetBulkRequest : SnmpPdu::GetNextRequest, last,
                                  job, record);
        if (bulk) {
            // An agent that refuses GetBulk, or ignores it from the start, may still take
            // GetNext: the same step again with it.
            const bool refused = answered && reply.ErrorStatus != 0;
            // Silence counts as a refusal only until a first GetBulk is answered; after that it
            // ends the walk as NoReply. Ask has already used up the retries by then.
            const bool ignored =
                !answered && record.source == "0.0.0.0" && !bulkAnswered && !net::WaitsCancelled();
            if (refused || ignored) {
                bulk = false;
                // The last object is unchanged, so GetNext asks from the same place and nothing is
                // skipped.
                continue;
            }
            bulkAnswered = answered;
        }
        if (!answered) {
            record.end = SnmpWalkEnd::NoReply;
            record.errorText = SnmpErrorText(false, reply, query);
            break;
        }
        SnmpWalkStep step = StepSnmpWalk(root, last, job.version, reply.ErrorStatus,
                                         SnmpBindingsOf(reply));
        record.end = step.end;
        if (step.end == SnmpWalkEnd::NotIncreasing) {
            // Both are read before deliver, which moves the kept objects away.
            record.before = step.last;
            record.after = step.kept.back().oid;
        } else if (step.end == SnmpWalkEnd::ErrorStatus) {
            record.errorStatus = reply.ErrorStatus;
            record.errorIndex = reply.ErrorIndex;
            record.errorText = SnmpErrorText(true, reply, query);
        }
        // Delivered before the end is looked at, because the last response may still hold objects
        // to show.
        deliver(std::move(step.kept));
        if (step.end != SnmpWalkEnd::Running)
            break;
        last = std::move(step.last);
    }

    // An empty subtree may be a leaf: what a Get of the root gives.
    if (record.objects == 0 && record.end == SnmpWalkEnd::EndOfSubtree) {
        // GetBulk and GetNext return only what follows the root, so a root that is itself a leaf,
        // such as 1.3.6.1.2.1.1.3.0, is found only by a Get.
        if (!Ask(client, query, reply, SnmpPdu::GetRequest, record.root, job, record)) {
            record.end = SnmpWalkEnd::NoReply;
            record.errorText = SnmpErrorText(false, reply, query);
        } else if (reply.ErrorStatus == 0) {
            record.leafGet = true;
            deliver(SnmpBindingsOf(reply));
        } else if (job.version != 0 || reply.ErrorStatus != kNoSuchName) {
            // SNMPv1's noSuchName does not get here: the root holds nothing, and the walk stays
            // EndOfSubtree with 0 objects.
            record.end = SnmpWalkEnd::ErrorStatus;
            record.errorStatus = reply.ErrorStatus;
            record.errorIndex = reply.ErrorIndex;
            record.errorText = SnmpErrorText(true, reply, query);
        }
    }
    record.bulk = bulk;
    record.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return record;
}

std::string SnmpWalkObjectLine(int n, const SnmpBinding &object, bool withType)
{
    return SnmpResponseLine(n, object.type, object.oid + '\t' + SnmpValueText(object), withType);
}

std::string SnmpWalkRequestLine(const SnmpWalkRecord &record)
{
    return "SNMP Walk:\t" + record.root + "\tFrom: " + record.source + ':' + record.port;
}

std::string SnmpWalkErrorLine(const SnmpWalkRecord &record)
{
    switch (record.end) {
    case SnmpWalkEnd::ErrorStatus:
    case SnmpWalkEnd::NoReply: return "SNMP Error:\t" + record.errorText;
    case SnmpWalkEnd::NotIncreasing:
        return "Error: OID not increasing: " + record.before + " >= " + record.after;
    default: return {};
    }
}

std::string SnmpWalkSummaryLine(const SnmpWalkRecord &record)
{
    char seconds[32];
    // The division by 1000.0 keeps the milliseconds: 1234 becomes 1.234.
    std::snprintf(seconds, sizeof seconds, "%.3f", record.elapsed.count() / 1000.0);
    return SnmpWalkRequestLine(record) + '\t' + std::to_string(record.objects) + " objects in " +
           seconds + " s";
}

} // namespace divezor
