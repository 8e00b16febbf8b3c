// The short exchanges run off the window's thread: against peers that never answer (a UDP
// socket that takes snmpd's place and stays silent, a listener whose accept queue is full, a
// pty that nobody reads), the window's timers tick and traps are shown while the exchange
// waits, its lines come in their order when it ends, Cancel and Esc end the wait as its time
// limit would, and closing the window in the middle ends it cleanly.
#include "window_support.h"

#include "../peers/full_backlog_listener.h"
#include "../peers/snmptrap_peer.h"

#include "comm/report.h"
#include "net/sockets.h"
#include "shell/bytes.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

using namespace divezor;
using namespace std::chrono_literals;

namespace {

// Ticks of a 10 ms timer on the window's thread.
class TickCounter : public QObject {
public:
    TickCounter()
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { ++ticks; });
        timer_.start();
    }
    int ticks = 0;

private:
    QTimer timer_;
};

// What a connect that found no answer within its limit shows in the status bar.
QString ConnectTimedOut()
{
    return "TCP connect failed with error code " + QString::number(ETIMEDOUT) + " : " +
           QString::fromStdString(std::system_category().message(ETIMEDOUT));
}

// A pseudo-terminal whose other end nobody reads or writes.
struct SilentPty {
    SilentPty()
    {
        char path[256] = "";
        if (openpty(&master, &slave, path, nullptr, nullptr) == 0)
            name = QString::fromLocal8Bit(path);
    }
    ~SilentPty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    int master = -1, slave = -1;
    QString name;
};

enum class Kind { SnmpGet, SystemValues, ModbusTcp, ModbusRtu, Probe };

} // namespace

Q_DECLARE_METATYPE(Kind)

class ExchangesTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        silentAgent = std::make_unique<net::UdpSocket>();
        QVERIFY(silentAgent->Bind("127.0.0.1", 0) == std::error_code());
        window = StartWindow(&ask, {pty.name});
        snmpLog = Find<QPlainTextEdit>(window.get(), "snmpMO");
        modbusLog = Find<QPlainTextEdit>(window.get(), "ModMO");
        traps = Find<LogView>(window.get(), "TrapMO");
        grid = Find<QTableWidget>(window.get(), "NajdeneSG");
        cancel = Find<QPushButton>(window.get(), "cancelExchangeB");
        wait = Find<QLabel>(window.get(), "exchangeLB");
        Find<QLineEdit>(window.get(), "snmpaddrLE")->setText("127.0.0.1");
        Find<QSpinBox>(window.get(), "smnpporte")->setValue(silentAgent->LocalAddress().port);
        Find<QLineEdit>(window.get(), "adre")->setText("127.0.0.1");
        Find<QSpinBox>(window.get(), "prte")->setValue(std::stoi(silentHost.PortText()));
        // A pty takes no parity but none.
        Find<QComboBox>(window.get(), "MbParCB")->setCurrentText("N");
        Find<QAction>(window.get(), "AutoFwMN")->setChecked(true);
        Find<QTabWidget>(window.get(), "StrankyT")
            ->setCurrentWidget(Find<QWidget>(window.get(), "SnmpTAB"));
    }

    void cleanup()
    {
        if (window)
            WaitExchangesEnded(window.get());
        window.reset();
        silentAgent.reset();
        ask.questions.clear();
        ask.answer = QMessageBox::Yes;
    }

    void waitKeepsTheWindowAnswering_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("trap"); // the wait is long enough for snmptrap to run
        QTest::newRow("SNMP Get") << Kind::SnmpGet << true;
        QTest::newRow("system values") << Kind::SystemValues << true;
        QTest::newRow("Modbus TCP") << Kind::ModbusTcp << true;
        QTest::newRow("Modbus RTU") << Kind::ModbusRtu << false;
        QTest::newRow("automatic probing") << Kind::Probe << true;
    }

    void waitKeepsTheWindowAnswering()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, trap);
        window->setSnmpTimeout(kind == Kind::SystemValues ? 600 : 3000);
        TickCounter counter;
        start(kind);
        QVERIFY(window->ExchangeRunning());
        const int ticksAtStart = counter.ticks;
        QVERIFY(ProcessUntil([&] { return wait->isVisible(); }));
        QVERIFY(cancel->isVisible());
        QVERIFY2(wait->text().startsWith(" Waiting for " + awaited(kind) + " ... "),
                 qPrintable(wait->text()));

        if (trap) {
            const auto run = testing::RunSnmptrap(
                {"-v2c", "-c", "public"}, std::uint16_t(Find<QSpinBox>(window.get(), "trapporte")
                                                            ->value()),
                {"0", "1.3.6.1.4.1.38783.0.7"});
            QVERIFY2(run.exitCode == 0, run.output.c_str());
            QVERIFY(ProcessUntil([&] {
                return traps->toPlainText().contains("Trap v.1 from: 127.0.0.1:") ||
                       !window->ExchangeRunning();
            }));
            QVERIFY2(window->ExchangeRunning(), "the trap was shown only after the exchange");
        }
        WaitExchangesEnded(window.get());
        // A blocked thread would have let the timer tick once at most, after the wait; a
        // loaded machine delays ticks (8 in the shortest wait, RTU's, under a load of 5 on two
        // cores), so a few prove the thread answered.
        QVERIFY2(counter.ticks - ticksAtStart >= 3, qPrintable(QString::number(counter.ticks)));
        QVERIFY(ProcessUntil([&] { return !cancel->isVisible() && !wait->isVisible(); }));
        checkTimedOutTexts(kind, false);
    }

    void cancelEndsTheWaitAsItsTimeLimitWould_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("escape");
        QTest::newRow("SNMP Get, Cancel") << Kind::SnmpGet << false;
        QTest::newRow("SNMP Get, Esc") << Kind::SnmpGet << true;
        QTest::newRow("system values, Cancel") << Kind::SystemValues << false;
        QTest::newRow("Modbus TCP, Esc") << Kind::ModbusTcp << true;
        QTest::newRow("Modbus TCP, Cancel") << Kind::ModbusTcp << false;
        QTest::newRow("automatic probing, Cancel") << Kind::Probe << false;
    }

    void cancelEndsTheWaitAsItsTimeLimitWould()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, escape);
        // Far longer than the bound below: only the cancel can end these waits in time.
        window->setSnmpTimeout(60000);
        start(kind);
        QVERIFY(ProcessUntil([&] { return cancel->isVisible(); }));
        QTest::qWait(100);
        QVERIFY(window->ExchangeRunning());
        if (escape) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QTest::keyClick(window.get(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        // The Modbus connect's own limit is 3 s, the probe's 1 s per device, three devices.
        QVERIFY(ProcessUntil([&] { return !window->ExchangeRunning(); }, 2500));
        checkTimedOutTexts(kind, true);
    }

    void closingDuringAnExchange_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("SNMP Get") << Kind::SnmpGet;
        QTest::newRow("system values") << Kind::SystemValues;
        QTest::newRow("Modbus TCP") << Kind::ModbusTcp;
        QTest::newRow("Modbus RTU") << Kind::ModbusRtu;
        QTest::newRow("automatic probing") << Kind::Probe;
    }

    void closingDuringAnExchange()
    {
        QFETCH(Kind, kind);
        window->setSnmpTimeout(60000);

        // Answered No: the window stays and the exchange goes on to its end.
        ask.answer = QMessageBox::No;
        start(kind);
        window->close();
        QCOMPARE(ask.questions.size(), 1);
        QCOMPARE(ask.questions[0].text, QString("Do you want to close?"));
        QVERIFY(window->isVisible());
        if (kind != Kind::ModbusRtu) // over within a few hundred ms
            QVERIFY(window->ExchangeRunning());
        window->setSnmpTimeout(300);
        if (window->ExchangeRunning())
            QTest::mouseClick(cancel, Qt::LeftButton);
        WaitExchangesEnded(window.get());

        // Answered Yes: the exchange ends with the window, which shows nothing more.
        window->setSnmpTimeout(60000);
        ask.answer = QMessageBox::Yes;
        snmpLog->clear();
        modbusLog->clear();
        start(kind);
        QTest::qWait(50);
        window->close();
        QCOMPARE(ask.questions.size(), 2);
        QVERIFY(!window->isVisible());
        QVERIFY(!window->ExchangeRunning());
        const QString snmpLines = snmpLog->toPlainText();
        const QString modbusLines = modbusLog->toPlainText();
        QTest::qWait(200);
        QCOMPARE(snmpLog->toPlainText(), snmpLines);
        QCOMPARE(modbusLog->toPlainText(), modbusLines);
        window.reset();
    }

    void repeatAgainstASilentAgentStaysAnsweringAndStops()
    {
        window->setSnmpTimeout(500);
        Find<QAction>(window.get(), "MenuItem12")->trigger(); // 0.2 s
        auto *repeat = Find<QAction>(window.get(), "SnmpRepeatMN");
        auto *timer = Find<QTimer>(window.get(), "snmptimer");
        const QString failure = "SNMP Error:\t0 0";
        TickCounter counter;
        repeat->trigger();
        QVERIFY(ProcessUntil([&] { return Lines(snmpLog).count(failure) >= 2; }));
        // Two waits of 500 ms at the least: the window's timer ticked through them.
        QVERIFY2(counter.ticks >= 20, qPrintable(QString::number(counter.ticks)));

        repeat->trigger();
        QVERIFY(!timer->isActive());
        WaitExchangesEnded(window.get());
        const qsizetype failures = Lines(snmpLog).count(failure);
        // Several periods and waits without a request.
        QTest::qWait(1000);
        QCOMPARE(Lines(snmpLog).count(failure), failures);
        QVERIFY(!timer->isActive());
        QVERIFY(!window->ExchangeRunning());
    }

