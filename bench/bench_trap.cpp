// Trap storm figures, printed and never asserted:
//   bench_trap window <count> <per-second> [<fillers>]
//                                           the window's trap listener on a free port takes
//                                           <count> v2c traps sent at <per-second> to loopback
//                                           (each with <fillers> more bindings, if given):
//                                           traps shown in TrapMO, the kernel's UDP receive-buffer
//                                           drops meanwhile, time until the last one was shown,
//                                           the longest gap of a 10 ms timer on the window's
//                                           thread, peak memory, what TrapMO holds per trap, and
//                                           the listener's own counters: datagrams it received
//                                           and those the system dropped for its socket
//                                           (<per-second> 0: as fast as the sender can)
//   bench_trap send <port> <count> <per-second> [<fillers>]
//                                           the load generator alone: the same storm to
//                                           127.0.0.1:<port> (for net-snmp's snmptrapd)
//   bench_trap rcvbuferrors                 the kernel's UDP RcvbufErrors counter now
#include "shell/hlavna.h"
#include "shell/logview.h"

#include "../tests/peers/trap_storm.h"
#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Udp RcvbufErrors from /proc/net/snmp: machine-wide, so other traffic counts too.
long long RcvbufErrors()
{
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names))
        if (names.rfind("Udp:", 0) == 0 && std::getline(snmp, values))
            break;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
        if (name == "RcvbufErrors")
            return std::stoll(value);
    return -1;
}

// A number that the trap tab's counter row shows after `label`; -1 when it shows none.
long long Counter(const QLabel *row, const std::string &label)
{
    std::smatch match;
    const std::string text = row->text().toStdString();
    if (!std::regex_search(text, match, std::regex(label + ": (\\d+)")))
        return -1;
    return std::stoll(match[1]);
}

