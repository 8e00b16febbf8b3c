// SNMP decode figures, printed and never asserted: the time to decode one captured datagram
// (net-snmp's traps, inform and snmpd's responses) with TSNMPRec::Decode and, when the program
// is built with net-snmp's library (libsnmp-dev), with net-snmp's own snmp_parse on the same
// bytes, in the same run; then net-snmp's time over ours for each datagram.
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

void DecodeOurs(benchmark::State &state, const std::string &bytes)
{
    divezor::TSNMPRec record;
    for (auto _ : state) {
        const bool decoded = record.Decode(bytes);
        benchmark::DoNotOptimize(decoded);
        benchmark::DoNotOptimize(record.Bindings.data());
    }
    state.counters["bindings"] = record.BindingCount();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

#ifdef DIVEZOR_WITH_NETSNMP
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

// Keeps each run's CPU time per decode (steadier than wall time on a shared machine), to print
// the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that logs stay plain text.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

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
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

#ifdef DIVEZOR_WITH_NETSNMP
    std::printf("\nCPU time per decode; ratio = net-snmp snmp_parse / TSNMPRec::Decode "
                "(above 1: ours is faster)\n");
    std::printf("  %-22s %9s  %9s\n", "datagram", "ours", "net-snmp");
    for (const Datagram &datagram : datagrams) {
        const auto ours = reporter.nanoseconds.find(std::string("Decode/ours/") + datagram.name);
        const auto theirs =
            reporter.nanoseconds.find(std::string("Decode/netsnmp/") + datagram.name);
        if (ours != reporter.nanoseconds.end() && theirs != reporter.nanoseconds.end() &&
            ours->second > 0) {
            std::printf("  %-22s %6.1f ns  %6.1f ns  ratio %.2f\n", datagram.name, ours->second,
                        theirs->second, theirs->second / ours->second);
            PrintRow(std::string("SNMP decode, ") + datagram.name, Fixed(ours->second, 1) + " ns",
                     "net-snmp " + Fixed(theirs->second, 1) + " ns",
                     Fixed(ours->second / theirs->second, 2), "-");
        }
    }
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
