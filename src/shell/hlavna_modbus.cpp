// Modbus tab: request fields, serial settings, value formats and the transport switch. The
// exchange runs off the window's thread; ModBtn stays off until its lines are shown.
#include "comm/modbuscommand.h"
#include "modbus/hexfield.h"
#include "modbus/modbusvalues.h"
#include "shell/anchors.h"
#include "shell/exchangerunner.h"
#include "shell/bytes.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"
#include "shell/modbusmatrixview.h"
#include "util/lines.h"
#include "util/timestamp.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

using namespace divezor;

namespace {

// Routes a hex field's typed characters and wheel turns to the window's handlers.
void RouteHexFieldEvents(QLineEdit *field, std::function<void(QChar &)> keyPress,
                         std::function<void()> wheelDown, std::function<void()> wheelUp)
{
    // The lambda is mutable because angle lives on between events: it holds the part of a turn
    // that has not yet made a full step. Each field gets its own handler and so its own remainder.
    OnEvents(field, [keyPress = std::move(keyPress), wheelDown = std::move(wheelDown),
                     wheelUp = std::move(wheelUp), angle = 0](QEvent *event) mutable {
        if (event->type() == QEvent::KeyPress)
            return RefusedByKeyPress(*static_cast<QKeyEvent *>(event), keyPress);
        if (event->type() != QEvent::Wheel)
            return false;
        // A touchpad sends a notch in many small turns: one step per notch's worth.
        const int turn = static_cast<QWheelEvent *>(event)->angleDelta().y();
        // A step is 120 units. Three turns of 50 add up to 150, which gives one step up and leaves
        // 30 for the next turn; a single turn of 240 gives two steps.
        angle += turn;
        for (; angle >= QWheelEvent::DefaultDeltasPerStep;
             angle -= QWheelEvent::DefaultDeltasPerStep)
            wheelUp();
        // Turns the other way are counted with a negative angle, so at most one of the two loops
        // runs for an event. A remainder between -119 and 119 stays in angle.
        for (; angle <= -QWheelEvent::DefaultDeltasPerStep;
             angle += QWheelEvent::DefaultDeltasPerStep)
            wheelDown();
        // A turn with a vertical part counts as handled even when it made no full step yet. A
        // purely sideways turn returns false, like the events this handler has no use for.
        return turn != 0;
    });
}

// A character that has no place in a hex field is replaced by the null QChar, which is how the key
// handlers report a refusal. Text pasted from the mouse menu brings no typed characters here, so
// hexToSpin must still cope with text that is no number.
void FilterHexKey(QChar &key)
{
    if (!IsHexFieldCharacter(key.unicode()))
        key = QChar();
}

QLineEdit *MakeHexEdit(const char *name, int maxLength, const QString &hint)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    // Zero means no limit of our own: the edit keeps Qt's default length. Passing the zero on
    // would leave a field that accepts no text.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, Qt::darkGreen);
    edit->setPalette(palette);
    SetHint(edit, hint);
    return edit;
}

} // namespace

