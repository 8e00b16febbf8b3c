// The SNMP tab through the window, against net-snmp's agent on loopback.
#include "window_support.h"

#include "../peers/snmpd_fixture.h"

#include "net/sockets.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

#include <memory>
#include <string>
#include <thread>

using namespace divezor;
using testing::SnmpdAgent;

namespace {

// The prefixes end in a dot because the window's OID is the prefix field followed by the id field.
// This one is also the prefix field's default, so a test that sets only the id reads below it.
const QString kEnterprise = "1.3.6.1.4.1.38783.";
const QString kSystem = "1.3.6.1.2.1.1.";
const QString kTestObjects = "1.3.6.1.4.1.38783.5.1.";

// Items of snmpvaluecb.
enum SetType { kInteger = 1, kOctStr = 2, kIpAddr = 8 };

} // namespace

// Each test drives a new window against one agent that lives for the whole run. A value written by
// a Set therefore stays in the agent for later rows and tests, while fields, menu settings and log
// start afresh. Most tests fill the fields, click, wait for the exchange to end and compare the
// whole log, so an extra line fails them as surely as a wrong one.
class SnmpTabTest : public QObject {
    Q_OBJECT
private slots:
    // A failed check here makes Qt Test skip all the test functions, so none of them has to ask
    // whether the agent is up.
    void initTestCase()
    {
        agent = std::make_unique<SnmpdAgent>();
        QVERIFY2(agent->Ready(), agent->Error().c_str());
        // The agent's address as the log prints it after "From: " and "To: ". The port is known
        // only once the agent runs.
        from = "127.0.0.1:" + QString::number(agent->Port());
    }

    void cleanupTestCase() { agent.reset(); }

    // Qt Test calls this before each test function and again before each data row, so rows share
    // no window state.
    void init()
    {
        window = StartWindow();
        address = Find<QLineEdit>(window.get(), "snmpaddrLE");
        port = Find<QSpinBox>(window.get(), "smnpporte");
        prefix = Find<QLineEdit>(window.get(), "OIDprefixLE");
        id = Find<QLineEdit>(window.get(), "OIDidLE");
        getButton = Find<QPushButton>(window.get(), "snmpGetB");
        setButton = Find<QPushButton>(window.get(), "snmpSetB");
        valueType = Find<QComboBox>(window.get(), "snmpvaluecb");
        value = Find<QLineEdit>(window.get(), "snmpValueLE");
        log = Find<QPlainTextEdit>(window.get(), "snmpMO");
        showRequest = Find<QAction>(window.get(), "showSNMPMN");
        showType = Find<QAction>(window.get(), "SNMPvalTypeMN");
        timeStamp = Find<QAction>(window.get(), "TmDtStMN");
        // Only the address and port are changed; the OID, communities, value type and menu
        // settings keep their defaults, which several tests rely on.
        address->setText("127.0.0.1");
        port->setValue(agent->Port());
    }

    // The control pointers dangle from here until the next init() looks them up again.
    void cleanup() { window.reset(); }

    void copyAsCommandGivesTheGetAndSetLines()
    {
        valueType->setCurrentIndex(kOctStr);
        // The apostrophe and the blank force shell quoting. Inside single quotes an apostrophe has
        // to close the quotes, stand escaped and open them again, which gives 'it'\''s on'.
        value->setText("it's on");
        auto *copy = Find<QAction>(window.get(), "CopySnmpCmdMNI");
        QCOMPARE(copy->shortcut(), QKeySequence("Ctrl+Shift+C"));
        QVERIFY(!copy->statusTip().isEmpty());
        // Emptied first, so that text left by something else cannot pass for the copied commands.
        QGuiApplication::clipboard()->clear();
        copy->trigger();
        const QString oid = prefix->text() + id->text();
        // Four commands, each ended by a newline, split into five parts, the last of them empty.
        // The Get lines carry the read community, the Set lines the write community with the type
        // and value.
        QCOMPARE(QGuiApplication::clipboard()->text().split('\n'),
                 QStringList({"divezor snmp get " + from + " " + oid + " -c tarnel",
                              "snmpget -v 2c -c tarnel -On -t 5 -r 0 " + from + " " + oid,
                              "divezor snmp set " + from + " " + oid +
                                  " -c vostrim --type OCTSTR --value 'it'\\''s on'",
                              "snmpset -v 2c -c vostrim -On -t 5 -r 0 " + from + " " + oid +
                                  " s 'it'\\''s on'",
                              ""}));
    }

