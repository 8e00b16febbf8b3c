// SNMP walk: every object of a subtree, read with GetBulkRequest (SNMPv2c) or GetNextRequest
// (SNMPv1, and agents that refuse GetBulk), one request after the other from the last object
// received, delivered in batches as the responses come.
#pragma once

#include "comm/records.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace divezor {

/// The max-repetitions of a walk's GetBulkRequest unless the user gives another.
inline constexpr int kSnmpWalkRepetitions = 25;
/// The largest max-repetitions a walk sends (a response must fit in one datagram anyway).
inline constexpr int kSnmpWalkMaxRepetitions = 1000;

/// One walk.
struct SnmpWalkJob {
    std::string address;      ///< the agent's host name or address, as typed
    std::string port = "161"; ///< the agent's UDP port, decimal text
    std::string community;
    std::string root;     ///< the subtree, dotted decimal; "1" walks the whole agent
    int timeoutMs = 5000; ///< how long to wait for each reply
    int retries = 0;      ///< how many times to send a request again when no reply came
    int version = 1;      ///< 0 SNMPv1 (GetNext), 1 SNMPv2c (GetBulk)
    int maxRepetitions = kSnmpWalkRepetitions; ///< objects asked for by each GetBulk
};

/// Why a walk ended; Running while it goes on.
enum class SnmpWalkEnd {
    Running,       ///< ask for what follows the last object
    EndOfSubtree,  ///< an object beyond the subtree came, or none at all
    EndOfMibView,  ///< an exception value (endOfMibView, noSuchObject, noSuchInstance) came
    EndOfMib,      ///< SNMPv1: the agent answered noSuchName, it has nothing after the last
    ErrorStatus,   ///< the agent refused a request (error status other than 0)
    NotIncreasing, ///< an object that does not follow the one before it came
    NoReply,       ///< no reply that decoded came (time-out, Cancel, send error, garbage)
};

/// What one response gives a walk.
struct SnmpWalkStep {
    std::vector<SnmpBinding> kept; ///< the objects to show, in order
    SnmpWalkEnd end = SnmpWalkEnd::Running;
    std::string last; ///< the last object kept: where the next request starts
};

/// The arcs of a dotted object identifier (a leading "." and empty arcs are skipped; an arc
/// that is no number counts as 0).
std::vector<std::uint32_t> SnmpOidArcs(std::string_view oid);

/// Takes one response of a walk under `root` whose last object so far is `last` (the root
/// itself at the start): each binding in order is kept while it lies in the subtree and comes
/// after the one before; an exception value is kept and ends the walk; the first binding beyond
/// the subtree ends it unkept; one that does not come after the one before is kept and ends it
/// (NotIncreasing, `last` then that binding's predecessor). A non-zero `errorStatus` ends it
/// with nothing kept: noSuchName (2) in SNMPv1 (`version` 0) as EndOfMib, any other as
/// ErrorStatus. A response without bindings ends it as EndOfSubtree.
SnmpWalkStep StepSnmpWalk(const std::vector<std::uint32_t> &root, std::string_view last,
                          int version, std::int32_t errorStatus,
                          const std::vector<SnmpBinding> &bindings);

/// What a walk did.
struct SnmpWalkRecord {
    WallTime time; ///< when the first request went out
    std::string address;
    std::string port;
    std::string root;
    /// Where the last reply came from: empty when a request could not be sent, "0.0.0.0" when
    /// no datagram came, else the sender's address.
    std::string source;
    SnmpWalkEnd end = SnmpWalkEnd::EndOfSubtree;
    std::int32_t errorStatus = 0; ///< ErrorStatus: the agent's error status
    std::int32_t errorIndex = 0;  ///< ErrorStatus: the agent's error index
    /// ErrorStatus and NoReply: what a failed Get shows after "SNMP Error:\t".
    std::string errorText;
    std::string before; ///< NotIncreasing: the object before ...
    std::string after;  ///< ... and the one that did not follow it
    std::size_t objects = 0;  ///< the objects delivered, exception values included
    int requests = 0;         ///< the requests sent, retries included
    bool bulk = false;        ///< GetBulk served the walk to its end
    bool leafGet = false;     ///< the subtree was empty and a Get of the root gave the objects
    std::chrono::milliseconds elapsed{0};
};

/// Receives each batch of objects of a walk, on the walk's thread, as each response comes.
using SnmpWalkBatch = std::function<void(std::vector<SnmpBinding> objects)>;

/// Walks the subtree: GetBulkRequest in SNMPv2c (GetNextRequest from the first refusal or
/// silence of a GetBulk that nothing answered before), GetNextRequest in SNMPv1, each from the
/// last object received, until StepSnmpWalk ends it or a request gets no reply after its
/// retries. When the subtree holds nothing, a GetRequest of the root gives what it holds (as a
/// leaf). Blocks the calling thread; a cancelled wait (net::WaitCanceller) ends it as a
/// time-out. Any thread may call it; it posts nothing.
SnmpWalkRecord RunSnmpWalk(const SnmpWalkJob &job, const SnmpWalkBatch &batch);

/// One object of a walk in the log: a Get's response line numbered `n` whose value is the
/// object's OID, a tab and the value as a Get shows it ("Response MIB 3:\t1.3.6.1.2.1.1.3.0\t0d
/// 01:02:03"; with `withType` the type column after the number).
std::string SnmpWalkObjectLine(int n, const SnmpBinding &object, bool withType);

/// The request line of a walk: "SNMP Walk:\t<root>\tFrom: <source>:<port>".
std::string SnmpWalkRequestLine(const SnmpWalkRecord &record);

/// The walk's error line, when it ended on one: "SNMP Error:\t" and the error text for a refusal
/// or no reply, "Error: OID not increasing: <before> >= <after>" for an object out of order;
/// empty for the other ends.
std::string SnmpWalkErrorLine(const SnmpWalkRecord &record);

/// The walk's last line: the request line, a tab, "<n> objects in <s.sss> s".
std::string SnmpWalkSummaryLine(const SnmpWalkRecord &record);

} // namespace divezor
