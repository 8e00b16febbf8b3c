// The command repeat through the window: the Modbus exchange against the pymodbus server and
// the SNMP Get against snmpd, both on loopback, run by the two repeat timers. The tests count
// the exchanges in the logs and read the status texts; they assert no elapsed time.
#include "window_support.h"

#include "../peers/modbus_fixtures.h"
#include "../peers/refusing_port.h"
#include "../peers/snmpd_fixture.h"

#include "modbus/modbusvalues.h"
#include "net/sockets.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>

#include <memory>
#include <optional>

using namespace divezor;
using namespace divezor::testing;

namespace {

const QString kModbusWaiting = " Wainting to repeat Modbus Command: ";
const QString kSnmpWaiting = " Wainting to repeat SNMP Request: ";
// What the peers answer to the requests the window is set up with.
const QString kModbusResult = "Recv < { 10 }";
const QString kSnmpResult = "Response MIB 1:\t42";

// One thing the window showed: a status text, or a line added to the Modbus or SNMP log.
struct Shown {
    enum Where { Status, ModbusLog, SnmpLog } where;
    QString text;
};

// Records, in order, the status texts and the new lines of both logs.
class ShownRecorder : public QObject {
public:
    ShownRecorder(TORVENAF *window, QPlainTextEdit *modbusLog, QPlainTextEdit *snmpLog)
    {
        connect(window->statusBar(), &QStatusBar::messageChanged, this,
                [this](const QString &text) {
                    shown.append({Shown::Status, text});
                });
        watch(modbusLog, Shown::ModbusLog);
        watch(snmpLog, Shown::SnmpLog);
    }

    QList<Shown> shown;

private:
    void watch(QPlainTextEdit *log, Shown::Where where)
    {
        connect(log, &QPlainTextEdit::textChanged, this, [this, log, where] {
            if (!log->document()->isEmpty())
                shown.append({where, log->document()->lastBlock().text()});
        });
    }
};

// A countdown status text taken apart.
struct Countdown {
    double remaining; // seconds
    QString period;
    bool pastDue; // shown with a minus sign
};

std::optional<Countdown> ParseCountdown(const QString &status, const QString &waiting)
{
    // The separator comes from the same regional settings as the window's.
    const QString point =
        QRegularExpression::escape(QString::fromStdString(RegionalDecimalSeparator()));
    const QRegularExpression form("^" + QRegularExpression::escape(waiting) + "(-?)(\\d+)" + point +
                                  "(\\d) of (\\d+) s$");
    const QRegularExpressionMatch match = form.match(status);
    if (!match.hasMatch())
        return std::nullopt;
    const double magnitude = match.captured(2).toInt() + match.captured(3).toInt() / 10.0;
    const bool pastDue = !match.captured(1).isEmpty();
    return Countdown{pastDue ? -magnitude : magnitude, match.captured(4), pastDue};
}

int CountLines(const QPlainTextEdit *log, const QString &line)
{
    return int(Lines(log).count(line));
}

} // namespace

class RepeatTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        modbusPeer = std::make_unique<ModbusTcpPeer>();
        QVERIFY2(modbusPeer->Error().empty(), modbusPeer->Error().c_str());
        agent = std::make_unique<SnmpdAgent>();
        QVERIFY2(agent->Ready(), agent->Error().c_str());
    }

    void cleanupTestCase()
    {
        modbusPeer.reset();
        agent.reset();
    }

    void init()
    {
        window = StartWindow();
        modbusRepeat = Find<QAction>(window.get(), "modrepeatMN");
        snmpRepeat = Find<QAction>(window.get(), "SnmpRepeatMN");
        modbusTimer = Find<QTimer>(window.get(), "modbustimer");
        snmpTimer = Find<QTimer>(window.get(), "snmptimer");
        modbusLog = Find<QPlainTextEdit>(window.get(), "ModMO");
        snmpLog = Find<QPlainTextEdit>(window.get(), "snmpMO");
        modbusButton = Find<QPushButton>(window.get(), "ModBtn");

        // Holding register 0 of unit 1 over Modbus TCP; the agent's INTEGER object 42.
        Find<QAction>(window.get(), "MobTcpMN")->trigger();
        Find<QLineEdit>(window.get(), "adre")->setText("127.0.0.1");
        Find<QSpinBox>(window.get(), "prte")->setValue(std::stoi(modbusPeer->Port()));
        Find<QSpinBox>(window.get(), "funcSPE")->setValue(3);
        Find<QSpinBox>(window.get(), "regSPE")->setValue(0);
        Find<QSpinBox>(window.get(), "dataSPE")->setValue(1);
        Find<QLineEdit>(window.get(), "snmpaddrLE")->setText("127.0.0.1");
        Find<QSpinBox>(window.get(), "smnpporte")->setValue(agent->Port());

        recorder = std::make_unique<ShownRecorder>(window.get(), modbusLog, snmpLog);
    }

    void cleanup()
    {
        recorder.reset();
        window.reset();
    }

    void countdownNumbers_data()
    {
        QTest::addColumn<qint64>("remainingMs");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("text");
        // The first row is the documented example: 700 ms left of a 3000 ms period.
        QTest::newRow("0.7 of 3") << qint64(700) << 3000 << "."
                                  << "0.7 of 3 s";
        QTest::newRow("decimal comma") << qint64(700) << 3000 << ","
                                       << "0,7 of 3 s";
        QTest::newRow("full period") << qint64(1000) << 1000 << "."
                                     << "1.0 of 1 s";
        QTest::newRow("0.2 s period shows as 0") << qint64(100) << 200 << "."
                                                 << "0.1 of 0 s";
        QTest::newRow("due just now") << qint64(-30) << 200 << "."
                                      << "-0.0 of 0 s";
        QTest::newRow("past due") << qint64(-100) << 1000 << "."
                                  << "-0.1 of 1 s";
        QTest::newRow("a minute") << qint64(60000) << 60000 << "."
                                  << "60.0 of 60 s";
    }

    void countdownNumbers()
    {
        QFETCH(qint64, remainingMs);
        QFETCH(int, periodMs);
        QFETCH(QString, point);
        QFETCH(QString, text);
        QCOMPARE(TORVENAF::RepeatCountdownText(remainingMs, periodMs, point), text);
    }

    void countdownBeforeTheFirstCommand_data()
    {
        QTest::addColumn<bool>("modbus");
        QTest::addColumn<QString>("rateItem"); // none: the rate the window starts with
        QTest::addColumn<QString>("period");
        QTest::addColumn<double>("periodSeconds");
        QTest::newRow("Modbus, 1 s at start") << true << ""
                                              << "1" << 1.0;
        QTest::newRow("SNMP, 0.2 s") << false << "MenuItem12"
                                     << "0" << 0.2;
    }

    void countdownBeforeTheFirstCommand()
    {
        QFETCH(bool, modbus);
        QFETCH(QString, rateItem);
        QFETCH(QString, period);
        QFETCH(double, periodSeconds);
        if (!rateItem.isEmpty())
            Find<QAction>(window.get(), qPrintable(rateItem))->trigger();
        QAction *item = modbus ? modbusRepeat : snmpRepeat;
        QPlainTextEdit *log = modbus ? modbusLog : snmpLog;
        const QString waiting = modbus ? kModbusWaiting : kSnmpWaiting;

        item->trigger();
        QVERIFY(item->isChecked());
        QVERIFY((modbus ? modbusTimer : snmpTimer)->isActive());
        // Every tick shows the countdown, also the one that runs the command.
        QVERIFY(ProcessUntil([&] { return !log->document()->isEmpty(); }));
        // What the repeat showed before its first command: a countdown on every tick, at least
        // one, since the first command waits for the period instead of going out at once.
        QList<Countdown> countdowns;
        for (const Shown &shown : recorder->shown) {
            if (shown.where != Shown::Status || shown.text.startsWith(" Sending Modbus command"))
                break;
            const std::optional<Countdown> countdown = ParseCountdown(shown.text, waiting);
            QVERIFY2(countdown, qPrintable(shown.text));
            countdowns.append(*countdown);
        }
        QVERIFY(!countdowns.isEmpty());
        for (const Countdown &countdown : countdowns) {
            QCOMPARE(countdown.period, period);
            QVERIFY(countdown.remaining <= periodSeconds);
        }
        // The tick that runs the command is past the due time: "-0.0" at the least.
        QVERIFY(countdowns.last().pastDue);
        // Only a full second leaves the first tick, 100 ms in, room enough on a busy machine
        // to show that the first command waits for the period instead of going out at once.
        if (periodSeconds >= 1.0)
            QVERIFY(countdowns.first().remaining > 0);
        item->trigger();
    }

    void everyRateShowsItsPeriod_data()
    {
        QTest::addColumn<QString>("rateItem");
        QTest::addColumn<QString>("period"); // whole seconds, as the countdown shows them
        QTest::newRow("0.2s Repeat") << "MenuItem12" << "0";
        QTest::newRow("1s Repeat") << "MenuItem9" << "1";
        QTest::newRow("3s Repeat") << "MenuItem10" << "3";
        QTest::newRow("5s Repeat") << "MenuItem11" << "5";
        QTest::newRow("10s Repeat") << "MenuItem13" << "10";
        QTest::newRow("60s Repeat") << "MenuItem8" << "60";
    }

    void everyRateShowsItsPeriod()
    {
        QFETCH(QString, rateItem);
        QFETCH(QString, period);
        Find<QAction>(window.get(), qPrintable(rateItem))->trigger();
        modbusRepeat->trigger();
        // The first tick, 100 ms in, shows the countdown of the chosen period.
        std::optional<Countdown> countdown;
        QVERIFY(ProcessUntil([&] {
            for (const Shown &shown : recorder->shown)
                if (shown.where == Shown::Status &&
                    (countdown = ParseCountdown(shown.text, kModbusWaiting)))
                    return true;
            return false;
        }));
        modbusRepeat->trigger();
        QCOMPARE(countdown->period, period);
    }

    void bothRepeatsRunAndEachStopsAtOnce()
    {
        Find<QAction>(window.get(), "MenuItem12")->trigger();
        modbusRepeat->trigger();
        snmpRepeat->trigger();
        QVERIFY(ProcessUntil([&] {
            return CountLines(modbusLog, kModbusResult) >= 3 &&
                   CountLines(snmpLog, kSnmpResult) >= 3;
        }));
        // Both write the status bar, so their countdowns alternate.
        bool modbusShown = false, snmpShown = false;
        for (const Shown &shown : recorder->shown) {
            modbusShown = modbusShown || ParseCountdown(shown.text, kModbusWaiting);
            snmpShown = snmpShown || ParseCountdown(shown.text, kSnmpWaiting);
        }
        QVERIFY(modbusShown && snmpShown);

        modbusRepeat->trigger();
        QVERIFY(!modbusTimer->isActive());
        QVERIFY(snmpTimer->isActive());
        QCOMPARE(window->statusBar()->currentMessage(), QString(" Modbus Command Repeat done."));
        const int modbusRuns = CountLines(modbusLog, kModbusResult);
        const int snmpRuns = CountLines(snmpLog, kSnmpResult);
        QVERIFY(ProcessUntil([&] { return CountLines(snmpLog, kSnmpResult) >= snmpRuns + 3; }));
        QCOMPARE(CountLines(modbusLog, kModbusResult), modbusRuns);

        snmpRepeat->trigger();
        QVERIFY(!snmpTimer->isActive());
        QCOMPARE(window->statusBar()->currentMessage(), QString(" SNMP Request Repeat done."));
        const int snmpStopped = CountLines(snmpLog, kSnmpResult);
        // Three periods without a request.
        QTest::qWait(600);
        QCOMPARE(CountLines(snmpLog, kSnmpResult), snmpStopped);
        QCOMPARE(CountLines(modbusLog, kModbusResult), modbusRuns);
        QCOMPARE(window->statusBar()->currentMessage(), QString(" SNMP Request Repeat done."));
    }

    void rateChangeRestartsOnlyTheModbusCountdown()
    {
        modbusRepeat->trigger();
        snmpRepeat->trigger();
        auto shownSince = [&](qsizetype from, const QString &waiting) {
            QList<Countdown> countdowns;
            for (qsizetype i = from; i < recorder->shown.size(); ++i)
                if (const auto countdown = ParseCountdown(recorder->shown[i].text, waiting))
                    countdowns.append(*countdown);
            return countdowns;
        };
        QVERIFY(ProcessUntil([&] {
            return !shownSince(0, kModbusWaiting).isEmpty() &&
                   !shownSince(0, kSnmpWaiting).isEmpty();
        }));

        auto *tenSeconds = Find<QAction>(window.get(), "MenuItem13");
        const qsizetype switched = recorder->shown.size();
        tenSeconds->trigger();
        QVERIFY(tenSeconds->isChecked());
        QVERIFY(!Find<QAction>(window.get(), "MenuItem9")->isChecked());

        // The SNMP Get still goes out at its old due time, within the old 1 s period.
        QVERIFY(ProcessUntil([&] { return CountLines(snmpLog, kSnmpResult) == 1; }));
        QCOMPARE(CountLines(modbusLog, kModbusResult), 0);
        const QList<Countdown> modbusAfter = shownSince(switched, kModbusWaiting);
        QVERIFY(!modbusAfter.isEmpty());
        QCOMPARE(modbusAfter.first().period, QString("10"));
        QVERIFY(modbusAfter.first().remaining > 1.0);
        const QList<Countdown> snmpAfter = shownSince(switched, kSnmpWaiting);
        QVERIFY(!snmpAfter.isEmpty());
        QCOMPARE(snmpAfter.first().period, QString("10"));
        QVERIFY(snmpAfter.first().remaining <= 1.0);

        // The SNMP Get after that one follows the new period.
        const qsizetype ran = recorder->shown.size();
        QVERIFY(ProcessUntil([&] { return !shownSince(ran, kSnmpWaiting).isEmpty(); }));
        QVERIFY(shownSince(ran, kSnmpWaiting).first().remaining > 1.0);
        modbusRepeat->trigger();
        snmpRepeat->trigger();
    }

    void failingCommandIsRepeatedAtTheSamePeriod_data()
    {
        QTest::addColumn<bool>("modbus");
        QTest::addColumn<QString>("failure");
        QTest::newRow("Modbus, connection refused") << true << "No Data";
        // Waiting longer for the reply than the period lasts.
        QTest::newRow("SNMP, silent agent") << false << "SNMP Error:\t0 0";
    }

    void failingCommandIsRepeatedAtTheSamePeriod()
    {
        QFETCH(bool, modbus);
        QFETCH(QString, failure);
        net::UdpSocket silentAgent;
        QVERIFY(!silentAgent.Bind("127.0.0.1", 0));
        testing::RefusingPort refusing;
        QVERIFY(refusing.Ready());
        Find<QSpinBox>(window.get(), "prte")->setValue(refusing.Port());
        Find<QSpinBox>(window.get(), "smnpporte")->setValue(silentAgent.LocalAddress().port);
        window->setSnmpTimeout(1100);
        QAction *item = modbus ? modbusRepeat : snmpRepeat;
        QPlainTextEdit *log = modbus ? modbusLog : snmpLog;
        const Shown::Where where = modbus ? Shown::ModbusLog : Shown::SnmpLog;
        const QString waiting = modbus ? kModbusWaiting : kSnmpWaiting;

        item->trigger();
        QVERIFY(ProcessUntil([&] { return CountLines(log, failure) >= 2; }));
        QVERIFY(item->isChecked());
        QVERIFY((modbus ? modbusTimer : snmpTimer)->isActive());
        // After each failure a full period is counted down again: no run catches up on the
        // time the failed one took.
        int failures = 0;
        bool waitedSinceFailure = false;
        for (const Shown &shown : recorder->shown) {
            if (shown.where == where && shown.text == failure) {
                QVERIFY2(failures == 0 || waitedSinceFailure,
                         qPrintable(QString::number(failures)));
                ++failures;
                waitedSinceFailure = false;
            } else if (const auto countdown = ParseCountdown(shown.text, waiting)) {
                QCOMPARE(countdown->period, QString("1"));
                waitedSinceFailure = waitedSinceFailure || countdown->remaining > 0;
            }
        }
        QVERIFY(failures >= 2);
        item->trigger();
    }

    void ticksDuringACommandWaitForIt_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("repeated command, repeat switched off and on meanwhile") << false;
        QTest::newRow("command started by its button") << true;
    }

    // Nothing in a command lets events run today; should one ever do (a nested event loop),
    // the repeat's ticks that come meanwhile must neither run the command inside itself nor
    // start the other repeat's command. The test runs such a loop inside a Modbus exchange.
    void ticksDuringACommandWaitForIt()
    {
        QFETCH(bool, byButton);
        Find<QAction>(window.get(), "MenuItem12")->trigger();
        bool inside = false, reentered = false, looped = false;
        int snmpBefore = -1, snmpAfter = -1;
        qsizetype loopStart = 0, loopEnd = 0;
        const QObject hook; // ends the connection before the variables above go
        connect(window->statusBar(), &QStatusBar::messageChanged, &hook, [&](const QString &text) {
            if (!text.startsWith(" Sending Modbus command to "))
                return;
            if (inside) {
                reentered = true;
                return;
            }
            if (looped)
                return;
            looped = inside = true;
            snmpBefore = CountLines(snmpLog, kSnmpResult);
            loopStart = recorder->shown.size();
            if (!byButton) {
                modbusRepeat->trigger();
                modbusRepeat->trigger();
            }
            QTest::qWait(700);
            loopEnd = recorder->shown.size();
            snmpAfter = CountLines(snmpLog, kSnmpResult);
            inside = false;
        });
        snmpRepeat->trigger();
        modbusRepeat->trigger();
        if (byButton)
            modbusButton->click();
        QVERIFY(ProcessUntil([&] { return looped && !inside; }));

        QVERIFY(!reentered);
        QCOMPARE(snmpAfter, snmpBefore);
        // The ticks did come, and found their commands due, while the exchange ran.
        bool modbusDue = false, snmpDue = false;
        for (qsizetype i = loopStart; i < loopEnd; ++i) {
            const auto modbusCountdown = ParseCountdown(recorder->shown[i].text, kModbusWaiting);
            const auto snmpCountdown = ParseCountdown(recorder->shown[i].text, kSnmpWaiting);
            modbusDue = modbusDue || (modbusCountdown && modbusCountdown->remaining < 0);
            snmpDue = snmpDue || (snmpCountdown && snmpCountdown->remaining < 0);
        }
        QVERIFY(modbusDue && snmpDue);
        // Both repeats go on once the exchange is over.
        const int modbusRuns = CountLines(modbusLog, kModbusResult);
        QVERIFY(ProcessUntil([&] {
            return CountLines(modbusLog, kModbusResult) >= modbusRuns + 2 &&
                   CountLines(snmpLog, kSnmpResult) >= snmpAfter + 2;
        }));
        QVERIFY(!reentered);
        modbusRepeat->trigger();
        snmpRepeat->trigger();
    }

private:
    std::unique_ptr<ModbusTcpPeer> modbusPeer;
    std::unique_ptr<SnmpdAgent> agent;
    std::unique_ptr<TORVENAF> window;
    std::unique_ptr<ShownRecorder> recorder;
    QAction *modbusRepeat = nullptr, *snmpRepeat = nullptr;
    QTimer *modbusTimer = nullptr, *snmpTimer = nullptr;
    QPlainTextEdit *modbusLog = nullptr, *snmpLog = nullptr;
    QPushButton *modbusButton = nullptr;
};

QTEST_MAIN(RepeatTest)
#include "tst_repeat.moc"