// The order matters here. Fields get their first values before the signals are connected, the
// matrix is made after the two lists whose texts it copies, and the starting request is set last,
// when the spin boxes already drive the hex fields.
void TORVENAF::buildModbusTab()
{
    ModBtn = MakeButton("ModBtn", "&Send Modbus TCP", " Send and Receive Modbus data ");
    ModbusTAB->place(ModBtn, QRect(16, 24, 168, 33));

    // Each quantity is a hex field and a decimal spin box kept in step; the spin box counts.
    devHexED = MakeHexEdit("devHexED", 6, "device ID № in HEX ");
    // Nothing links the field and its spin box yet, so this text and the spin box's first value
    // must be given in agreement: 01 and 1 here, 0006 and 6 for the register.
    devHexED->setText("01");
    ModbusTAB->place(devHexED, QRect(232, 24, 46, 23));
    devSPE = addSpin(ModbusTAB, "devSPE", 0, 255, 1, QRect(280, 24, 64, 23));
    SetHint(devSPE, " device ID № in DEC ");
    funcHexED = MakeHexEdit("funcHexED", 6, "function № in HEX ");
    funcHexED->setText("04");
    ModbusTAB->place(funcHexED, QRect(360, 24, 46, 23));
    funcSPE = addSpin(ModbusTAB, "funcSPE", 0, 255, 4, QRect(408, 24, 64, 23));
    SetHint(funcSPE, " function № in DEC ");
    regHexED = MakeHexEdit("regHexED", 0, "register № in HEX ");
    regHexED->setText("0006");
    ModbusTAB->place(regHexED, QRect(488, 24, 54, 23));
    regSPE = addSpin(ModbusTAB, "regSPE", 0, 65535, 6, QRect(544, 24, 72, 23));
    SetHint(regSPE, " register № in DEC ");
    dataHexED = MakeHexEdit("dataHexED", 0, " length or data № in HEX ");
    dataHexED->setText("0002");
    ModbusTAB->place(dataHexED, QRect(632, 24, 54, 23));
    dataSPE = addSpin(ModbusTAB, "dataSPE", 0, 65535, 2, QRect(688, 24, 72, 23));
    SetHint(dataSPE, " length or data № in DEC ");
    connect(devSPE, &QSpinBox::valueChanged, this, &TORVENAF::devSPEChange);
    connect(funcSPE, &QSpinBox::valueChanged, this, &TORVENAF::funcSPEChange);
    connect(regSPE, &QSpinBox::valueChanged, this, &TORVENAF::regSPEChange);
    connect(dataSPE, &QSpinBox::valueChanged, this, &TORVENAF::dataSPEChange);

    adre = new QLineEdit;
    adre->setObjectName("adre");
    SetHint(adre, " IP Address or Hostname ");
    ModbusTAB->place(adre, QRect(16, 64, 136, 23));
    prte = addSpin(ModbusTAB, "prte", 1, 65534, 502, QRect(160, 64, 72, 23));
    SetHint(prte, " TCP port №");

    // The serial lists lie on the same row and over the same area as adre and prte, which also
    // start at 16, 64. Only one group may be visible at a time; showModbusTransport sees to that.
    MbCpCB = addList(ModbusTAB, "MbCpCB", {}, -1, QRect(16, 64, 128, 23));
    SetHint(MbCpCB, "Selected Serial port");
    // The number after the texts is the zero-based first choice. Here 7 selects 19200; the lists
    // below start at 8 data bits, parity E and 1 stop bit.
    MbSpdCB = addList(ModbusTAB, "MbSpdCB",
                      {"1200", "1800", "2400", "4800", "7200", "9600", "14400", "19200", "38400",
                       "57600", "115200", "128000"},
                      7, QRect(152, 64, 88, 23));
    SetHint(MbSpdCB, " Select data bits ");
    MbDbitCB =
        addList(ModbusTAB, "MbDbitCB", {"9", "8", "7", "5", "6", "4"}, 1, QRect(247, 64, 48, 23));
    SetHint(MbDbitCB, " Select data bits ");
    MbParCB = addList(ModbusTAB, "MbParCB", {"N", "O", "E", "M", "S"}, 2, QRect(304, 64, 48, 23));
    SetHint(MbParCB, " Select data bits ");
    MbSbitCB = addList(ModbusTAB, "MbSbitCB", {"1", "1.5", "2"}, 0, QRect(360, 64, 48, 23));
    SetHint(MbSbitCB, " Select data bits ");

    // The position in this list is the format's number less one: "single (float 32)" has index 2
    // and travels as format 3. Reordering the texts would change what the numbers in the job and
    // in the matrix mean.
    ModFmCB = addList(ModbusTAB, "ModFmCB",
                      {"integer (int 16)", "long (int 32)", "single (float 32)", "binary", "string",
                       "hex", "filtered string"},
                      0, QRect(432, 64, 144, 23));
    SetHint(ModFmCB, " Select how to show returned Modbus data ");
    ModEndianCB = addList(
        ModbusTAB, "ModEndianCB",
        {"Big Endian (ABCD)", "Little Endian (DCBA)", "Big-Mid  (BADC)", "Little-Mid (CDAB)"}, 0,
        QRect(592, 64, 168, 23));
    SetHint(ModEndianCB, " Select Endianness of returned Modbus data ");

    // The log above, the matrix of the last reply's readings below; the technician moves the
    // line between them, or closes the matrix by pulling it down.
    ModMO = MakeMemo("ModMO");
    // The matrix gets its format and order names from the lists themselves, in the same sequence,
    // so that its numbers and theirs point at the same entries.
    QStringList formats, orders;
    for (int i = 0; i < ModFmCB->count(); ++i)
        formats << ModFmCB->itemText(i);
    for (int i = 0; i < ModEndianCB->count(); ++i)
        orders << ModEndianCB->itemText(i);
    ModbusMatrixV = new ModbusMatrixView(formats, orders);
    auto *split = new QSplitter(Qt::Vertical);
    split->setObjectName("ModbusSplit");
    split->addWidget(ModMO);
    split->addWidget(ModbusMatrixV);
    // The log cannot be pulled shut, unlike the matrix, so there is always a place where results
    // can be read.
    split->setCollapsible(0, false);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // The two heights add up to 219, the height given to the splitter below.
    split->setSizes({85, 134});
    ModbusTAB->place(split, QRect(16, 112, 758, 219), kAllEdges);
    // The signals that keep the matrix in step are connected further down, so the first choice is
    // handed over here. Both numbers count from 1.
    ModbusMatrixV->setCurrent(ModFmCB->currentIndex() + 1, ModEndianCB->currentIndex() + 1);

    connect(ModBtn, &QPushButton::clicked, this, &TORVENAF::ModBtnClick);
    connect(devHexED, &QLineEdit::textChanged, this, &TORVENAF::devHexEDChange);
    connect(funcHexED, &QLineEdit::textChanged, this, &TORVENAF::funcHexEDChange);
    connect(regHexED, &QLineEdit::textChanged, this, &TORVENAF::regHexEDChange);
    connect(dataHexED, &QLineEdit::textChanged, this, &TORVENAF::dataHexEDChange);
    RouteHexFieldEvents(
        devHexED, [this](QChar &key) { devHexEDKeyPress(key); },
        [this] { devHexEDMouseWheelDown(); }, [this] { devHexEDMouseWheelUp(); });
    RouteHexFieldEvents(
        funcHexED, [this](QChar &key) { funcHexEDKeyPress(key); },
        [this] { funcHexEDMouseWheelDown(); }, [this] { funcHexEDMouseWheelUp(); });
    RouteHexFieldEvents(
        regHexED, [this](QChar &key) { regHexEDKeyPress(key); },
        [this] { regHexEDMouseWheelDown(); }, [this] { regHexEDMouseWheelUp(); });
    RouteHexFieldEvents(
        dataHexED, [this](QChar &key) { dataHexEDKeyPress(key); },
        [this] { dataHexEDMouseWheelDown(); }, [this] { dataHexEDMouseWheelUp(); });
    // The setting follows the list, so a new window and the decoder agree from the start.
    ModbusByteOrder = ModEndianCB->currentIndex() + 1;
    connect(ModEndianCB, &QComboBox::currentIndexChanged, this, &TORVENAF::ModEndianCBChange);
    // Either list passes both settings on, since setCurrent takes the pair. The view is the
    // context object, so these connections end with it.
    for (QComboBox *list : std::initializer_list<QComboBox *>{ModFmCB, ModEndianCB})
        connect(list, &QComboBox::currentIndexChanged, ModbusMatrixV, [this] {
            ModbusMatrixV->setCurrent(ModFmCB->currentIndex() + 1,
                                      ModEndianCB->currentIndex() + 1);
        });
    // A choice made in the matrix goes through the lists, and their signals then update
    // ModbusByteOrder and the matrix's own mark. Going from format 1, order 1 to format 3, order 2
    // calls setCurrent(3, 1) and then setCurrent(3, 2). An index that does not change sends no
    // signal, which keeps this from going round in circles.
    connect(ModbusMatrixV, &ModbusMatrixView::settingChosen, this, [this](int format, int order) {
        ModFmCB->setCurrentIndex(format - 1);
        ModEndianCB->setCurrentIndex(order - 1);
    });
    connect(ModbusMatrixV, &ModbusMatrixView::message, statusBar(), [this](const QString &text) {
        statusBar()->showMessage(text);
    });
    SetFontWhenShown(ModMO, MemoFont());

    CopyModbusCmdMNI =
        addCopyCommand(ModbusTAB, ModMO, "CopyModbusCmdMNI",
                       " Copy this Modbus request as divezor and mbpoll command lines ",
                       &TORVENAF::CopyModbusCmdMNIClick);

    // The request the window starts with, its hex fields following; then the ports this
    // machine has and the transport the Settings menu chose.
    funcSPE->setValue(3);
    regSPE->setValue(1000);
    dataSPE->setValue(8);
    // Both calls need the widgets made above. The menu may have set ModbusTcpMode before this page
    // existed, so the transport is shown from the flag and not from a fixed default.
    listSerialPorts();
    showModbusTransport();
}

