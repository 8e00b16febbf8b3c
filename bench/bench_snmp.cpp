// SNMP codec figures, printed and never asserted: the time to decode one captured datagram
// (net-snmp's traps, inform and snmpd's responses) with TSNMPRec::Decode and the Clear after
// it, as the trap listener takes each message, and to encode a Get and a Set request with
// TSNMPRec::Encode, and, when the program is built with net-snmp's library (libsnmp-dev),
// net-snmp's own snmp_parse and snmp_build on the same messages, in the same run; then each
// time beside net-snmp's. With repetitions, the median of each is taken.
//   bench_snmp [Google Benchmark options]
#include "snmp/snmpsend.h"

#include "../tests/peers/snmpd_captures.h"
#include "../tests/unit/snmp_captures.h"
#include "bench_support.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

#ifdef DIVEZOR_WITH_NETSNMP
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#endif

namespace {

using namespace divezor::snmptest;

struct Datagram {
    const char *name;
    std::string bytes;
};

// Community-based messages only: net-snmp parses SNMPv3 only with its security modules set up.
std::vector<Datagram> Datagrams()
{
    return {
        {"trap_v1", HexBytes(kTrapV1.hex)},
        {"trap_v2c", HexBytes(kTrapV2c.hex)},
        {"inform_v2c", HexBytes(kInformV2c.hex)},
        {"response_system", HexBytes(kResponseSystem.hex)},
        {"response_types", HexBytes(kResponseTypes.hex)},
        {"response_set_refused", HexBytes(kResponseSetRefused.hex)},
    };
}

// One message as the trap listener takes it: decoded into its one record, then cleared.
void DecodeOurs(benchmark::State &state, const std::string &bytes)
{
    divezor::TSNMPRec record;
    int bindings = 0;
    for (auto _ : state) {
        const bool decoded = record.Decode(bytes);
        benchmark::DoNotOptimize(decoded);
        bindings = record.BindingCount();
        benchmark::DoNotOptimize(record.Bindings.data());
        record.Clear();
    }
    state.counters["bindings"] = bindings;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The requests the SNMP tab sends: a Get of sysDescr, and a Set of an OCTET STRING.
divezor::TSNMPRec Request(bool set)
{
    divezor::TSNMPRec request;
    request.Version = 1;
    request.Community = set ? "private" : "public";
    request.PDUType = set ? divezor::SnmpPdu::SetRequest : divezor::SnmpPdu::GetRequest;
    request.ID = 1234567;
    if (set)
        request.AddBinding("1.3.6.1.2.1.1.6.0", "Boiler room", divezor::SnmpType::OctStr);
    else
        request.AddBinding("1.3.6.1.2.1.1.1.0", {}, divezor::SnmpType::Null);
    return request;
}

void EncodeOurs(benchmark::State &state, bool set)
{
    divezor::TSNMPRec request = Request(set);
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string datagram = request.Encode();
        size = datagram.size();
        benchmark::DoNotOptimize(datagram.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}

#ifdef DIVEZOR_WITH_NETSNMP
// The same request built by net-snmp's send path: the PDU as an application keeps it, encoded
// into a buffer that is reused, as snmp_send's is.
void EncodeNetSnmp(benchmark::State &state, bool set)
{
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_2c;
    std::string community = set ? "private" : "public";
    session.community = reinterpret_cast<u_char *>(community.data());
    session.community_len = community.size();
    netsnmp_pdu *pdu = snmp_pdu_create(set ? SNMP_MSG_SET : SNMP_MSG_GET);
    pdu->version = SNMP_VERSION_2c;
    pdu->reqid = 1234567;
    pdu->msgid = 1234567;
    oid name[MAX_OID_LEN];
    size_t nameLength = MAX_OID_LEN;
    read_objid(set ? ".1.3.6.1.2.1.1.6.0" : ".1.3.6.1.2.1.1.1.0", name, &nameLength);
    if (set)
        snmp_pdu_add_variable(pdu, name, nameLength, ASN_OCTET_STR, "Boiler room", 11);
    else
        snmp_add_null_var(pdu, name, nameLength);
    size_t room = 1500;
    auto *packet = static_cast<u_char *>(malloc(room));
    size_t size = 0;
    for (auto _ : state) {
        size_t offset = 0;
        const int result = snmp_build(&packet, &room, &offset, &session, pdu);
        benchmark::DoNotOptimize(result);
        size = offset;
    }
    state.counters["bytes"] = static_cast<double>(size);
    // The same bytes as ours, or the two did not do the same work. (Built from the end of the
    // buffer towards its start.)
    const std::string theirs(reinterpret_cast<const char *>(packet + room - size), size);
    if (theirs != Request(set).Encode())
        state.SkipWithError("net-snmp's encoding differs from ours");
    free(packet);
    snmp_free_pdu(pdu);
}

// One message as net-snmp's receive path reads it: header, community and PDU with its
// variable list, all freed again, as the record's Clear frees its bindings.
void DecodeNetSnmp(benchmark::State &state, const std::string &bytes)
{
    netsnmp_session session;
    snmp_sess_init(&session);
    std::vector<u_char> data(bytes.begin(), bytes.end());
    long bindings = 0;
    for (auto _ : state) {
        netsnmp_pdu *pdu = snmp_pdu_create(0);
        const int result = snmp_parse(nullptr, &session, pdu, data.data(), data.size());
        benchmark::DoNotOptimize(result);
        bindings = 0;
        for (const netsnmp_variable_list *v = pdu->variables; v; v = v->next_variable)
            ++bindings;
        snmp_free_pdu(pdu);
    }
    state.counters["bindings"] = static_cast<double>(bindings);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
#endif

// Keeps each benchmark's CPU time per call (steadier than wall time on a shared machine): the
// median of its repetitions when it was repeated, else its one run; for the ratios after the
// table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that logs stay plain text.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration)
                singles[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    /// The figure of `name`; 0 when it did not run.
    double Nanoseconds(const std::string &name) const
    {
        for (const auto *figures : {&medians, &singles})
            if (const auto found = figures->find(name); found != figures->end())
                return found->second;
        return 0;
    }

private:
    std::map<std::string, double> medians;
    std::map<std::string, double> singles;
};

#ifdef DIVEZOR_WITH_NETSNMP
// One line and one table row: ours beside net-snmp's, the goal being the most that ours may
// take of net-snmp's time.
void PrintBeside(const RatioReporter &reporter, const std::string &figure,
                 const std::string &ours, const std::string &theirs, const char *goal)
{
    const double oursNs = reporter.Nanoseconds(ours);
    const double theirsNs = reporter.Nanoseconds(theirs);
    if (oursNs <= 0 || theirsNs <= 0)
        return;
    std::printf("  %-28s %7.1f ns  %7.1f ns  net-snmp / ours %.2f\n", figure.c_str(), oursNs,
                theirsNs, theirsNs / oursNs);
    PrintRow(figure, Fixed(oursNs, 1) + " ns", "net-snmp " + Fixed(theirsNs, 1) + " ns",
             Fixed(oursNs / theirsNs, 2), goal);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    const std::vector<Datagram> datagrams = Datagrams();
    for (const Datagram &datagram : datagrams) {
        divezor::TSNMPRec check;
        if (!check.Decode(datagram.bytes))
            std::fprintf(stderr, "%s does not decode\n", datagram.name);
        benchmark::RegisterBenchmark((std::string("Decode/ours/") + datagram.name).c_str(),
                                     DecodeOurs, datagram.bytes);
#ifdef DIVEZOR_WITH_NETSNMP
        benchmark::RegisterBenchmark((std::string("Decode/netsnmp/") + datagram.name).c_str(),
                                     DecodeNetSnmp, datagram.bytes);
#endif
    }
    for (const bool set : {false, true}) {
        const std::string name = set ? "set" : "get";
        benchmark::RegisterBenchmark(("Encode/ours/" + name).c_str(), EncodeOurs, set);
#ifdef DIVEZOR_WITH_NETSNMP
        benchmark::RegisterBenchmark(("Encode/netsnmp/" + name).c_str(), EncodeNetSnmp, set);
#endif
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

#ifdef DIVEZOR_WITH_NETSNMP
    std::printf("\nCPU time per call, ours beside net-snmp's snmp_parse and snmp_build "
                "(above 1: ours is faster)\n");
    for (const Datagram &datagram : datagrams)
        PrintBeside(reporter, std::string("SNMP decode, ") + datagram.name,
                    std::string("Decode/ours/") + datagram.name,
                    std::string("Decode/netsnmp/") + datagram.name, "<= 0.67 (1.5x as fast)");
    for (const char *name : {"get", "set"})
        PrintBeside(reporter, std::string("SNMP encode, ") + name + " request",
                    std::string("Encode/ours/") + name, std::string("Encode/netsnmp/") + name,
                    "<= 1");
#else
    std::printf("\nnet-snmp's library (libsnmp-dev) was not found at build time: no comparison\n");
#endif
    benchmark::Shutdown();
    return 0;
}

#else
int main()
{
    std::printf("Google Benchmark (libbenchmark-dev) was not found at build time\n");
    return 0;
}
#endif
