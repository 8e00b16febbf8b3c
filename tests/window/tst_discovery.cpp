// The Discovery tab through the window: searches against the controller emulator on
// loopback (the query goes to the emulator's loopback address, never to a broadcast address
// of the machine), the device table and the actions on a listed device.
#include "window_support.h"

#include "../peers/emulator_fixture.h"
#include "../peers/full_backlog_listener.h"

#include "comm/discovery.h"
#include "comm/report.h"
#include "net/sockets.h"
#include "shell/bytes.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>

#include <cerrno>
#include <chrono>
#include <functional>
#include <system_error>

using namespace divezor;
using testing::ControllerEmulator;

namespace {

// Where the emulator awaits the query (its default --udp-address); the window binds 127.0.0.1.
const QString kEmulatorAddress = "127.0.0.2";

QString Cell(const QTableWidget *grid, int column, int row)
{
    const QTableWidgetItem *item = grid->item(row - 1, column);
    return item ? item->text() : QString();
}

QString StatusUrl(const ControllerEmulator &emulator)
{
    return "http://127.0.0.1:" + QString::number(emulator.Port()) + "/status.xml";
}

} // namespace

class DiscoveryTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        window = StartWindow();
        grid = Find<QTableWidget>(window.get(), "NajdeneSG");
        start = Find<QPushButton>(window.get(), "DiscoveryB");
        broadcast = Find<QLineEdit>(window.get(), "broadcadrLE");
        user = Find<QLineEdit>(window.get(), "usernameLE");
        password = Find<QLineEdit>(window.get(), "passLE");
        pages = Find<QTabWidget>(window.get(), "StrankyT");
        log = Find<LogView>(window.get(), "LogMemo");
        autoProbe = Find<QAction>(window.get(), "AutoFwMN");
        defaults = Find<QAction>(window.get(), "AddAdminMN");
        opened.clear();
        window->setUrlOpener([this](const QString &url) { opened << url; });
    }

    void cleanup()
    {
        // No worker may outlive its test.
        auto *getStatus = Find<QPushButton>(window.get(), "Button1");
        QVERIFY(ProcessUntil(
            [&] { return start->isEnabled() && getStatus->isEnabled() && !TDiscoveryTH::Exists(); },
            30000));
        window.reset();
    }

    void threeControllersProbedInOrderAsReported()
    {
        ControllerEmulator emulator({"--discovery", "--controllers", "3", "--hostname", "DEV {i}",
                                     "--devicename", "DIV28{i}", "--fwver", "2.{i}"});
        QVERIFY2(emulator.Ready(), emulator.Error().c_str());
        QCOMPARE(grid->rowCount(), 8); // the design's 9 rows, header included
        QVERIFY(autoProbe->isChecked());
        // What row n held when its probe had just written its Firmware cell: the probes run
        // off the window's thread, one after the other, in the order the rows came.
        QStringList seenAtAddress;
        connect(grid, &QTableWidget::itemChanged, this, [&](QTableWidgetItem *item) {
            // A new cell is announced empty before its text is set.
            if (item->column() == 5 && !item->text().isEmpty())
                seenAtAddress << QString::number(item->row() + 1) + ":" +
                                     Cell(grid, 4, item->row() + 1) + "/" + item->text();
        });

        window->setDiscoveryNetwork(emulator.Port(), "127.0.0.1,");
        broadcast->setText(kEmulatorAddress);
        start->click();
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(ProcessUntil([&] { return !start->isEnabled(); }));
        QVERIFY(ProcessUntil([&] { return start->isEnabled(); }, 30000));
        WaitExchangesEnded(window.get());

        QCOMPARE(seenAtAddress, (QStringList{"1:DIV281/2.1", "2:DIV282/2.2", "3:DIV283/2.3"}));
        QCOMPARE(grid->rowCount(), 3);
        for (int row = 1; row <= 3; ++row) {
            const QString n = QString::number(row);
            QCOMPARE(Cell(grid, 0, row), n + " ");
            QCOMPARE(Cell(grid, 1, row), "DEV" + n);
            QCOMPARE(Cell(grid, 2, row), "00:04:A3:00:00:0" + n);
            QVERIFY(Cell(grid, 3, row).startsWith("http://127.0.0.1:"));
            QCOMPARE(Cell(grid, 4, row), "DIV28" + n);
            QCOMPARE(Cell(grid, 5, row), "2." + n);
        }
        QVERIFY(window->LastHttpData.find("<DEVICENAME>DIV283</DEVICENAME>") != std::string::npos);
        QCOMPARE(window->statusBar()->currentMessage(), QString("Discovery done."));
        const QStringList lines = Lines(log);
        QVERIFY(lines.filter(QRegularExpression("\tDiscovery thread Start\\.\\.\\.$")).size() == 1);
        QCOMPARE(lines.filter(QRegularExpression("\tFound: 3$")).size(), 1);
    }

    void menuItemStartsOnTheDiscoveryTabAndUnresolvableAddressFailsEachPass()
    {
        window->setDiscoveryNetwork(30303, "127.0.0.1,127.0.0.3,");
        broadcast->setText("::1"); // no IPv4 address: fails at once, nothing is sent
        pages->setCurrentWidget(Find<QWidget>(window.get(), "LogTAB"));
        Find<QAction>(window.get(), "MenuItem6")->trigger();
        QCOMPARE(pages->currentWidget()->objectName(), QString("DiscoveryTAB"));
        QCOMPARE(grid->rowCount(), 0);
        // The worker may end before the window logs that it started it.
        QVERIFY(ProcessUntil(
            [&] { return !Lines(log).filter(QRegularExpression("\tFound: 0$")).isEmpty(); },
            30000));
        QVERIFY(ProcessUntil([&] { return start->isEnabled(); }, 30000));

        QCOMPARE(Lines(log).filter("\t!Sender failed with error code: ").size(), 2);
        QCOMPARE(window->statusBar()->currentMessage(), QString("No Divezor Device found!"));
    }

    void oneRunAtATimeAndTheEchoedQueryIgnored()
    {
        // The worker sends its query to its own address and port: it reads its own 28 bytes
        // back, ignores them and waits out the second of silence.
        int port = 0;
        {
            net::UdpSocket probe;
            QVERIFY(!probe.Bind("127.0.0.1", 0));
            port = probe.LocalAddress().port;
        }
        window->setDiscoveryNetwork(port, "127.0.0.1,");
        broadcast->setText("127.0.0.1");
        Find<QAction>(window.get(), "DebugMN")->trigger();
        start->click();
        QVERIFY(TDiscoveryTH::Exists());
        Find<QAction>(window.get(), "MenuItem6")->trigger();
        start->click();
        // The worker may end before the window logs that it started it.
        QVERIFY(ProcessUntil(
            [&] { return !Lines(log).filter(QRegularExpression("\tFound: 0$")).isEmpty(); },
            30000));
        QVERIFY(ProcessUntil([&] { return start->isEnabled(); }, 30000));

        const QStringList lines = Lines(log);
        QCOMPARE(lines.filter("\tDiscovery thread Start...").size(), 1);
        QCOMPARE(lines.filter("\tRECV Timeout").size(), 1);
        QCOMPARE(lines.filter("\tReceived from: ").size(), 0);
        QCOMPARE(window->statusBar()->currentMessage(), QString("No Divezor Device found!"));
        Find<QAction>(window.get(), "DebugMN")->trigger();
    }

    void deviceActionsByColumn()
    {
        ControllerEmulator device({"--mode", "plain"});
        QVERIFY2(device.Ready(), device.Error().c_str());
        autoProbe->setChecked(false);
        listDevice("DEV1", "00:04:A3:00:00:01", StatusUrl(device));
        QCOMPARE(Cell(grid, 4, 1), QString()); // no probe without AutoFwMN
        auto *deviceAddress = Find<QLineEdit>(window.get(), "deviceaddrportLE");
        auto *modbusAddress = Find<QLineEdit>(window.get(), "adre");
        auto *snmpAddress = Find<QLineEdit>(window.get(), "snmpaddrLE");
        auto *modbusTcp = Find<QAction>(window.get(), "MobTcpMN");
        auto *data = Find<QPlainTextEdit>(window.get(), "DataMO");
        auto *getStatus = Find<QPushButton>(window.get(), "Button1");
        const QString host = "127.0.0.1";
        const QString hostPort = host + ":" + QString::number(device.Port());

        struct Case {
            int column;
            bool doubleClick;
            QString page; // the page active afterwards
            QString deviceAddress, modbusAddress, snmpAddress;
            bool modbusTcp;
            QStringList opened;
            QString model;
        };
        const QString web = "http://admin:pomyx@" + hostPort + "/status.xml";
        const Case cases[] = {
            {0, true, "DiscoveryTAB", "", "", "", false, {}, ""},
            {0, false, "DiscoveryTAB", "", "", "", false, {}, ""},
            {1, true, "XMLsTAB", hostPort, "", "", false, {}, ""},
            {1, false, "XMLsTAB", hostPort, "", "", false, {}, ""},
            {2, true, "ModbusTAB", "", host, host, true, {}, ""},
            {2, false, "ModbusTAB", "", host, host, false, {}, ""},
            {3, true, "DiscoveryTAB", "", "", "", false, {web}, ""},
            {3, false, "DiscoveryTAB", "", "", "", false, {web}, ""},
            {4, true, "DiscoveryTAB", "", "", "", false, {}, "DIV280"},
            {4, false, "DiscoveryTAB", "", "", "", false, {}, "DIV280"},
            {5, true, "SnmpTAB", "", "", host, false, {}, ""},
            {5, false, "DiscoveryTAB", "", "", "", false, {}, ""},
        };
        for (const Case &c : cases) {
            const QByteArray name =
                QByteArray::number(c.column) + (c.doubleClick ? " double-click" : " Enter");
            pages->setCurrentWidget(Find<QWidget>(window.get(), "DiscoveryTAB"));
            for (QLineEdit *field : {deviceAddress, modbusAddress, snmpAddress})
                field->clear();
            data->clear();
            window->ModRtuMNClick();
            opened.clear();
            for (int column : {4, 5})
                grid->setItem(0, column, new QTableWidgetItem);
            window->statusBar()->clearMessage();

            grid->setCurrentCell(0, c.column);
            if (c.doubleClick) {
                // What a widget gets from a real double-click: press, release, double-click.
                const QPoint at = grid->visualRect(grid->model()->index(0, c.column)).center();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
            } else {
                QTest::keyClick(grid, Qt::Key_Return);
            }
            WaitExchangesEnded(window.get());

            QVERIFY2(pages->currentWidget()->objectName() == c.page, name);
            QVERIFY2(deviceAddress->text() == c.deviceAddress, name);
            QVERIFY2(modbusAddress->text() == c.modbusAddress, name);
            QVERIFY2(snmpAddress->text() == c.snmpAddress, name);
            QVERIFY2(modbusTcp->isChecked() == c.modbusTcp, name);
            QVERIFY2(opened == c.opened, name);
            QVERIFY2(Cell(grid, 4, 1) == c.model, name);
            QVERIFY2(Cell(grid, 5, 1) == (c.model.isEmpty() ? "" : "1.4.2"), name);
            if (c.column == 1) {
                // The Data HTTP tab's own "Get status.xml" ran with the row's address.
                QVERIFY2(ProcessUntil(
                             [&] { return data->toPlainText().contains("<DEVICENAME>DIV280"); }),
                         name);
                QVERIFY(ProcessUntil([&] { return getStatus->isEnabled(); }, 30000));
            }
            if (c.column == 3)
                QVERIFY2(window->statusBar()->currentMessage() == "Open WEB: " + StatusUrl(device),
                         name);
        }
    }

    void doubleClickBelowTheRowsActsOnTheCurrentCell()
    {
        ControllerEmulator device({"--mode", "plain"});
        QVERIFY2(device.Ready(), device.Error().c_str());
        autoProbe->setChecked(false);
        listDevice("DEV1", "00:04:A3:00:00:01", StatusUrl(device));
        auto *snmpAddress = Find<QLineEdit>(window.get(), "snmpaddrLE");
        snmpAddress->clear();
        pages->setCurrentWidget(Find<QWidget>(window.get(), "DiscoveryTAB"));
        grid->setCurrentCell(0, 5);
        const QRect lastRow = grid->visualRect(grid->model()->index(grid->rowCount() - 1, 5));
        const QPoint below(lastRow.center().x(), lastRow.bottom() + lastRow.height());
        QVERIFY(!grid->indexAt(below).isValid());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(pages->currentWidget()->objectName(), QString("SnmpTAB"));
        QCOMPARE(snmpAddress->text(), QString("127.0.0.1"));
    }

    void webPageOpensOnlyHttpAndHttpsWithCredentials_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("useDefaults");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("typed pair, empty password")
            << "http://192.0.2.7/" << false << "" << QStringList{"http://admin:@192.0.2.7/"};
        QTest::newRow("default pair wins over the typed one")
            << "HTTPS://192.0.2.7:8443/x" << true << "typed"
            << QStringList{"HTTPS://admin:pomyx@192.0.2.7:8443/x"};
        QTest::newRow("credentials only after the first ://")
            << "http://192.0.2.7/?u=ftp://x" << false << "pw"
            << QStringList{"http://admin:pw@192.0.2.7/?u=ftp://x"};
        QTest::newRow("file path not opened")
            << "file:///etc/passwd" << false << "pw" << QStringList{};
        QTest::newRow("no scheme not opened")
            << "192.0.2.7/status.xml" << false << "pw" << QStringList{};
        QTest::newRow("javascript not opened")
            << "javascript://alert(1)" << true << "pw" << QStringList{};
    }

    void webPageOpensOnlyHttpAndHttpsWithCredentials()
    {
        QFETCH(QString, address);
        QFETCH(bool, useDefaults);
        QFETCH(QString, typedPassword);
        QFETCH(QStringList, opened);
        defaults->setChecked(useDefaults);
        user->setText("admin");
        password->setText(typedPassword);
        autoProbe->setChecked(false);
        listDevice("DEV1", "00:04:A3:00:00:01", address);
        grid->setCurrentCell(0, 3);
        QTest::keyClick(grid, Qt::Key_Enter);
        QCOMPARE(this->opened, opened);
        QCOMPARE(window->statusBar()->currentMessage(), "Open WEB: " + address);
    }

    void probeResults()
    {
        ControllerEmulator unauthorized({"--mode", "unauthorized"});
        QVERIFY2(unauthorized.Ready(), unauthorized.Error().c_str());
        const QByteArray request = "GET /status.xml?a=tech: HTTP/1.1\r\n\r\n";
        ControllerEmulator echo({"--mode", "echo", "--size", QString::number(request.size())});
        QVERIFY2(echo.Ready(), echo.Error().c_str());
        QString closed;
        {
            net::TcpListener listener;
            QVERIFY(!listener.Listen("127.0.0.1", 0));
            closed = "http://127.0.0.1:" + QString::number(listener.LocalAddress().port) + "/";
        }
        user->setText("tech");
        password->setText("");
        autoProbe->setChecked(false);
        listDevice("DEV1", "00:04:A3:00:00:01", StatusUrl(unauthorized));
        listDevice("DEV2", "00:04:A3:00:00:02", StatusUrl(echo));
        listDevice("DEV3", "00:04:A3:00:00:03", closed);
        for (int row = 1; row <= 3; ++row)
            for (int column : {4, 5})
                grid->setItem(row - 1, column, new QTableWidgetItem("old"));

        window->ProbeModelFirmware(1);
        WaitExchangesEnded(window.get());
        QCOMPARE(Cell(grid, 4, 1), QString("?"));
        QCOMPARE(Cell(grid, 5, 1), QString("?"));
        // The echo device sends the request back: it went out exactly so, and a reply
        // without the tags empties both cells.
        window->ProbeModelFirmware(2);
        WaitExchangesEnded(window.get());
        QCOMPARE(QByteArray::fromStdString(window->LastHttpData), request);
        QCOMPARE(Cell(grid, 4, 2), QString());
        QCOMPARE(Cell(grid, 5, 2), QString());
        window->ProbeModelFirmware(3);
        WaitExchangesEnded(window.get());
        QVERIFY(window->LastHttpData.empty());
        QCOMPARE(Cell(grid, 4, 3), QString());
        QCOMPARE(Cell(grid, 5, 3), QString());
        QCOMPARE(Cell(grid, 4, 1), QString("?")); // other rows untouched
    }

    void probeOfAHostThatNeverAnswersGivesUp()
    {
        // A forged reply names an address that drops connection attempts. Closed long after
        // the probe's own limit: a connect without one is refused instead.
        testing::FullBacklogListener silent(std::chrono::seconds(10));
        QVERIFY(silent.Ready());
        autoProbe->setChecked(true);
        listDevice("FORGED", "00:04:A3:00:00:09",
                   "http://127.0.0.1:" + QString::fromStdString(silent.PortText()) + "/");
        WaitExchangesEnded(window.get());
        QVERIFY(window->LastHttpData.empty());
        const QString timedOut = "TCP connect failed with error code " +
                                 QString::number(ETIMEDOUT) + " : " +
                                 QString::fromStdString(std::system_category().message(ETIMEDOUT));
        QVERIFY(ProcessUntil([&] { return window->statusBar()->currentMessage() == timedOut; }));
    }

    void fixedColumnIsHeaderStyledAndNeverSelected()
    {
        const QAbstractItemModel *model = grid->model();
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsSelectable)); // a design row
        autoProbe->setChecked(false);
        listDevice("DEV1", "00:04:A3:00:00:01", "http://192.0.2.1/");
        listDevice("DEV2", "00:04:A3:00:00:02", "http://192.0.2.2/");
        grid->selectAll();
        for (int row = 0; row < 2; ++row) {
            QVERIFY(!grid->item(row, 0)->isSelected());
            QVERIFY(grid->item(row, 1)->isSelected());
            // The colours the header is drawn in.
            QCOMPARE(grid->item(row, 0)->background().color(),
                     grid->palette().color(QPalette::Button));
            QCOMPARE(grid->item(row, 0)->foreground().color(),
                     grid->palette().color(QPalette::ButtonText));
        }
        QCOMPARE(Cell(grid, 0, 2), QString("2 "));
    }

    void copyCommands()
    {
        auto *copyCell = Find<QAction>(window.get(), "copyMNI");
        auto *copyRow = Find<QAction>(window.get(), "CopyRowMNI");
        auto *copyAll = Find<QAction>(window.get(), "CopyAllMNI");
        QClipboard *clipboard = QGuiApplication::clipboard();
        const QString header = "№ \t Hostname\t Serial / MAC\t Address\t Model\t Firmware\r\n";

        window->FoundCount = 0;
        grid->setRowCount(0);
        copyAll->trigger();
        QCOMPARE(clipboard->text(), header);

        autoProbe->setChecked(false);
        listDevice("DEV1", "00:04:A3:00:00:01", "http://192.0.2.1/");
        listDevice("DEV2", "00:04:A3:00:00:02", "http://192.0.2.2/");
        grid->setItem(1, 4, new QTableWidgetItem("DIV280"));
        grid->setCurrentCell(1, 2);
        copyCell->trigger();
        QCOMPARE(clipboard->text(), QString("00:04:A3:00:00:02"));
        grid->setCurrentCell(0, 1);
        clipboard->clear();
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QString("DEV1"));
        grid->setCurrentCell(1, 0);
        copyRow->trigger();
        QCOMPARE(clipboard->text(),
                 QString("DEV2\t00:04:A3:00:00:02\thttp://192.0.2.2/\tDIV280\t"));
        copyAll->trigger();
        QCOMPARE(clipboard->text(),
                 header + "1 \tDEV1\t00:04:A3:00:00:01\thttp://192.0.2.1/\t\t\r\n"
                          "2 \tDEV2\t00:04:A3:00:00:02\thttp://192.0.2.2/\tDIV280\t\r\n");
    }

    void drawingAndHints()
    {
        struct Case {
            int column;
            int row;
            Qt::Alignment alignment;
            bool monospace;
            QString hint;
        };
        const QString discovered = " Discovered devices ";
        const Case cases[] = {
            {0, 0, Qt::AlignRight, false, discovered},
            {0, 1, Qt::AlignRight, false, discovered},
            {1, 1, Qt::AlignLeft, false,
             " Double Click or [Enter] to get Status.xml from the Device "},
            {2, 0, Qt::AlignLeft, false,
             " Double Click or [Enter] to copy IP address to Modbus and SNMP "},
            {2, 3, Qt::AlignLeft, true,
             " Double Click or [Enter] to copy IP address to Modbus and SNMP "},
            {3, 1, Qt::AlignLeft, false, " Double Click or [Enter] to open Device Web page "},
            {4, 1, Qt::AlignLeft, false, " Double Click or [Enter] to get Device info "},
            {5, 1, Qt::AlignLeft, false, discovered},
        };
        autoProbe->setChecked(false);
        listDevice("DEV1", "00:04:A3:00:00:01", "http://192.0.2.1/");
        for (const Case &c : cases) {
            const QByteArray name = QByteArray::number(c.column) + "," + QByteArray::number(c.row);
            QFont font = grid->font();
            Qt::Alignment alignment = Qt::AlignCenter;
            window->NajdeneSGPrepareCanvas(c.column, c.row, font, alignment);
            QVERIFY2(alignment == c.alignment, name);
            QVERIFY2((font == grid->font()) != c.monospace, name);
            if (c.monospace) {
                QCOMPARE(font.families().value(0), QString("Lucida Console"));
                QCOMPARE(font.pointSize(), 8);
            }
            QVERIFY2(window->NajdeneSGGetCellHint(c.column) == c.hint, name);
            if (c.row == 0) {
                const QTableWidgetItem *head = grid->horizontalHeaderItem(c.column);
                QVERIFY2((head->textAlignment() & Qt::AlignHorizontal_Mask) == c.alignment, name);
                QVERIFY2(head->toolTip() == c.hint, name);
            } else {
                // The tool tip the grid shows over a cell of the column.
                const QRect cell = grid->visualRect(grid->model()->index(0, c.column));
                QHelpEvent help(QEvent::ToolTip, cell.center(),
                                grid->viewport()->mapToGlobal(cell.center()));
                QCoreApplication::sendEvent(grid->viewport(), &help);
                QVERIFY2(QToolTip::text() == c.hint, name);
            }
        }
        QToolTip::hideText();
    }

private:
    // Lists one device as the discovery worker reports it (without probing unless AutoFwMN).
    void listDevice(const QString &hostName, const QString &serial, const QString &address)
    {
        if (grid->rowCount() > window->FoundCount) {
            window->FoundCount = 0;
            grid->setRowCount(0);
        }
        window->WMWorkerReport({rcDeviceHostname, TextToBytes(hostName), 0});
        window->WMWorkerReport({rcDeviceSerial, TextToBytes(serial), 0});
        window->WMWorkerReport({rcDeviceAddress, TextToBytes(address), 0});
    }

    std::unique_ptr<TORVENAF> window;
    QTableWidget *grid = nullptr;
    QPushButton *start = nullptr;
    QLineEdit *broadcast = nullptr, *user = nullptr, *password = nullptr;
    QTabWidget *pages = nullptr;
    LogView *log = nullptr;
    QAction *autoProbe = nullptr, *defaults = nullptr;
    QStringList opened;
};

QTEST_MAIN(DiscoveryTest)
#include "tst_discovery.moc"
