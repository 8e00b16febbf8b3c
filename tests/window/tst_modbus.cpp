// The Modbus tab through the window: exchanges with the pymodbus server over TCP and over a
// socat pty pair, a misbehaving RTU slave of our own, ports that refuse, and the editors.
//
// pymodbus serves unit 1 with, from address 0 in holding and input registers alike:
// 10, -10, 10.0 and 1.5 as singles (high word first), and "Divezor" with a zero byte.
#include "window_support.h"

#include "../peers/full_backlog_listener.h"
#include "../peers/modbus_fixtures.h"
#include "../peers/refusing_port.h"
#include "../peers/run_command.h"

#include "modbus/modbusmatrix.h"
#include "modbus/modbusvalues.h"
#include "net/sockets.h"
#include "shell/bytes.h"
#include "util/format.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QWheelEvent>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

using namespace divezor;
using namespace divezor::testing;

namespace {

// The Modbus tab's controls of one window.
struct ModbusTab {
    // Inside the initializer list `window` is the parameter, so the lookups don't depend on the
    // order in which the members are declared.
    explicit ModbusTab(TORVENAF *window)
        : window(window), send(Find<QPushButton>(window, "ModBtn")),
          log(Find<QPlainTextEdit>(window, "ModMO")), device(Find<QSpinBox>(window, "devSPE")),
          function(Find<QSpinBox>(window, "funcSPE")), reg(Find<QSpinBox>(window, "regSPE")),
          data(Find<QSpinBox>(window, "dataSPE")), format(Find<QComboBox>(window, "ModFmCB")),
          order(Find<QComboBox>(window, "ModEndianCB")), address(Find<QLineEdit>(window, "adre")),
          port(Find<QSpinBox>(window, "prte")), parity(Find<QComboBox>(window, "MbParCB")),
          dataBits(Find<QComboBox>(window, "MbDbitCB")),
          stopBits(Find<QComboBox>(window, "MbSbitCB")),
          showCommand(Find<QAction>(window, "ShowModcMN")),
          showRaw(Find<QAction>(window, "ModRawMN")), timeStamp(Find<QAction>(window, "TmDtStMN")),
          tcp(Find<QAction>(window, "MobTcpMN"))
    {}

    // Modbus TCP to a port on 127.0.0.1.
    void useTcp(const std::string &serverPort)
    {
        tcp->trigger();
        address->setText("127.0.0.1");
        port->setValue(std::stoi(serverPort));
    }

    // Sets the spin boxes, not the hex fields. A spin box clamps a value outside its range, so a
    // row with such a value would send a different request without notice.
    void request(int unit, int functionCode, int registerAddress, int length)
    {
        device->setValue(unit);
        function->setValue(functionCode);
        reg->setValue(registerAddress);
        data->setValue(length);
    }

    // The lines one exchange adds to the log.
    QStringList exchange()
    {
        // The new lines are what follows the old text, which holds only while the log is appended
        // to. With "a" before and "a\nb\nc" after, the rest is "\nb\nc"; its leading break merely
        // ends the old line and is removed, giving "b" and "c". The first exchange on an empty log
        // has no such break.
        const QString before = log->toPlainText();
        send->click();
        // The exchange runs off the window's thread, so the log is complete only once this
        // returns.
        WaitExchangesEnded(window);
        QString added = log->toPlainText().mid(before.size());
        if (!before.isEmpty() && added.startsWith('\n'))
            added.remove(0, 1);
        // Splitting an empty string gives one empty string, so an exchange that logs nothing
        // returns a list of size 1, not 0. A test that expects one line should therefore look at
        // its text too.
        return added.split('\n');
    }

    QString status() const { return window->statusBar()->currentMessage(); }

    TORVENAF *window;
    QPushButton *send;
    QPlainTextEdit *log;
    QSpinBox *device, *function, *reg, *data;
    QComboBox *format, *order;
    QLineEdit *address;
    QSpinBox *port;
    QComboBox *parity, *dataBits, *stopBits;
    QAction *showCommand, *showRaw, *timeStamp, *tcp;
};

// A window whose Modbus tab talks to the misbehaving RTU slave on its pty, without parity.
struct MisbehavingRtu {
    // A pty accepts no parity but none, and the window starts with even parity, so without this
    // each exchange would end at the port's settings.
    MisbehavingRtu() { tab.parity->setCurrentText("N"); }

