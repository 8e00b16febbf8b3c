// The Data HTTP tab through the window, against the controller emulator on loopback.
#include "window_support.h"

#include "../peers/emulator_fixture.h"
#include "../peers/refusing_port.h"

#include "comm/chunked.h"
#include "comm/report.h"
#include "comm/reportedtcp.h"
#include "net/sockets.h"
#include "shell/bytes.h"
#include "util/format.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <system_error>
#include <thread>

using namespace divezor;
using namespace std::chrono_literals;
using testing::ControllerEmulator;

namespace {

// Drives a real window against emulated devices on loopback and checks the bytes sent, the texts
// shown and the state of the buttons. For each test, init builds a new window and counts its
// rcHttpIdle reports; runExchange clicks a button and waits for that count to rise, so the results
// are read only after the exchange has ended. An echo device returns the request as its reply,
// which makes the outgoing bytes visible in LastHttpData. Finally cleanup waits until the buttons
// are enabled again and destroys the window.
const std::string kStatusRequest = "GET /status.xml?a=admin:pomyx HTTP/1.1\r\n\r\n";

// This is also the form the address field is left in after a request: host and port, without
// scheme or path. The tests therefore both type it and compare the field with it.
QString Loopback(const ControllerEmulator &emulator)
{
    return "127.0.0.1:" + QString::number(emulator.Port());
}

// What a plain device answers to the status request, taken without the window.
std::string StatusReply(const ControllerEmulator &emulator)
{
    // Sends the request that the window makes with its default pair, so that the two replies can
    // be compared byte for byte.
    return ReportedTcpTransaction("127.0.0.1", emulator.PortText(), 2000ms, kStatusRequest);
}

} // namespace