    // Each row gives the two field texts, whether the type column is on, the OID expected in the
    // request line and the exact response line.
    void getShowsEachValueType_data()
    {
        QTest::addColumn<QString>("oidPrefix");
        QTest::addColumn<QString>("oidId");
        QTest::addColumn<bool>("typeColumn");
        QTest::addColumn<QString>("oid");
        QTest::addColumn<QString>("response");

        QTest::newRow("INTEGER") << kEnterprise << "5.1.1.0" << false << "1.3.6.1.4.1.38783.5.1.1.0"
                                 << "Response MIB 1:\t42";
        // The type column is a blank and the name padded to nine characters: INTEGER takes two
        // blanks, OCTSTR three and TIMETICKS none.
        QTest::newRow("INTEGER, type shown")
            << kEnterprise << "5.1.1.0" << true << "1.3.6.1.4.1.38783.5.1.1.0"
            << "Response MIB 1: INTEGER  \t42";
        QTest::newRow("plain OCTET STRING")
            << kTestObjects << "2.0" << false << "1.3.6.1.4.1.38783.5.1.2.0"
            << "Response MIB 1:\tABC";
        // A control character switches the whole value to hex bytes, so "A", carriage return, "B"
        // shows as 41 0D 42.
        QTest::newRow("OCTET STRING with a carriage return")
            << kTestObjects << "3.0" << false << "1.3.6.1.4.1.38783.5.1.3.0"
            << "Response MIB 1:\tHEX: [ 41 0D 42 ]";
        // An empty value still logs its line, with nothing after the tab; the type column shows
        // that a string did arrive.
        QTest::newRow("empty OCTET STRING")
            << kTestObjects << "7.0" << true << "1.3.6.1.4.1.38783.5.1.7.0"
            << "Response MIB 1: OCTSTR   \t";
        QTest::newRow("OBJECT IDENTIFIER")
            << kTestObjects << "5.0" << true << "1.3.6.1.4.1.38783.5.1.5.0"
            << "Response MIB 1: OBJID    \t1.3.6.1.4.1.38783.7";
        QTest::newRow("IpAddress") << kTestObjects << "4.0" << false << "1.3.6.1.4.1.38783.5.1.4.0"
                                   << "Response MIB 1:\t10.1.2.3";
        // TimeTicks count hundredths of a second, and the log drops the fraction. 14 days, 6
        // hours, 56 minutes and 7 seconds are 1234567 whole seconds.
        QTest::newRow("TimeTicks as days and time")
            << kTestObjects << "6.0" << true << "1.3.6.1.4.1.38783.5.1.6.0"
            << "Response MIB 1: TIMETICKS\t14d 06:56:07";
        // Unsigned: snmpget shows this one as 497 days, 2:27:52.95.
        QTest::newRow("the largest TimeTicks")
            << kTestObjects << "17.0" << true << "1.3.6.1.4.1.38783.5.1.17.0"
            << "Response MIB 1: TIMETICKS\t497d 02:27:52";
        // A missing object comes back as a response whose value has a special type, not as an
        // error status, so it is logged as a response with an empty value. 128 is the tag SNMPv2
        // gives noSuchObject.
        QTest::newRow("no such object") << "1.3.6.1.4.1."
                                        << "99999.1.0" << true << "1.3.6.1.4.1.99999.1.0"
                                        << "Response MIB 1: UKNOWN128\t";
        QTest::newRow("system INTEGER") << kSystem << "7.0" << true << "1.3.6.1.2.1.1.7.0"
                                        << "Response MIB 1: INTEGER  \t72";
        // The fields join to "1.3.6.1.2.1.1....1.0 "; the four dots become one and the trailing
        // blank goes before the OID is sent and logged.
        QTest::newRow("doubled dots and blanks fold away")
            << "1.3.6.1.2.1.1.."
            << "..1.0 " << false << "1.3.6.1.2.1.1.1.0"
            << "Response MIB 1:\t" + QString(SnmpdAgent::kSysDescr);
    }

