// Window rules and utility commands: closing, resizing, tab change, logs, About, firewall.
#include "window_support.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace {

// Key events as the platform delivers them: the modifiers before the key changed them.
void PressShift(QWidget *to)
{
    // The event carries no modifier although Shift is going down, so code that looks only at the
    // event's modifiers would miss the press. sendEvent delivers at once, so the window knows the
    // key state when this returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
}

void ReleaseShift(QWidget *to)
{
    // The release still carries the Shift modifier. Code that trusted the modifiers here would
    // take the key as held.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(to, &release);
}

} // namespace

// The window's contacts with the outside are replaced: questions go to ask, which records them and
// gives the prepared answer, the search for programs looks in tools, and commands are collected in
// ran and not started. A test prepares these, triggers an action or event, and compares both the
// window and what was recorded.
class RulesTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The recorder is renewed before the window starts, because the window is given its
        // address. Questions and answers of an earlier test are gone by then.
        ask = AskRecorder();
        window = StartWindow(&ask);
        // An empty result stands for a program that is not installed. The list is read at the time
        // of the search, so a test can fill tools after the window has started.
        window->setExecutableFinder([this](const QString &name) {
            return tools.contains(name) ? "/usr/sbin/" + name : QString();
        });
        // The commands are appended in the order given, so a test sees the whole sequence even if
        // it came in several calls.
        window->setCommandRunner([this](const std::vector<QStringList> &commands) {
            ran.insert(ran.end(), commands.begin(), commands.end());
        });
        // Clearing comes after the start of the window, so ran holds only what the test itself
        // causes.
        ran.clear();
        tools.clear();
    }
    // The window goes while ask and the lists its callbacks use are still there. Left to the
    // destructor it would outlive them, as members are destroyed in reverse order.
    void cleanup() { window.reset(); }

    void closeConfirmation_data()
    {
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closes");
        QTest::newRow("answered Yes") << false << int(QMessageBox::Yes) << true << true;
        QTest::newRow("answered No") << false << int(QMessageBox::No) << true << false;
        // The prepared answer is No, yet the window must close: this can pass only if the question
        // is skipped.
        QTest::newRow("Shift held") << true << int(QMessageBox::No) << false << true;
    }

    void closeConfirmation()
    {
        QFETCH(bool, shift);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closes);
        ask.answer = QMessageBox::StandardButton(answer);
        // The key goes to an input field and not to the window, so Shift has to count while a
        // child has the focus.
        auto *focus = Find<QWidget>(window.get(), "broadcadrLE");
        if (shift)
            PressShift(focus);
        // close() returns whether the window accepted the close, so the result and the visibility
        // below must agree.
        QCOMPARE(window->close(), closes);
        QCOMPARE(window->isVisible(), !closes);
        QCOMPARE(ask.questions.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(ask.questions[0].text, QString("Do you want to close?"));
            QCOMPARE(ask.questions[0].title, QString("Discovery for Divezor modules"));
            QCOMPARE(ask.questions[0].icon, QMessageBox::Question);
            QCOMPARE(ask.questions[0].buttons, QMessageBox::Yes | QMessageBox::No);
        }
    }

    void shiftReleasedAsksAgain()
    {
        auto *focus = Find<QWidget>(window.get(), "usernameLE");
        PressShift(focus);
        // After the release the window has to forget the key. If it still took Shift as held, it
        // would close without a question and both checks below would fail.
        ReleaseShift(focus);
        ask.answer = QMessageBox::No;
        QVERIFY(!window->close());
        QCOMPARE(ask.questions.size(), 1);
    }

    void exitNeverAsks()
    {
        // If Exit did ask, this answer would keep the window open and the loop would run until the
        // time limit.
        ask.answer = QMessageBox::No;
        // The trigger is queued to run inside exec(). Asking an event loop to quit before it has
        // started has no effect, so a direct call would leave the test waiting.
        QTimer::singleShot(0, window.get(),
                           [this] { Find<QAction>(window.get(), "MenuItem4")->trigger(); });
        QTimer bound; // ends the loop if Exit did not
        bound.setSingleShot(true);
        // Code 1 marks the time limit, so the comparison with 0 tells a real exit from a forced
        // one.
        connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        bound.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(ask.questions.size(), 0);
    }

    void resizeRefitsOnlyTheLastColumn()
    {
        auto *grid = Find<QTableWidget>(window.get(), "NajdeneSG");
        grid->setColumnWidth(1, 200); // the user sized a column
        const int lastBefore = grid->columnWidth(5);
        window->setClientSize(786, 405);
        // The window system may apply a new size later, so the width is retried before the columns
        // are compared.
        QTRY_COMPARE(window->width(), 786);
        // At this width the last column must stay as it was; the larger width below is where it
        // has to be fitted again.
        QCOMPARE(grid->columnWidth(5), lastBefore);
        QCOMPARE(grid->columnWidth(1), 200);

        window->setClientSize(900, 405);
        QTRY_COMPARE(window->width(), 900);
        int used = 0;
        for (int c = 0; c < 5; ++c)
            used += grid->columnWidth(c);
        QCOMPARE(grid->columnWidth(1), 200);
        // The last column takes what columns 0 to 4 leave of the grid, less 4 pixels. With a grid
        // of 800 and 600 used, it would be 196. The width set by hand for column 1 is part of the
        // sum and stays untouched.
        QCOMPARE(grid->columnWidth(5), grid->width() - used - 4);
        // Without this check the test could pass on a column that already had the right width and
        // was not refitted.
        QVERIFY(grid->columnWidth(5) != lastBefore);
    }

    void anchoredControlsFollowTheWindow()
    {
        auto *discovery = Find<QWidget>(window.get(), "DiscoveryB");
        auto *password = Find<QWidget>(window.get(), "passLE");
        auto *grid = Find<QWidget>(window.get(), "NajdeneSG");
        const QRect buttonBefore = discovery->geometry(), passBefore = password->geometry();
        const QSize gridBefore = grid->size();
        window->setClientSize(899, 505);
        QTRY_COMPARE(window->width(), 899);
        // The grid's height is awaited separately, since the controls may be laid out after the
        // window has its new width.
        QTRY_VERIFY(grid->height() > gridBefore.height());
        // The three controls show three kinds of anchoring: the grid stretches with both edges,
        // the button keeps its x and follows the bottom, and the password field follows the right
        // edge at a constant width.
        QCOMPARE(grid->width() - gridBefore.width(), 100);
        QCOMPARE(discovery->x(), buttonBefore.x());
        // The button's shift is compared with the grid's own growth in height, so the gap between
        // them stays the same without a fixed number here.
        QCOMPARE(discovery->y() - buttonBefore.y(), grid->height() - gridBefore.height());
        QCOMPARE(password->x() - passBefore.x(), 100);
        QCOMPARE(password->width(), passBefore.width());
    }

    void restoreDefaultWindowSize()
    {
        window->setClientSize(1000, 600);
        QTRY_COMPARE(window->width(), 1000);
        Find<QAction>(window.get(), "restorewinsizeMN")->trigger();
        QTRY_COMPARE(window->width(), 787);
        // The default height of 405 is that of the area below the menu bar, so the bar's height is
        // taken off the window's before comparing.
        QCOMPARE(window->height() - window->menuBar()->sizeHint().height(), 405);
    }

    void tabChangeRule()
    {
        auto *pages = Find<QTabWidget>(window.get(), "StrankyT");
        auto *system = Find<QAction>(window.get(), "getSNMPsystemMN");
        QVERIFY(!system->isEnabled());
        // The item is enabled on page 3 and disabled on page 4. Page 3 is chosen again afterwards
        // so that the item is enabled when the program changes the page.
        pages->setCurrentIndex(3); // the user picks SNMP
        QVERIFY(system->isEnabled());
        pages->setCurrentIndex(4);
        QVERIFY(!system->isEnabled());
        pages->setCurrentIndex(3);
        // A page made active by the program leaves the item as it was.
        divezor::PostReportCode(divezor::rcNoPortPermission);
        QVERIFY(ProcessUntil([&] { return pages->currentIndex() == 6; }));
        // Leaving page 3 by hand would have disabled the item. It is still enabled, so the rule
        // for a user's change was not applied to the program's.
        QVERIFY(system->isEnabled());
    }

    // No row names DataMO or LastdataMO, so these two have to keep their text on whatever page the
    // command is used.
    void clearLogByTab_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("cleared");
        QTest::newRow("Discovery") << 0 << "";
        QTest::newRow("Data HTTP") << 1 << "";
        QTest::newRow("Modbus") << 2 << "ModMO";
        QTest::newRow("SNMP") << 3 << "snmpMO";
        QTest::newRow("SNMP Trap") << 4 << "TrapMO";
        QTest::newRow("HTTP server") << 5 << "HttpMO";
        QTest::newRow("Log") << 6 << "LogMemo";
    }

    void clearLogByTab()
    {
        QFETCH(int, page);
        QFETCH(QString, cleared);
        const QStringList memos = {"DataMO", "ModMO",      "snmpMO", "TrapMO",
                                   "HttpMO", "LastdataMO", "LogMemo"};
        // All seven memos are filled, not just the one to be cleared, so clearing a wrong one or
        // one too many also shows.
        for (const QString &name : memos)
            SetMemoText(Find<QWidget>(window.get(), qPrintable(name)), "kept");
        Find<QTabWidget>(window.get(), "StrankyT")->setCurrentIndex(page);
        Find<QAction>(window.get(), "clearlogMN")->trigger();
        for (const QString &name : memos)
            QCOMPARE(MemoText(Find<QWidget>(window.get(), qPrintable(name))),
                     name == cleared ? QString() : QString("kept"));
    }

    void aboutBox()
    {
        Find<QAction>(window.get(), "MenuItem5")->trigger();
        // The box goes through the same recorder as the questions, so the test can read it without
        // a dialog waiting for a click.
        QCOMPARE(ask.questions.size(), 1);
        const auto &about = ask.questions[0];
        QCOMPARE(about.icon, QMessageBox::Information);
        QCOMPARE(about.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(about.title, QString("Discovery for Divezor modules"));
        // The checks below go by position, so a line added to or removed from the box shifts them
        // and changes the count of 10.
        const QStringList lines = about.text.split("\r\n");
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[0], QString("Discovery and debug application for Divezor controllers"));
        QVERIFY2(
            QRegularExpression(
                R"(^Version: \d+\.\d+\.\d+\.\d+, Compiled: \d{4}-\d\d-\d\d at \d\d:\d\d:\d\d$)")
                .match(lines[1])
                .hasMatch(),
            qPrintable(lines[1]));
        // These two lines may hold any text; the test only needs them not to be empty.
        QVERIFY(!lines[2].isEmpty() && !lines[3].isEmpty());
        QCOMPARE(lines[4], QString());
        // The version is the one of the Qt headers this test is built with, joined to the literal
        // at compile time, so a change of Qt needs no edit here.
        QVERIFY2(lines[5].startsWith("Qt " QT_VERSION_STR ", "), qPrintable(lines[5]));
        QVERIFY2(lines[6].startsWith(' '), qPrintable(lines[6]));
        QCOMPARE(lines[7], QString());
        QCOMPARE(lines[8], QString("Open following ports at firewall:"));
        QCOMPARE(lines[9], QString("30303, 1080, 502, 162, 161."));
    }

    void windowsFirewallParameters()
    {
        // The path contains spaces, so the command works only with quotes around the program.
        const QString path = "C:\\Program Files\\Divezor Tools\\divezor-discovery.exe";
        // One rule is for incoming and one for outgoing traffic. A single & runs the second even
        // if the first fails, while && exits only after the second succeeds. As /k keeps the
        // console open, an error there stays readable.
        QCOMPARE(FirewallParameterText(path),
                 "/k \"netsh advfirewall firewall add rule name=\"Zelvor Discovery for Divezor "
                 "Controllers\" "
                 "dir=in action=allow program=\"" +
                     path +
                     "\" enable=yes & netsh advfirewall firewall add rule "
                     "name=\"Zelvor Discovery for Divezor Controllers\" dir=out action=allow "
                     "program=\"" +
                     path + "\" enable=yes && exit\"");
    }

    void linuxFirewall_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<QStringList>>("expected");
        // One ufw command covers one protocol, so the two UDP ports share a command, joined by a
        // comma, and the TCP port needs another.
        const QStringList ufwUdp = {"pkexec",
                                    "ufw",
                                    "allow",
                                    "proto",
                                    "udp",
                                    "to",
                                    "any",
                                    "port",
                                    "30303,1162",
                                    "comment",
                                    "Zelvor Discovery for Divezor Controllers"};
        const QStringList ufwTcp = {"pkexec",
                                    "ufw",
                                    "allow",
                                    "proto",
                                    "tcp",
                                    "to",
                                    "any",
                                    "port",
                                    "1081",
                                    "comment",
                                    "Zelvor Discovery for Divezor Controllers"};
        // Both tools are present here and only ufw commands are expected, which fixes the
        // preference between them.
        QTest::newRow("ufw") << QStringList{"ufw", "firewall-cmd"} << int(QMessageBox::Yes)
                             << QList<QStringList>{ufwUdp, ufwTcp};
        // A permanent firewalld rule is not active until a reload, so the second command is needed
        // and has to come last.
        QTest::newRow("firewalld")
            << QStringList{"firewall-cmd"} << int(QMessageBox::Yes)
            << QList<QStringList>{{"pkexec", "firewall-cmd", "--permanent", "--add-port=30303/udp",
                                   "--add-port=1081/tcp", "--add-port=1162/udp"},
                                  {"pkexec", "firewall-cmd", "--reload"}};
        QTest::newRow("answered No")
            << QStringList{"ufw"} << int(QMessageBox::No) << QList<QStringList>{};
        // The answer in this row is not used: with no tool to run, no question is asked.
        QTest::newRow("no tool") << QStringList{} << int(QMessageBox::Yes) << QList<QStringList>{};
    }

    void linuxFirewall()
    {
#ifdef Q_OS_WIN
        QSKIP("Linux firewall tools");
#endif
        QFETCH(QStringList, present);
        QFETCH(int, answer);
        QFETCH(QList<QStringList>, expected);
        tools = present;
        ask.answer = QMessageBox::StandardButton(answer);
        // These ports differ from the 1080 and 162 named in the About box. The expected commands
        // can match only if the ports are read from the fields.
        Find<QSpinBox>(window.get(), "httpporte")->setValue(1081);
        Find<QSpinBox>(window.get(), "trapporte")->setValue(1162);
        auto *log = Find<LogView>(window.get(), "LogMemo");
        // The start message has to go first, since the checks below look at the very beginning of
        // the log or expect it empty.
        log->clear();
        Find<QAction>(window.get(), "FwOpenmn")->trigger();

        QCOMPARE(QList<QStringList>(ran.begin(), ran.end()), expected);
        // One question covers all commands of a tool, also when two of them are to be run.
        QCOMPARE(ask.questions.size(), present.isEmpty() ? 0 : 1);
        if (present.isEmpty()) {
            // Nothing to run with: the ports to let in are logged.
            const QString text = log->toPlainText();
            QVERIFY2(text.startsWith("No firewall tool (ufw, firewall-cmd) found.") &&
                         text.contains("30303/udp") && text.contains("1081/tcp") &&
                         text.contains("1162/udp"),
                     qPrintable(text));
        } else if (answer == QMessageBox::No) {
            // A refusal leaves no trace: no command was recorded above and nothing is logged.
            QCOMPARE(log->toPlainText(), QString());
        } else {
            QVERIFY(log->toPlainText().startsWith("Allow in firewall - executing:\n"));
            QVERIFY(log->toPlainText().contains(expected.first().join(' ')));
        }
    }

    void makersWebPage()
    {
        QStringList opened;
        // The opener writes into a list local to this test, so the action must not be triggered
        // after the test returns.
        window->setUrlOpener([&](const QString &url) { opened << url; });
        auto *web = Find<QAction>(window.get(), "webzelvormn");
        web->trigger();
        // A local file is not a web page. The action is triggered four times in this test and
        // three pages are expected, with no file among them.
        window->setMakerWebPage("file:///etc/passwd");
        web->trigger();
        window->setMakerWebPage("http://divezor.example/devices");
        // The caption ends in two spaces after the page's own text, and they are not part of what
        // is opened.
        QCOMPARE(web->text(), QString("http://divezor.example/devices  "));
        web->trigger();
        // The caption shows the address as it is; its text without accelerator marks.
        window->setMakerWebPage("https://divezor.example/?a=1&b=2");
        // Qt derives this text from the caption by removing accelerator marks. The ampersand
        // survives only if the caption holds it doubled; a single one would be taken as a mark and
        // lost.
        QCOMPARE(web->iconText(), QString("https://divezor.example/?a=1&b=2"));
        web->trigger();
        QCOMPARE(opened, QStringList({"https://divezor.example/", "http://divezor.example/devices",
                                      "https://divezor.example/?a=1&b=2"}));
    }

private:
    std::unique_ptr<TORVENAF> window;
    AskRecorder ask;
    QStringList tools;
    std::vector<QStringList> ran;
};

QTEST_MAIN(RulesTest)
#include "tst_rules.moc"