// ---- The exchange ----------------------------------------------------------------------------

void TORVENAF::ModBtnClick()
{
    startModbusExchange(nullptr);
}

// Returns false without touching anything while an earlier exchange runs. Otherwise the fields are
// read here, on the window's thread, and the work gets its own copy of the job: it needs no
// widget, and edits made meanwhile do not affect the request under way.
bool TORVENAF::startModbusExchange(std::function<void()> then)
{
    if (modbusRunner_->Running())
        return false;
    // Off before anything else runs, so that no repeat starts a command meanwhile.
    ModBtn->setEnabled(false);
    const ModbusJob job = modbusJob();
    // The runner is given this name for what is being waited on: host and port for TCP, the port's
    // device name for RTU.
    const QString awaited = BytesToText(job.transport == ModbusTransport::Tcp
                                            ? job.host + ":" + job.port
                                            : job.device);
    statusBar()->showMessage(modbusStatusText());
    return modbusRunner_->Start<ModbusRecord>(
        awaited, [job] { return RunModbusCommand(job); },
        [this, then = std::move(then)](ModbusRecord record) {
            // The record is shown and the button is back on before the follow-up runs, so the
            // follow-up finds the log and the matrix already holding this result. An empty
            // function, as ModBtnClick passes, is skipped.
            showModbusRecord(record);
            ModBtn->setEnabled(true);
            if (then)
                then();
        });
}

