// Takes one picture of each tab with realistic content, against the project's own peers on
// loopback: emulated controllers, pymodbus, snmpd, net-snmp's snmptrap and curl.
//
//   screenshots OUTPUT_DIR        (scripts/screenshots.sh runs it under Xvfb)
#include "comm/report.h"
#include "emulator_fixture.h"
#include "modbus_fixtures.h"
#include "net/sockets.h"
#include "shell/hlavna.h"
#include "shell/logview.h"
#include "snmpd_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdio>

using namespace divezor;
using namespace divezor::testing;

namespace {

// Drives the real main window through its named controls, as a user would, while peers on loopback
// answer it. Each step fills in fields, clicks or triggers, and then mostly runs the event loop
// until the window shows the result. The pictures are taken at the end, one tab after another,
// from the same window. A missing control, a peer that does not start or a picture that cannot be
// written ends the program at once through qFatal.
template <typename T>
T *Find(QObject *root, const char *name)
{
    T *found = root->findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        // A page not opened yet makes its controls now.
        for (LazyPage *page : root->findChildren<LazyPage *>())
            page->build();
        // The second search covers the controls that build() has just made. A control with the
        // right name but another type than T is not found either.
        found = root->findChild<T *>(QString::fromLatin1(name));
    }
    // Stopping here lets callers use the result without a null check.
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

// Runs the event loop in slices of up to 20 ms until the condition holds or the time is up. The
// window's own work goes on meanwhile, which a plain sleep would hold up.
template <typename Predicate>
bool ProcessUntil(Predicate done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition that came true in the last slice still counts as met.
    return done();
}

// Binding to port 0 makes the system choose a free port, which is read back from the probe; an
// error gives 0. TCP and UDP ports are numbered separately, so the probe must be of the kind that
// will use the port.
int FreePort(bool udp)
{
    if (udp) {
        net::UdpSocket probe;
        return probe.Bind("127.0.0.1", 0) ? 0 : probe.LocalAddress().port;
    }
    net::TcpListener probe;
    return probe.Listen("127.0.0.1", 0) ? 0 : probe.LocalAddress().port;
}

// Runs a peer command to its end (bounded), its output dropped.
void Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // This wait blocks the thread without running the window's event loop, so what a peer sends
    // shows up in the window only in a later ProcessUntil. A command still running after 15
    // seconds is killed.
    if (!process.waitForFinished(15000))
        process.kill();
}