private:
    // Starts one exchange of `kind` against its silent peer.
    void start(Kind kind)
    {
        switch (kind) {
        case Kind::SnmpGet: QTest::mouseClick(getButton(), Qt::LeftButton); break;
        case Kind::SystemValues: Find<QAction>(window.get(), "getSNMPsystemMN")->trigger(); break;
        case Kind::ModbusTcp:
            Find<QAction>(window.get(), "MobTcpMN")->trigger();
            QTest::mouseClick(Find<QPushButton>(window.get(), "ModBtn"), Qt::LeftButton);
            break;
        case Kind::ModbusRtu:
            Find<QAction>(window.get(), "ModRtuMN")->trigger();
            QTest::mouseClick(Find<QPushButton>(window.get(), "ModBtn"), Qt::LeftButton);
            break;
        case Kind::Probe:
            // Three controllers as discovery reports them, each at the silent address.
            window->FoundCount = 0;
            grid->setRowCount(0);
            for (int device = 1; device <= 3; ++device) {
                window->WMWorkerReport({rcDeviceHostname, "DEV", 0});
                window->WMWorkerReport(
                    {rcDeviceSerial, "00:04:A3:00:00:0" + std::to_string(device), 0});
                window->WMWorkerReport(
                    {rcDeviceAddress, "http://127.0.0.1:" + silentHost.PortText() + "/", 0});
                grid->setItem(device - 1, 4, new QTableWidgetItem("old"));
            }
            break;
        }
    }

    QString awaited(Kind kind) const
    {
        switch (kind) {
        case Kind::SnmpGet:
        case Kind::SystemValues:
            return "127.0.0.1:" + QString::number(silentAgent->LocalAddress().port);
        case Kind::ModbusRtu: return pty.name;
        default: return "127.0.0.1:" + QString::fromStdString(silentHost.PortText());
        }
    }

    // The texts of an exchange whose wait ran out (or was cancelled, which ends the rest of
    // the system values and of the probes).
    void checkTimedOutTexts(Kind kind, bool cancelled)
    {
        const QString agent = "0.0.0.0:" + QString::number(silentAgent->LocalAddress().port);
        switch (kind) {
        case Kind::SnmpGet:
            QCOMPARE(Lines(snmpLog), QStringList({"SNMP Get:\t1.3.6.1.4.1.38783.5.1.1.0\tFrom: " +
                                                      agent,
                                                  "SNMP Error:\t0 0"}));
            break;
        case Kind::SystemValues: {
            QStringList expected;
            for (int member = 1; member <= (cancelled ? 1 : 7); ++member)
                expected << "SNMP Get:\t1.3.6.1.2.1.1." + QString::number(member) +
                                ".0\tFrom: " + agent
                         << "SNMP Error:\t0 0";
            QCOMPARE(Lines(snmpLog), expected);
            break;
        }
        case Kind::ModbusTcp:
            QCOMPARE(Lines(modbusLog).size(), 2);
            QVERIFY2(Lines(modbusLog)[0].startsWith("Send > ["), qPrintable(Lines(modbusLog)[0]));
            QCOMPARE(Lines(modbusLog)[1], QString("No Data"));
            QVERIFY(ProcessUntil(
                [&] { return window->statusBar()->currentMessage() == ConnectTimedOut(); }));
            break;
        case Kind::ModbusRtu:
            QCOMPARE(Lines(modbusLog),
                     QStringList({"Send » [ 01 03 03 E8 00 08 C4 7C ]", "No Data"}));
            QCOMPARE(window->statusBar()->currentMessage(),
                     " Sending Modbus command to " + pty.name + " 19200 8N1");
            break;
        case Kind::Probe:
            QVERIFY(ProcessUntil(
                [&] { return window->statusBar()->currentMessage() == ConnectTimedOut(); }));
            // The probed rows are emptied; a cancel leaves the rows after it as they were.
            for (int row = 1; row <= 3; ++row) {
                const QTableWidgetItem *model = grid->item(row - 1, 4);
                QVERIFY(model);
                QCOMPARE(model->text(), cancelled && row > 1 ? QString("old") : QString());
            }
            QVERIFY(window->LastHttpData.empty());
            break;
        }
    }

    QPushButton *getButton() const { return Find<QPushButton>(window.get(), "snmpGetB"); }

    // A bound socket that never answers: the Gets go nowhere and their waits run out.
    std::unique_ptr<net::UdpSocket> silentAgent;
    // Connection attempts go unanswered until long after every limit here.
    testing::FullBacklogListener silentHost{std::chrono::seconds(600)};
    SilentPty pty;
    AskRecorder ask;
    std::unique_ptr<TORVENAF> window;
    QPlainTextEdit *snmpLog = nullptr, *modbusLog = nullptr;
    LogView *traps = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *cancel = nullptr;
    QLabel *wait = nullptr;
};

QTEST_MAIN(ExchangesTest)
#include "tst_exchanges.moc"