// Writes up to three lines in the order request, raw frames, result. The first two depend on their
// menu switches and on ModbusFramesShown; the result line is added for every record, failed ones
// included.
void TORVENAF::showModbusRecord(const ModbusRecord &record)
{
    if (ModbusFramesShown(record)) {
        // The request's line carries the time it went out.
        if (ShowModcMN->isChecked())
            addModbusLine(ModbusSendLine(record),
                          TmDtStMN->isChecked()
                              ? QString::fromLatin1(LocalTimeStamp(record.time)) + '\t'
                              : QString());
        // This line and the result line take their prefix at the time of showing, not from
        // record.time as the request's line does.
        if (ModRawMN->isChecked())
            addModbusLine(ModbusRawLine(record), TimeStampPrefix());
    }
    addModbusLine(ModbusResultLine(record), TimeStampPrefix());
    ScrollToEndLater(ModMO);
    // A failed exchange's data part holds no values.
    ModbusMatrixV->showData(record.verdict.failed ? std::string_view() : record.data,
                            RegionalDecimalSeparator());
}

// Collects the whole request from the widgets, so it has to run on the window's thread. Host and
// serial device are both filled in whatever the transport; job.transport tells which of them
// counts.
ModbusJob TORVENAF::modbusJob() const
{
    ModbusJob job;
    job.transport = ModbusTcpMode ? ModbusTransport::Tcp : ModbusTransport::Rtu;
    job.host = TextToBytes(adre->text());
    job.port = std::to_string(prte->value());
    job.device = TextToBytes(MbCpCB->currentText());
    // Speed, data bits and parity go as text, but the stop bits go as the list index: 0 for "1", 1
    // for "1.5" and 2 for "2".
    job.line = LineSettingsFromTexts(TextToBytes(MbSpdCB->currentText()),
                                     TextToBytes(MbDbitCB->currentText()),
                                     TextToBytes(MbParCB->currentText()), MbSbitCB->currentIndex());
    // The casts lose nothing because the spin boxes limit the values: 0 to 255 for device and
    // function, 0 to 65535 for register and data. Widening a spin box's range would let the cast
    // cut numbers off.
    job.request = {
        static_cast<std::uint8_t>(devSPE->value()), static_cast<std::uint8_t>(funcSPE->value()),
        static_cast<std::uint16_t>(regSPE->value()), static_cast<std::uint16_t>(dataSPE->value())};
    job.format = ModFmCB->currentIndex() + 1;
    // The byte order comes from the shared setting, not from the list; ModEndianCBChange keeps the
    // two equal.
    job.order = ModbusByteOrder.load();
    return job;
}