int Window(int count, int perSecond, int fillers)
{
    TORVENAF window;
    window.setAskFunction([](auto...) { return QMessageBox::Yes; });
    int port = 0;
    {
        divezor::net::UdpSocket probe;
        probe.Bind("0.0.0.0", 0);
        port = probe.LocalAddress().port;
    }
    window.findChild<QSpinBox *>("trapporte")->setValue(port);
    window.show();
    auto *start = window.findChild<QPushButton *>("trapstart");
    if (!Wait([&] { return !start->isEnabled(); }, 10000)) {
        std::fprintf(stderr, "the listener did not start\n");
        return 1;
    }
    auto *traps = window.findChild<LogView *>("TrapMO");
    traps->clear();
    Wait([] { return false; }, 300); // settle
    const std::vector<std::string> datagrams = divezor::testing::StormDatagrams(count, fillers);
    malloc_trim(0);
    const std::size_t heapBefore = HeapInUse();
    const long rssBefore = StatusKiB("VmRSS:");
    const long long dropsBefore = RcvbufErrors();

    QElapsedTimer total;
    qint64 sendMs = 0;
    int sent = 0;
    std::atomic<bool> stormSent = false;
    total.start();
    TickGaps gaps;
    std::thread storm([&] {
        sent = divezor::testing::SendStorm(std::uint16_t(port), datagrams, perSecond);
        sendMs = total.elapsed();
        stormSent = true;
    });
    // Shown: every line appended (the lines of a trap with fillers depend on how many of its
    // bindings the memo shows: then, the memo unchanged for a second after the storm). Waits
    // at most 10 s after the storm has been sent for more.
    const int lines = fillers == 0 ? count * divezor::testing::kStormLinesPerTrap : -1;
    int lastCount = -1;
    QElapsedTimer still;
    still.start();
    qint64 shownMs = -1;
    while (true) {
        RunEvents(5);
        const int now = traps->blockCount();
        if (lines > 0 && now >= lines) {
            shownMs = total.elapsed();
            break;
        }
        if (now != lastCount) {
            lastCount = now;
            if (lines < 0)
                shownMs = total.elapsed();
            still.restart();
        } else if (still.elapsed() > (lines < 0 && stormSent ? 1000 : 10000)) {
            break;
        }
    }
    gaps.Stop();
    storm.join();
    const long long dropsAfter = RcvbufErrors();
    // The listener delivers its counters once a second while they change.
    auto *counters = window.findChild<QLabel *>("TrapStatsL");
    Wait([&] { return Counter(counters, "Datagrams") + Counter(counters, "Dropped by the system") >=
                          sent; },
         3000);
    Wait([] { return false; }, 1200);
    const long long received = Counter(counters, "Datagrams");
    const long long dropped = Counter(counters, "Dropped by the system");

    int shown = 0;
    const QString sequence = "MIB: " + QString(divezor::testing::kStormSequenceOid);
    for (int line = 0; line < traps->blockCount(); ++line)
        if (traps->lineText(line).startsWith(sequence))
            ++shown;
    const int linesShown = traps->blockCount();
    malloc_trim(0);
    const std::size_t heapWith = HeapInUse();
    const long peakKiB = StatusKiB("VmHWM:");
    const long rssWith = StatusKiB("VmRSS:");
    traps->clear();
    Wait([] { return false; }, 200);
    malloc_trim(0);
    const std::size_t heapCleared = HeapInUse();

    std::printf("traps %d at %d/s, %d more bindings each: sent %d in %lld ms; shown in TrapMO "
                "%d\n",
                count, perSecond, fillers, sent, static_cast<long long>(sendMs), shown);
    std::printf("RcvbufErrors during the storm (whole machine): %lld\n", dropsAfter - dropsBefore);
    std::printf("the listener's counters: received %lld, dropped by the system %lld, lost %lld "
                "(%.1f%%)\n",
                received, dropped, sent - received, 100.0 * double(sent - received) / sent);
    std::printf(
        "last trap shown %lld ms after the first was sent (%lld ms after the last was sent)\n",
        static_cast<long long>(shownMs), static_cast<long long>(shownMs - sendMs));
    std::printf("longest gap between ticks of a 10 ms timer: %lld ms\n", gaps.LongestMs());
    std::printf("peak resident memory %ld KiB; resident %ld KiB before, %ld KiB after\n", peakKiB,
                rssBefore, rssWith);
    std::printf("TrapMO with the traps shown: resident memory %.0f bytes more per trap; heap in use"
                " %.1f MiB more, of which clearing TrapMO frees %.1f MiB, %.0f bytes per trap"
                " (%d lines each)\n",
                double(rssWith - rssBefore) * 1024.0 / shown,
                double(heapWith - heapBefore) / 1048576.0,
                double(heapWith - heapCleared) / 1048576.0, double(heapWith - heapCleared) / shown,
                linesShown / std::max(shown, 1));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "send" && (argc == 5 || argc == 6)) {
        const auto datagrams = divezor::testing::StormDatagrams(std::stoi(argv[3]),
                                                                argc == 6 ? std::stoi(argv[5]) : 0);
        const int perSecond = std::stoi(argv[4]);
        const int sent = divezor::testing::SendStorm(std::uint16_t(std::stoi(argv[2])), datagrams,
                                                     perSecond > 0 ? perSecond : INT_MAX);
        std::printf("%d\n", sent);
        return 0;
    }
    if (mode == "rcvbuferrors") {
        std::printf("%lld\n", RcvbufErrors());
        return 0;
    }
    if (mode == "window" && (argc == 4 || argc == 5)) {
        QApplication app(argc, argv);
        const int perSecond = std::stoi(argv[3]);
        return Window(std::stoi(argv[2]), perSecond > 0 ? perSecond : INT_MAX,
                      argc == 5 ? std::stoi(argv[4]) : 0);
    }
    std::fprintf(stderr, "usage: bench_trap window <count> <per-second> [<fillers>] | send <port> "
                         "<count> <per-second> [<fillers>] | rcvbuferrors\n");
    return 2;
}