    void getShowsEachValueType()
    {
        QFETCH(QString, oidPrefix);
        QFETCH(QString, oidId);
        QFETCH(bool, typeColumn);
        QFETCH(QString, oid);
        QFETCH(QString, response);
        // setText() involves no keystrokes, so blanks and doubled dots reach the fields here
        // although typing is filtered, as oidFieldsTakeOnlyDigitsDotsAndEditingKeys shows.
        prefix->setText(oidPrefix);
        id->setText(oidId);
        showType->setChecked(typeColumn);

        QTest::mouseClick(getButton, Qt::LeftButton);
        WaitExchangesEnded(window.get());

        // The request line must show the cleaned OID, not the text of the fields.
        QCOMPARE(Lines(log), QStringList({"SNMP GET:\t" + oid + "\tFrom: " + from, response}));
        QVERIFY(getButton->isEnabled());
        QVERIFY(setButton->isEnabled());
    }

    void getWithoutRequestLineAndWithTimeStamps()
    {
        // The prefix keeps its default, which makes the OID 1.3.6.1.4.1.38783.5.1.1.0.
        id->setText("5.1.1.0");
        showRequest->setChecked(false);
        QTest::mouseClick(getButton, Qt::LeftButton);
        WaitExchangesEnded(window.get());
        QCOMPARE(Lines(log), QStringList({"Response MIB 1:\t42"}));

        // Cleared so that the second Get's two lines stand at indexes 0 and 1.
        log->clear();
        showRequest->setChecked(true);
        timeStamp->setChecked(true);
        QTest::mouseClick(getButton, Qt::LeftButton);
        WaitExchangesEnded(window.get());
        const QStringList lines = Lines(log);
        QCOMPARE(lines.size(), 2);
        // Eight digits, a dash, six digits, a dot, three digits and a tab make 20 characters,
        // which is why mid(20) below yields the line as it looks without a stamp.
        const QRegularExpression stamp("^\\d{8}-\\d{6}\\.\\d{3}\t");
        QVERIFY2(stamp.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QCOMPARE(lines[0].mid(20), "SNMP GET:\t1.3.6.1.4.1.38783.5.1.1.0\tFrom: " + from);
        QVERIFY2(stamp.match(lines[1]).hasMatch(), qPrintable(lines[1]));
        QCOMPARE(lines[1].mid(20), QString("Response MIB 1:\t42"));
    }

    void uptimeShowsAsDaysAndTime()
    {
        prefix->setText(kSystem);
        id->setText("3.0");
        QTest::mouseClick(getButton, Qt::LeftButton);
        WaitExchangesEnded(window.get());
        const QStringList lines = Lines(log);
        // QCOMPARE leaves the test function on failure, so lines[1] is read only when it exists.
        QCOMPARE(lines.size(), 2);
        // The uptime differs from run to run, so only its form is checked, with minutes and
        // seconds held to 00 to 59.
        QVERIFY2(QRegularExpression("^Response MIB 1:\t\\d+d \\d\\d:[0-5]\\d:[0-5]\\d$")
                     .match(lines[1])
                     .hasMatch(),
                 qPrintable(lines[1]));
    }

    void buttonsAreOffWhileTheExchangeRuns()
    {
        // The exchange runs off the window's thread; its end comes through the event loop, so
        // right after the click it runs, and both buttons must be off until it has ended.
        getButton->click();
        QVERIFY(window->ExchangeRunning());
        QVERIFY(!getButton->isEnabled());
        QVERIFY(!setButton->isEnabled());
        // This wait runs the event loop, which delivers the end of the exchange; the buttons can
        // come back on only from here.
        WaitExchangesEnded(window.get());
        QVERIFY(getButton->isEnabled());
        QVERIFY(setButton->isEnabled());
    }

    // The type is an index into snmpvaluecb. An empty refusal means that the Set has to succeed;
    // otherwise it is the text expected after "SNMP Error:".
    void setIsLoggedAndTakesEffect_data()
    {
        QTest::addColumn<QString>("oidPrefix");
        QTest::addColumn<QString>("oidId");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("sysContact, OCTET STRING")
            << kSystem << "4.0" << int(kOctStr) << "tech@divezor.example" << QString();
        QTest::newRow("INTEGER") << kTestObjects << "10.0" << int(kInteger) << "-17" << QString();
        QTest::newRow("IpAddress")
            << kTestObjects << "11.0" << int(kIpAddr) << "192.0.2.7" << QString();
        // The agent answers these with an error status (notWritable 17, wrongType 7, as
        // net-snmp's snmpset names them), which the log shows as a failure.
        QTest::newRow("read-only sysDescr") << kSystem << "1.0" << int(kOctStr) << "changed"
                                            << "17 notWritable index 1";
        // This is the object the INTEGER row has already set. A refused Set must leave whatever
        // value it holds, so the row does not depend on that one having run.
        QTest::newRow("INTEGER object given an IpAddress")
            << kTestObjects << "10.0" << int(kIpAddr) << "10.9.9.9"
            << "7 wrongType index 1";
    }

    // Reads the object, sets it and reads it again. The log of the Set alone would not prove that
    // the agent stored the value, or that it kept the old one after a refusal.
    void setIsLoggedAndTakesEffect()
    {
        QFETCH(QString, oidPrefix);
        QFETCH(QString, oidId);
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        prefix->setText(oidPrefix);
        id->setText(oidId);
        valueType->setCurrentIndex(type);
        value->setText(typed);
        const QString oid = oidPrefix + oidId;
        QTest::mouseClick(getButton, Qt::LeftButton);
        WaitExchangesEnded(window.get());
        const QStringList before = Lines(log);
        QCOMPARE(before.size(), 2);
        // The object must not hold the typed value yet, or the last Get would prove nothing. The
        // rows therefore need an agent that has not been through them before.
        QVERIFY(before[1] != "Response MIB 1:\t" + typed);
        log->clear();

        // A refusal is logged whatever the request-line setting says, as every failure is.
        showRequest->setChecked(refusal.isEmpty());
        QTest::mouseClick(setButton, Qt::LeftButton);
        WaitExchangesEnded(window.get());
        // The Set's first line is the same for success and refusal, and only the second tells them
        // apart. In the refusal rows it has to appear although request lines are off.
        QCOMPARE(Lines(log), QStringList({"SNMP Set:\t" + oid + "\tTo: " + from,
                                          refusal.isEmpty() ? "Response MIB 1:\t" + typed
                                                            : "SNMP Error:\t" + refusal}));
        QVERIFY(getButton->isEnabled());
        QVERIFY(setButton->isEnabled());

        log->clear();
        // Switched on again because the refusal rows turned it off and the Get below must log two
        // lines.
        showRequest->setChecked(true);
        QTest::mouseClick(getButton, Qt::LeftButton);
        WaitExchangesEnded(window.get());
        const QStringList after = Lines(log);
        QCOMPARE(after.size(), 2);
        // After a success the typed value is read back; after a refusal the first reading has to
        // come back unchanged.
        QCOMPARE(after[1], refusal.isEmpty() ? "Response MIB 1:\t" + typed : before[1]);
    }

    // The heads end before the address because the port is chosen while the test runs. A failed
    // Get is headed "SNMP Get:", whereas a request line reads "SNMP GET:".
    void failuresLogTwoLines_data()
    {
        QTest::addColumn<bool>("isSet");
        QTest::addColumn<bool>("requestLines");
        QTest::addColumn<QString>("head");
        QTest::newRow("Get") << false << true << "SNMP Get:\t1.3.6.1.4.1.38783.5.1.1.0\tFrom: ";
        QTest::newRow("Set, request lines off")
            << true << false << "SNMP Set:\t1.3.6.1.4.1.38783.5.1.1.0\tTo: ";
    }

    void failuresLogTwoLines()
    {
        QFETCH(bool, isSet);
        QFETCH(bool, requestLines);
        QFETCH(QString, head);
        // A bound socket that never answers: the request goes nowhere and the wait runs out.
        net::UdpSocket silent;
        // Bind() gives something true on failure, hence the negation. Port 0 lets the system pick
        // a free port, which is read back below.
        QVERIFY(!silent.Bind("127.0.0.1", 0));
        const int silentPort = silent.LocalAddress().port;
        port->setValue(silentPort);
        showRequest->setChecked(requestLines);
        // Replaces the window's time limit, so that the test does not sit through the default one.
        window->setSnmpTimeout(300);

        QTest::mouseClick(isSet ? setButton : getButton, Qt::LeftButton);
        WaitExchangesEnded(window.get());

        QCOMPARE(Lines(log), QStringList({head + "0.0.0.0:" + QString::number(silentPort),
                                          "SNMP Error:\t0 0"}));
        QVERIFY(getButton->isEnabled());
        QVERIFY(setButton->isEnabled());
    }

    void getRefusedByTheAgentIsAFailure()
    {
        // An agent of the test's own answers each Get with error status 5 (genErr), error
        // index 1: a Response laid out as RFC 3416 gives it, community "tarnel", request id 1,
        // the binding 1.3.6.1.4.1.38783.5.1.1.0 with NULL.
        const std::string refusal(
            "\x30\x2A\x02\x01\x01\x04\x06tarnel"
            "\xA2\x1D\x02\x01\x01\x02\x01\x05\x02\x01\x01"
            "\x30\x12\x30\x10\x06\x0C\x2B\x06\x01\x04\x01\x82\xAE\x7F\x05\x01\x01\x00"
            "\x05\x00",
            44);
        // Hides the member of the same name: in this test the window talks to this socket, not to
        // net-snmp's agent. The thread uses it and the reply by reference, so both are declared
        // before the thread and outlive it.
        net::UdpSocket agent;
        QVERIFY(!agent.Bind("127.0.0.1", 0));
        const int agentPort = agent.LocalAddress().port;
        // Joined however the test ends.
        std::jthread answering([&] {
            std::string request;
            net::SocketAddress sender;
            // The Get, then the seven of the system values, each waited for a bounded time.
            for (int i = 0; i < 8; ++i) {
                // A true result means that nothing was received. The thread then ends, so a window
                // that sends too few requests delays the test by 10 seconds at most.
                if (agent.Receive(std::chrono::seconds(10), request, sender))
                    return;
                // Set anew for each request, because the sender's port need not stay the same
                // between exchanges.
                agent.SetDestination(sender.address, std::to_string(sender.port));
                agent.Send(refusal);
            }
        });
        port->setValue(agentPort);
        showRequest->setChecked(false);
        const QString at = "127.0.0.1:" + QString::number(agentPort);

        QTest::mouseClick(getButton, Qt::LeftButton);
        WaitExchangesEnded(window.get());
        QCOMPARE(Lines(log), QStringList({"SNMP Get:\t1.3.6.1.4.1.38783.5.1.1.0\tFrom: " + at,
                                          "SNMP Error:\t5 genErr index 1"}));

        // The system values are Gets too: seven failures.
        log->clear();
        // The SNMP page is opened first, as a user would have it: the menu item for the system
        // values is disabled while the window is on its first page.
        Find<QTabWidget>(window.get(), "StrankyT")
            ->setCurrentWidget(Find<QWidget>(window.get(), "SnmpTAB"));
        window->getSNMPsystemMNClick();
        WaitExchangesEnded(window.get());
        // After its eighth answer the thread is done, so this returns at once when all the
        // requests came.
        answering.join();
        const QStringList lines = Lines(log);
        QCOMPARE(lines.size(), 14);
        // Each object takes two lines, so member m has its head at 2 * (m - 1) and its error right
        // after: member 3 is at 4 and 5.
        for (int member = 1; member <= 7; ++member) {
            // The OID must be the one asked for. The canned reply carries the binding of the first
            // Get each time, so it cannot be the source.
            QCOMPARE(lines[2 * (member - 1)],
                     "SNMP Get:\t1.3.6.1.2.1.1." + QString::number(member) + ".0\tFrom: " + at);
            QCOMPARE(lines[2 * (member - 1) + 1], QString("SNMP Error:\t5 genErr index 1"));
        }
    }

    void systemValuesReadsSevenObjectsAndRestoresTheFields()
    {
        auto *pages = Find<QTabWidget>(window.get(), "StrankyT");
        pages->setCurrentWidget(Find<QWidget>(window.get(), "SnmpTAB"));
        auto *systemValues = Find<QAction>(window.get(), "getSNMPsystemMN");
        QVERIFY(systemValues->isEnabled());
        // An OID that has nothing to do with the system values, so that the check at the end can
        // tell whether the fields were put back.
        prefix->setText("1.3.6.");
        id->setText("9.9");

        systemValues->trigger();
        WaitExchangesEnded(window.get());

        const QStringList lines = Lines(log);
        QCOMPARE(lines.size(), 14);
        for (int member = 1; member <= 7; ++member)
            QCOMPARE(lines[2 * (member - 1)],
                     "SNMP GET:\t1.3.6.1.2.1.1." + QString::number(member) + ".0\tFrom: " + from);
        QCOMPARE(lines[1], "Response MIB 1:\t" + QString(SnmpdAgent::kSysDescr));
        QCOMPARE(lines[3], "Response MIB 1:\t" + QString(SnmpdAgent::kSysObjectId));
        // Index 5 is the value of member 3, the uptime, which can only be matched by its form.
        QVERIFY2(QRegularExpression("^Response MIB 1:\t\\d+d \\d\\d:\\d\\d:\\d\\d$")
                     .match(lines[5])
                     .hasMatch(),
                 qPrintable(lines[5]));
        // Members 4 to 6 are checked only for having been answered. Member 4 is the contact that
        // setIsLoggedAndTakesEffect writes, so its value depends on which tests ran before.
        for (int line : {7, 9, 11})
            QVERIFY2(lines[line].startsWith("Response MIB 1:\t"), qPrintable(lines[line]));
        QCOMPARE(lines[13], "Response MIB 1:\t" + QString(SnmpdAgent::kSysServices));
        QCOMPARE(prefix->text(), QString("1.3.6."));
        QCOMPARE(id->text(), QString("9.9"));
    }

    // Two characters are one too few: nothing may be sent or logged, not even a failure, and the
    // OID fields must still hold their defaults.
    void systemValuesNeedsAnAddressOfThreeCharacters()
    {
        address->setText("ab");
        Find<QTabWidget>(window.get(), "StrankyT")
            ->setCurrentWidget(Find<QWidget>(window.get(), "SnmpTAB"));
        window->getSNMPsystemMNClick();
        WaitExchangesEnded(window.get());
        QCOMPARE(log->toPlainText(), QString());
        QCOMPARE(prefix->text(), kEnterprise);
        QCOMPARE(id->text(), QString("5.1.1.0"));
    }

    void oidFieldsTakeOnlyDigitsDotsAndEditingKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("prefix") << "OIDprefixLE";
        QTest::newRow("id") << "OIDidLE";
    }