// For a serial port the text ends in the usual short form: the lists' first choices read as "19200
// 8E1".
QString TORVENAF::modbusStatusText() const
{
    if (ModbusTcpMode)
        return " Sending Modbus command to " + adre->text() + ":" + QString::number(prte->value()) +
               " ...";
    // Also when the port will fail, so the user sees which settings were tried.
    return " Sending Modbus command to " + MbCpCB->currentText() + " " + MbSpdCB->currentText() +
           " " + MbDbitCB->currentText() + MbParCB->currentText() + MbSbitCB->currentText();
}

void TORVENAF::addModbusLine(const std::string &line, const QString &prefix)
{
    ModMO->appendPlainText(prefix + BytesToText(MemoLines(line)));
}

void TORVENAF::spinToHex(QSpinBox *spin, QLineEdit *hex, int digits)
{
    // While the user types into the hex field, the field keeps the user's text; the window
    // knows its focused field also while another program is active.
    if (focusWidget() == hex)
        return;
    // Setting the text fires the field's change handler, which writes the same number back to the
    // spin box. An unchanged value sends no signal, so the exchange between the two ends there. A
    // value set to 1000 reaches the register field as hex 3E8, filled up to four digits.
    hex->setText(QString::fromStdString(HexFieldText(std::uint32_t(spin->value()), digits)));
}

// The spin boxes' handlers differ only in their pair and in the width of the number: two hex
// digits for one byte, four for a 16-bit value.
void TORVENAF::devSPEChange()
{
    spinToHex(devSPE, devHexED, 2);
}
void TORVENAF::funcSPEChange()
{
    spinToHex(funcSPE, funcHexED, 2);
}
void TORVENAF::regSPEChange()
{
    spinToHex(regSPE, regHexED, 4);
}
void TORVENAF::dataSPEChange()
{
    spinToHex(dataSPE, dataHexED, 4);
}

// ---- Editors -------------------------------------------------------------------------------

void TORVENAF::hexToSpin(QLineEdit *hex, QSpinBox *spin)
{
    // Text that is no number leaves the spin box alone; a larger number sets its maximum.
    const std::optional<std::uint32_t> value = ParseHexField(TextToBytes(hex->text()));
    // The limit is applied to the unsigned value, before the cast. In the register field FFFFFFFF
    // thus becomes 65535; cast first, it would be -1. In the device field 1FF is 511 and sets 255.
    if (value)
        spin->setValue(static_cast<int>(std::min<std::uint32_t>(*value, spin->maximum())));
}

// The wheel moves the spin box, not the text; the spin box's signal then carries the number to the
// hex field, under the focus rule in spinToHex.
void TORVENAF::wheelSpin(QSpinBox *spin, bool up)
{
    spin->setValue(WheelStep(spin->value(), spin->maximum(), up));
}