// Brings the page to the front, lets it settle and saves the whole window, not just the page. The
// path goes to standard output once the file is written.
void Save(TORVENAF &window, QWidget *page, const QString &path)
{
    // No control under the pointer, so no hint in the status bar.
    QCursor::setPos(window.mapToGlobal(QPoint(window.width() + 50, window.height() + 50)));
    window.statusBar()->clearMessage();
    Find<QTabWidget>(&window, "StrankyT")->setCurrentWidget(page);
    // The new page needs a few passes of the event loop for its layout and painting before the
    // grab.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!window.grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char *argv[])
{
    // QApplication takes Qt's own options out of argv, so the arguments are counted after it.
    QApplication app(argc, argv);
    if (argc < 2)
        qFatal("usage: screenshots OUTPUT_DIR");
    const QDir out(QString::fromLocal8Bit(argv[1]));

    // The peers are declared before the window, so they are destroyed after it and outlive
    // everything that talks to them.
    ControllerEmulator controllers({"--discovery", "--controllers", "3", "--hostname", "DIV280-{i}",
                                    "--devicename", "DIV280", "--fwver", "1.4.{i}"});
    ControllerEmulator status({"--mode", "plain", "--devicename", "DIV280", "--fwver", "1.4.2"});
    ModbusTcpPeer modbus;
    SnmpdAgent snmpd;
    if (!controllers.Ready() || !status.Ready() || !modbus.Error().empty() || !snmpd.Ready())
        qFatal("a peer did not start");

    TORVENAF window;
    window.setAskFunction([](auto...) { return QMessageBox::Yes; });
    window.setUrlOpener([](const QString &) {});
    window.setCommandRunner([](const std::vector<QStringList> &) {});
    window.setClientSize(TORVENAF::kDesignClientWidth, TORVENAF::kDesignClientHeight);
    const int pushPort = FreePort(false);
    const int trapPort = FreePort(true);
    // The ports must be in place before show(): nothing here clicks the start button, and its
    // turning disabled is taken as the sign that the push server runs.
    Find<QSpinBox>(&window, "httpporte")->setValue(pushPort);
    Find<QSpinBox>(&window, "trapporte")->setValue(trapPort);
    window.setDiscoveryNetwork(controllers.Port(), "127.0.0.1,");
    window.show();
    auto *pushStart = Find<QPushButton>(&window, "httpstartB");
    ProcessUntil([&] { return !pushStart->isEnabled(); });

    // Discovery: three controllers, their model and firmware probed.
    Find<QLineEdit>(&window, "broadcadrLE")->setText("127.0.0.2");
    auto *discovery = Find<QPushButton>(&window, "DiscoveryB");
    discovery->click();
    auto *grid = Find<QTableWidget>(&window, "NajdeneSG");
    ProcessUntil([&] { return discovery->isEnabled() && grid->rowCount() >= 3; });
    // A row can be there before its later columns are filled, so this waits for the text in column
    // 5 of the third row. item() is null for a cell not yet set, hence the first test.
    ProcessUntil([&] { return grid->item(2, 5) && !grid->item(2, 5)->text().isEmpty(); });

    // Data HTTP: a controller's status.xml.
    Find<QLineEdit>(&window, "deviceaddrportLE")
        ->setText("127.0.0.1:" + QString::number(status.Port()));
    auto *getStatus = Find<QPushButton>(&window, "Button1");
    getStatus->click();
    // The button is disabled while the request runs. Without this first wait, the next one could
    // pass at once on a button that has not been disabled yet. If the disabled state is missed,
    // the run goes on after 2 seconds.
    ProcessUntil([&] { return !getStatus->isEnabled(); }, 2000);
    ProcessUntil([&] { return getStatus->isEnabled(); });

    // Modbus TCP: ten holding registers of pymodbus, as 16-bit integers.
    Find<QAction>(&window, "MobTcpMN")->trigger();
    Find<QLineEdit>(&window, "adre")->setText("127.0.0.1");
    Find<QSpinBox>(&window, "prte")->setValue(QString::fromStdString(modbus.Port()).toInt());
    Find<QSpinBox>(&window, "regSPE")->setValue(0);
    Find<QSpinBox>(&window, "dataSPE")->setValue(10);
    Find<QPushButton>(&window, "ModBtn")->click();
    Find<QComboBox>(&window, "ModFmCB")->setCurrentIndex(2); // float, at the float registers
    Find<QLineEdit>(&window, "ModbusExpectE")->setText("1.5");
    // Four registers from number 2 on are 64 bits, room for two 32-bit floats.
    Find<QSpinBox>(&window, "regSPE")->setValue(2);
    Find<QSpinBox>(&window, "dataSPE")->setValue(4);
    Find<QPushButton>(&window, "ModBtn")->click();

    // SNMP: the agent's system values.
    auto *pages = Find<QTabWidget>(&window, "StrankyT");
    pages->setCurrentWidget(Find<QWidget>(&window, "SnmpTAB"));
    QCoreApplication::processEvents();
    Find<QLineEdit>(&window, "snmpaddrLE")->setText("127.0.0.1");
    Find<QSpinBox>(&window, "smnpporte")->setValue(snmpd.Port());
    Find<QAction>(&window, "getSNMPsystemMN")->trigger();

    // SNMP Trap: one trap of each version from net-snmp's snmptrap.
    const QString target = "127.0.0.1:" + QString::number(trapPort);
    const QString ent = "1.3.6.1.4.1.38783";
    // The v1 form takes the enterprise, the agent address, generic type 6 (enterprise specific),
    // specific type 17 and the uptime, then the bindings as OID, type and value.
    Run("snmptrap", {"-v1", "-c", "public", "-m", "", target, ent, "127.0.0.1", "6", "17", "12345",
                     ent + ".1.0", "s", "Door open", ent + ".2.0", "i", "2"});
    // From v2c on, the uptime and the trap's own OID stand in place of the v1 fields; type x gives
    // the value as hex, here three bytes.
    Run("snmptrap", {"-v2c", "-c", "public", "-m", "", target, "12345", ent + ".0.1", ent + ".1.0",
                     "s", "Input 3 on", ent + ".2.0", "x", "0102FF"});
    Run("snmptrap",
        {"-v3", "-e", "0x80009cbf04746573746167656e74", "-l", "noAuthNoPriv", "-u", "technician",
         "-n", "plant", "-m", "", target, "12345", ent + ".0.3", ent + ".1.0", "s", "Relay 1 off"});
    auto *traps = Find<LogView>(&window, "TrapMO");
    ProcessUntil([&] { return traps->toPlainText().count("Trap v.") >= 3; }, 5000);
    // The counters come once a second; the rates count whole seconds, so the row waits for
    // the second of the traps to end.
    auto *counters = Find<QLabel>(&window, "TrapStatsL");
    ProcessUntil([&] {
        return counters->text().contains("Traps: 3") &&
               !counters->text().contains("last minute: 0.00/s");
    }, 5000);

    // HTTP server: two uploads, XML and JSON, from curl.
    const QString url = "http://127.0.0.1:" + QString::number(pushPort) + "/push";
    // The empty Expect header stops curl from sending its own and waiting for a 100 Continue
    // before the body.
    Run("curl", {"-s", "-o", "/dev/null", "-H", "Expect:", "--data-binary",
                 "<status><ID>0004A3B1C2D3</ID><KEY>k7Qx</KEY><DEVICENAME>Boiler room</DEVICENAME>"
                 "<IN1>21.5</IN1><IN2>0</IN2></status>",
                 url});
    // The Transfer-Encoding header makes curl send this body in chunks, so the two uploads differ
    // in framing as well as in format.
    Run("curl",
        {"-s", "-o", "/dev/null", "-H", "Expect:", "-H", "Transfer-Encoding: chunked",
         "--data-binary",
         "{\"ID\": \"0004A3B1C2D4\",\"KEY\": \"k7Qx\",\"DEVICENAME\": \"Pump 2\",\"IN1\": \"1\"}",
         url});
    auto *pushLog = Find<LogView>(&window, "HttpMO");
    ProcessUntil([&] { return pushLog->toPlainText().count("End... ") >= 2; });

    const struct {
        const char *page;
        const char *file;
    } shots[] = {
        {"DiscoveryTAB", "tab-discovery.png"},
        {"XMLsTAB", "tab-data-http.png"},
        {"ModbusTAB", "tab-modbus.png"},
        {"SnmpTAB", "tab-snmp.png"},
        {"TrapTAB", "tab-snmp-trap.png"},
        {"HttpTAB", "tab-http-server.png"},
        {"LogTAB", "tab-log.png"},
    };
    // All exchanges are done by now, so switching tabs cannot disturb a step that is still
    // waiting.
    for (const auto &shot : shots)
        Save(window, Find<QWidget>(&window, shot.page), out.filePath(shot.file));
    return 0;
}
