// The HTTP server tab: the push server started with the window, an upload shown, the reply
// text, the stop and start buttons, the memo toggles and a port refused for lack of permission.
#include "window_support.h"

#include "comm/pushrequest.h"
#include "comm/pushserver.h"
#include "comm/report.h"
#include "net/sockets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

#if defined(__linux__)
#include "../peers/privileged_port.h"
#endif

using namespace divezor;
using namespace std::chrono_literals;

namespace {

// Sends `request` to the push server on loopback and returns what it answers until it closes.
std::string Upload(int port, const std::string &request)
{
    net::TcpSocket controller;
    if (controller.Connect("127.0.0.1", std::to_string(port)) || controller.Send(request))
        return {};
    std::string reply;
    // Waited for in small steps so the window's thread keeps handling the server's reports.
    for (int step = 0; step < 1000; ++step) {
        const std::error_code error = net::ReceivePacket(controller, 10ms, reply);
        if (error && error != std::errc::timed_out)
            break;
        QCoreApplication::processEvents();
    }
    return reply;
}

std::string Post(const std::string &body)
{
    return "POST /push HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

class PushTab : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        window = StartWindow();
        start = Find<QPushButton>(window.get(), "httpstartB");
        stop = Find<QPushButton>(window.get(), "HttpStopB");
        port = Find<QSpinBox>(window.get(), "httpporte");
        reply = Find<QLineEdit>(window.get(), "PostResponseED");
        log = Find<QPlainTextEdit>(window.get(), "HttpMO");
        last = Find<QPlainTextEdit>(window.get(), "LastdataMO");
        size = Find<QLabel>(window.get(), "httpsLB");
        page = Find<QWidget>(window.get(), "HttpTAB");
    }
    void cleanup()
    {
        window.reset();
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
        reply->selectAll();
        QTest::keyClicks(reply, "GO 1");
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
        QVERIFY(ProcessUntil([] { return !PushServerExists(); }));
        QTest::mouseClick(stop, Qt::LeftButton); // a second stop does nothing

        port->setValue(FreePort());
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(ProcessUntil([&] { return !start->isEnabled(); }));
        QVERIFY(Lines(log).first().startsWith("Local IP's: "));
        QVERIFY(ProcessUntil([&] {
            return Lines(log).contains("Listen at port " + QString::number(port->value()));
        }));
        QCOMPARE(Upload(port->value(), Post("x")), std::string(kPushReplyHeader) + "set FIN\r\n");
    }

    void memoToggles_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("double-click") << false;
        QTest::newRow("Enter") << true;
    }
    void memoToggles()
    {
        QFETCH(bool, byKey);
        auto toggle = [byKey](QPlainTextEdit *memo) {
            if (byKey)
                QTest::keyClick(memo, Qt::Key_Return);
            else
                QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
        };
        auto above = [&](QWidget *upper, QWidget *lower) {
            const QObjectList &order = page->children();
            return order.indexOf(upper) > order.indexOf(lower);
        };
        StrankyTo(page);
        const int width = page->width();
        QCOMPARE(log->geometry().left(), 16);
        QCOMPARE(log->width(), 448);

        toggle(log);
        QCOMPARE(log->width(), width - 16 - 16);
        QVERIFY(above(log, last));
        toggle(log);
        QCOMPARE(log->width(), 448);

        toggle(last);
        QCOMPARE(last->geometry().left(), 16);
        QCOMPARE(last->width(), width - 16 - 16);
        QVERIFY(above(last, log));
        toggle(last);
        QCOMPARE(last->geometry().left(), 16 + 448 + 5);
        QCOMPARE(last->width(), width - (16 + 448 + 5) - 16);

        // The place taken stays anchored: a wider window widens the right-hand memo.
        window->resize(window->width() + 100, window->height());
        QCoreApplication::processEvents();
        QCOMPARE(last->geometry().left(), 16 + 448 + 5);
        QCOMPARE(last->width(), page->width() - (16 + 448 + 5) - 16);
        QCOMPARE(log->width(), 448);
    }

    void portRefusedForLackOfPermission()
    {
#if defined(__linux__)
        using divezor::testing::PrivilegedPort;
        using divezor::testing::SetBindServiceCapability;
        if (PrivilegedPort() == 0)
            QSKIP("every port is open to every user on this machine");
        const bool dropped = SetBindServiceCapability(false);
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(ProcessUntil([&] { return start->isEnabled(); }));
        auto *pages = Find<QTabWidget>(window.get(), "StrankyT");
        StrankyTo(page);
        port->setValue(PrivilegedPort());
        QTest::mouseClick(start, Qt::LeftButton);
        auto *logMemo = Find<LogView>(window.get(), "LogMemo");
        const bool refused = ProcessUntil(
            [&] { return logMemo->toPlainText().contains("You don't have permissions"); });
        if (dropped)
            SetBindServiceCapability(true);
        QVERIFY(refused);
        QCOMPARE(pages->currentWidget()->objectName(), QString("LogTAB"));
        const QStringList lines = Lines(logMemo);
        QVERIFY2(
            lines.filter("\tHTTP Listen failed with error code: 13 : Permission denied").size() ==
                1,
            qPrintable(logMemo->toPlainText()));
        const QString path = QCoreApplication::applicationFilePath();
        QVERIFY(lines.contains("You don't have permissions to listen on selected port. Run this "
                               "program as root (sudo " +
                               path +
                               ") or use capabilities: (sudo "
                               "setcap cap_net_bind_service=+epi " +
                               path + ")"));
        QCOMPARE(window->statusBar()->currentMessage(),
                 QString("HTTP Listen failed with error code: 13 : Permission denied"));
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
    QPushButton *start = nullptr, *stop = nullptr;
    QSpinBox *port = nullptr;
    QLineEdit *reply = nullptr;
    QPlainTextEdit *log = nullptr, *last = nullptr;
    QLabel *size = nullptr;
    QWidget *page = nullptr;
};

QTEST_MAIN(PushTab)
#include "tst_push.moc"