    // The order of these members matters: the window is started with the peer's device name and
    // the tab looks up controls in the window. Destruction runs backwards, so the window is gone
    // before the slave it talks to.
    std::unique_ptr<ModbusRtuPeer> peer = ModbusRtuPeer::Misbehaving();
    std::unique_ptr<TORVENAF> window =
        StartWindow(nullptr, {QString::fromStdString(peer->Device())});
    ModbusTab tab{window.get()};
};

// The values are indexes into the format list and have to keep its order. In the data rows a unary
// plus turns them into int, the type of the column.
enum Format { Int16, Int32, Float32, Binary, String, Hex, FilteredString };
// Indexes into the byte order list, in its order. BADC here selects the list's Big-Mid entry,
// which reads the bytes as ABDC: 00 0A FF F6 becomes 0x000AF6FF, or 718591. The matrix has a
// separate column for true BADC.
enum Order { ABCD, DCBA, BADC, CDAB };

// Numbers in the tests are written with a point, while the tab uses the system's decimal sign:
// under a locale with a comma "1.5" becomes "1,5".
QString Decimal(const QString &number)
{
    return QString(number).replace('.', QLocale::system().decimalPoint());
}

// Runs a line that the window copied with /bin/sh, the built divezor first on PATH; returns its
// standard output.
QString RunCopied(const QString &line)
{
    // A static initializer runs once per process, so repeated calls don't put the folder on PATH
    // again. The change stays for the rest of the process and is inherited by the commands it
    // starts.
    static const bool prepared = [] {
        const std::string folder = std::filesystem::path(DIVEZOR_CLI).parent_path().string();
        return setenv("PATH", (folder + ":" + std::getenv("PATH")).c_str(), 1) == 0;
    }();
    if (!prepared)
        return {};
    // Only standard output is returned, so a command that fails shows up in the caller as text
    // that doesn't match.
    return QString::fromStdString(RunCommand({"/bin/sh", "-c", line.toStdString()}, 20000).output);
}

// The matrix's item of a cell named as the command line names it ("float32 CDAB", "hex").
QTableWidgetItem *MatrixItem(QTableWidget *matrix, const QString &name)
{
    // A name has a kind and, for kinds with several readings, an arrangement. Each word's place in
    // its array is the row or column of the table, so the table has to be laid out in the arrays'
    // order. A kind without an arrangement, such as "hex", is in column 0, where its spanning cell
    // starts. Callers that can't be sure of the cell should check for null.
    const QStringList words = name.split(' ');
    const auto row = std::find(kMatrixKinds.begin(), kMatrixKinds.end(), words[0].toStdString());
    const auto column =
        words.size() < 2 ? kMatrixArrangements.begin()
                         : std::find(kMatrixArrangements.begin(), kMatrixArrangements.end(),
                                     words[1].toStdString());
    return matrix->item(int(row - kMatrixKinds.begin()),
                        int(column - kMatrixArrangements.begin()));
}

// The cells the matrix highlights, by name, in the order of its rows and columns.
QStringList HighlightedCells(QTableWidget *matrix)
{
    // A cell counts as highlighted when its item has a background brush. Hidden rows are not
    // skipped, so a highlight left on a hidden row shows up as an extra name. A cell that spans
    // columns is named by its kind alone, the same form MatrixItem takes.
    QStringList names;
    for (int row = 0; row < matrix->rowCount(); ++row)
        for (int column = 0; column < matrix->columnCount(); ++column)
            if (const QTableWidgetItem *item = matrix->item(row, column);
                item && item->background().style() != Qt::NoBrush)
                names << QString(kMatrixKinds[row]) +
                             (matrix->columnSpan(row, column) > 1
                                  ? QString()
                                  : QString(" ") + kMatrixArrangements[column]);
    return names;
}

void ClickItem(QTableWidget *matrix, QTableWidgetItem *item)
{
    // An item scrolled out of view has its rectangle outside the viewport, and the click would
    // miss it.
    matrix->scrollToItem(item);
    QTest::mouseClick(matrix->viewport(), Qt::LeftButton, {},
                      matrix->visualItemRect(item).center());
}

void SendWheel(QWidget *widget, int delta)
{
    // Builds a wheel event with an angle but no pixel delta and hands it straight to the widget,
    // so neither the mouse position nor the focus decides who gets it. An angle of 120 is one
    // notch; a positive one turns up.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
}

} // namespace