void TORVENAF::devHexEDKeyPress(QChar &key)
{
    FilterHexKey(key);
}
void TORVENAF::funcHexEDKeyPress(QChar &key)
{
    FilterHexKey(key);
}
void TORVENAF::regHexEDKeyPress(QChar &key)
{
    FilterHexKey(key);
}
void TORVENAF::dataHexEDKeyPress(QChar &key)
{
    FilterHexKey(key);
}

// The four change handlers run for typed text and for text set by spinToHex alike, so each must do
// no harm when the spin box already holds the value.
void TORVENAF::devHexEDChange()
{
    hexToSpin(devHexED, devSPE);
}
void TORVENAF::funcHexEDChange()
{
    hexToSpin(funcHexED, funcSPE);
}
void TORVENAF::regHexEDChange()
{
    hexToSpin(regHexED, regSPE);
}
void TORVENAF::dataHexEDChange()
{
    hexToSpin(dataHexED, dataSPE);
}

// Down and up handlers come in pairs for the same spin box; RouteHexFieldEvents calls one of them
// once for each full step.
void TORVENAF::devHexEDMouseWheelDown()
{
    wheelSpin(devSPE, false);
}
void TORVENAF::funcHexEDMouseWheelDown()
{
    wheelSpin(funcSPE, false);
}
void TORVENAF::regHexEDMouseWheelDown()
{
    wheelSpin(regSPE, false);
}
void TORVENAF::dataHexEDMouseWheelDown()
{
    wheelSpin(dataSPE, false);
}
void TORVENAF::devHexEDMouseWheelUp()
{
    wheelSpin(devSPE, true);
}
void TORVENAF::funcHexEDMouseWheelUp()
{
    wheelSpin(funcSPE, true);
}
void TORVENAF::regHexEDMouseWheelUp()
{
    wheelSpin(regSPE, true);
}
void TORVENAF::dataHexEDMouseWheelUp()
{
    wheelSpin(dataSPE, true);
}

// Stores the order as 1 to 4 for the jobs to come; a job already started keeps the order it was
// given. For the third entry the status bar shows 3 followed by the list's text.
void TORVENAF::ModEndianCBChange()
{
    ModbusByteOrder = ModEndianCB->currentIndex() + 1;
    statusBar()->showMessage(QString::number(ModbusByteOrder.load()) + " " +
                             ModEndianCB->currentText());
}

// ---- Serial ports and transport --------------------------------------------------------------

void TORVENAF::SerPortRefrMNClick()
{
    // An unmade page lists the ports when it is made.
    if (ModbusTAB->isBuilt())
        listSerialPorts();
}

// Fills the list anew and selects the first port, whatever was selected before. Without a source
// of port names the list stays empty and the index is -1, which gives a job an empty device name.
void TORVENAF::listSerialPorts()
{
    MbCpCB->clear();
    MbCpCB->addItems(listSerialPorts_ ? listSerialPorts_() : QStringList());
    MbCpCB->setCurrentIndex(MbCpCB->count() > 0 ? 0 : -1);
}

// The mode is stored even when the page is not made yet; buildModbusTab reads it later. The
// widgets may be touched only once the page is built, hence the check.
void TORVENAF::ModRtuMNClick()
{
    ModRtuMN->setChecked(true);
    ModbusTcpMode = false;
    if (ModbusTAB->isBuilt())
        showModbusTransport();
}

void TORVENAF::MobTcpMNClick()
{
    MobTcpMN->setChecked(true);
    ModbusTcpMode = true;
    if (ModbusTAB->isBuilt())
        showModbusTransport();
}

// Shows one group of fields and hides the other, as the two share the same place on the page. The
// button's text follows, so it names the transport that modbusJob will choose from the same flag.
void TORVENAF::showModbusTransport()
{
    for (QComboBox *list :
         std::initializer_list<QComboBox *>{MbCpCB, MbSpdCB, MbDbitCB, MbParCB, MbSbitCB})
        list->setVisible(!ModbusTcpMode);
    adre->setVisible(ModbusTcpMode);
    prte->setVisible(ModbusTcpMode);
    ModBtn->setText(ModbusTcpMode ? "Send &Modbus TCP" : "Send &Modbus RTU");
}
