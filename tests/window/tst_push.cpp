// The HTTP server tab: the push server started with the window, an upload shown, the reply
// text, the stop and start buttons, the memo toggles and a port refused for lack of permission.
#include "window_support.h"

#include "comm/pushrequest.h"
#include "comm/pushserver.h"
#include "comm/report.h"
#include "net/sockets.h"
#include "shell/logview.h"

#include "../peers/run_command.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#if defined(__linux__)
#include "../peers/privileged_port.h"
#endif

using namespace divezor;
using namespace std::chrono_literals;

namespace {

// Sends `request` to the push server on loopback and returns what it answers until it closes.
std::string Upload(int port, const std::string &request)
{
    // Connect is tried first and Send runs only if it succeeded. A failure of either gives an
    // empty string, which can't be mistaken for a reply since the callers compare with the reply
    // header and text.
    net::TcpSocket controller;
    if (controller.Connect("127.0.0.1", std::to_string(port)) || controller.Send(request))
        return {};
    std::string reply;
    // Waited for in small steps so the window's thread keeps handling the server's reports.
    for (int step = 0; step < 1000; ++step) {
        // A time-out only means nothing came within these 10 ms, so the loop goes on; another
        // error ends it. With 1000 steps a silent server holds the test for about ten seconds, not
        // for ever.
        const std::error_code error = net::ReceivePacket(controller, 10ms, reply);
        if (error && error != std::errc::timed_out)
            break;
        QCoreApplication::processEvents();
    }
    return reply;
}

// Builds a whole request by hand so that a test knows its exact bytes. Content-Length is counted
// from the body: Post("x") announces 1, Post("") announces 0.
std::string Post(const std::string &body)
{
    return "POST /push HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Uploads `body` with curl, as a controller's HTTP client does; returns the bytes of the
// request as curl counts them (headers and body), or -1 when curl failed.
long long CurlUpload(int port, const std::string &body)
{
    // The reply goes to /dev/null, so the only output is the count that -w prints. --data-binary
    // sends the body as it is, but curl takes a leading '@' as a file name, so bodies must not
    // begin with one.
    const auto result = divezor::testing::RunCommand(
        {"curl", "-s", "-o", "/dev/null", "-w", "%{size_request}", "--data-binary", body,
         "http://127.0.0.1:" + std::to_string(port) + "/push"},
        10000);
    long long sent = 0;
    // The output is parsed only after a finished run with exit code 0, so a partial count from a
    // failed transfer is never returned.
    if (!result.finished || result.exitCode != 0 ||
        std::sscanf(result.output.c_str(), "%lld", &sent) != 1)
        return -1;
    return sent;
}

// The table's cells, row by row as shown.
QList<QStringList> Cells(const QTableWidget *table)
{
    QList<QStringList> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        // item() is null for a cell that was never set, so this needs an item in every cell, also
        // in those shown empty.
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        rows << cells;
    }
    return rows;
}

} // namespace