// Qt Test calls init before and cleanup after each test slot, and for each data row too, so no
// window or count is carried from one row to the next.
class DataHttpTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        window = StartWindow();
        // Find builds pages that have not been shown yet and stops the binary if a control is
        // missing, so none of these pointers is null afterwards. They belong to the window and are
        // valid until cleanup.
        address = Find<QLineEdit>(window.get(), "deviceaddrportLE");
        getStatus = Find<QPushButton>(window.get(), "Button1");
        sendShow = Find<QPushButton>(window.get(), "Button2");
        command = Find<QPlainTextEdit>(window.get(), "httpcmdMO");
        data = Find<QPlainTextEdit>(window.get(), "DataMO");
        size = Find<QLabel>(window.get(), "ghttpLB");
        decode = Find<QCheckBox>(window.get(), "dechuncb");
        defaults = Find<QAction>(window.get(), "AddAdminMN");
        user = Find<QLineEdit>(window.get(), "usernameLE");
        password = Find<QLineEdit>(window.get(), "passLE");
        idleReports = 0;
        // Connected after StartWindow has returned, so reports applied during start-up are not
        // counted. With `this` as context the lambda runs on the test's thread, and the count
        // needs no lock.
        connect(window.get(), &TORVENAF::reportApplied, this, [this](int code) {
            if (code == rcHttpIdle)
                ++idleReports;
        });
    }

    void cleanup()
    {
        // No worker may outlive its test.
        QVERIFY(ProcessUntil([this] { return getStatus->isEnabled(); }, 30000));
        // Destroys the controls along with the window; the pointers to them are set again by the
        // next init.
        window.reset();
    }

    void requestsGoOutAsDesigned_data()
    {
        // Names and types of the columns must match the QFETCH lines of requestsGoOutAsDesigned,
        // which looks them up at run time.
        QTest::addColumn<QString>("typedAddress");
        QTest::addColumn<bool>("useDefaults");
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QByteArray>("request");
        // {port} stands for the emulator's port.
        QTest::newRow("status.xml, typed pair as typed, nothing percent-encoded")
            << "http://127.0.0.1:{port}/status.xml" << false << "a b"
            << "p@ss:w%"
            << "" << false << QByteArray("GET /status.xml?a=a b:p@ss:w% HTTP/1.1\r\n\r\n");
        QTest::newRow("status.xml, default pair wins over the typed one")
            << "127.0.0.1:{port}" << true << "tech"
            << "secret"
            << "" << false << QByteArray(kStatusRequest.c_str());
        // With no memo line to send, only the closing CR LF CR LF is left. The row also gives the
        // address a scheme other than http, which must be dropped as well.
        QTest::newRow("empty memo: exactly CR LF CR LF")
            << "ftp://127.0.0.1:{port}" << false << "admin"
            << "pomyx"
            << "" << true << QByteArray("\r\n\r\n");
        // Two lines of 15 bytes, the CR LF between them and the closing CR LF CR LF make 36 bytes.
        // The path in the address has no part in the request, which comes from the memo alone.
        QTest::newRow("memo lines joined by CR LF, empty line added")
            << "127.0.0.1:{port}/x" << false << "admin"
            << "pomyx"
            << "GET /x HTTP/1.1\nHost: 127.0.0.1" << true
            << QByteArray("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

    // The request editor is the one memo the user types in: typing there can be undone.
    void requestEditorUndoesTyping()
    {
        // The editor may hold text already, so the result is compared with what was there and not
        // with an empty memo.
        const QString before = command->toPlainText();
        command->setFocus();
        // Focus alone does not move the cursor, and the typed text is expected at the end.
        command->moveCursor(QTextCursor::End);
        QTest::keyClicks(command, " X");
        QCOMPARE(command->toPlainText(), before + " X");
        // A single undo must take back both typed characters, because the editor joins consecutive
        // typing into one undo step.
        QTest::keyClick(command, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(command->toPlainText(), before);
    }

    // Runs one row: fills in the fields, clicks the button and compares the echoed bytes with the
    // expected request. The echo device is given the length of that request, so it has to start
    // after the row is fetched.
    void requestsGoOutAsDesigned()
    {
        QFETCH(QString, typedAddress);
        QFETCH(bool, useDefaults);
        QFETCH(QString, typedUser);
        QFETCH(QString, typedPassword);
        QFETCH(QString, memo);
        QFETCH(bool, custom);
        QFETCH(QByteArray, request);
        // The echo device sends back exactly what it got.
        ControllerEmulator echo({"--mode", "echo", "--size", QString::number(request.size())});
        QVERIFY2(echo.Ready(), echo.Error().c_str());

        // The port is known only once the emulator is running, so the placeholder is filled in
        // here and not in the data function.
        address->setText(QString(typedAddress).replace("{port}", QString::number(echo.Port())));
        defaults->setChecked(useDefaults);
        user->setText(typedUser);
        password->setText(typedPassword);
        command->setPlainText(memo);
        runExchange(custom ? sendShow : getStatus);

        // The field itself is rewritten: a typed scheme and path are gone, and host and port
        // remain.
        QCOMPARE(address->text(), Loopback(echo));
        QCOMPARE(QByteArray::fromStdString(window->LastHttpData), request);
    }

    void replyNoteSizeAndBusyButtons()
    {
        ControllerEmulator plain({"--mode", "plain"});
        // Pieces with the connection kept open: the worker runs long enough to be seen busy.
        ControllerEmulator pieces(
            {"--mode", "pieces", "--pieces", "4", "--gap-ms", "200", "--keep-open-ms", "3000"});
        QVERIFY2(plain.Ready(), plain.Error().c_str());
        QVERIFY2(pieces.Ready(), pieces.Error().c_str());
        // The reply of the plain device is the reference. The other device sends its reply in four
        // pieces, which must add up to the same bytes.
        const std::string reply = StatusReply(plain);
        QVERIFY(reply.find("<DEVICENAME>DIV280</DEVICENAME>") != std::string::npos);

        struct Case {
            QPushButton *button;
            QString note;
        };
        user->setText("tech");
        const Case cases[] = {
            {getStatus, "Getting status.xml from : " + Loopback(pieces) + " as tech"},
            {sendShow, "Sending customt HTTP command to " + Loopback(pieces)},
        };
        command->setPlainText("GET /status.xml?a=admin:pomyx HTTP/1.1");
        for (const Case &c : cases) {
            address->setText(Loopback(pieces));
            // Both cases use one window, so the label is set back; otherwise the second case could
            // pass on the size left by the first.
            size->setText("0 B");
            c.button->click();
            // Checked before any event runs, because the reply later replaces the note.
            QCOMPARE(data->toPlainText(), c.note);
            // The buttons may still be enabled when click returns, so events must run before the
            // busy state can be seen. Waiting for the idle count, as runExchange does, would miss
            // that state.
            QVERIFY(ProcessUntil([&] { return !getStatus->isEnabled(); }));
            QVERIFY(!sendShow->isEnabled());
            QVERIFY(ProcessUntil([&] { return getStatus->isEnabled(); }, 30000));
            QVERIFY(sendShow->isEnabled());
            QCOMPARE(window->LastHttpData, reply);
            // LastHttpData keeps the CR LF pairs as received, while the memo gives its text with
            // LF alone.
            QCOMPARE(data->toPlainText(), BytesToText(reply).replace("\r\n", "\n"));
            QCOMPARE(size->text(), QString::fromStdString(SizeToText(qint64(reply.size()))) + "B");
        }
    }

    void chunkedReplyDecodedWhenTicked()
    {
        ControllerEmulator plain({"--mode", "plain"});
        ControllerEmulator chunked({"--mode", "chunked"});
        QVERIFY2(plain.Ready(), plain.Error().c_str());
        QVERIFY2(chunked.Ready(), chunked.Error().c_str());
        const std::string plainReply = StatusReply(plain);
        // The 4 skips the CR LF CR LF itself, so `body` starts at the first byte after the header.
        const std::string body = plainReply.substr(plainReply.find("\r\n\r\n") + 4);

        decode->setChecked(true);
        address->setText(Loopback(chunked));
        runExchange(getStatus);
        const std::string raw = window->LastHttpData;
        const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 4);
        QVERIFY(QByteArray::fromStdString(head).contains("Transfer-Encoding: chunked"));
        // The expected text is the header of the chunked device followed by the body of the plain
        // one. Decoding joins the chunks but leaves the header lines alone, Transfer-Encoding
        // included.
        const QString shown = BytesToText(head + body).replace("\r\n", "\n");
        QCOMPARE(data->toPlainText(), shown);

        // The box changes later replies only.
        decode->setChecked(false);
        QCoreApplication::processEvents();
        QCOMPARE(data->toPlainText(), shown);
    }

    void failuresKeepTheNote()
    {
        ControllerEmulator silent({"--mode", "silent"});
        QVERIFY2(silent.Ready(), silent.Error().c_str());
        testing::RefusingPort refusing;
        QVERIFY(refusing.Ready());
        const std::string closedPort = refusing.PortText();
        struct Case {
            const char *name;
            QString target;
            QStringList extraLines;
        };
        const Case cases[] = {
            // Waits out the whole first-reply limit.
            {"never answers", Loopback(silent), {}},
            {"refused",
             "127.0.0.1:" + QString::fromStdString(closedPort),
             {"Get connect failed with error code " + QString::number(ECONNREFUSED) + " : " +
              QString::fromStdString(std::system_category().message(ECONNREFUSED))}},
        };
        // The default pair wins over the typed user, so the note must name admin although tech is
        // typed.
        defaults->setChecked(true);
        user->setText("tech");
        for (const Case &c : cases) {
            address->setText(c.target);
            runExchange(getStatus);
            QVERIFY2(sendShow->isEnabled(), c.name);
            // The whole memo is compared: the note stays as the first line, a refused connect adds
            // one line and silence adds none.
            QCOMPARE(Lines(data),
                     QStringList{"Getting status.xml from : " + c.target + " as admin"} +
                         c.extraLines);
            QCOMPARE(size->text(), QString("0 B"));
        }
    }

    void logCsvRequestIsGeneratedNotSent_data()
    {
        // These rows also serve copyAsCommandLeavesThePasswordOut, so a change of the columns or
        // values here affects both tests.
        QTest::addColumn<bool>("useDefaults");
        QTest::addColumn<QString>("basic");
        // Base64 values from Python's base64.b64encode.
        QTest::newRow("typed pair") << false << "dGVjaDpzM2NyZXQ6eA==";
        QTest::newRow("default pair") << true << "YWRtaW46cG9teXg=";
    }

    // The menu action only fills in the address and the editor and brings up the page. The second
    // half sends that memo with Send and Show and checks the bytes on the wire.
    void logCsvRequestIsGeneratedNotSent()
    {
        QFETCH(bool, useDefaults);
        QFETCH(QString, basic);
        const QString memo =
            "GET /logger/log.csv HTTP/1.1\nHost: 127.0.0.1\nAuthorization: Basic " + basic +
            "\nConnection: close\n\n";
        // On the wire: the memo's lines joined by CR LF, then Send and Show's own CR LF CR LF.
        QByteArray wire = memo.toLatin1().replace("\n", "\r\n") + "\r\n\r\n";
        // The memo already ends in two line ends and sending adds CR LF CR LF, so the request
        // closes with four CR LF pairs. The size counts all of them.
        ControllerEmulator echo({"--mode", "echo", "--size", QString::number(wire.size())});
        QVERIFY2(echo.Ready(), echo.Error().c_str());

        auto *pages = Find<QTabWidget>(window.get(), "StrankyT");
        // Starts from the first page, so that the check below sees where the action led.
        pages->setCurrentIndex(0);
        defaults->setChecked(useDefaults);
        user->setText("tech");
        // The password holds a colon itself; in Basic credentials only the first colon separates
        // user and password.
        password->setText("s3cret:x");
        address->setText("https://127.0.0.1:" + QString::number(echo.Port()) + "/index.htm");
        const int idleBefore = idleReports;
        Find<QAction>(window.get(), "getlogcsvMN")->trigger();

        QCOMPARE(pages->currentWidget()->objectName(), QString("XMLsTAB"));
        QCOMPARE(address->text(), Loopback(echo));
        QCOMPARE(command->toPlainText(), memo);
        // Lets a waiting report be applied before the count is compared, so that an exchange
        // started by the action would have a chance to show.
        QCoreApplication::processEvents();
        QCOMPARE(idleReports, idleBefore);
        QVERIFY(window->LastHttpData.empty());

        runExchange(sendShow);
        QCOMPARE(QByteArray::fromStdString(window->LastHttpData), wire);
    }

    void copyAsCommandLeavesThePasswordOut_data() { logCsvRequestIsGeneratedNotSent_data(); }

    void copyAsCommandLeavesThePasswordOut()
    {
        QFETCH(bool, useDefaults);
        QFETCH(QString, basic);
        defaults->setChecked(useDefaults);
        user->setText("tech");
        password->setText("s3cret:x");
        // The secret to look for is that of the pair in force, which depends on the default
        // setting of the row.
        const QString secret = useDefaults ? "pomyx" : "s3cret:x";
        address->setText("127.0.0.1:8080");
        Find<QAction>(window.get(), "getlogcsvMN")->trigger();
        // The editor does hold the encoded pair, so its absence from the clipboard below is the
        // work of the copy action.
        QVERIFY(command->toPlainText().contains(basic));

        auto *copy = Find<QAction>(window.get(), "CopyHttpCmdMNI");
        QCOMPARE(copy->shortcut(), QKeySequence("Ctrl+Shift+C"));
        QVERIFY(!copy->statusTip().isEmpty());
        QGuiApplication::clipboard()->clear();
        copy->trigger();
        const QString copied = QGuiApplication::clipboard()->text();
        // Neither the plain password nor its Base64 form may appear, since the encoded form gives
        // the password away just as well.
        QVERIFY2(!copied.contains(secret) && !copied.contains(basic), qPrintable(copied));
        QVERIFY2(copied.contains("${DIVEZOR_PASSWORD}"), qPrintable(copied));
        QVERIFY2(copied.contains("| divezor http 127.0.0.1:8080 --request -\n"), qPrintable(copied));
        // The line break in front shows that the curl command starts on a line of its own, after
        // the divezor one.
        QVERIFY2(copied.contains("\ncurl -s -i "), qPrintable(copied));
        // The password in a status request's query is read from the variable too.
        command->setPlainText("GET /status.xml?a=tech:" + secret + " HTTP/1.1");
        copy->trigger();
        QVERIFY(!QGuiApplication::clipboard()->text().contains(secret));
    }

    void addressWithoutPortGetsPort80()
    {
        // Port 80 of a loopback address that the test holds itself takes the request, so
        // that nothing else on the machine is asked.
        net::TcpListener own;
        if (own.Listen("127.0.0.80", 80))
            QSKIP("port 80 of 127.0.0.80 cannot be bound here (a privilege is missing, or it "
                  "is taken)");
        std::string received;
        // Accept blocks, and this thread has to run the window's events, so the peer gets its own
        // thread. Accept returns an empty error code on success, hence the negation. Its 30 s
        // limit lets the join below return even if no connection comes.
        std::thread peer([&] {
            net::TcpSocket connection;
            if (!own.Accept(std::chrono::seconds(30), connection))
                net::ReceivePacket(connection, std::chrono::seconds(10), received);
        });
        address->setText("http://127.0.0.80");
        runExchange(getStatus);
        // The peer writes `received` without a lock, so it may be read only after the join.
        peer.join();
        QCOMPARE(address->text(), QString("127.0.0.80:80"));
        // No user or password is typed in this test, so the request shows the pair a new window
        // starts with.
        QCOMPARE(QByteArray::fromStdString(received), QByteArray(kStatusRequest.c_str()));
    }

    void largeReplyShownOnceWhileWindowStaysUsable()
    {
#ifdef __SANITIZE_THREAD__
        // Under ThreadSanitizer both cores are busy enough to starve the emulator for more
        // than the 500 ms of silence that end a reply, which then arrives cut.
        QSKIP("a 50 MiB transfer needs an uninstrumented build");
#endif
        // 52428800 bytes for the whole reply, header included, as the size check on LastHttpData
        // below shows.
        constexpr qsizetype kSize = 50 * 1024 * 1024;
        // Arrives over a few seconds, in 1 MiB pieces.
        ControllerEmulator large({"--mode", "trickle", "--size", QString::number(kSize), "--pieces",
                                  "50", "--gap-ms", "40"});
        QVERIFY2(large.Ready(), large.Error().c_str());

        std::vector<std::size_t> shownSizes;
        int ticksWhileBusy = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // The timer fires only while this thread handles events, so a tick with the button
        // disabled shows that the transfer does not block the window.
        connect(&ticker, &QTimer::timeout, [&] {
            if (!getStatus->isEnabled())
                ++ticksWhileBusy;
        });
        connect(window.get(), &TORVENAF::reportApplied, this, [&](int code) {
            if (code == rcHttpData)
                shownSizes.push_back(window->LastHttpData.size());
        });
        ticker.start();
        address->setText(Loopback(large));
        runExchange(getStatus);

        QVERIFY(ticksWhileBusy > 0);
        QVERIFY(!shownSizes.empty());
        QCOMPARE(shownSizes.back(), std::size_t(kSize));
        // The loop stops before the last entry, which is the complete reply; texts shown earlier
        // must stay below 1048576 bytes.
        for (std::size_t i = 0; i + 1 < shownSizes.size(); ++i)
            QVERIFY2(shownSizes[i] < 1048576, "a text of 1 MiB or more is shown only at the end");
        QCOMPARE(window->LastHttpData.size(), std::size_t(kSize));
        QVERIFY(window->LastHttpData.starts_with("HTTP/1.1 200 OK\r\n"));
        // The count includes the closing paragraph mark, hence the 1 taken off. Five CR LF pairs
        // lose one character each, which leaves 52428795.
        QCOMPARE(data->document()->characterCount() - 1, kSize - 5); // CR LF pairs shown as one
        QCOMPARE(size->text(), QString::fromStdString(SizeToText(kSize)) + "B");
    }

private:
    // Clicks `button` and lets the window run until the worker it started has ended.
    void runExchange(QPushButton *button)
    {
        // Taken before the click, so that earlier reports do not count and the one from this click
        // cannot be missed.
        const int before = idleReports;
        button->click();
        // The limit of three minutes leaves room for the large transfer; an ordinary exchange
        // returns as soon as its idle report is applied.
        QVERIFY(ProcessUntil([&] { return idleReports > before; }, 180000));
    }

    // Owns every control that the pointers below refer to, so none of them is deleted separately.
    std::unique_ptr<TORVENAF> window;
    QLineEdit *address = nullptr, *user = nullptr, *password = nullptr;
    QPushButton *getStatus = nullptr, *sendShow = nullptr;
    QPlainTextEdit *command = nullptr, *data = nullptr;
    QLabel *size = nullptr;
    QCheckBox *decode = nullptr;
    QAction *defaults = nullptr;
    int idleReports = 0;
};

// Creates the application object that the widgets need and runs the slots. The class is declared
// in a source file, so its generated moc code has to be included here, after the declaration.
QTEST_MAIN(DataHttpTest)
#include "tst_datahttp.moc"
