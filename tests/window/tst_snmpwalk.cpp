// The SNMP tab's Walk through the window: against net-snmp's agent (the objects compared with
// snmpwalk's) and against an agent of the tests' own for the ends, a slow walk and Cancel.
#include "window_support.h"

#include "../peers/run_command.h"
#include "../peers/snmpd_fixture.h"
#include "../peers/walk_agent.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <memory>
#include <string>

using namespace divezor;
using testing::SnmpdAgent;
using testing::WalkAgent;
using testing::WalkAgentSettings;

namespace {

// A walk's object line: "Response MIB <n>:", the type column or not, a tab, the OID, a tab,
// the value.
const QRegularExpression kObjectLine(R"(^Response MIB (\d+):( [A-Z0-9 ]{9})?\t([0-9.]+)\t(.*)$)");

// A line of another form gives an empty string, which then fails the comparison with the expected
// OIDs.
QString Oid(const QString &line)
{
    return kObjectLine.match(line).captured(3);
}

} // namespace

// The plain walk is checked against net-snmp's agent, which is shared by the run; the special
// endings, the batches and Cancel use a WalkAgent that each test sets up for itself. Every test
// has its own window. A walk's log is one numbered line per object, then an error line if there
// was one, then a summary, and the tests take it apart from the end.
class SnmpWalkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        agent = std::make_unique<SnmpdAgent>();
        QVERIFY2(agent->Ready(), agent->Error().c_str());
    }

    void cleanupTestCase() { agent.reset(); }

    void init()
    {
        window = StartWindow();
        address = Find<QLineEdit>(window.get(), "snmpaddrLE");
        port = Find<QSpinBox>(window.get(), "smnpporte");
        prefix = Find<QLineEdit>(window.get(), "OIDprefixLE");
        id = Find<QLineEdit>(window.get(), "OIDidLE");
        getButton = Find<QPushButton>(window.get(), "snmpGetB");
        setButton = Find<QPushButton>(window.get(), "snmpSetB");
        walkButton = Find<QPushButton>(window.get(), "snmpWalkB");
        repetitions = Find<QSpinBox>(window.get(), "snmpMaxRepSPE");
        log = Find<QPlainTextEdit>(window.get(), "snmpMO");
        showType = Find<QAction>(window.get(), "SNMPvalTypeMN");
        cancel = Find<QPushButton>(window.get(), "cancelExchangeB");
        address->setText("127.0.0.1");
        // The default target; startWalk() changes the port for tests that bring their own agent.
        port->setValue(agent->Port());
    }

    void cleanup() { window.reset(); }

    void walkShowsTheObjectsSnmpwalkFinds()
    {
        QCOMPARE(walkButton->text(), QString("Wa&lk"));
        QCOMPARE(repetitions->value(), 25);
        const std::string target = "127.0.0.1:" + std::to_string(agent->Port());
        // snmpwalk serves as the reference. "-On" prints numeric OIDs with a leading dot and the
        // empty "-m" loads no MIB modules, so its output can be compared without translating
        // names.
        const auto snmpwalk = testing::RunCommand(
            {"snmpwalk", "-m", "", "-v2c", "-On", "-c", "tarnel", target, ".1.3.6.1.2.1.1"}, 20000);
        QVERIFY(snmpwalk.finished && snmpwalk.exitCode == 0);
        // Of ".1.3.6.1.2.1.1.1.0 = STRING: ..." this keeps the part between the first dot and " =
        // ". Lines without a leading dot, such as the rest of a value that spans lines, are passed
        // over.
        QStringList theirs;
        for (const QString &line : QString::fromStdString(snmpwalk.output).split('\n'))
            if (line.startsWith('.'))
                theirs << line.mid(1, line.indexOf(" = ") - 1);

        // The trailing dot with an empty id has to work as the subtree 1.3.6.1.2.1.1; the summary
        // checked below shows the OID without that dot.
        prefix->setText("1.3.6.1.2.1.1.");
        id->clear();
        showType->setChecked(true);
        QTest::mouseClick(walkButton, Qt::LeftButton);
        // Looked at before the event loop is given time to deliver the end, so the walk still
        // counts as running and all three buttons must be off.
        QVERIFY(window->ExchangeRunning());
        for (const QPushButton *button : {getButton, setButton, walkButton})
            QVERIFY(!button->isEnabled());
        WaitExchangesEnded(window.get());
        for (const QPushButton *button : {getButton, setButton, walkButton})
            QVERIFY(button->isEnabled());

        QStringList lines = Lines(log);
        // The summary comes last and does not have the form of an object line, so it is removed
        // before the lines are matched.
        const QString end = lines.takeLast();
        QStringList ours;
        for (int n = 0; n < lines.size(); ++n) {
            const auto match = kObjectLine.match(lines[n]);
            // Objects are numbered from 1 across the whole walk, so the line at index n carries n
            // + 1.
            QVERIFY2(match.hasMatch() && match.captured(1).toInt() == n + 1, qPrintable(lines[n]));
            ours << match.captured(3);
        }
        // Same objects in the same order. Values are left out, since the uptime moves on between
        // the two walks.
        QCOMPARE(ours, theirs);
        QCOMPARE(lines[0], "Response MIB 1: OCTSTR   \t1.3.6.1.2.1.1.1.0\t" +
                               QString(SnmpdAgent::kSysDescr));
        QCOMPARE(lines[1], "Response MIB 2: OBJID    \t1.3.6.1.2.1.1.2.0\t" +
                               QString(SnmpdAgent::kSysObjectId));
        QVERIFY2(QRegularExpression(R"(^Response MIB 3: TIMETICKS\t1\.3\.6\.1\.2\.1\.1\.3\.0\t)"
                                    R"(\d+d \d\d:[0-5]\d:[0-5]\d$)")
                     .match(lines[2])
                     .hasMatch(),
                 qPrintable(lines[2]));
        QCOMPARE(lines[6], "Response MIB 7: INTEGER  \t1.3.6.1.2.1.1.7.0\t" +
                               QString(SnmpdAgent::kSysServices));
        // The summary's count must equal what snmpwalk found; the duration is matched by its form,
        // seconds with three decimals.
        QVERIFY2(QRegularExpression("^SNMP Walk:\t1\\.3\\.6\\.1\\.2\\.1\\.1\tFrom: 127\\.0\\.0\\.1:" +
                                    QString::number(agent->Port()) + "\t" +
                                    QString::number(theirs.size()) +
                                    " objects in \\d+\\.\\d\\d\\d s$")
                     .match(end)
                     .hasMatch(),
                 qPrintable(end));
    }

    // The OIDs are relative to 1.3.6.1.4.1.99 and stand in the order in which the log must show
    // them. The kind selects the agent's behaviour in walkEnds().
    void walkEnds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("oids");
        QTest::addColumn<QString>("error");
        // The object that goes back is itself logged and counted, and only then does the error end
        // the walk: five lines for four different objects.
        QTest::newRow("an object that goes back")
            << 0 << QStringList({"1.1.0", "1.2.0", "1.3.0", "1.4.0", "1.2.0"})
            << "Error: OID not increasing: 1.3.6.1.4.1.99.1.4.0 >= 1.3.6.1.4.1.99.1.2.0";
        // The end marker is logged like an object, under the last OID again, so five objects give
        // six lines.
        QTest::newRow("endOfMibView") << 1
                                      << QStringList({"1.1.0", "1.2.0", "1.3.0", "1.4.0", "1.5.0",
                                                      "1.5.0"})
                                      << QString();
        // No object at all, and the second refusal shows as the walk's error.
        QTest::newRow("GetBulk and GetNext refused")
            << 3 << QStringList() << "SNMP Error:\t5 genErr index 1";
        // A refused GetBulk alone must not end the walk: all five objects still arrive and no
        // error is logged.
        QTest::newRow("GetBulk refused") << 2
                                         << QStringList({"1.1.0", "1.2.0", "1.3.0", "1.4.0",
                                                         "1.5.0"})
                                         << QString();
    }

    void walkEnds()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, oids);
        QFETCH(QString, error);
        WalkAgentSettings settings{WalkAgent::Table(5)};
        // In kind 0 the agent follows 1.4.0 with 1.2.0, which makes the OIDs go backwards. The
        // other switches belong to kinds 1 to 3, and kind 3 refuses both request types.
        settings.after = kind == 0 ? "1.3.6.1.4.1.99.1.4.0" : "";
        settings.backTo = "1.3.6.1.4.1.99.1.2.0";
        settings.endOfMibView = kind == 1;
        settings.refuseBulk = kind == 2 || kind == 3;
        settings.refuseNext = kind == 3;
        WalkAgent walkAgent(settings);
        QVERIFY(walkAgent.Port() != 0);
        startWalk(walkAgent, 25);
        WaitExchangesEnded(window.get());

        // Taken off from the end: first the summary, then the error if the row expects one. What
        // is left must be object lines only.
        QStringList lines = Lines(log);
        const QString end = lines.takeLast();
        QVERIFY2(end.startsWith("SNMP Walk:\t1.3.6.1.4.1.99\tFrom: 127.0.0.1:" +
                                QString::number(walkAgent.Port()) + "\t" +
                                QString::number(oids.size()) + " objects in "),
                 qPrintable(end));
        if (!error.isEmpty())
            QCOMPARE(lines.takeLast(), error);
        QStringList ours;
        for (const QString &line : lines)
            ours << Oid(line).mid(QString("1.3.6.1.4.1.99.").size());
        QCOMPARE(ours, oids);
        // The end marker's line has number 6 and nothing after its last tab.
        if (kind == 1)
            QCOMPARE(lines.last(), QString("Response MIB 6:\t1.3.6.1.4.1.99.1.5.0\t"));
    }

    void maxRepetitionsAndBatchesWhileTheWalkRuns()
    {
        // A slow agent: the objects of each response show while the walk still runs.
        WalkAgentSettings settings{WalkAgent::Table(40)};
        settings.delay = std::chrono::milliseconds(150);
        WalkAgent walkAgent(settings);
        QVERIFY(walkAgent.Port() != 0);
        startWalk(walkAgent, 7);
        // The first response brings seven objects. The wait ends as soon as they show, long before
        // a walk of 40 is through.
        QVERIFY(ProcessUntil([&] { return log->blockCount() >= 7; }));
        QVERIFY(window->ExchangeRunning());
        // Fewer than 40 lines while the walk runs means that the objects came in batches, not all
        // together at the end.
        QVERIFY(log->blockCount() < 40);
        WaitExchangesEnded(window.get());
        // Forty objects and the summary.
        QCOMPARE(log->blockCount(), 41);
        // Seven at a time, five responses bring 35 objects and the sixth brings the last five and
        // passes the end: six requests, each asking for 7.
        QCOMPARE(walkAgent.Repetitions(), std::vector<std::int32_t>(6, 7));
    }

    void cancelEndsTheWalkAtOnce()
    {
        WalkAgentSettings settings{WalkAgent::Table(60)};
        settings.delay = std::chrono::milliseconds(300);
        WalkAgent walkAgent(settings);
        QVERIFY(walkAgent.Port() != 0);
        startWalk(walkAgent, 5);
        // Cancel is pressed only after a first batch has come, so the test can also check that
        // those objects stay in the log.
        QVERIFY(ProcessUntil([&] { return log->blockCount() >= 5; }));
        QVERIFY(cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Well before the agent's next answer, let alone the time limit.
        QVERIFY(ProcessUntil([&] { return !window->ExchangeRunning(); }, 250));
        for (const QPushButton *button : {getButton, setButton, walkButton})
            QVERIFY(button->isEnabled());
        QStringList lines = Lines(log);
        const QString end = lines.takeLast();
        QCOMPARE(lines.takeLast(), QString("SNMP Error:\t0 0"));
        // The summary counts exactly the object lines present, so nothing received before Cancel
        // is lost or counted twice.
        QVERIFY2(end.startsWith("SNMP Walk:\t1.3.6.1.4.1.99\tFrom: 0.0.0.0:" +
                                QString::number(walkAgent.Port()) + "\t" +
                                QString::number(lines.size()) + " objects in "),
                 qPrintable(end));
        QVERIFY(lines.size() >= 5 && lines.size() < 60);
    }

private:
    // Walks 1.3.6.1.4.1.99 of `walkAgent`, `maxRepetitions` objects a request.
    void startWalk(const WalkAgent &walkAgent, int maxRepetitions)
    {
        // The address stays at the loopback address set by init(). The function returns with the
        // walk still running, and the caller has to wait for its end or cancel it.
        port->setValue(walkAgent.Port());
        prefix->setText("1.3.6.1.4.1.");
        id->setText("99");
        repetitions->setValue(maxRepetitions);
        QTest::mouseClick(walkButton, Qt::LeftButton);
    }

    std::unique_ptr<SnmpdAgent> agent;
    std::unique_ptr<TORVENAF> window;
    // These and the pointers below belong to the window and are valid from init() to cleanup().
    QLineEdit *address = nullptr, *prefix = nullptr, *id = nullptr;
    QSpinBox *port = nullptr, *repetitions = nullptr;
    QPushButton *getButton = nullptr, *setButton = nullptr, *walkButton = nullptr;
    QPushButton *cancel = nullptr;
    QPlainTextEdit *log = nullptr;
    QAction *showType = nullptr;
};

QTEST_MAIN(SnmpWalkTest)
#include "tst_snmpwalk.moc"
