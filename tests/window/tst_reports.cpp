// Reports from workers reach their controls, in each poster's order, without freezing the window.
#include "window_support.h"

#include "comm/report.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace divezor;

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    // The counter has no parent and can live on a test's stack: Qt drops an event filter when
    // either object is destroyed, so the counter may go before the widget. Only events sent to the
    // widget itself pass here, so paints of its children are not counted.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // This counts the event and consumes nothing: the base class returns false, so the widget
        // still gets its paint.
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The tests post reports by code, from this thread or from workers, then run the event loop with
// ProcessUntil until an effect shows in the window, and only then compare. A wait is needed
// because posting does not show the report at once. The window is fresh for every test function
// and data row, so no test depends on the state another one left.
class ReportsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        window = StartWindow();
        log = Find<LogView>(window.get(), "LogMemo");
        // A new window has already logged its local addresses, as startupChainAndLaterWindows
        // checks. The tests that count lines need to start from an empty log.
        log->clear();
    }
    // This runs after failed tests too. The log pointer dangles from here until the next init
    // finds the view of the new window.
    void cleanup() { window.reset(); }

    void enableAndDisableCodes()
    {
        struct Case {
            int busy, idle;
            std::vector<const char *> controls;
        };
        const Case cases[] = {
            {rcDiscoveryBusy, rcDiscoveryIdle, {"DiscoveryB"}},
            {rcPushServerBusy, rcPushServerIdle, {"httpstartB"}},
            {rcTrapBusy, rcTrapIdle, {"trapstart", "trapporte"}},
            {rcHttpBusy, rcHttpIdle, {"Button1", "Button2"}},
        };
        // The busy report must disable every control of the case and the idle one must enable them
        // again. Posting idle only after busy has shown keeps the two states from passing unseen
        // between two checks.
        for (const Case &c : cases) {
            PostReportCode(c.busy);
            // The wait watches the first control alone and the others are then checked without
            // waiting, so all controls of a case have to change together.
            QVERIFY(ProcessUntil(
                [&] { return !Find<QWidget>(window.get(), c.controls[0])->isEnabled(); }));
            for (const char *name : c.controls)
                QVERIFY2(!Find<QWidget>(window.get(), name)->isEnabled(), name);
            PostReportCode(c.idle);
            QVERIFY(ProcessUntil(
                [&] { return Find<QWidget>(window.get(), c.controls[0])->isEnabled(); }));
            for (const char *name : c.controls)
                QVERIFY2(Find<QWidget>(window.get(), name)->isEnabled(), name);
        }
    }

    // The appends column tells the two kinds of text report apart: true adds a line below what the
    // memo holds, false replaces its whole content.
    void textCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("appends");
        QTest::newRow("1034 trap line") << 1034 << QByteArray("trap from 10.0.0.7") << "TrapMO"
                                        << "trap from 10.0.0.7" << true;
        QTest::newRow("1035 trap text") << 1035 << QByteArray("all\nnew") << "TrapMO"
                                        << "all\nnew" << false;
        QTest::newRow("1076 http line") << 1076 << QByteArray("Connecting 10.0.0.7:80") << "DataMO"
                                        << "Connecting 10.0.0.7:80" << true;
        QTest::newRow("1080 push data") << 1080 << QByteArray("<xml/>") << "LastdataMO"
                                        << "<xml/>" << false;
        QTest::newRow("1081 push line") << 1081 << QByteArray("POST from 10.0.0.7") << "HttpMO"
                                        << "POST from 10.0.0.7" << true;
        // The line ends arrive as CR LF, while the expected text has bare line feeds, the form
        // textCodes brings the memo's text to.
        QTest::newRow("1075 raw data")
            << 1075 << QByteArray("HTTP/1.1 200 OK\r\n\r\nbody") << "DataMO"
            << "HTTP/1.1 200 OK\n\nbody" << false;
        // These bytes are not valid UTF-8, so each one is expected as the Latin-1 character of the
        // same value. The next row holds valid UTF-8, where the three bytes of the number sign
        // must become one character.
        QTest::newRow("latin-1 bytes") << 1081 << QByteArray("caf\xe9 \xff") << "HttpMO"
                                       << QString::fromLatin1("caf\xe9 \xff") << true;
        QTest::newRow("utf-8 bytes")
            << 1081 << QByteArray("№ 5") << "HttpMO" << QString::fromUtf8("№ 5") << true;
    }

    void textCodes()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, text);
        QFETCH(QString, control);
        QFETCH(QString, expected);
        QFETCH(bool, appends);
        auto *memo = Find<QWidget>(window.get(), qPrintable(control));
        // The seed text serves twice: the wait ends when it changes, and the comparison shows
        // whether the report was added below it or took its place.
        SetMemoText(memo, "earlier");
        // The length is passed along so that the string holds exactly the bytes of the row,
        // whatever they are.
        PostReport(std::string(text.constData(), size_t(text.size())), code);
        QVERIFY(ProcessUntil([&] { return MemoText(memo) != "earlier"; }));
        QString shown = MemoText(memo);
        // U+2029 is the paragraph separator Qt uses inside text documents. Mapping it to a line
        // feed and dropping carriage returns lets one expected text fit either form. The trap line
        // row then reads "earlier", a line feed and the new line.
        shown.replace(QChar(0x2029), '\n').replace('\r', "");
        QCOMPARE(shown, appends ? "earlier\n" + expected : expected);
    }

    void logLinesAreStamped()
    {
        PostReport("", rcLogStamped);
        PostReport("two\r\nlines", rcLogStamped);
        // The two reports make three lines: an empty text still takes a line, and the second
        // report is split at its CR LF.
        QVERIFY(ProcessUntil([&] { return Lines(log).size() >= 3; }));
        const QStringList lines = Lines(log);
        QCOMPARE(lines.size(), 3);
        QVERIFY(kStamp.match(lines[0]).hasMatch());
        QCOMPARE(StripStamp(lines[0]), QString());
        QCOMPARE(StripStamp(lines[1]), QString("two"));
        // This line is compared without StripStamp: a report gets one stamp, on its first line,
        // however many lines it has.
        QCOMPARE(lines[2], QString("lines"));
    }

    void zeroByteCutsTheText()
    {
        // The explicit length of 12 covers 6 letters, the zero byte and 5 letters. Without it the
        // string would already end at the zero byte and the report would have nothing to cut.
        PostReport(std::string("before\0after", 12), rcLogStamped);
        QVERIFY(ProcessUntil([&] { return !log->toPlainText().isEmpty(); }));
        QCOMPARE(StripStamp(Lines(log).first()), QString("before"));
    }

    void statusText()
    {
        PostReport("Connecting to 10.0.0.7", rcStatusText);
        QVERIFY(ProcessUntil(
            [&] { return window->statusBar()->currentMessage() == "Connecting to 10.0.0.7"; }));
    }

    void statusTextsOfABatchPaintOnce()
    {
        // A trap storm brings one status text per trap: a batch shows and paints its last.
        constexpr int kTexts = 1000;
        // The counter must be in place before the first text is posted, or early paints would be
        // missed.
        PaintCounter counter(window->statusBar());
        // Joining here blocks the window's thread until all 1000 texts are posted, so they wait
        // together when the event loop next runs.
        std::thread([] {
            for (int i = 0; i < kTexts; ++i)
                PostReport("status " + std::to_string(i), rcStatusText);
        }).join();
        QVERIFY(
            ProcessUntil([&] { return window->statusBar()->currentMessage() == "status 999"; }));
        // The limit is 100 paints for 1000 texts. One paint per text would fail it, while a few
        // batches or an unrelated repaint still pass.
        QVERIFY2(counter.paints < kTexts / 10, qPrintable(QString::number(counter.paints)));
    }

    void chunkedDataWhenTicked()
    {
        // The box has to be ticked before the data is posted, since the test expects this very
        // report to be shown decoded.
        Find<QCheckBox>(window.get(), "dechuncb")->setChecked(true);
        const std::string raw =
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nHello\r\n0\r\n\r\n";
        PostReport(raw, rcHttpData);
        auto *data = Find<QPlainTextEdit>(window.get(), "DataMO");
        QVERIFY(ProcessUntil([&] { return !data->toPlainText().isEmpty(); }));
        // The chunk size 5, the closing chunk of size 0 and their line ends are gone from the view
        // and only the five letters of the body remain. The header still names the chunked
        // encoding.
        QCOMPARE(data->toPlainText(),
                 QString("HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\nHello"));
        // The kept copy is the raw data with its chunk framing, so ticking the box changes what is
        // shown and not what is stored.
        QCOMPARE(window->LastHttpData, raw);
    }

    // The expected texts are padded to a fixed width, 11 characters for code 1077 and 9 for code
    // 1088. The first divides by 1024, so 2048 gives 2.000 KiB; the second divides by 1000, so
    // -3000 gives -3.0 k and keeps its sign.
    void sizeLabels_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("long zero") << 1077 << qint64(0) << "ghttpLB"
                                   << "      0   B";
        QTest::newRow("long 2048") << 1077 << qint64(2048) << "ghttpLB"
                                   << "  2.000 KiB";
        QTest::newRow("short zero") << 1088 << qint64(0) << "httpsLB"
                                    << "       0B";
        QTest::newRow("short negative") << 1088 << qint64(-3000) << "httpsLB"
                                        << " -3.0 k B";
    }

    void sizeLabels()
    {
        QFETCH(int, code);
        QFETCH(qint64, count);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        auto *shown = Find<QLabel>(window.get(), qPrintable(label));
        // No row expects this text, so the wait ends as soon as the label is written, even for a
        // count of zero.
        shown->setText("?");
        PostReportNumber(code, count);
        QVERIFY(ProcessUntil([&] { return shown->text() != "?"; }));
        QCOMPARE(shown->text(), expected);
    }

    void deviceRows()
    {
        auto *grid = Find<QTableWidget>(window.get(), "NajdeneSG");
        Find<QAction>(window.get(), "AutoFwMN")->setChecked(false); // no probes from here
        grid->setRowCount(0); // what Start Discovery leaves: the header row alone
        window->FoundCount = 0;
        // Three reports make up one device: the name, the serial and the address fill columns 1 to
        // 3 of one row, and the running number goes into column 0.
        for (int device = 1; device <= 10; ++device) {
            const std::string n = std::to_string(device);
            PostReport("host" + n, rcDeviceHostname);
            PostReport("00-04-A3-00-00-0" + n, rcDeviceSerial);
            PostReport("http://10.0.0." + n + "/", rcDeviceAddress);
        }
        // The address of the tenth device is the last report posted, so its cell is awaited along
        // with the count. The count alone could be reached while cells are still empty.
        QVERIFY(ProcessUntil([&] { return window->FoundCount == 10 && grid->item(9, 3); }));
        // The grid's row count leaves out the header, so ten devices and the header make 11.
        QCOMPARE(grid->rowCount() + 1, 11);
        QCOMPARE(grid->item(0, 0)->text(), QString("1 "));
        QCOMPARE(grid->item(9, 0)->text(), QString("10 "));
        QCOMPARE(grid->item(9, 1)->text(), QString("host10"));
        QCOMPARE(grid->item(4, 2)->text(), QString("00-04-A3-00-00-05"));
        QCOMPARE(grid->item(2, 3)->text(), QString("http://10.0.0.3/"));
    }

    void noPortPermission()
    {
        auto *pages = Find<QTabWidget>(window.get(), "StrankyT");
        // Starting on another page makes the switch to the log page visible to the wait below.
        pages->setCurrentIndex(2);
        PostReport("stamped", rcLogStamped);
        PostReportCode(rcNoPortPermission);
        QVERIFY(ProcessUntil([&] { return pages->currentWidget()->objectName() == "LogTAB"; }));
        const QStringList lines = Lines(log);
        // One line comes from the first report and two from the permission report: its message,
        // compared here without removing a stamp, and an empty line after it.
        QCOMPARE(lines.size(), 3);
        const QString path = QCoreApplication::applicationFilePath();
        QCOMPARE(lines[1], "You don't have permissions to listen on selected port. Run this "
                           "program as root (sudo " +
                               path +
                               ") or use capabilities: (sudo setcap cap_net_bind_service=+epi " +
                               path + ")");
        QCOMPARE(lines[2], QString());
        QVERIFY(!Find<QAction>(window.get(), "getSNMPsystemMN")->isEnabled());
    }

    void unknownCodeIgnored()
    {
        PostReport("nothing", 4242);
        // This second report marks the end: one poster's reports keep their order, so once it
        // shows, the unknown code has been handled too. A single line in the log then proves that
        // the unknown code wrote nothing.
        PostReport("after", rcLogStamped);
        QVERIFY(ProcessUntil([&] { return !log->toPlainText().isEmpty(); }));
        QCOMPARE(Lines(log).size(), 1);
        QCOMPARE(StripStamp(Lines(log).first()), QString("after"));
    }

    void eachPosterKeepsItsOrder()
    {
        constexpr int kThreads = 4, kLines = 2000;
        std::vector<std::thread> posters;
        // The thread number is captured by value, because the loop changes t while earlier threads
        // are still running.
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    PostReport("T" + std::to_string(t) + " " + std::to_string(i), rcLogStamped);
            });
        for (auto &poster : posters)
            poster.join();
        QVERIFY(ProcessUntil([&] { return log->blockCount() >= kThreads * kLines; }, 60000));
        // For every poster this holds the number its next line must have. Lines of different
        // posters may mix freely. "T2 17" loses its T, splits into 2 and 17, and passes only if
        // next[2] is 17; a lost, repeated or swapped line breaks the count.
        int next[kThreads] = {};
        const QStringList lines = Lines(log);
        QCOMPARE(lines.size(), kThreads * kLines);
        for (const QString &line : lines) {
            const QStringList parts = StripStamp(line).mid(1).split(' ');
            const int t = parts[0].toInt();
            QCOMPARE(parts[1].toInt(), next[t]);
            ++next[t];
        }
    }

    void burstKeepsWindowResponsive()
    {
        // A hundred thousand lines from a worker: none lost, none reordered, and the window's
        // own timer keeps ticking while they are shown, never held up as long as a freeze
        // would (the bound leaves room for a loaded machine and the sanitizers; speed is
        // measured by the window benchmark).
        constexpr int kLines = 100000;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        // The sanitizers stretch single steps of the window (a paint of the long memo) to a
        // few hundred ms; the freeze is caught by the plain build.
        constexpr qint64 kFreezeMs = 1000;
#else
        constexpr qint64 kFreezeMs = 250;
#endif
        int ticks = 0;
        qint64 longestGapMs = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(10);
        // The restart returns the milliseconds since the previous tick and starts the next
        // measurement, so the largest value is the longest time the event loop was held up.
        connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            longestGapMs = std::max(longestGapMs, sinceTick.restart());
        });
        std::thread worker([] {
            for (int i = 0; i < kLines; ++i)
                PostReport("line " + std::to_string(i), rcLogStamped);
        });
        // The whole burst is posted before the ticker starts, so the gaps measure the showing of a
        // full backlog and not the posting.
        worker.join();
        ticker.start();
        sinceTick.start();
        QVERIFY(ProcessUntil([&] { return log->blockCount() >= kLines; }, 120000));
        QVERIFY(ticks > 0);
        qInfo("%d ticks, the longest %lld ms apart", ticks, longestGapMs);
        QVERIFY2(longestGapMs < kFreezeMs, qPrintable(QString::number(longestGapMs) + " ms"));
        const QStringList lines = Lines(log);
        QCOMPARE(lines.size(), kLines);
        for (int i = 0; i < kLines; i += 997)
            QCOMPARE(StripStamp(lines[i]), "line " + QString::number(i));
        QCOMPARE(StripStamp(lines.last()), "line " + QString::number(kLines - 1));
        // The scroll bar may settle after the last line is in, so this retries until the view
        // stands at the end of the log.
        QTRY_COMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    }

    void windowClosedWhileWorkersPost()
    {
        // Two workers post without pause while the window goes: their reports are dropped
        // from then on, nothing touches the window's freed queue (the sanitizer runs watch
        // that), and the next window starts clean.
        std::atomic<bool> closed{false};
        std::atomic<bool> stop{false};
        std::atomic<int> postedAfterClose{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 2; ++t)
            workers.emplace_back([&] {
                // Bounded in count, whatever happens to the test's thread.
                for (int i = 0; i < 2000000 && !stop.load(); ++i) {
                    // The flag is read before the post, so a counted post surely began after the
                    // window was gone. Read afterwards, it could count a post that started while
                    // the window still lived.
                    const bool after = closed.load();
                    PostReport("busy " + std::to_string(i), rcLogStamped);
                    if (after)
                        ++postedAfterClose;
                }
            });
        // The result is kept for later and not verified here: QVERIFY returns from the function on
        // failure, and destroying threads that are not yet joined would end the program.
        const bool shown = ProcessUntil([&] { return log->blockCount() > 1000; });
        window.reset();
        closed.store(true);
        // More than 1000 posts must return after the close, which shows that the workers neither
        // block nor stop once there is no window.
        const bool postedOn = ProcessUntil([&] { return postedAfterClose.load() > 1000; });
        stop.store(true);
        for (std::thread &worker : workers)
            worker.join();
        QVERIFY(shown);
        QVERIFY(postedOn);

        window = StartWindow();
        log = Find<LogView>(window.get(), "LogMemo");
        // One more pass of the event loop gives any report left from the old window the chance to
        // appear before the log is checked.
        QCoreApplication::processEvents();
        QVERIFY(!log->toPlainText().contains("busy"));
    }

    void startupChainAndLaterWindows()
    {
        // Once the window is gone, reports are dropped and a new window starts clean.
        window.reset();
        PostReport("lost", rcLogStamped);
        window = StartWindow();
        log = Find<LogView>(window.get(), "LogMemo");
        // The single line is the new window's own start message; a report kept from the time
        // without a window would add another.
        QCOMPARE(Lines(log).size(), 1);
        QVERIFY(log->toPlainText().contains("Local Addresses:"));
        QVERIFY(!log->toPlainText().contains("lost"));
    }

private:
    std::unique_ptr<TORVENAF> window;
    // The window owns the view. A test that replaces the window must look the view up again before
    // using it.
    LogView *log = nullptr;
};

QTEST_MAIN(ReportsTest)
#include "tst_reports.moc"
