// The SNMP Trap tab through the window: traps from net-snmp's snmptrap and from a storm of our
// own, start and stop, a port in use, and traps while the window is busy with an HTTP reply.
#include "window_support.h"

#include "../peers/emulator_fixture.h"
#include "../peers/snmptrap_peer.h"
#include "../peers/trap_storm.h"

#include "comm/report.h"
#include "comm/trapinform.h"
#include "net/sockets.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>

#include <thread>

using namespace divezor;
using testing::ControllerEmulator;
using testing::RunSnmptrap;

namespace {

// Root for the object identifiers of these tests: kEnt + ".0.1" is used as a trap's identity, kEnt
// + ".2.0" as a binding, and the v1 traps pass it bare as their enterprise.
const QString kEnt = "1.3.6.1.4.1.38783";

} // namespace

// Each test, and each data row, gets a window of its own from init(), so memo contents, counters
// and button states start afresh. Datagrams go over loopback to the port shown in the spin box.
// Their effects reach the widgets later, so a test first waits with ProcessUntil and then compares
// exactly.
class TrapTabTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        DebugLogging = false;
        window = StartWindow();
        port = Find<QSpinBox>(window.get(), "trapporte");
        start = Find<QPushButton>(window.get(), "trapstart");
        stop = Find<QPushButton>(window.get(), "trapstop");
        traps = Find<LogView>(window.get(), "TrapMO");
        log = Find<LogView>(window.get(), "LogMemo");
        debug = Find<QAction>(window.get(), "DebugMN");
        // Start and port disabled mean that the listener already runs when the window opens. The
        // tests rely on this: they send to port->value() at once, or click stop before they may
        // start again.
        QVERIFY(!start->isEnabled());
        QVERIFY(!port->isEnabled());
    }

    void cleanup()
    {
        // This switch is global and outlives the window, so a test that fails halfway must not
        // leave it on for the next one. Debug is turned off through its action, which has to
        // happen before the window that holds the action is destroyed.
        AnswerInforms.store(false);
        if (debug->isChecked())
            debug->trigger();
        window.reset();
    }

    void trapsOfEachVersionAsBlocks_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("trap");
        QTest::addColumn<QStringList>("expected"); // after the empty line; header without stamp
        QTest::addColumn<QString>("status");
        // The header shows the version number carried in the message: 1 for v2c, 0 for v1, 3 for
        // v3. The uptime argument counts hundredths of a second, so 10000 is 100 seconds, shown as
        // 0d 00:01:40. The trap identity comes back as the value of the snmpTrapOID binding.
        QTest::newRow("v2c trap")
            << QStringList{"-v2c", "-c", "public"}
            << QStringList{"10000", kEnt + ".0.1", kEnt + ".2.0", "s", "door"}
            << QStringList{"Trap v.1 from: 127.0.0.1:{port}\tLength: {length}", "Community: public",
                           "Timestamp: 0d 00:01:40",
                           "MIB: 1.3.6.1.6.3.1.1.4.1.0\tData: " + kEnt + ".0.1",
                           "MIB: " + kEnt + ".2.0\tData: door"}
            << "Trap v.1 from: 127.0.0.1";
        // The arguments are enterprise, agent, generic trap, specific trap and uptime, then the
        // bindings. Generic 6 is enterpriseSpecific, which gives the 17 its meaning. The expected
        // block has no line for the uptime 12345.
        QTest::newRow("v1 trap: header, identity, community and bindings")
            << QStringList{"-v1", "-c", "public"}
            << QStringList{kEnt, "127.0.0.1", "6", "17", "12345", kEnt + ".1.0", "s", "alarm"}
            << QStringList{"Trap v.0 from: 127.0.0.1:{port}\tLength: {length}",
                           "Enterprise: " + kEnt +
                               "\tAgent: 127.0.0.1\tGeneric: enterpriseSpecific\tSpecific: 17",
                           "Community: public", "MIB: " + kEnt + ".1.0\tData: alarm"}
            << "Trap v.0 from: 127.0.0.1";
        // The octets 41 0D 0A 42 hold a carriage return and a line feed, which as plain text would
        // break the line in two. The block therefore has to show them as hex pairs.
        QTest::newRow("v3 noAuthNoPriv: context and user, no community")
            << QStringList{"-v3",       "-e",           "0x80009cbf04746573746167656e74",
                           "-l",        "noAuthNoPriv", "-u",
                           "plainuser", "-n",           "ctxname"}
            << QStringList{"10000",    kEnt + ".0.3", kEnt + ".3.0", "x",
                           "410D0A42", kEnt + ".4.0", "s",           ""}
            << QStringList{"Trap v.3 from: 127.0.0.1:{port}\tLength: {length}",
                           "Context Name: ctxname\tUser Name: plainuser",
                           "Timestamp: 0d 00:01:40",
                           "MIB: 1.3.6.1.6.3.1.1.4.1.0\tData: " + kEnt + ".0.3",
                           "MIB: " + kEnt + ".3.0\tData: HEX: [ 41 0D 0A 42 ]",
                           "MIB: " + kEnt + ".4.0\tData: "}
            << "Trap v.3 from: 127.0.0.1";
    }

    void trapsOfEachVersionAsBlocks()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, trap);
        QFETCH(QStringList, expected);
        QFETCH(QString, status);
        // Exit code 0 tells only that the trap was sent, since a trap is never acknowledged.
        // Arrival has to be seen in the memo.
        const auto run = RunSnmptrap(options, std::uint16_t(port->value()), trap);
        QVERIFY2(run.exitCode == 0, run.output.c_str());
        // Waiting for at least this many lines and comparing the exact number afterwards also
        // catches surplus lines. The v2c row expects 5 lines, so the memo must end up with 6.
        QVERIFY(ProcessUntil([&] { return Lines(traps).size() >= expected.size() + 1; }));
        QVERIFY(ProcessUntil([&] { return window->statusBar()->currentMessage() == status; }));
        QStringList lines = Lines(traps);
        // The memo was empty: the block's leading line break leaves an empty first line.
        QCOMPARE(lines.size(), expected.size() + 1);
        QCOMPARE(lines[0], QString());
        QVERIFY2(kStamp.match(lines[1]).hasMatch(), qPrintable(lines[1]));
        // The sender's port and the length vary, so both placeholders become digit patterns.
        // Escaping comes first and turns {port} into \{port\}, which is why the replacements look
        // for backslashes; replacing first would get \d+ escaped into literal text.
        const QRegularExpression header("^" +
                                        QRegularExpression::escape(StripStamp(expected[0]))
                                            .replace("\\{port\\}", "\\d+")
                                            .replace("\\{length\\}", "\\d+") +
                                        "$");
        QVERIFY2(header.match(StripStamp(lines[1])).hasMatch(), qPrintable(lines[1]));
        QCOMPARE(lines.mid(2), expected.mid(1));
    }

    void oneByteIsNotDecoded()
    {
        net::UdpSocket sender;
        // SetDestination and Send return something that is true on failure, hence the negation.
        QVERIFY(!sender.SetDestination("127.0.0.1", std::to_string(port->value())));
        // The character 0 is the byte 30 hex, the BER tag of a sequence. The datagram thus begins
        // like an SNMP message but ends before its length.
        QVERIFY(!sender.Send("0"));
        QVERIFY(ProcessUntil([&] { return Lines(traps).size() >= 2; }));
        QCOMPARE(Lines(traps).size(), 2);
        QCOMPARE(StripStamp(Lines(traps)[1]),
                 QString("Trap from: 127.0.0.1\tLength: 1 - NOT Decoded!"));
    }

    void startWithDebugReplacesTheMemoAndStopEndsWithinACycle()
    {
        stop->click();
        // Stopping is not immediate: the buttons change only once the listener has ended, and
        // start cannot be clicked before that.
        QVERIFY(ProcessUntil([&] { return start->isEnabled() && port->isEnabled(); }, 2000));
        traps->setPlainText("earlier");
        // Debug goes on before the log is cleared, so that the first line found in the log later
        // comes from the start and not from this switch or the earlier stop.
        debug->trigger();
        log->clear();
        start->click();
        const QString listening =
            "SNMP Trap listening at UDP port " + QString::number(port->value());
        // Comparing the whole text, not just searching it, proves that "earlier" was replaced and
        // not appended to.
        QVERIFY(ProcessUntil([&] { return traps->toPlainText() == listening; }));
        QVERIFY(ProcessUntil([&] { return window->statusBar()->currentMessage() == listening; }));
        QVERIFY(!start->isEnabled());
        QCOMPARE(StripStamp(Lines(log).first()), QString("SNMP Trap thread started..."));

        stop->click();
        // One receive cycle is 100 ms; the rest is room for a busy machine.
        QVERIFY(ProcessUntil([&] { return start->isEnabled() && port->isEnabled(); }, 2000));
        // The log line is waited for separately, as the buttons may be enabled before it is shown.
        QVERIFY(
            ProcessUntil([&] { return log->toPlainText().contains("SNMP Trap thread stopped."); }));
        QCOMPARE(StripStamp(Lines(log).last()), QString("SNMP Trap thread stopped."));

        // A second stop, with nothing running, does nothing.
        const QString before = log->toPlainText();
        stop->click();
        // The wait keeps events running for two receive cycles, so a late log line would still
        // turn up before the comparison.
        QTest::qWait(200);
        QCOMPARE(log->toPlainText(), before);
        QVERIFY(start->isEnabled());
    }

    void restartedOnTheSamePortShowsATrap()
    {
        const QString listening =
            "SNMP Trap listening at UDP port " + QString::number(port->value());
        stop->click();
        QVERIFY(ProcessUntil([&] { return start->isEnabled() && port->isEnabled(); }, 2000));
        window->statusBar()->clearMessage(); // it still tells of the first listener
        start->click();
        // The trap may be sent only after this message. UDP does not repeat a datagram, so one
        // sent before the socket listens would be lost.
        QVERIFY(ProcessUntil([&] { return window->statusBar()->currentMessage() == listening; }));
        QVERIFY(!start->isEnabled());
        const auto run = RunSnmptrap({"-v2c", "-c", "again"}, std::uint16_t(port->value()),
                                     {"100", kEnt + ".0.9"});
        QVERIFY2(run.exitCode == 0, run.output.c_str());
        QVERIFY(ProcessUntil([&] { return Lines(traps).contains("Community: again"); }));
        QVERIFY(ProcessUntil(
            [&] { return window->statusBar()->currentMessage() == "Trap v.1 from: 127.0.0.1"; }));
    }

    void startOnAPortInUse()
    {
        stop->click();
        QVERIFY(ProcessUntil([&] { return start->isEnabled(); }, 2000));
        net::UdpSocket holder;
        // Port 0 lets the system pick a free port, which is then read back into the spin box. The
        // holder has to stay alive until the failure is reported, or the port would be free again.
        QVERIFY(!holder.Bind("0.0.0.0", 0));
        port->setValue(holder.LocalAddress().port);
        log->clear();
        traps->setPlainText("untouched");
        start->click();
        // 98 is EADDRINUSE on Linux; number and text both come from the platform.
        const QString failure = "SNMP Trap failed with error code: 98 : Address already in use";
        QVERIFY(ProcessUntil([&] { return window->statusBar()->currentMessage() == failure; }));
        QVERIFY(ProcessUntil([&] { return start->isEnabled() && port->isEnabled(); }));
        // Runs what is still queued, so that a second report of the same failure would be counted
        // below.
        QCoreApplication::processEvents();
        QCOMPARE(Lines(log).size(), 1);
        QVERIFY(kStamp.match(Lines(log)[0]).hasMatch());
        QCOMPARE(StripStamp(Lines(log)[0]), failure);
        QCOMPARE(traps->toPlainText(), QString("untouched"));
    }

    void trapWhileBusyWithALargeHttpReply()
    {
        // A 16 MiB reply that arrives over about four seconds keeps the HTTP worker and the
        // window busy; a trap sent meanwhile is shown while the reply still arrives. The trap
        // is encoded beforehand and sent from this process, so that no program start on a
        // loaded machine can outlast the reply.
        ControllerEmulator large({"--mode", "trickle", "--size", QString::number(16 << 20),
                                  "--pieces", "80", "--gap-ms", "50"});
        QVERIFY2(large.Ready(), large.Error().c_str());
        // Version 1 is v2c. A v2 trap has to begin with the sysUpTime and snmpTrapOID bindings, in
        // this order.
        TSNMPRec trap;
        trap.Version = 1;
        trap.PDUType = SnmpPdu::TrapV2;
        trap.Community = "busy";
        trap.AddBinding("1.3.6.1.2.1.1.3.0", "0", SnmpType::TimeTicks);
        trap.AddBinding("1.3.6.1.6.3.1.1.4.1.0", (kEnt + ".0.7").toStdString(), SnmpType::ObjId);
        const std::string datagram = trap.Encode();
        net::UdpSocket sender;
        QVERIFY(!sender.SetDestination("127.0.0.1", std::to_string(port->value())));

        auto *getStatus = Find<QPushButton>(window.get(), "Button1");
        Find<QLineEdit>(window.get(), "deviceaddrportLE")
            ->setText("127.0.0.1:" + QString::number(large.Port()));
        bool shownWhileBusy = false;
        // Looks at the button at the very moment the trap line is applied. Once the waiting is
        // over, it could no longer be told whether the trap came before or after the end of the
        // reply.
        connect(window.get(), &TORVENAF::reportApplied, traps, [&](int code) {
            if (code == rcTrapLine && !getStatus->isEnabled())
                shownWhileBusy = true;
        });
        getStatus->click();
        QVERIFY(ProcessUntil([&] { return !getStatus->isEnabled(); }));
        // The trap is sent only after the first part of the reply is in, so it falls into the
        // transfer and not into the connection setup. The 80 gaps of 50 ms leave about 4 seconds
        // for it.
        QVERIFY(ProcessUntil([&] { return !window->LastHttpData.empty(); }));
        QVERIFY(!sender.Send(datagram));
        QVERIFY(
            ProcessUntil([&] { return traps->toPlainText().contains("Community: busy"); }, 30000));
        QVERIFY(shownWhileBusy);
        QVERIFY(ProcessUntil([&] { return getStatus->isEnabled(); }, 60000));
        // The trap must not cost the reply anything: all 16,777,216 bytes have to be there.
        QCOMPARE(window->LastHttpData.size(), std::size_t(16 << 20));
    }

    void stormLosesNothing()
    {
        // Bounded: 20,000 traps at 10,000 per second, all to loopback.
        constexpr int kTraps = 20000;
        const std::vector<std::string> datagrams = testing::StormDatagrams(kTraps);
        int sent = 0;
        // Sending runs on its own thread so that this one can keep the window's events going. The
        // port is read from the spin box here and captured by value, as widgets may be used only
        // from the window's thread.
        std::thread storm([&, port = std::uint16_t(port->value())] {
            sent = testing::SendStorm(port, datagrams, 10000);
        });
        // The result is kept, not checked at once: a failing QVERIFY returns from the function,
        // and destroying a thread that has not been joined ends the program. The join also makes
        // it valid to read sent.
        const bool all = ProcessUntil(
            [&] { return traps->blockCount() >= kTraps * testing::kStormLinesPerTrap; }, 120000);
        storm.join();
        QCOMPARE(sent, kTraps);
        QVERIFY2(all, qPrintable(QString::number(traps->blockCount())));
        const QStringList lines = Lines(traps);
        QCOMPARE(lines.size(), kTraps * testing::kStormLinesPerTrap);
        const QString sequence = QString(testing::kStormSequenceOid) + "\tData: ";
        int next = 0;
        // The traps are numbered from 0, so the third matching line must carry 2. A gap, a
        // duplicate or a swapped pair fails here; 5 is the length of "MIB: ".
        for (const QString &line : lines)
            if (line.startsWith("MIB: " + sequence))
                QCOMPARE(line.mid(5 + sequence.size()).toInt(), next++);
        // Without this check the loop would also pass if no line matched, or if the last traps
        // were missing.
        QCOMPARE(next, kTraps);
        QVERIFY(ProcessUntil(
            [&] { return window->statusBar()->currentMessage() == "Trap v.1 from: 127.0.0.1"; }));
    }

    void countersAndSendersShowAKnownMix()
    {
        auto *counters = Find<QLabel>(window.get(), "TrapStatsL");
        auto *senders = Find<QTableWidget>(window.get(), "TrapSources");
        const std::uint16_t to = std::uint16_t(port->value());
        // Two traps and a datagram that is no SNMP from 127.0.0.1, one trap from 127.0.0.2.
        QCOMPARE(RunSnmptrap({"-v2c", "-c", "public"}, to, {"100", kEnt + ".0.7"}).exitCode, 0);
        QCOMPARE(RunSnmptrap({"-v2c", "-c", "public", "--clientaddr=127.0.0.2"}, to,
                             {"100", kEnt + ".0.1"})
                     .exitCode,
                 0);
        QCOMPARE(
            RunSnmptrap({"-v1", "-c", "public"}, to, {kEnt, "127.0.0.1", "2", "0", "100"}).exitCode,
            0);
        net::UdpSocket sender;
        QVERIFY(!sender.SetDestination("127.0.0.1", std::to_string(to)));
        QVERIFY(!sender.Send("hello"));

        // The text is compared only up to the rate, whose value depends on timing. The 3 decoded
        // traps and the 1 undecoded datagram add up to the 4 received.
        const QString expected = "Datagrams: 4  Traps: 3 (informs: 0)  Not decoded: 1 (not SNMP: "
                                 "1, unsupported: 0, encrypted: 0, truncated: 0)  Dropped by the "
                                 "system: 0  Rate: ";
        QVERIFY2(ProcessUntil([&] { return counters->text().startsWith(expected); }),
                 qPrintable(counters->text()));
        QCOMPARE(senders->rowCount(), 2);
        const auto row = [&](int index) {
            QStringList cells;
            for (int column = 0; column < senders->columnCount(); ++column)
                cells << senders->item(index, column)->text();
            // The time cannot be predicted, so a well-formed stamp is replaced by a fixed word;
            // anything else stays and fails the comparison. The tab is added because the cell
            // holds the stamp alone.
            if (kStamp.match(cells[2] + "\t").hasMatch())
                cells[2] = "stamp";
            return cells;
        };
        // The most recently seen first; the v1 trap shows its generic trap.
        QCOMPARE(row(0), (QStringList{"127.0.0.1", "2", "stamp", "linkDown"}));
        QCOMPARE(row(1), (QStringList{"127.0.0.2", "1", "stamp", kEnt + ".0.1"}));
        senders->sortByColumn(1, Qt::AscendingOrder);
        QCOMPARE(senders->item(0, 0)->text(), QString("127.0.0.2"));
        senders->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(senders->item(0, 0)->text(), QString("127.0.0.2"));
    }

    void answerInformsFromTheSettingsMenu()
    {
        auto *answer = Find<QAction>(window.get(), "AnswerInformsMN");
        QVERIFY(answer->isCheckable());
        QVERIFY(!answer->isChecked());
        const QStringList inform = {"12345", kEnt + ".0.2", kEnt + ".1.0", "u", "65535"};
        const QStringList options = {"-Ci", "-v2c", "-c", "public"};
        // snmptrap -Ci is snmpinform: no retry, one second for the Response.
        const auto unanswered = RunSnmptrap(options, std::uint16_t(port->value()), inform);
        // Unlike a trap, an inform expects a Response, so the exit code of the sender tells
        // whether the window answered.
        QVERIFY2(unanswered.exitCode != 0, unanswered.output.c_str());
        answer->trigger();
        QVERIFY(answer->isChecked());
        const auto answered = RunSnmptrap(options, std::uint16_t(port->value()), inform);
        answer->trigger();
        QVERIFY2(answered.exitCode == 0, answered.output.c_str());
        QVERIFY(ProcessUntil([&] { return Lines(traps).size() >= 10; }));
        QVERIFY(Lines(traps)[1].contains("\tInform ID: "));
        QVERIFY(!Lines(traps)[1].endsWith(", repeat"));
    }

    void trapLogFileFromTheSettingsMenu()
    {
        auto *logOn = Find<QAction>(window.get(), "TrapLogMN");
        QVERIFY(!logOn->isChecked());
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/divezor-traplog-XXXXXX";
        QVERIFY(mkdtemp(folder));
        const QString path = QString(folder) + "/traps.log";
        QString offered;
        // Stands in for the file dialog, which would block the test, and records the name the
        // window suggests.
        window->setSaveFileAsker([&](const QString &, const QString &suggested) {
            offered = suggested;
            return path;
        });
        // Switched on without a file: the file is asked for first.
        logOn->trigger();
        QCOMPARE(offered, QString("traps.log"));
        QVERIFY(logOn->isChecked());
        const auto run = RunSnmptrap({"-v2c", "-c", "public"}, std::uint16_t(port->value()),
                                     {"10000", kEnt + ".0.1", kEnt + ".2.0", "s", "door"});
        QVERIFY2(run.exitCode == 0, run.output.c_str());
        // One block is 6 lines: the empty one, header, community, timestamp and two bindings.
        QVERIFY(ProcessUntil([&] { return Lines(traps).size() >= 6; }));
        logOn->trigger(); // off: what is queued is written
        QVERIFY(!logOn->isChecked());
        // The file is read without waiting, so switching off must have written everything by the
        // time trigger() returns. The content has to equal the memo, empty first line included,
        // plus a final line break.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), Lines(traps).join("\n") + "\n");
        QDir(folder).removeRecursively();
    }

private:
    // Owns the widgets behind the plain pointers below. These are valid from init() until
    // cleanup() resets the window, and are looked up anew for the next test.
    std::unique_ptr<TORVENAF> window;
    QSpinBox *port = nullptr;
    QPushButton *start = nullptr, *stop = nullptr;
    LogView *traps = nullptr, *log = nullptr;
    QAction *debug = nullptr;
};

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TrapTabTest)
#include "tst_trap.moc"
