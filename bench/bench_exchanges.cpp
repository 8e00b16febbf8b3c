// The window's responsiveness while its short exchanges wait, printed and never asserted: the
// longest gap between ticks of a 10 ms timer on the window's thread during
//   bench_exchanges snmp-get     one SNMP Get to an agent that never answers (5 s wait)
//   bench_exchanges system       the seven system values from that agent (seven waits)
//   bench_exchanges modbus-tcp   one Modbus TCP read from a host that never accepts (3 s)
//   bench_exchanges probe        automatic probing of 20 controllers, every second one silent
#include "comm/report.h"
#include "net/sockets.h"
#include "shell/hlavna.h"

#include "bench_support.h"
#include "emulator_fixture.h"
#include "full_backlog_listener.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>
#include <string>

using namespace divezor;

namespace {

template <typename T>
T *Find(const QObject *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

// Runs `start`, then lets events run until no exchange runs; prints the figures.
template <typename Start>
int Measure(TORVENAF &window, const std::string &figure, Start start)
{
    QElapsedTimer took;
    took.start();
    TickGaps gaps;
    start();
    const bool ended = Wait([&] { return !window.ExchangeRunning(); }, 120000);
    const long long gap = gaps.LongestMs();
    std::printf("%s ended %s took_ms %lld longest_tick_gap_ms %lld\n", figure.c_str(),
                ended ? "yes" : "no", static_cast<long long>(took.elapsed()), gap);
    PrintRow("longest 10 ms timer gap during " + figure,
             std::to_string(gap) + " ms (exchange " + std::to_string(took.elapsed()) + " ms)",
             "-", "-", "< 50 ms");
    return ended ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    QApplication app(argc, argv);
    TORVENAF window;
    window.setAskFunction([](QMessageBox::Icon, const QString &, const QString &,
                             QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    window.setSerialPortLister([] { return QStringList(); });
    // The listeners on ports free a moment ago, so that the bench never depends on 1080 and
    // 162 being free.
    {
        net::TcpListener tcp;
        net::UdpSocket udp;
        if (tcp.Listen("127.0.0.1", 0) || udp.Bind("127.0.0.1", 0))
            return 2;
        Find<QSpinBox>(&window, "httpporte")->setValue(tcp.LocalAddress().port);
        Find<QSpinBox>(&window, "trapporte")->setValue(udp.LocalAddress().port);
    }
    window.show();
    Wait([] { return false; }, 300);

    net::UdpSocket silentAgent;
    if (silentAgent.Bind("127.0.0.1", 0))
        return 2;
    Find<QLineEdit>(&window, "snmpaddrLE")->setText("127.0.0.1");
    Find<QSpinBox>(&window, "smnpporte")->setValue(silentAgent.LocalAddress().port);

    if (mode == "snmp-get")
        return Measure(window, "an SNMP Get to a silent agent", [&] {
            Find<QPushButton>(&window, "snmpGetB")->click();
        });
    if (mode == "system")
        return Measure(window, "the system values from a silent agent", [&] {
            window.getSNMPsystemMNClick();
        });
    if (mode == "modbus-tcp") {
        testing::FullBacklogListener silentHost(std::chrono::seconds(60));
        if (!silentHost.Ready())
            return 2;
        window.MobTcpMNClick();
        Find<QLineEdit>(&window, "adre")->setText("127.0.0.1");
        Find<QSpinBox>(&window, "prte")->setValue(std::stoi(silentHost.PortText()));
        return Measure(window, "a Modbus TCP read from a silent host", [&] {
            Find<QPushButton>(&window, "ModBtn")->click();
        });
    }
    if (mode == "probe") {
        testing::ControllerEmulator answering({"--mode", "plain"});
        testing::ControllerEmulator silent({"--mode", "silent"});
        if (!answering.Ready() || !silent.Ready())
            return 2;
        // Twenty controllers as discovery reports them, one after the other.
        return Measure(window, "automatic probing of 20 controllers, 10 silent", [&] {
            for (int device = 1; device <= 20; ++device) {
                const int port = device % 2 ? answering.Port() : silent.Port();
                window.WMWorkerReport({rcDeviceHostname, "DEV" + std::to_string(device), 0});
                window.WMWorkerReport(
                    {rcDeviceSerial, "00:04:A3:00:00:" + std::to_string(device), 0});
                window.WMWorkerReport(
                    {rcDeviceAddress, "http://127.0.0.1:" + std::to_string(port) + "/", 0});
            }
        });
    }
    std::fprintf(stderr, "usage: bench_exchanges snmp-get|system|modbus-tcp|probe\n");
    return 2;
}