    void oidFieldsTakeOnlyDigitsDotsAndEditingKeys()
    {
        QFETCH(QString, name);
        {
            QLineEdit *field = Find<QLineEdit>(window.get(), qPrintable(name));
            field->clear();
            // Of these keys only 1, the dot, 3 and 5 are kept, which leaves "1.35".
            QTest::keyClicks(field, "1a. 3x-Z,5");
            QCOMPARE(field->text(), QString("1.35"));
            QTest::keyClick(field, Qt::Key_Backspace);
            QCOMPARE(field->text(), QString("1.3"));
            // Return must leave the text alone, Left puts the cursor between the dot and the 3,
            // and the blank is dropped, so the 6 lands there: "1.63".
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Left);
            QTest::keyClick(field, Qt::Key_Space);
            QTest::keyClick(field, Qt::Key_6);
            QCOMPARE(field->text(), QString("1.63"));
            // Home and Delete remove the leading 1. The remaining ".63" shows that the filter
            // looks at single keys, not at whether the OID is well formed.
            QTest::keyClick(field, Qt::Key_Home);
            QTest::keyClick(field, Qt::Key_Delete);
            QCOMPARE(field->text(), QString(".63"));
        }
    }

private:
    std::unique_ptr<SnmpdAgent> agent;
    QString from;
    // Owns all the controls pointed to below.
    std::unique_ptr<TORVENAF> window;
    QLineEdit *address = nullptr, *prefix = nullptr, *id = nullptr, *value = nullptr;
    QSpinBox *port = nullptr;
    QPushButton *getButton = nullptr, *setButton = nullptr;
    QComboBox *valueType = nullptr;
    QPlainTextEdit *log = nullptr;
    QAction *showRequest = nullptr, *showType = nullptr, *timeStamp = nullptr;
};

// The generated main() runs the private slots. moc's output is included after the class because a
// class with Q_OBJECT in a .cpp file has no header through which it could be compiled.
QTEST_MAIN(SnmpTabTest)
#include "tst_snmp.moc"
