// The window as the user first meets it: controls, menus, defaults and the start-up chain.
#include "window_support.h"

#include "comm/report.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <string>

// Checks what a new window offers before anything is sent: texts, ranges, menus, page order and
// the reports of the start-up chain. Most tests only read the window that init() made. Those that
// watch creation itself first destroy that window and wait for its listeners to go, since two
// windows would compete for the same ports.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The flag is global and outlives the window, so a test that stopped halfway through
        // switching it could otherwise add debug lines to the next test's log.
        divezor::DebugLogging = false;
        // A fixed list of serial ports keeps the tests independent of the machine. spinsAndLists
        // expects these three in this order.
        window = StartWindow(nullptr, {"/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyACM0"});
    }
    void cleanup() { window.reset(); }

    void logHoldsOneStampedAddressLine()
    {
        const QStringList lines = Lines(Find<LogView>(window.get(), "LogMemo"));
        QCOMPARE(lines.size(), 1);
        // At least one address, each followed by a comma, the last one too. The time stamp has to
        // be there although the setting that stamps the log is off at the start.
        static const QRegularExpression line(
            R"(^\d{8}-\d{6}\.\d{3}\tLocal Addresses:((\d{1,3}\.){3}\d{1,3},)+$)");
        QVERIFY2(line.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    }

    void startupChainOrder()
    {
        // Creation posts 2001 and showing posts the address line; 2001 then posts 1089, 1090.
        window.reset();
        // The old window's listeners must have ended before another window starts its own.
        WaitListenersGone();
        auto created = std::make_unique<TORVENAF>();
        UseFreeListenerPorts(created.get());
        QList<int> applied;
        // Connecting after construction misses nothing: posted reports are delivered only when the
        // event loop runs, and that happens first in the wait below.
        connect(created.get(), &TORVENAF::reportApplied, [&](int code) { applied << code; });
        created->show();
        QVERIFY(ProcessUntil([&] { return applied.size() >= 4; }));
        QCoreApplication::processEvents();
        // The listeners' own reports follow.
        QCOMPARE(applied.mid(0, 4),
                 QList<int>({divezor::rcStartup, divezor::rcLogStamped, divezor::rcStartPushServer,
                             divezor::rcStartTrapListener}));
    }

    void windowAndPages()
    {
        QCOMPARE(window->windowTitle(), QString("Discovery for Divezor modules"));
        auto *pages = Find<QTabWidget>(window.get(), "StrankyT");
        QVERIFY(pages);
        // The names and captions run in parallel, one pair per page in tab order. The tests look
        // pages up by object name, so a caption can change without touching them.
        const char *names[] = {"DiscoveryTAB", "XMLsTAB", "ModbusTAB", "SnmpTAB",
                               "TrapTAB",      "HttpTAB", "LogTAB"};
        const char *captions[] = {"Discovery", "Data HTTP",   "Modbus", "SNMP",
                                  "SNMP Trap", "HTTP server", "Log"};
        QCOMPARE(pages->count(), 7);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), QString(names[i]));
            QCOMPARE(pages->tabText(i), QString(captions[i]));
        }
        QCOMPARE(pages->currentWidget()->objectName(), QString("DiscoveryTAB"));
        QCOMPARE(window->statusBar()->objectName(), QString("HSB"));
    }

    // Each row names a control, the text it must show and its hint. Blanks at the ends of a hint
    // are part of the comparison, and so is the "&" that marks a button's shortcut letter.
    void controlDefaults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        // The control's name doubles as the row's label in the test output. The strings are
        // decoded as UTF-8 because some hints contain "№".
        auto row = [](const char *name, const char *text, const char *hint) {
            QTest::newRow(name) << QString(name) << QString::fromUtf8(text)
                                << QString::fromUtf8(hint);
        };
        row("DiscoveryB", "Start &Discovery", " Look for Devices on the Local Network ");
        row("broadcadrLE", "255.255.255.255",
            " Broadcast address, if you have more Network interfaces, use something like "
            "192.168.1.255 ");
        row("usernameLE", "admin", "");
        row("passLE", "pomyx", "");
        row("deviceaddrportLE", "", "enter device IP address and HTTP port  (192.168.1.2:80) ");
        row("Button1", "&Get status.xml",
            " receive status.xml from device listed above with user name and password listed on "
            "the Discovery tab ");
        // The default request carries the user name and password of the usernameLE and passLE
        // rows, so a change to either default concerns this text too.
        row("httpcmdMO", "GET /status.xml?a=admin:pomyx HTTP/1.1", " Custom HTTP command ");
        row("dechuncb", "Decode &Chunked", " decode CHUNKED data ");
        row("Button2", "Send and Sho&w", " Send Custom HTTP command and Show response ");
        row("ghttpLB", "0 B", " Size of last data received ");
        row("ModBtn", "Send &Modbus RTU", " Send and Receive Modbus data ");
        row("devHexED", "01", "device ID № in HEX ");
        row("funcHexED", "03", "function № in HEX ");
        // Fields devHexED to dataHexED are the hex side of the spin boxes in spinsAndLists: 01 is
        // 1, 03 is 3, 03E8 is 1000 and 0008 is 8.
        row("regHexED", "03E8", "register № in HEX ");
        row("dataHexED", "0008", " length or data № in HEX ");
        row("adre", "", " IP Address or Hostname ");
        row("snmpaddrLE", "", " IP Address or Hostname ");
        // Prefix and id join to 1.3.6.1.4.1.38783.5.1.1.0. The prefix must keep its final dot,
        // since nothing else separates the two.
        row("OIDprefixLE", "1.3.6.1.4.1.38783.", "");
        row("OIDidLE", "5.1.1.0", "");
        row("snmpGetB", "SNMP &Get", "");
        row("readComLE", "tarnel", "");
        row("writeComLE", "vostrim", "");
        row("snmpValueLE", "1", "");
        row("snmpSetB", "S&NMP Set", "");
        row("trapstart", "Start SNMP &Trap Server", "");
        row("trapstop", "Sto&p SNMP Trap Server", "");
        row("httpstartB", "Start &HTTP Server", "");
        row("HttpStopB", "S&top HTTP Server", "");
        row("PostResponseED", "set FIN", " Response to POST ");
        row("httpsLB", "0 B", " Size of last data received ");
        row("LastdataMO", "Last data received",
            " Last datata received by HTTP server (Double Click or [Enter] to maximize / "
            "restore) ");
        row("DataMO", "", "");
        row("ModMO", "", "");
        row("snmpMO", "", " HTTP server communication log ");
        row("TrapMO", "", " SNMP Trap receive log  ");
    }

    void controlDefaults()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        auto *widget = Find<QWidget>(window.get(), qPrintable(name));
        QString shown;
        // The widget's class decides where its text is read. QAbstractButton covers push buttons
        // and check boxes alike, and memos go through MemoText() because the log view is not a
        // QPlainTextEdit.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            shown = button->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            shown = edit->text();
        else if (qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<LogView *>(widget))
            shown = MemoText(widget);
        else if (auto *label = qobject_cast<QLabel *>(widget))
            shown = label->text();
        QCOMPARE(shown, text);
        QCOMPARE(widget->toolTip(), hint);
        // The same hint has to appear as a tooltip and in the status bar.
        QCOMPARE(widget->statusTip(), hint);
    }

    void spinsAndLists()
    {
        struct Spin {
            const char *name;
            int min, max, value;
        };
        const Spin spins[] = {
            {"devSPE", 0, 255, 1},        {"funcSPE", 0, 255, 3},
            {"regSPE", 0, 65535, 1000},   {"dataSPE", 0, 65535, 8},
            {"prte", 1, 65534, 502},      {"smnpporte", 1, 65534, 161},
            {"trapporte", 1, 65534, 162}, {"httpporte", 1, 65534, 1080},
        };
        // The listeners' ports as the window is created, before a test points them elsewhere.
        QMap<QString, int> listenerPorts;
        // init()'s window already has other listener ports, so the true defaults can only be read
        // from a window that StartWindow() has not touched.
        window.reset();
        WaitListenersGone();
        {
            // Gone before its start-up chain runs.
            TORVENAF created;
            // Read without running the event loop, so the start-up chain has not begun and no
            // listener opens the default ports.
            for (const char *name : {"trapporte", "httpporte"})
                listenerPorts[name] = Find<QSpinBox>(&created, name)->value();
        }
        // A window as init() makes it, for the remaining checks.
        window = StartWindow(nullptr, {"/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyACM0"});
        for (const Spin &s : spins) {
            auto *spin = Find<QSpinBox>(window.get(), s.name);
            QVERIFY2(spin, s.name);
            QCOMPARE(spin->minimum(), s.min);
            QCOMPARE(spin->maximum(), s.max);
            // The trap and HTTP ports come from the values noted above and the others from the
            // live spin box: 162 and 1080 are compared although this window uses different ports.
            QCOMPARE(listenerPorts.value(s.name, spin->value()), s.value);
        }
        struct List {
            const char *name;
            int count;
            QString current;
        };
        // Count and preselected entry of each list. The serial ports come from the list handed to
        // StartWindow(), with its first entry selected.
        const List lists[] = {
            {"MbCpCB", 3, "/dev/ttyUSB1"},
            {"MbSpdCB", 12, "19200"},
            {"MbDbitCB", 6, "8"},
            {"MbParCB", 5, "E"},
            {"MbSbitCB", 3, "1"},
            {"ModFmCB", 7, "integer (int 16)"},
            {"ModEndianCB", 4, "Big Endian (ABCD)"},
            {"snmpvaluecb", 14, "INTEGER"},
        };
        for (const List &l : lists) {
            auto *list = Find<QComboBox>(window.get(), l.name);
            QVERIFY2(list, l.name);
            QCOMPARE(list->count(), l.count);
            QCOMPARE(list->currentText(), l.current);
            // Fixed choices only: the user cannot type a value that is not in the list.
            QVERIFY(!list->isEditable());
        }
        auto *ports = Find<QComboBox>(window.get(), "MbCpCB");
        QCOMPARE(ports->itemText(1), QString("/dev/ttyS0"));
        QCOMPARE(ports->itemText(2), QString("/dev/ttyACM0"));
        QCOMPARE(Find<QLineEdit>(window.get(), "passLE")->echoMode(), QLineEdit::Password);
        QVERIFY(!Find<QCheckBox>(window.get(), "dechuncb")->isChecked());
    }

    // isHidden() tells whether a control was itself hidden. isVisible() would be false for both
    // groups, because the Modbus page is not the one showing.
    void rtuModeAtStart()
    {
        QVERIFY(!window->modbusTcpMode());
        for (const char *name : {"MbCpCB", "MbSpdCB", "MbDbitCB", "MbParCB", "MbSbitCB"})
            QVERIFY2(!Find<QWidget>(window.get(), name)->isHidden(), name);
        for (const char *name : {"adre", "prte"})
            QVERIFY2(Find<QWidget>(window.get(), name)->isHidden(), name);
    }

    void transportSwitch()
    {
        auto *tcp = Find<QAction>(window.get(), "MobTcpMN");
        auto *rtu = Find<QAction>(window.get(), "ModRtuMN");
        auto *button = Find<QPushButton>(window.get(), "ModBtn");
        tcp->trigger();
        QVERIFY(window->modbusTcpMode());
        // The two items exclude each other, and the button's caption and the shown fields follow
        // the choice.
        QVERIFY(tcp->isChecked() && !rtu->isChecked());
        QCOMPARE(button->text(), QString("Send &Modbus TCP"));
        QVERIFY(Find<QWidget>(window.get(), "MbSbitCB")->isHidden());
        QVERIFY(!Find<QWidget>(window.get(), "adre")->isHidden());
        tcp->trigger(); // choosing the selected item again keeps it
        QVERIFY(tcp->isChecked() && window->modbusTcpMode());
        rtu->trigger();
        // The way back must undo the whole switch: mode, caption and the TCP fields.
        QVERIFY(!window->modbusTcpMode());
        QCOMPARE(button->text(), QString("Send &Modbus RTU"));
        QVERIFY(Find<QWidget>(window.get(), "adre")->isHidden());
    }

    // Uses findChild() to see what exists at a given moment; it only looks, and gives null for a
    // control not made yet. Find() cannot replace it here, since other tests get ModBtn through
    // Find() without opening the page.
    void pagesMakeTheirControlsWhenFirstOpened()
    {
        // The start makes what shows something at once; the Modbus page, the last upload's
        // memo and the tables that only traffic fills wait.
        for (const char *name : {"ModBtn", "LastdataMO", "PushTable", "TrapSources"})
            QVERIFY2(!window->findChild<QWidget *>(name), name);
        // A transport chosen in the menu before the page is opened is the one it shows.
        Find<QAction>(window.get(), "MobTcpMN")->trigger();
        auto *pages = Find<QTabWidget>(window.get(), "StrankyT");
        pages->setCurrentWidget(Find<QWidget>(window.get(), "ModbusTAB"));
        // Opening the page must both make the button and show it, so a null pointer is tested
        // before its visibility.
        auto *button = window->findChild<QPushButton *>("ModBtn");
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), QString("Send &Modbus TCP"));
        QVERIFY(window->findChild<QWidget *>("adre")->isVisible());
        auto *ports = window->findChild<QComboBox *>("MbCpCB");
        QVERIFY(ports->isHidden());
        // The port list was given to the window before this page existed, and it must be filled in
        // when the page is made.
        QCOMPARE(ports->count(), 3);
        QCOMPARE(window->findChild<QLineEdit *>("regHexED")->text(), QString("03E8"));
        QVERIFY(window->findChild<QWidget *>("ModbusMatrix")->isVisible());

        // The second page that is filled late: the memo must already hold its initial text and the
        // table must show.
        pages->setCurrentWidget(Find<QWidget>(window.get(), "HttpTAB"));
        auto *last = window->findChild<QPlainTextEdit *>("LastdataMO");
        QVERIFY(last && last->isVisible());
        QCOMPARE(last->toPlainText(), QString("Last data received"));
        QVERIFY(window->findChild<QWidget *>("PushTable")->isVisible());
    }

    void serialRefreshWithoutPorts()
    {
        // The lister is replaced after start-up, so the refresh must ask it again and drop the old
        // entries. An empty combo box has index -1.
        window->setSerialPortLister([] { return QStringList(); });
        Find<QAction>(window.get(), "SerPortRefrMN")->trigger();
        auto *ports = Find<QComboBox>(window.get(), "MbCpCB");
        QCOMPARE(ports->count(), 0);
        QCOMPARE(ports->currentIndex(), -1);
    }

    void menus()
    {
        // One row per menu action, found by object name; the captions must match exactly.
        struct Item {
            const char *name;
            const char *caption;
            bool enabled, checkable, checked;
        };
        // In a caption "&&" stands for one visible "&". The item for the SNMP system values starts
        // disabled because the window opens on the Discovery page, and of the repeat rates only
        // the 1 s item starts checked.
        const Item items[] = {
            {"MenuItem6", "Start Discovery", true, false, false},
            {"restorewinsizeMN", "Restore default window size", true, false, false},
            {"MenuItem4", "Exit", true, false, false},
            {"getlogcsvMN", "Generate HTTP request to download Log.csv", true, false, false},
            {"getSNMPsystemMN", "Get SNMP System 1-7 OID'S", false, false, false},
            {"clearlogMN", "Clear Log window", true, false, false},
            {"modrepeatMN", "Repeat Modbus Command", true, true, false},
            {"SnmpRepeatMN", "Repeat SNMP Request", true, true, false},
            {"MenuItem14", "Command Repeat Rate", false, false, false},
            {"MenuItem12", "0.2s Repeat", true, true, false},
            {"MenuItem9", "1s Repeat", true, true, true},
            {"MenuItem10", "3s Repeat", true, true, false},
            {"MenuItem11", "5s Repeat", true, true, false},
            {"MenuItem13", "10s Repeat", true, true, false},
            {"MenuItem8", "60s Repeat", true, true, false},
            {"SerPortRefrMN", "Refresh Serial ports", true, false, false},
            {"DebugMN", "Log Debug messages", true, true, false},
            {"UDPbindMN", "Bind to all Local Addresses", true, true, true},
            {"AddAdminMN", "Open WEB page with default creditials", true, true, false},
            {"AutoFwMN", "Automatically get Model and Firmware", true, true, true},
            {"TmDtStMN", "Add Time&&Date stamp to log", true, true, false},
            {"ModRtuMN", "Modbus RTU", true, true, true},
            {"MobTcpMN", "Modbus TCP", true, true, false},
            {"ShowModcMN", "Show Modbus command", true, true, true},
            {"ModRawMN", "Show RAW Modbus response", true, true, false},
            {"showSNMPMN", "Show SNMP Request (GET)", true, true, true},
            {"SNMPvalTypeMN", "Show SNMP value type on Response", true, true, false},
            {"FwOpenmn", "Allow this program in Windows Firewall!", true, false, false},
            {"Separator5", "|", false, false, false},
            {"webzelvormn", "https://divezor.example/  ", true, false, false},
            {"MenuItem5", "&About", true, false, false},
            {"copyMNI", "Copy [CTRL + C]", true, false, false},
            {"CopyRowMNI", "Copy selected Row", true, false, false},
            {"CopyAllMNI", "Copy all Data", true, false, false},
        };
        for (const Item &item : items) {
            auto *action = Find<QAction>(window.get(), item.name);
            QVERIFY2(action, item.name);
            QCOMPARE(action->text(), QString(item.caption));
            // The item's name is the failure message, as the line number alone would not tell
            // which row of the loop failed.
            QVERIFY2(action->isEnabled() == item.enabled, item.name);
            QVERIFY2(action->isCheckable() == item.checkable, item.name);
            QVERIFY2(action->isChecked() == item.checked, item.name);
        }
        QVERIFY(Find<QAction>(window.get(), "FwOpenmn")->isVisible());
        QCOMPARE(Find<QAction>(window.get(), "DebugMN")->statusTip(),
                 QString(" Add debug messages to log "));

        // The rate items are one radio group.
        Find<QAction>(window.get(), "MenuItem10")->trigger();
        // Choosing the 3 s rate must also clear the 1 s item that was checked at the start.
        QVERIFY(Find<QAction>(window.get(), "MenuItem10")->isChecked());
        QVERIFY(!Find<QAction>(window.get(), "MenuItem9")->isChecked());
    }

    void menuBarOrder()
    {
        QStringList entries;
        for (QAction *action : window->menuBar()->actions())
            entries << action->text();
        QCOMPARE(entries, QStringList({"&File", "&Tools", "&Settings", "|"}));
        // The entries at the right edge are a second menu bar placed in the corner of the first,
        // so they do not appear among the first one's actions.
        auto *right = qobject_cast<QMenuBar *>(window->menuBar()->cornerWidget(Qt::TopRightCorner));
        QVERIFY(right);
        QStringList rightEntries;
        for (QAction *action : right->actions())
            rightEntries << action->objectName();
        QCOMPARE(rightEntries, QStringList({"webzelvormn", "MenuItem5"}));
    }

    void settingsMirrors()
    {
        auto *debug = Find<QAction>(window.get(), "DebugMN");
        auto *bind = Find<QAction>(window.get(), "UDPbindMN");
        // The flags must agree with the menu's initial check marks: debug messages off, binding to
        // all addresses on.
        QVERIFY(!divezor::DebugLogging.load());
        QVERIFY(divezor::BindAllLocal.load());
        debug->trigger();
        bind->trigger();
        QVERIFY(divezor::DebugLogging.load());
        QVERIFY(!divezor::BindAllLocal.load());
        // The second round tests the way back and also restores the globals. init() resets only
        // DebugLogging, so BindAllLocal would otherwise stay changed for later tests.
        debug->trigger();
        bind->trigger();
        QVERIFY(!divezor::DebugLogging.load());
        QVERIFY(divezor::BindAllLocal.load());
    }

    void gridAndTimers()
    {
        auto *grid = Find<QTableWidget>(window.get(), "NajdeneSG");
        QCOMPARE(grid->columnCount(), 6);
        // Nine rows with the header counted, which means eight rows for devices.
        QCOMPARE(grid->rowCount() + 1, 9); // the header is the grid's first row
        QStringList headers;
        for (int c = 0; c < 6; ++c)
            headers << grid->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, QStringList({"№ ", " Hostname", " Serial / MAC", " Address", " Model",
                                       " Firmware"}));
        // Both repeat timers exist from the start with an interval of 100 ms, but must not run
        // before a repeat is asked for.
        for (const char *name : {"modbustimer", "snmptimer"}) {
            auto *timer = Find<QTimer>(window.get(), name);
            QVERIFY2(timer, name);
            QCOMPARE(timer->interval(), 100);
            QVERIFY(!timer->isActive());
        }
        QVERIFY(Find<QMenu>(window.get(), "najdenePM"));
    }

    void memosShowTheirFixedWidthFont()
    {
        struct Memo {
            const char *name, *tab;
        };
        const Memo memos[] = {
            {"LogMemo", "LogTAB"}, {"TrapMO", "TrapTAB"}, {"ModMO", "ModbusTAB"},
            {"DataMO", "XMLsTAB"}, {"HttpMO", "HttpTAB"}, {"LastdataMO", "HttpTAB"},
            {"snmpMO", "SnmpTAB"},
        };
        auto *pages = Find<QTabWidget>(window.get(), "StrankyT");
        for (const Memo &m : memos) {
            // A memo is visible only while its page is current, so each page is opened before its
            // memo is checked.
            pages->setCurrentWidget(Find<QWidget>(window.get(), m.tab));
            auto *memo = Find<QWidget>(window.get(), m.name);
            QVERIFY2(memo->isVisible(), m.name);
            // families() returns the names that were asked for, not the font found on the machine,
            // so this also holds where Lucida Console is not installed.
            QCOMPARE(memo->font().families().value(0), QString("Lucida Console"));
            QCOMPARE(memo->font().pointSize(), 8);
        }
    }

    // One row for each kind of memo, the log view and the plain text edit. The code is the report
    // code that sends a line to that memo.
    void memoFilledWhileHiddenShowsItsLastLine_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("code");
        QTest::newRow("log view") << "LogMemo" << "LogTAB" << int(divezor::rcLogStamped);
        QTest::newRow("text edit") << "DataMO" << "XMLsTAB" << int(divezor::rcHttpLine);
    }

    void memoFilledWhileHiddenShowsItsLastLine()
    {
        // Lines that came while a memo's tab was never open: the memo shows the last of them
        // when the tab opens, though it then takes its real size and its own font, larger here
        // than the tab's.
        QFETCH(QString, memo);
        QFETCH(QString, tab);
        QFETCH(int, code);
        auto *page = Find<QWidget>(window.get(), qPrintable(tab));
        // The common base of both memo kinds, which is enough to reach the scroll bar.
        auto *view = Find<QAbstractScrollArea>(window.get(), qPrintable(memo));
        // At 4 points the lines are laid out lower than at the memo's own 8. Opening the tab makes
        // the text taller, so a scroll position that was the end before no longer is, unless the
        // memo moves it.
        page->setFont(QFont(QString(), 4));
        constexpr int kLines = 300;
        for (int i = 0; i < kLines; ++i)
            divezor::PostReport("line " + std::to_string(i), code);
        QVERIFY(ProcessUntil([&] { return MemoText(view).contains("line 299"); }));
        QScrollBar *bar = view->verticalScrollBar();
        // The memo must already stand at its end while hidden; the macro retries because scrolling
        // may follow the text a little later.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        QVERIFY(!view->isVisible());
        Find<QTabWidget>(window.get(), "StrankyT")->setCurrentWidget(page);
        QVERIFY(view->isVisible());
        QCOMPARE(view->font().pointSize(), 8);
        QVERIFY(bar->maximum() > 0);
        // Compared straight after the switch with no further wait, so the memo has to be at its
        // last line as soon as it is shown. The check of the maximum above rules out that 0 equals
        // 0.
        QCOMPARE(bar->value(), bar->maximum());
    }

private:
    // Made anew by init() for each test and data row; three tests replace or drop it on the way.
    std::unique_ptr<TORVENAF> window;
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