// Drives the Modbus tab as a user would, setting its controls, pressing the send button and
// reading the log lines and status text that result. Each test starts its own window, and a peer
// where it needs one, so settings made in one test aren't carried to the next through the
// controls. A peer's Error() is checked before its use, so a server that didn't start is reported
// as such and not as a wrong reply. The later tests cover the hex fields, the wheel and the value
// matrix.
class ModbusTest : public QObject {
    Q_OBJECT
private slots:
    void tcpExchangesWithPymodbus_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("result");
        // The request's PDU as the Modbus specification lays it out: function, start address
        // and quantity, each big-endian.
        QTest::addColumn<QString>("pdu");
        // Registers 0 and 1 hold 00 0A FF F6. Read in order they are 10 and -10; with the bytes of
        // each register swapped, 0x0A00 is 2560 and 0xF6FF is -2305.
        QTest::newRow("int16 ABCD") << 3 << 0 << 2 << +Int16 << +ABCD << "Recv < { 10 -10 }"
                                    << "03 00 00 00 02";
        QTest::newRow("int16 DCBA") << 3 << 0 << 2 << +Int16 << +DCBA << "Recv < { 2560 -2305 }"
                                    << "03 00 00 00 02";
        // Both registers form one number here: 0x000AFFF6 is 720886. Swapping the registers, as in
        // the CDAB row, gives 0xFFF6000A, or -655350.
        QTest::newRow("int32 ABCD") << 3 << 0 << 2 << +Int32 << +ABCD << "Recv < { 720886 }"
                                    << "03 00 00 00 02";
        QTest::newRow("int32 BADC") << 3 << 0 << 2 << +Int32 << +BADC << "Recv < { 718591 }"
                                    << "03 00 00 00 02";
        QTest::newRow("int32 CDAB") << 3 << 0 << 2 << +Int32 << +CDAB << "Recv < { -655350 }"
                                    << "03 00 00 00 02";
        // The length counts registers, not values: four registers make two singles.
        QTest::newRow("float ABCD")
            << 3 << 2 << 4 << +Float32 << +ABCD << "Recv < { 10 " + Decimal("1.5") + " }"
            << "03 00 02 00 04";
        QTest::newRow("input registers") << 4 << 0 << 1 << +Int16 << +ABCD << "Recv < { 10 }"
                                         << "04 00 00 00 01";
        // The order is deliberately DCBA: the bits still come as 00 then 0A, so the byte order has
        // no part in this format.
        QTest::newRow("binary") << 4 << 0 << 1 << +Binary << +DCBA << "Recv < { 00000000 00001010 }"
                                << "04 00 00 00 01";
        QTest::newRow("hex") << 3 << 0 << 2 << +Hex << +ABCD << "Recv < { 00 0A FF F6}"
                             << "03 00 00 00 02";
        // Four registers are eight bytes, the seven letters and the zero byte. The plain string
        // format shows the zero as a tab, the filtered one leaves it out.
        QTest::newRow("string") << 3 << 6 << 4 << +String << +ABCD << "Recv < { Divezor\t}"
                                << "03 00 06 00 04";
        QTest::newRow("filtered string")
            << 3 << 6 << 4 << +FilteredString << +ABCD << "Recv < { Divezor }"
            << "03 00 06 00 04";
    }

    void tcpExchangesWithPymodbus()
    {
        QFETCH(int, function);
        QFETCH(int, reg);
        QFETCH(int, length);
        QFETCH(int, format);
        QFETCH(int, order);
        QFETCH(QString, result);
        QFETCH(QString, pdu);
        ModbusTcpPeer peer;
        QVERIFY2(peer.Error().empty(), peer.Error().c_str());
        auto window = StartWindow();
        ModbusTab tab(window.get());
        tab.useTcp(peer.Port());
        tab.request(1, function, reg, length);
        tab.format->setCurrentIndex(format);
        tab.order->setCurrentIndex(order);

        const QStringList lines = tab.exchange();
        // One line for the request and one for the reply; the raw line is off by default.
        QCOMPARE(lines.size(), 2);
        // The transaction identifier follows the clock: only its form is known.
        QVERIFY2(QRegularExpression("^Send > \\[ [0-9A-F]{2} [0-9A-F]{2} 00 00 00 06 01 " + pdu +
                                    " \\]$")
                     .match(lines[0])
                     .hasMatch(),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], result);
        QCOMPARE(tab.status(), " Sending Modbus command to 127.0.0.1:" +
                                   QString::fromStdString(peer.Port()) + " ...");
        // The button has to be usable again after an exchange, here as after the failures tested
        // below.
        QVERIFY(tab.send->isEnabled());

        // Copied as a command, the request reads the same line on the command line.
        auto *copy = Find<QAction>(window.get(), "CopyModbusCmdMNI");
        QCOMPARE(copy->shortcut(), QKeySequence("Ctrl+Shift+C"));
        QVERIFY(!copy->statusTip().isEmpty());
        // Without this, a copy that did nothing would leave the previous row's command on the
        // clipboard, and the test could pass with it.
        QGuiApplication::clipboard()->clear();
        copy->trigger();
        const QStringList copied = QGuiApplication::clipboard()->text().split('\n');
        QVERIFY2(copied[0].startsWith("divezor modbus tcp 127.0.0.1:" +
                                      QString::fromStdString(peer.Port()) + " "),
                 qPrintable(copied[0]));
        // Only the first line of the copied text is run, against the peer that is still up. The
        // tab and the command line have to agree to the character, including the closing brace.
        QCOMPARE(RunCopied(copied[0]), result + "\n");
    }

    void tcpExceptionRawLineAndStamps()
    {
        ModbusTcpPeer peer;
        QVERIFY2(peer.Error().empty(), peer.Error().c_str());
        auto window = StartWindow();
        ModbusTab tab(window.get());
        tab.useTcp(peer.Port());
        // The server has no register 100, so it answers with exception code 2 instead of values.
        tab.request(1, 3, 100, 2);
        tab.showRaw->setChecked(true);

        // The exception reply echoes the request's transaction identifier.
        QStringList lines = tab.exchange();
        QCOMPARE(lines.size(), 3);
        // Takes the two identifier bytes, five characters such as "1A 2B", from the request's
        // line, so that the other lines can be compared in full.
        const QString id = lines[0].mid(QString("Send > [ ").size(), 5);
        QCOMPARE(lines[0], "Send > [ " + id + " 00 00 00 06 01 03 00 64 00 02 ]");
        // In an exception reply the function code has its top bit set, 03 becoming 83. The length
        // of 3 covers the unit, that code and the exception code.
        QCOMPARE(lines[1], "RECV < [ " + id + " 00 00 00 03 01 83 02 ]");
        QCOMPARE(lines[2], "Error: [ " + id + " 00 00 00 03 01 83 02 ] Illegal data address");

        // With both log items off an exchange adds exactly one line; the stamp leads it.
        tab.showRaw->setChecked(false);
        tab.showCommand->setChecked(false);
        tab.timeStamp->setChecked(true);
        tab.request(1, 3, 0, 1);
        lines = tab.exchange();
        QCOMPARE(lines.size(), 1);
        // The stamp is eight digits, a dash, six digits and three decimals, then a tab before the
        // line's usual text.
        QVERIFY2(QRegularExpression("^\\d{8}-\\d{6}\\.\\d{3}\tRecv < \\{ 10 \\}$")
                     .match(lines[0])
                     .hasMatch(),
                 qPrintable(lines[0]));
    }

    void tcpNoData()
    {
        auto window = StartWindow();
        ModbusTab tab(window.get());
        tab.tcp->trigger();
        tab.address->setText("127.0.0.1");
        testing::RefusingPort refusing;
        QVERIFY(refusing.Ready());
        // The peer holds a port that refuses connections, so the connect fails at once and no time
        // limit is involved.
        tab.port->setValue(refusing.Port());
        const QStringList lines = tab.exchange();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("Send > [ "));
        QCOMPARE(lines[1], QString("No Data"));
        QVERIFY(tab.send->isEnabled());
        // The refused connect reaches the status bar through the report channel.
        QVERIFY(ProcessUntil(
            [&] { return tab.status().startsWith("TCP connect failed with error code "); }));
    }

    void tcpDeviceThatNeverAnswersTheConnect()
    {
        // Closed long after the exchange's own connect limit: a connect without one is
        // refused instead.
        FullBacklogListener silent(std::chrono::seconds(10));
        QVERIFY(silent.Ready());
        auto window = StartWindow();
        ModbusTab tab(window.get());
        tab.useTcp(silent.PortText());
        const QStringList lines = tab.exchange();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], QString("No Data"));
        // Built from the error number and the system's own message, so the check doesn't depend on
        // the wording of one platform. Comparing the whole text, not just its start as for the
        // refused port, is what tells a timeout from a refusal.
        const QString timedOut = "TCP connect failed with error code " +
                                 QString::number(ETIMEDOUT) + " : " +
                                 QString::fromStdString(std::system_category().message(ETIMEDOUT));
        QVERIFY(ProcessUntil([&] { return tab.status() == timedOut; }));
    }

    void rtuExchangesWithPymodbus()
    {
        const auto peer = ModbusRtuPeer::Pymodbus();
        QVERIFY2(peer->Error().empty(), peer->Error().c_str());
        const QString device = QString::fromStdString(peer->Device());
        auto window = StartWindow(nullptr, {device});
        ModbusTab tab(window.get());
        // A new window is in RTU mode, which is why the RTU tests don't choose a mode while the
        // TCP ones have to.
        QVERIFY(!window->modbusTcpMode());
        tab.parity->setCurrentText("N");
        tab.showRaw->setChecked(true);

        tab.request(1, 3, 0, 2);
        QStringList lines = tab.exchange();
        // RTU's request line has a different sign after "Send" than TCP's. The frames carry no
        // transaction header; they end in a two-byte CRC, and the raw line repeats the reply's CRC
        // in the order the bytes were received.
        QCOMPARE(lines, QStringList({QStringLiteral(u"Send \u00BB [ 01 03 00 00 00 02 C4 0B ]"),
                                     "RECV < [ 01 03 04 00 0A FF F6 1B 87 ] CRC: 1B87",
                                     "Recv < { 10 -10 }"}));
        QCOMPARE(tab.status(), " Sending Modbus command to " + device + " 19200 8N1");

        tab.showRaw->setChecked(false);
        tab.format->setCurrentIndex(Int32);
        tab.order->setCurrentIndex(DCBA);
        // All four bytes reversed: 00 0A FF F6 becomes 0xF6FF0A00, or -151057920.
        QCOMPARE(tab.exchange().last(), QString("Recv < { -151057920 }"));

        tab.request(1, 4, 2, 4);
        tab.format->setCurrentIndex(Float32);
        tab.order->setCurrentIndex(ABCD);
        QCOMPARE(tab.exchange().last(), "Recv < { 10 " + Decimal("1.5") + " }");

        tab.request(1, 3, 100, 2);
        // The bracket holds the whole frame, its CRC included, where the TCP line has the
        // transaction header in front.
        QCOMPARE(tab.exchange().last(), QString("Error: [ 01 83 02 C0 F1 ] Illegal data address"));
    }

    void rtuMisbehavingSlave_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<QString>("result");
        // A wait after the first exchange, so that late bytes are already in the port when the
        // second one starts.
        QTest::addColumn<int>("settleMs"); // until the slave has sent all it will send
        QTest::newRow("good") << 1 << "Recv < { 10 -10 }" << 0;
        // The message gives the computed CRC, then the received one, both with the later byte
        // first: the frame ends in 38 44 where 38 43 is right, which reads 4338 / 4438.
        QTest::newRow("wrong CRC") << 2 << "Recv < { 10 }, CRC invalid 4338 / 4438" << 0;
        // Cut after its sixth byte: 01 03 04 00 0A FF.
        QTest::newRow("split by a pause") << 3 << "Recv < { 0 }, CRC invalid 18F3 / FF0A" << 600;
        QTest::newRow("a little late") << 4 << "Recv < { 10 -10 }" << 0;
        // The reply comes only after the exchange has given up, and the second exchange must not
        // take it for its own.
        QTest::newRow("too late") << 5 << "No Data" << 600;
        QTest::newRow("silent") << 9 << "No Data" << 0;
    }

    void rtuMisbehavingSlave()
    {
        QFETCH(int, reg);
        QFETCH(QString, result);
        QFETCH(int, settleMs);
        MisbehavingRtu rtu;
        QVERIFY2(rtu.peer->Error().empty(), rtu.peer->Error().c_str());
        ModbusTab &tab = rtu.tab;
        tab.request(1, 3, reg, 2);
        QCOMPARE(tab.exchange().last(), result);
        // Whatever came after the reply was cut or given up is dropped by the next exchange.
        QTest::qWait(settleMs);
        // Register 1 makes the slave behave, so this shows both that stale bytes are dropped and
        // that the port still works after the failure.
        tab.request(1, 3, 1, 2);
        QCOMPARE(tab.exchange().last(), QString("Recv < { 10 -10 }"));
    }

    void rtuSlaveThatNeverFallsSilentIsCut()
    {
        // A byte every 20 ms for a minute: the reply's collection ends after its number of
        // pieces (about 10 s) while the bytes still come.
        MisbehavingRtu rtu;
        QVERIFY2(rtu.peer->Error().empty(), rtu.peer->Error().c_str());
        ModbusTab &tab = rtu.tab;
        tab.showRaw->setChecked(true);
        tab.request(1, 3, 6, 2);
        QElapsedTimer exchange;
        exchange.start();
        const QStringList lines = tab.exchange();
        // The bound is far above the expected 10 s to allow for a loaded machine, yet below the
        // minute the slave keeps sending, so only a cut can meet it.
        QVERIFY2(exchange.elapsed() < 40000, qPrintable(QString::number(exchange.elapsed())));
        // The raw line is the one before last, because the result follows it. What the result says
        // about such a reply is left open. The size is tested first so the index can't be
        // negative.
        QVERIFY2(lines.size() >= 2 && lines[lines.size() - 2].startsWith("RECV < [ 55 55 55"),
                 qPrintable(lines.join('|')));
        QVERIFY(tab.send->isEnabled());
    }

    void rtuRawLineOfAWrongCrc()
    {
        MisbehavingRtu rtu;
        QVERIFY2(rtu.peer->Error().empty(), rtu.peer->Error().c_str());
        ModbusTab &tab = rtu.tab;
        tab.showCommand->setChecked(false);
        tab.showRaw->setChecked(true);
        tab.request(1, 3, 2, 1);
        // The raw line shows the computed CRC in wire order, 3843, while the result line shows the
        // same value with its bytes swapped, 4338.
        QCOMPARE(tab.exchange(), QStringList({"RECV < [ 01 03 02 00 0A 38 44 ] CRC: 3843",
                                              "Recv < { 10 }, CRC invalid 4338 / 4438"}));
        // No reply at all still gives the raw line, with the CRC of nothing.
        tab.request(1, 3, 9, 1);
        // FFFF is the value a Modbus CRC starts from, unchanged as there are no bytes to add.
        QCOMPARE(tab.exchange(), QStringList({"RECV < [ ] CRC: FFFF", "No Data"}));
    }

    void rtuSettingsThePortRefuses_data()
    {
        QTest::addColumn<QString>("parity");
        QTest::addColumn<QString>("dataBits");
        QTest::addColumn<QString>("stopBits");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("statusEnd");
        // A pty takes no parity but none.
        QTest::newRow("even parity") << "E"
                                     << "8"
                                     << "1"
                                     << "refuses parity E: "
                                     << " 19200 8E1";
        // POSIX terminal settings know 5 to 8 data bits, so 9 here and 4 in the next row can't be
        // set on any port.
        QTest::newRow("9 data bits") << "N"
                                     << "9"
                                     << "1"
                                     << "refuses 9 data bits: "
                                     << " 19200 9N1";
        QTest::newRow("4 data bits") << "N"
                                     << "4"
                                     << "2"
                                     << "refuses 4 data bits: "
                                     << " 19200 4N2";
        // The terminal settings offer one or two stop bits and nothing between.
        QTest::newRow("1.5 stop bits") << "N"
                                       << "8"
                                       << "1.5"
                                       << "refuses 1.5 stop bits: "
                                       << " 19200 8N1.5";
    }

    void rtuSettingsThePortRefuses()
    {
        QFETCH(QString, parity);
        QFETCH(QString, dataBits);
        QFETCH(QString, stopBits);
        QFETCH(QString, refused);
        QFETCH(QString, statusEnd);
        PtyPair pty;
        QVERIFY2(pty.Error().empty(), pty.Error().c_str());
        SerialLink near;
        // The test keeps the near end open to listen for whatever the window might send from the
        // far end.
        QVERIFY(near.Open(pty.Near()) && near.Configure({19200, 8, 'N', 0}));
        const QString device = QString::fromStdString(pty.Far());
        auto window = StartWindow(nullptr, {device});
        ModbusTab tab(window.get());
        tab.parity->setCurrentText(parity);
        tab.dataBits->setCurrentText(dataBits);
        tab.stopBits->setCurrentText(stopBits);
        tab.showRaw->setChecked(true);

        const QStringList lines = tab.exchange();
        // One line means no "Send" line and no "No Data" either: the exchange ends at the
        // settings, before a request is written.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Serial port " + device + " " + refused),
                 qPrintable(lines[0]));
        QCOMPARE(tab.status(), " Sending Modbus command to " + device + statusEnd);
        QVERIFY(tab.send->isEnabled());
        // Nothing may reach the other end, since a request sent with settings other than the
        // chosen ones could be misread by a device.
        QCOMPARE(near.ReadAvailable(std::chrono::milliseconds(200)), std::string());
    }

    void rtuPortThatCannotBeOpened_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing device")
            << QStringList{"/dev/divezor-no-such-port"} << "No such file or directory";
        // An empty list leaves the window without a port to choose, so the message has an empty
        // name between its quotes.
        QTest::newRow("no serial port at all") << QStringList{} << "no port is selected";
    }

    void rtuPortThatCannotBeOpened()
    {
        QFETCH(QStringList, ports);
        QFETCH(QString, why);
        auto window = StartWindow(nullptr, ports);
        ModbusTab tab(window.get());
        // value() gives an empty string for the row without ports, where operator[] would be out
        // of range.
        const QString name = ports.value(0);
        const QStringList lines = tab.exchange();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Cannot open serial port \"" + name + "\": "),
                 qPrintable(lines[0]));
        // The skipped part is the fixed text with empty quotes plus the name's length, so only the
        // reason is left, and it has to match to the end.
        QCOMPARE(lines[0].mid(QString("Cannot open serial port \"\": ").size() + name.size()), why);
        // Shows the window's default settings, with even parity, as this test leaves the lists
        // alone. The status is set even when the port can't be opened.
        QCOMPARE(tab.status(), " Sending Modbus command to " + name + " 19200 8E1");
    }

    void hexFieldsFollowTypingAndKeepTheirText()
    {
        auto window = StartWindow();
        // hasFocus() is true only in the active window, and the fields treat typing differently
        // from changes made elsewhere.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        ModbusTab tab(window.get());
        auto *regHex = Find<QLineEdit>(window.get(), "regHexED");
        auto *devHex = Find<QLineEdit>(window.get(), "devHexED");
        auto *funcHex = Find<QLineEdit>(window.get(), "funcHexED");
        QCOMPARE(funcHex->text(), QString("03"));
        // 0x03E8 is 1000, the register's starting value; fields without the focus are padded with
        // zeros to two or four digits.
        QCOMPARE(regHex->text(), QString("03E8"));
        QCOMPARE(Find<QLineEdit>(window.get(), "dataHexED")->text(), QString("0008"));

        regHex->setFocus();
        QVERIFY(ProcessUntil([&] { return regHex->hasFocus(); }));
        regHex->selectAll();
        QTest::keyClick(regHex, Qt::Key_Backspace);
        QCOMPARE(regHex->text(), QString());
        QCOMPARE(tab.reg->value(), 1000); // an empty field changes nothing
        // The spin box follows each key, passing 3 and 62 before it is back at 1000. The text
        // stays "3E8": padding it to "03E8" under the cursor would get in the way of the next key.
        QTest::keyClicks(regHex, "3E8");
        QCOMPARE(tab.reg->value(), 1000);
        QCOMPARE(regHex->text(), QString("3E8"));
        QTest::keyClicks(regHex, "g -$x"); // refused, every one of them
        QCOMPARE(regHex->text(), QString("3E8"));
        QTest::keyClicks(regHex, "a");
        QCOMPARE(tab.reg->value(), 0x3E8A);
        QTest::keyClick(regHex, Qt::Key_Backspace);
        // A capital is taken like the small letter before it, and gives the same value.
        QTest::keyClicks(regHex, "A");
        QCOMPARE(tab.reg->value(), 0x3E8A);
        QCOMPARE(regHex->text(), QString("3E8A"));

        devHex->setFocus();
        QVERIFY(ProcessUntil([&] { return devHex->hasFocus(); }));
        devHex->selectAll();
        // 0x123 is 291, above the device's limit, so the spin box stops at 255 while the field
        // keeps what was typed. The two may differ until the field loses the focus.
        QTest::keyClicks(devHex, "123");
        QCOMPARE(tab.device->value(), 255);
        QCOMPARE(devHex->text(), QString("123"));

        // Away from the focus the field follows its spin box again.
        tab.function->setFocus();
        tab.device->setValue(10);
        QCOMPARE(devHex->text(), QString("0A"));
        tab.reg->setValue(6);
        QCOMPARE(regHex->text(), QString("0006"));
    }

    void wheelWrapsAtBothEnds_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("spin");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // Both ends are covered with a step that wraps and one that just reaches the end, since
        // wrapping one step too early would skip 0 or 255.
        QTest::newRow("device down from 0") << "devHexED"
                                            << "devSPE" << 0 << -120 << 255 << "FF";
        QTest::newRow("device down from 1") << "devHexED"
                                            << "devSPE" << 1 << -120 << 0 << "00";
        QTest::newRow("device up from 255") << "devHexED"
                                            << "devSPE" << 255 << 120 << 0 << "00";
        QTest::newRow("device up from 254") << "devHexED"
                                            << "devSPE" << 254 << 120 << 255 << "FF";
        QTest::newRow("function down from 0") << "funcHexED"
                                              << "funcSPE" << 0 << -120 << 255 << "FF";
        // Registers and lengths have four hex digits and wrap at 65535, devices and functions two
        // and wrap at 255.
        QTest::newRow("register down from 0") << "regHexED"
                                              << "regSPE" << 0 << -120 << 65535 << "FFFF";
        QTest::newRow("register up from 65535") << "regHexED"
                                                << "regSPE" << 65535 << 120 << 0 << "0000";
        QTest::newRow("length up from 65535") << "dataHexED"
                                              << "dataSPE" << 65535 << 120 << 0 << "0000";
        QTest::newRow("length down from 8") << "dataHexED"
                                            << "dataSPE" << 8 << -120 << 7 << "0007";
    }

    void wheelWrapsAtBothEnds()
    {
        QFETCH(QString, field);
        QFETCH(QString, spin);
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, value);
        QFETCH(QString, text);
        auto window = StartWindow();
        auto *hex = Find<QLineEdit>(window.get(), qPrintable(field));
        auto *box = Find<QSpinBox>(window.get(), qPrintable(spin));
        box->setValue(start);
        // The field hasn't been given the focus, so it follows its spin box and its text can be
        // checked as well.
        SendWheel(hex, delta);
        QCOMPARE(box->value(), value);
        QCOMPARE(hex->text(), text);
    }

    void wheelOverTheFocusedFieldLeavesItsText()
    {
        auto window = StartWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *hex = Find<QLineEdit>(window.get(), "devHexED");
        auto *box = Find<QSpinBox>(window.get(), "devSPE");
        hex->setFocus();
        QVERIFY(ProcessUntil([&] { return hex->hasFocus(); }));
        SendWheel(hex, 120);
        // The device starts at 1, so one notch up gives 2. The field has the focus and keeps "01",
        // the same rule that protects typed text.
        QCOMPARE(box->value(), 2);
        QCOMPARE(hex->text(), QString("01"));
    }

    void wheelStepsOncePerNotch_data()
    {
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<int>("value");
        // A notch is 120; a touchpad sends it in small turns.
        QTest::newRow("one notch in eight turns")
            << QList<int>{15, 15, 15, 15, 15, 15, 15, 15} << 11;
        QTest::newRow("less than a notch") << QList<int>{15, 15, 15, 15, 15, 15, 15} << 10;
        QTest::newRow("two notches at once") << QList<int>{240} << 12;
        // Three halves are -180: one step down, with -60 left over that doesn't count yet.
        QTest::newRow("down in halves") << QList<int>{-60, -60, -60} << 9;
        // Opposite turns cancel, so the sum never gets to a notch in either direction.
        QTest::newRow("back and forth") << QList<int>{60, -60, 60, -60} << 10;
    }

    void wheelStepsOncePerNotch()
    {
        QFETCH(QList<int>, turns);
        QFETCH(int, value);
        auto window = StartWindow();
        auto *hex = Find<QLineEdit>(window.get(), "devHexED");
        auto *box = Find<QSpinBox>(window.get(), "devSPE");
        box->setValue(10);
        // All turns go to the same field, which has to keep the remainder from one event to the
        // next.
        for (const int turn : turns)
            SendWheel(hex, turn);
        QCOMPARE(box->value(), value);
    }

    void typedTextStaysWhileAnotherWindowIsActive()
    {
        auto window = StartWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *hex = Find<QLineEdit>(window.get(), "regHexED");
        auto *box = Find<QSpinBox>(window.get(), "regSPE");
        hex->setFocus();
        QVERIFY(ProcessUntil([&] { return hex->hasFocus(); }));
        hex->selectAll();
        QTest::keyClicks(hex, "3E8");
        QCOMPARE(hex->text(), QString("3E8"));

        // Another program's window takes the activation; the field stays the window's own focus.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // The application's focus has moved on, though the field is still its window's focus
        // widget. A field that asked only hasFocus() would rewrite its text at the wheel turn
        // below.
        QVERIFY(QApplication::focusWidget() != hex);
        SendWheel(hex, 120);
        // The value moves from 1000 to 1001 while the text still says 3E8.
        QCOMPARE(box->value(), 1001);
        QCOMPARE(hex->text(), QString("3E8"));
    }

    void matrixShowsTheKnownValueAndHighlightsTheMatches_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QStringList>("matches");
        // pymodbus holds 23.75 (float32), -123456789 (int32) and 1234.5678 (float64) from
        // register 10 on, packed by Python's struct in ABCD, DCBA, BADC and CDAB. The extra
        // matches are what Python finds reading the same bytes in every kind and arrangement:
        // 23.75 is 41 BE 00 00, which the list's Big-Mid (ABDC) reads alike.
        const auto row = [](const char *name, int reg, int length, const char *expected,
                            const char *cell, QStringList matches) {
            QTest::newRow(name) << reg << length << QString(expected) << QString(cell)
                                << matches;
        };
        row("float32 ABCD", 10, 2, "23.75", "float32 ABCD", {"float32 ABCD", "float32 ABDC"});
        row("float32 DCBA", 12, 2, "23.75", "float32 DCBA", {"float32 DCBA"});
        row("float32 BADC", 14, 2, "23.75", "float32 BADC", {"float32 BADC"});
        row("float32 CDAB", 16, 2, "23.75", "float32 CDAB", {"float32 CDAB"});
        row("int32 ABCD", 18, 2, "-123456789", "int32 ABCD", {"int32 ABCD"});
        row("int32 DCBA", 20, 2, "-123456789", "int32 DCBA", {"int32 DCBA"});
        row("int32 BADC", 22, 2, "-123456789", "int32 BADC", {"int32 BADC"});
        row("int32 CDAB", 24, 2, "-123456789", "int32 CDAB", {"int32 CDAB"});
        row("float64 ABCD", 26, 4, "1234.5678", "float64 ABCD", {"float64 ABCD"});
        row("float64 DCBA", 30, 4, "1234.5678", "float64 DCBA", {"float64 DCBA"});
        row("float64 BADC", 34, 4, "1234.5678", "float64 BADC", {"float64 BADC"});
        row("float64 CDAB", 38, 4, "1234.5678", "float64 CDAB", {"float64 CDAB"});
        // The typed value is short of the stored one by 0.0078 and still counts as a match, so
        // people can enter what a device's display shows.
        row("near enough", 26, 4, "1234.56", "float64 ABCD", {"float64 ABCD"});
        // Expects a value that isn't in these registers: the cell still shows its number, but
        // nothing may be highlighted.
        row("no match", 18, 2, "23.75", "int32 ABCD", {});
    }

    void matrixShowsTheKnownValueAndHighlightsTheMatches()
    {
        QFETCH(int, reg);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QFETCH(QString, cell);
        QFETCH(QStringList, matches);
        ModbusTcpPeer peer;
        QVERIFY2(peer.Error().empty(), peer.Error().c_str());
        auto window = StartWindow();
        ModbusTab tab(window.get());
        auto *matrix = Find<QTableWidget>(window.get(), "ModbusMatrix");
        auto *expect = Find<QLineEdit>(window.get(), "ModbusExpectE");
        tab.useTcp(peer.Port());
        tab.request(1, 3, reg, length);
        // Typed with a point whatever the locale, and before the exchange, so the first
        // highlighting comes with the reply and the later ones with changes to the field.
        expect->setText(expected);
        tab.exchange();

        // The known value in the cell of its order, as the tab's decimal point writes it.
        const QString known = cell.startsWith("int32") ? QString("-123456789")
                              : cell.startsWith("float64") ? Decimal("1234.5678")
                                                          : Decimal("23.75");
        QTableWidgetItem *item = MatrixItem(matrix, cell);
        QVERIFY(item);
        QCOMPARE(item->text(), known);
        QVERIFY(!matrix->isRowHidden(item->row()));
        // A kind wider than the reply has no row.
        QCOMPARE(matrix->isRowHidden(int(std::find(kMatrixKinds.begin(), kMatrixKinds.end(),
                                                   std::string("float64")) -
                                         kMatrixKinds.begin())),
                 length < 4);
        QCOMPARE(HighlightedCells(matrix), matches);
        // The field is read as it changes: emptied, nothing stays highlighted.
        expect->clear();
        QCOMPARE(HighlightedCells(matrix), QStringList());
        expect->setText(expected);
        // The values of the last reply are kept, so typing the number again brings the matches
        // back without another exchange.
        QCOMPARE(HighlightedCells(matrix), matches);
    }

    void matrixMarksTheListsSettingAndAClickChoosesIt()
    {
        ModbusTcpPeer peer;
        QVERIFY2(peer.Error().empty(), peer.Error().c_str());
        auto window = StartWindow();
        ModbusTab tab(window.get());
        auto *matrix = Find<QTableWidget>(window.get(), "ModbusMatrix");
        tab.useTcp(peer.Port());
        // -123456789 with its registers swapped (CDAB), read in the lists' default setting.
        tab.request(1, 3, 24, 2);
        // The number is 0xF8A432EB, held as 32EB F8A4. Read as two int16 these are 13035 and
        // -1884.
        QCOMPARE(tab.exchange().last(), QString("Recv < { 13035 -1884 }"));
        // Bold type marks the cell that the two lists currently select, apart from the background
        // that marks matches.
        const auto bold = [&](const QString &name) { return MatrixItem(matrix, name)->font().bold(); };
        QVERIFY(bold("int16 ABCD"));
        QVERIFY(!bold("int32 CDAB"));

        // A click on the cell sets both lists; the mark follows, the next reply reads it so.
        ClickItem(matrix, MatrixItem(matrix, "int32 CDAB"));
        QCOMPARE(tab.format->currentIndex(), +Int32);
        QCOMPARE(tab.order->currentIndex(), +CDAB);
        QVERIFY(bold("int32 CDAB"));
        QVERIFY(!bold("int16 ABCD"));
        // The same registers are requested again, and only the lists have changed, so the right
        // number shows that the click took effect on reading.
        QCOMPARE(tab.exchange().last(), QString("Recv < { -123456789 }"));

        // The lists' own Big-Mid column and a one-reading kind: each sets what reads it.
        ClickItem(matrix, MatrixItem(matrix, "float32 ABDC"));
        QCOMPARE(tab.format->currentIndex(), +Float32);
        // The matrix's ABDC column goes with the list entry this test calls BADC.
        QCOMPARE(tab.order->currentIndex(), +BADC);
        ClickItem(matrix, MatrixItem(matrix, "hex"));
        QCOMPARE(tab.format->currentIndex(), +Hex);
        // A kind with one reading has no byte order to set, so the click changes the format and
        // leaves the order as it was.
        QCOMPARE(tab.order->currentIndex(), +BADC);
        QVERIFY(bold("hex"));

        // No setting of the lists reads bytes swapped within registers: nothing changes.
        ClickItem(matrix, MatrixItem(matrix, "int32 BADC"));
        QCOMPARE(tab.format->currentIndex(), +Hex);
        QCOMPARE(tab.order->currentIndex(), +BADC);
        QVERIFY2(tab.status().contains("No setting"), qPrintable(tab.status()));

        // Changing the lists by hand moves the mark too.
        tab.format->setCurrentIndex(Int16);
        tab.order->setCurrentIndex(DCBA);
        QVERIFY(bold("int16 DCBA"));
        QVERIFY(!bold("hex"));

        // An exception reply has no values: the matrix empties.
        tab.request(1, 3, 100, 2);
        tab.exchange();
        // An old reply's values next to an error could be taken for the new ones, so each row has
        // to be hidden.
        for (int row = 0; row < matrix->rowCount(); ++row)
            QVERIFY(matrix->isRowHidden(row));
    }

    void byteOrderListSetsTheOrderAndTellsIt()
    {
        auto window = StartWindow();
        ModbusTab tab(window.get());
        // The shared value is the list's index plus one, so ABCD is 1, DCBA 2 and CDAB 4. A new
        // window has to start it at 1.
        QCOMPARE(ModbusByteOrder.load(), 1);
        tab.order->setCurrentIndex(CDAB);
        QCOMPARE(ModbusByteOrder.load(), 4);
        QCOMPARE(tab.status(), QString("4 Little-Mid (CDAB)"));
        tab.order->setCurrentIndex(DCBA);
        QCOMPARE(ModbusByteOrder.load(), 2);
        QCOMPARE(tab.status(), QString("2 Little Endian (DCBA)"));
    }
};

QTEST_MAIN(ModbusTest)
#include "tst_modbus.moc"