// Qt Test runs the private slots in the order declared, each between init() and cleanup(). What an
// upload changes in the window arrives through the event loop, so the tests wait with ProcessUntil
// before reading the log or the table.
class PushTab : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, and before each data row of memoToggles, so every case has a
    // new window and a newly started server.
    void init()
    {
        window = StartWindow();
        start = Find<QPushButton>(window.get(), "httpstartB");
        stop = Find<QPushButton>(window.get(), "HttpStopB");
        port = Find<QSpinBox>(window.get(), "httpporte");
        reply = Find<QLineEdit>(window.get(), "PostResponseED");
        log = Find<LogView>(window.get(), "HttpMO");
        last = Find<QPlainTextEdit>(window.get(), "LastdataMO");
        size = Find<QLabel>(window.get(), "httpsLB");
        page = Find<QWidget>(window.get(), "HttpTAB");
    }
    void cleanup()
    {
        window.reset();
        // The reply text is global and outlives the window. replyTextFromTheEdit changes it, and
        // later tests expect "set FIN" again.
        PostReplyText.Set("set FIN\r\n");
    }

    void startsWithTheWindowAndShowsAnUpload()
    {
        QVERIFY(!start->isEnabled());
        QCOMPARE(size->text(), QString("0 B"));
        QCOMPARE(last->toPlainText(), QString("Last data received"));
        QStringList lines = Lines(log);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(QRegularExpression(R"(^Local IP's: ((\d{1,3}\.){3}\d{1,3},)+$)")
                     .match(lines[0])
                     .hasMatch(),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], "Listen at port " + QString::number(port->value()));

        const std::string upload =
            Post("<status><ID>0004A3</ID><KEY>k1</KEY><DEVICENAME>Boiler</DEVICENAME></status>");
        QCOMPARE(Upload(port->value(), upload), std::string(kPushReplyHeader) + "set FIN\r\n");
        // Two lines from the start and seven for the upload: connection, size, ID with key,
        // device, end, an empty line and the listen line again. The reply can arrive before these
        // are logged, hence the wait.
        QVERIFY(ProcessUntil([&] { return Lines(log).size() >= 9; }));
        lines = Lines(log);
        QVERIFY2(lines[2].startsWith("Connection from: 127.0.0.1:"), qPrintable(lines[2]));
        QVERIFY2(QRegularExpression(R"(:\d+; \d{8}-\d{6}\.\d{3}$)").match(lines[2]).hasMatch(),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], "Received: " + QString::number(upload.size()) + " Bytes");
        QCOMPARE(lines[4], QString("ID: 0004A3\tKey: k1"));
        QCOMPARE(lines[5], QString("Device: Boiler"));
        QVERIFY2(QRegularExpression(R"(^End\.\.\. \d{8}-\d{6}\.\d{3}$)").match(lines[6]).hasMatch(),
                 qPrintable(lines[6]));
        QCOMPARE(lines[7], QString());
        QCOMPARE(lines[8], lines[1]);
        QCOMPARE(last->toPlainText(), QString::fromStdString(upload).replace("\r\n", "\n"));
        // The headers take 60 bytes and the body 76. 136 bytes are 0.136 thousand, which the label
        // checked next rounds to 0.1.
        QCOMPARE(upload.size(), std::size_t{136});
        QCOMPARE(size->text(), QString("  0.1 k B")); // in thousands of bytes
        QCOMPARE(window->statusBar()->currentMessage(), QString("HTTP from: 127.0.0.1"));
        QVERIFY(!start->isEnabled());
    }

    void replyTextFromTheEdit()
    {
        // Leaving the edit unchanged keeps the reply as it was.
        reply->setFocus();
        stop->setFocus();
        QCOMPARE(PostReplyText.Get(), std::string("set FIN\r\n"));

        reply->setFocus();
        // With everything selected the typed keys replace the old text instead of adding to it.
        reply->selectAll();
        QTest::keyClicks(reply, "GO 1");
        // Typing alone changes nothing for the server; the text is taken on Return or when the
        // focus leaves, and CR LF is added then.
        QCOMPARE(PostReplyText.Get(), std::string("set FIN\r\n"));
        QTest::keyClick(reply, Qt::Key_Return);
        QCOMPARE(PostReplyText.Get(), std::string("GO 1\r\n"));
        QCOMPARE(Upload(port->value(), Post("<ID>1</ID>")),
                 std::string(kPushReplyHeader) + "GO 1\r\n");

        // Focus leaving the edit takes its text too; an empty edit answers a lone CR LF.
        reply->setFocus();
        reply->clear();
        stop->setFocus();
        QCOMPARE(Upload(port->value(), Post("<ID>2</ID>")), std::string(kPushReplyHeader) + "\r\n");
    }

    void stopAndStartAgain()
    {
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(ProcessUntil([&] { return start->isEnabled(); }));
        // The button and the server's end are waited for separately, as one need not coincide with
        // the other. Only when no server exists is the second stop a click with nothing left to
        // stop.
        QVERIFY(ProcessUntil([] { return !PushServerExists(); }));
        QTest::mouseClick(stop, Qt::LeftButton); // a second stop does nothing

        port->setValue(FreePort());
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(ProcessUntil([&] { return !start->isEnabled(); }));
        QVERIFY(Lines(log).first().startsWith("Local IP's: "));
        // The line is looked for with the newly chosen port, so the listen line of the first start
        // doesn't satisfy it unless the port is the same.
        QVERIFY(ProcessUntil([&] {
            return Lines(log).contains("Listen at port " + QString::number(port->value()));
        }));
        QCOMPARE(Upload(port->value(), Post("x")), std::string(kPushReplyHeader) + "set FIN\r\n");
    }

    void memoToggles_data()
    {
        // One column chooses the way to toggle; memoToggles runs once for each row with the same
        // expectations.
        QTest::addColumn<bool>("byKey");
        QTest::newRow("double-click") << false;
        QTest::newRow("Enter") << true;
    }
    void memoToggles()
    {
        QFETCH(bool, byKey);
        // Takes the base class that both memos share. Keys go to the memo itself, but a scroll
        // area gets its mouse events through the viewport, so the double-click must be sent there.
        auto toggle = [byKey](QAbstractScrollArea *memo) {
            if (byKey)
                QTest::keyClick(memo, Qt::Key_Return);
            else
                QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
        };
        // Qt paints siblings in the order of the parent's child list, and raising a widget moves
        // it to the end. A higher index therefore means lying on top.
        auto above = [&](QWidget *upper, QWidget *lower) {
            const QObjectList &order = page->children();
            return order.indexOf(upper) > order.indexOf(lower);
        };
        // The page is made current before its width is read, as the expected sizes below derive
        // from that width.
        StrankyTo(page);
        const int width = page->width();
        QCOMPARE(log->geometry().left(), 16);
        QCOMPARE(log->width(), 448);

        toggle(log);
        // An enlarged memo fills the page less a margin of 16 on both sides, covering the other
        // one; a second toggle gives back its old place.
        QCOMPARE(log->width(), width - 16 - 16);
        QVERIFY(above(log, last));
        toggle(log);
        QCOMPARE(log->width(), 448);

        toggle(last);
        QCOMPARE(last->geometry().left(), 16);
        QCOMPARE(last->width(), width - 16 - 16);
        QVERIFY(above(last, log));
        toggle(last);
        // The right-hand memo starts 5 pixels after the left one: 16 + 448 + 5 = 469. On a page
        // 1000 wide its width is 1000 - 469 - 16 = 515.
        QCOMPARE(last->geometry().left(), 16 + 448 + 5);
        QCOMPARE(last->width(), width - (16 + 448 + 5) - 16);

        // The place taken stays anchored: a wider window widens the right-hand memo.
        window->resize(window->width() + 100, window->height());
        QCoreApplication::processEvents();
        QCOMPARE(last->geometry().left(), 16 + 448 + 5);
        // page->width() is read anew here, since `width` still holds the value from before the
        // resize.
        QCOMPARE(last->width(), page->width() - (16 + 448 + 5) - 16);
        QCOMPARE(log->width(), 448);
    }

    void dashboardRowPerController()
    {
        auto *table = Find<QTableWidget>(window.get(), "PushTable");
        QCOMPARE(table->rowCount(), 0);
        const auto body = [](const char *id, const char *device) {
            return std::string("<status><ID>") + id + "</ID><DEVICENAME>" + device +
                   "</DEVICENAME></status>";
        };
        // The timer starts before the first upload and is read after the last, so it bounds from
        // above any interval the server can measure between the two uploads of 0004A3.
        QElapsedTimer between;
        between.start();
        const long long first = CurlUpload(port->value(), body("0004A3", "Boiler"));
        const long long pump = CurlUpload(port->value(), body("0004B7", "Pump, east"));
        const long long fan = CurlUpload(port->value(), body("0004C9", "Fan"));
        QVERIFY(first > 0 && pump > 0 && fan > 0);
        // Gives the interval its lower bound of one second, and keeps the event loop running
        // meanwhile.
        QTest::qWait(1000);
        // The same ID with another name must update the existing row, not add a fourth. The name
        // and the extra element make this body 6 bytes longer than the first, so the size column
        // can tell the last upload from the first.
        const long long second = CurlUpload(port->value(), body("0004A3", "Boiler 2") + "<x/>");
        const double boundS = between.elapsed() / 1000.0;
        QVERIFY(second > 0);
        // The row count is tested first, so item(0, 3) is not touched while the table is still
        // empty.
        const bool shown = ProcessUntil(
            [&] { return table->rowCount() == 3 && table->item(0, 3)->text() == "2"; });
        // The table is dumped before the check so that a failure shows what it held.
        QStringList dump;
        for (const QStringList &row : Cells(table))
            dump << row.join('|');
        QVERIFY2(shown, qPrintable(dump.join('\n')));

        // Columns: device, ID, peer, uploads, last upload, interval, mean, size, key, read
        // errors, cut uploads; sorted by nothing yet, so in the order the controllers came.
        const QList<QStringList> rows = Cells(table);
        QCOMPARE(rows[0][0], QString("Boiler 2"));
        QCOMPARE(rows[0][1], QString("0004A3"));
        QCOMPARE(rows[0][2], QString("127.0.0.1"));
        QCOMPARE(rows[0][3], QString("2"));
        QVERIFY2(QRegularExpression(R"(^\d{8}-\d{6}\.\d{3}$)").match(rows[0][4]).hasMatch(),
                 qPrintable(rows[0][4]));
        const double interval = rows[0][5].toDouble();
        QVERIFY2(interval >= 1.0 && interval <= boundS + 0.05, qPrintable(rows[0][5]));
        QCOMPARE(rows[0][6], rows[0][5]); // two uploads: the mean is the one interval
        QCOMPARE(rows[0][7], QString::number(second));
        QCOMPARE(rows[0].mid(9), QStringList({"0", "0"}));
        const QStringList once[] = {
            {"Pump, east", "0004B7", "127.0.0.1", "1"},
            {"Fan", "0004C9", "127.0.0.1", "1"},
        };
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(rows[i + 1].mid(0, 4), once[i]);
            QCOMPARE(rows[i + 1][5], QString()); // no interval before the second upload
            QCOMPARE(rows[i + 1][6], QString());
        }
        QCOMPARE(rows[1][7], QString::number(pump));
        QCOMPARE(rows[2][7], QString::number(fan));

        // Sorting by uploads, then copying: the CSV follows the table as shown.
        table->sortItems(3, Qt::AscendingOrder);
        QCOMPARE(table->item(2, 1)->text(), QString("0004A3"));
        auto *copy = Find<QAction>(window.get(), "CopyPushMNI");
        QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Copy));
        QVERIFY(!copy->statusTip().isEmpty());
        // Emptied first so that text left from earlier can't pass for the copy.
        QGuiApplication::clipboard()->clear();
        copy->trigger();
        const QStringList csv = QGuiApplication::clipboard()->text().split("\r\n");
        QCOMPARE(csv.size(), 5); // the titles, three rows and the end of the last record
        QCOMPARE(csv[0], QString("Device,ID,Peer,Uploads,Last upload,Interval s,Mean s,"
                                 "Last size,Key,Read errors,Cut uploads"));
        // The two single uploads tie; a comma in a cell is quoted.
        const QStringList pumpLine = csv.mid(1, 2).filter("0004B7");
        QCOMPARE(pumpLine.size(), 1);
        QVERIFY2(pumpLine[0].startsWith("\"Pump, east\",0004B7,127.0.0.1,1,"),
                 qPrintable(pumpLine[0]));
        // A plain join is enough for this row because none of its cells holds a comma.
        QCOMPARE(csv[3], rows[0].join(','));
        QCOMPARE(csv[4], QString());
    }

    void bigUploadShowsItsHeadAndSavesWhole()
    {
        // One line of 16 MiB, as a controller's log dump may come.
        std::string body(16 << 20, 'x');
        // Every seventh byte gets a letter that depends on its position: a, h, o, v, c and so on,
        // repeating after 182 bytes. Lost or shifted pieces would then show in the comparison,
        // which a body of equal bytes would hide.
        for (std::size_t i = 0; i < body.size(); i += 7)
            body[i] = static_cast<char>('a' + i % 26);
        const std::string request = Post(body);
        QCOMPARE(Upload(port->value(), request), std::string(kPushReplyHeader) + "set FIN\r\n");
        QVERIFY(ProcessUntil([&] { return last->toPlainText() != "Last data received"; }));

        // The first 16 KiB and a line with the whole size; the memo turns CR LF into LF.
        const QString expected =
            QString::fromLatin1(request.substr(0, 16 * 1024)).replace("\r\n", "\n") + "\n[... " +
            QString::number(request.size()) +
            " bytes in all; the context menu's \"Save whole upload...\" "
            "writes them to a file]";
        QCOMPARE(last->toPlainText(), expected);

        QTemporaryDir directory;
        const QString path = directory.filePath("upload.bin");
        // Answers the question for a file name without a dialog. The lambda refers to the local
        // `path`, so it may be called only while this function runs.
        window->setSaveFileAsker([&](const QString &, const QString &) { return path; });
        Find<QAction>(window.get(), "SaveUploadMNI")->trigger();
        QFile saved(path);
        // Opened without waiting: the save has to be complete when trigger() returns.
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QCOMPARE(bytes.size(), qsizetype(request.size()));
        QVERIFY(bytes == QByteArray::fromStdString(request));
    }

    void smallUploadShowsWhole()
    {
        // Just at the head's size: shown as it came, no size line. The length header grows from
        // one digit to five.
        const std::string header = Post(std::string());
        // The header for an empty body is 59 bytes. 16384 - 59 - 4 = 16321 bytes of body need a
        // five-digit length, so the header grows to 63 and the sum is exactly 16384.
        const std::string request = Post(std::string(16 * 1024 - header.size() - 4, 'y'));
        QCOMPARE(request.size(), std::size_t{16 * 1024});
        QCOMPARE(Upload(port->value(), request), std::string(kPushReplyHeader) + "set FIN\r\n");
        QVERIFY(ProcessUntil([&] { return last->toPlainText() != "Last data received"; }));
        QCOMPARE(last->toPlainText(), QString::fromStdString(request).replace("\r\n", "\n"));
    }

    void portRefusedForLackOfPermission()
    {
#if defined(__linux__)
        using divezor::testing::PrivilegedPort;
        using divezor::testing::SetBindServiceCapability;
        if (PrivilegedPort() == 0)
            QSKIP("every port is open to every user on this machine");
        // A process holding this capability may bind low ports without being root, so it is
        // dropped before the server is started on one. The result tells whether it has to be put
        // back.
        const bool dropped = SetBindServiceCapability(false);
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(ProcessUntil([&] { return start->isEnabled(); }));
        auto *pages = Find<QTabWidget>(window.get(), "StrankyT");
        // Leaves the HTTP page in front, so that finding LogTAB current later shows that the
        // failure switched the page.
        StrankyTo(page);
        port->setValue(PrivilegedPort());
        QTest::mouseClick(start, Qt::LeftButton);
        auto *logMemo = Find<LogView>(window.get(), "LogMemo");
        // The outcome is only stored here and checked after the capability is back, because a
        // failing QVERIFY leaves the function at once.
        const bool refused = ProcessUntil(
            [&] { return logMemo->toPlainText().contains("You don't have permissions"); });
        if (dropped)
            SetBindServiceCapability(true);
        QVERIFY(refused);
        QCOMPARE(pages->currentWidget()->objectName(), QString("LogTAB"));
        const QStringList lines = Lines(logMemo);
        // Exactly one such line: the failure is reported once. 13 is EACCES on Linux.
        QVERIFY2(
            lines.filter("\tHTTP Listen failed with error code: 13 : Permission denied").size() ==
                1,
            qPrintable(logMemo->toPlainText()));
        const QString path = QCoreApplication::applicationFilePath();
        // contains() on a string list compares whole entries, so the advice must be a single line
        // with this test's own executable path in both places.
        QVERIFY(lines.contains("You don't have permissions to listen on selected port. Run this "
                               "program as root (sudo " +
                               path +
                               ") or use capabilities: (sudo "
                               "setcap cap_net_bind_service=+epi " +
                               path + ")"));
        QCOMPARE(window->statusBar()->currentMessage(),
                 QString("HTTP Listen failed with error code: 13 : Permission denied"));
        // A refused start must leave the button usable, so that another port can be tried.
        QVERIFY(ProcessUntil([&] { return start->isEnabled(); }));
#else
        QSKIP("Linux capabilities only");
#endif
    }

private:
    void StrankyTo(QWidget *tab)
    {
        Find<QTabWidget>(window.get(), "StrankyT")->setCurrentWidget(tab);
    }

    std::unique_ptr<TORVENAF> window;
    // Owned by the window and looked up again by init(); they dangle once cleanup() has destroyed
    // it.
    QPushButton *start = nullptr, *stop = nullptr;
    QSpinBox *port = nullptr;
    QLineEdit *reply = nullptr;
    LogView *log = nullptr;
    QPlainTextEdit *last = nullptr;
    QLabel *size = nullptr;
    QWidget *page = nullptr;
};

// Creates the application object and runs the slots. The class is defined in this source file, so
// the moc output has to be included after it.
QTEST_MAIN(PushTab)
#include "tst_push.moc"
