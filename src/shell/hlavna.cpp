// The main window: construction, menus, start-up, shut-down and the report handler.
#include "shell/hlavna.h"

#include "comm/chunked.h"
#include "comm/pushserver.h"
#include "comm/traplogfile.h"
#include "comm/trapworker.h"
#include "modbus/serialports.h"
#include "net/localaddr.h"
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/hlavna_controls.h"
#include "shell/logview.h"
#include "shell/recordadapter.h"
#include "util/errortext.h"
#include "util/format.h"
#include "util/timestamp.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

using namespace divezor;

namespace {

// The default for `ask_`. `exec` runs a nested event loop, so timers, queued reports and other
// events are still handled while the caller waits for the answer.
QMessageBox::StandardButton ShowMessageBox(QMessageBox::Icon icon, const QString &title,
                                           const QString &text,
                                           QMessageBox::StandardButtons buttons)
{
    // The parent is looked up per call, so the box sits over whichever window of the program is
    // active; with none active it is null and the box stands alone.
    QMessageBox box(icon, title, text, buttons, QApplication::activeWindow());
    return QMessageBox::StandardButton(box.exec());
}

// The default for `findExecutable_`: the user's PATH wins, and the fixed directories are tried
// only when it has no match. The sbin ones matter because a desktop user's PATH often lacks them.
// The result is empty when both searches fail.
QString FindSystemExecutable(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    return found;
}

// The default for `listSerialPorts_`. A list that could be read is final even if it is empty; only
// a failed read leads to the slower enumeration below.
QStringList SystemSerialPorts()
{
    QStringList names;
    if (const auto ports = ListSerialPorts()) {
        for (const std::string &port : *ports)
            names << QString::fromStdString(port);
        return names;
    }
    // No sysfs to read: the serial-port library's own (much slower) enumeration.
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        names << port.systemLocation();
    return names;
}

// The address shown as it is: an "&" in a caption would mark the item's accelerator.
QString MakerPageCaption(QString url)
{
    // `url` is taken by value because `replace` edits in place: "?a=1&b=2" becomes "?a=1&&b=2",
    // which the menu bar shows with a single ampersand.
    return url.replace('&', "&&") + "  ";
}

} // namespace

// The order of the body matters. The pages come first, in the order of their tabs; `buildMenus`
// follows because it wires the device table made by `buildDiscoveryTab`; `setClientSize` needs the
// finished menu bar for its height; `FormCreate` comes last because it fills controls made by the
// steps before it. The functions set in the initialiser list are defaults that the setters can
// replace.
TORVENAF::TORVENAF(QWidget *parent)
    : QMainWindow(parent), ask_(ShowMessageBox), findExecutable_(FindSystemExecutable),
      openUrl_([](const QString &url) { QDesktopServices::openUrl(QUrl(url)); }),
      listSerialPorts_(SystemSerialPorts)
{
    setObjectName("ORVENAF");
    setWindowTitle("Lan Modules Discovery");
    // With -1 Qt derives how long a tip stays from the length of its text.
    setToolTipDuration(-1);

    StrankyT = new QTabWidget(this);
    StrankyT->setObjectName("StrankyT");
    setCentralWidget(StrankyT);

    buildDiscoveryTab();
    // Only the empty page is made here. Its controls come from the build method when the page is
    // first shown or reached, so start-up code must not count on their existence.
    XMLsTAB = addLazyPage("XMLsTAB", "Data HTTP", &TORVENAF::buildHttpTab);
    ModbusTAB = addLazyPage("ModbusTAB", "Modbus", &TORVENAF::buildModbusTab);
    SnmpTAB = addLazyPage("SnmpTAB", "SNMP", &TORVENAF::buildSnmpTab);
    buildTrapTab();
    buildPushTab();
    buildLogTab();
    buildMenus();

    auto *bar = new QStatusBar(this);
    bar->setObjectName("HSB");
    bar->setSizeGripEnabled(false);
    bar->setContentsMargins(6, 0, 6, 0);
    setStatusBar(bar);
    bar->showMessage("Zelvor Communication utility");
    buildExchangeControls();

    modbustimer = new QTimer(this);
    modbustimer->setObjectName("modbustimer");
    // This is the tick, not the repeat rate: ten ticks a second suit a countdown shown with one
    // decimal, while the rate comes from the Tools menu. Neither timer is started here.
    modbustimer->setInterval(100);
    snmptimer = new QTimer(this);
    snmptimer->setObjectName("snmptimer");
    snmptimer->setInterval(100);
    connectRepeatHandlers();

    // Connected after the pages are added, so the signal that the first added tab causes runs no
    // handler. Changes made by `showPage` are told apart by `programTabChange_`.
    connect(StrankyT, &QTabWidget::currentChanged, this, [this] {
        if (!programTabChange_)
            StrankyTChange();
    });
    // Installed on the application and not on the window, because key events go to the focused
    // control and a filter on the window alone would miss them. The destructor takes it off again.
    qApp->installEventFilter(this);
    runCommands_ = defaultCommandRunner();

    // The sizes are those of the client area; the menu bar's height is added on top.
    setClientSize(kDesignClientWidth, kDesignClientHeight);
    FormCreate();
}

// Sources of events and records are shut off before the members and child controls go, since those
// are destroyed only after this body has ended. The report queue, `reports_`, therefore still
// exists while the listeners stop.
TORVENAF::~TORVENAF()
{
    qApp->removeEventFilter(this);
    // No record may reach the controls while they go.
    stopExchanges();
    // The listeners this window started end with it.
    StopPushServer();
    StopTrapListener();
    // What the trap log file still holds queued is written before the window goes.
    SetWindowTrapLog(nullptr);
    // The target is process-wide, so it is cleared only if it is still this window's queue.
    // Clearing it unconditionally would cut off a target that was set later.
    if (MainWindowHandle.load() == reports_.get())
        SetReportTarget(nullptr);
}

// For example, a client height of 405 with a menu bar 22 pixels high gives a window 427 high. The
// width is passed on unchanged.
void TORVENAF::setClientSize(int width, int height)
{
    resize(width, height + (menuBar() ? menuBar()->sizeHint().height() : 0));
}

void TORVENAF::setMakerWebPage(const QString &url)
{
    // The address is stored as given; the doubled ampersands and padding go into the caption only.
    makerWebPage_ = url;
    if (webzelvormn)
        webzelvormn->setText(MakerPageCaption(url));
}

// Must run after `buildDiscoveryTab`, because the table's context menu is attached at the end. The
// actions are stored in members, as other methods read their ticks or enable them later.
void TORVENAF::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName("mmenu");
    auto separator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(name);
    };

    QMenu *file = bar->addMenu("&File");
    file->setToolTipsVisible(true);
    MenuItem6 =
        addItem(file, "MenuItem6", "Start Discovery", " Look for Devices on the Local Network ");
    separator(file, "N3");
    restorewinsizeMN = addItem(file, "restorewinsizeMN", "Restore default window size");
    separator(file, "N1");
    MenuItem4 = addItem(file, "MenuItem4", "Exit");
    connect(restorewinsizeMN, &QAction::triggered, this, &TORVENAF::restorewinsizeMNClick);
    connect(MenuItem4, &QAction::triggered, this, &TORVENAF::MenuItem4Click);

    QMenu *tools = bar->addMenu("&Tools");
    tools->setToolTipsVisible(true);
    getlogcsvMN = addItem(tools, "getlogcsvMN", "Generate HTTP request to download Log.csv",
                          " Generate request for download log with authentification ");
    connect(getlogcsvMN, &QAction::triggered, this, &TORVENAF::getlogcsvMNClick);
    getSNMPsystemMN = addItem(tools, "getSNMPsystemMN", "Get SNMP System 1-7 OID'S");
    // Starts disabled because the SNMP page is not the first one shown; `StrankyTChange` enables
    // it while that page is current.
    getSNMPsystemMN->setEnabled(false);
    connect(getSNMPsystemMN, &QAction::triggered, this, &TORVENAF::getSNMPsystemMNClick);
    clearlogMN = addItem(tools, "clearlogMN", "Clear Log window");
    connect(clearlogMN, &QAction::triggered, this, &TORVENAF::clearlogMNClick);
    separator(tools, "Separator4");
    modrepeatMN = addItem(tools, "modrepeatMN", "Repeat Modbus Command",
                          " Periodically send Modbus Command ");
    modrepeatMN->setCheckable(true);
    SnmpRepeatMN = addItem(tools, "SnmpRepeatMN", "Repeat SNMP Request",
                           " Periodically send SNMP Get Request ");
    SnmpRepeatMN->setCheckable(true);
    MenuItem14 = addItem(tools, "MenuItem14", "Command Repeat Rate");
    // A disabled item that serves as the heading for the rates below it.
    MenuItem14->setEnabled(false);
    repeatRateGroup_ = new QActionGroup(this);
    repeatRateGroup_->setObjectName("repeatRateGroup");
    // Choosing one rate unticks the others, so the group holds a single current rate.
    repeatRateGroup_->setExclusive(true);
    // Each row holds the address of a member, so that the loop can make the action and store it in
    // that member in one pass.
    const struct {
        QAction **item;
        const char *name;
        const char *caption;
    } rates[] = {
        {&MenuItem12, "MenuItem12", "0.2s Repeat"}, {&MenuItem9, "MenuItem9", "1s Repeat"},
        {&MenuItem10, "MenuItem10", "3s Repeat"},   {&MenuItem11, "MenuItem11", "5s Repeat"},
        {&MenuItem13, "MenuItem13", "10s Repeat"},  {&MenuItem8, "MenuItem8", "60s Repeat"},
    };
    for (const auto &rate : rates) {
        *rate.item = addItem(tools, rate.name, rate.caption);
        (*rate.item)->setCheckable(true);
        repeatRateGroup_->addAction(*rate.item);
    }
    // Must agree with the initial `RepeatPeriod` of 1000 ms, which `FormShow` sets again; ticking
    // the item does not set the period itself.
    MenuItem9->setChecked(true);
    separator(tools, "Separator1");
    SerPortRefrMN = addItem(tools, "SerPortRefrMN", "Refresh Serial ports");
    connect(SerPortRefrMN, &QAction::triggered, this, &TORVENAF::SerPortRefrMNClick);

    QMenu *settings = bar->addMenu("&Settings");
    settings->setToolTipsVisible(true);
    // `item` is a reference to the member pointer, so the new action lands in the member itself.
    // The tick is set before the handlers are connected further down.
    auto toggle = [&](QAction *&item, const char *name, const QString &caption, const QString &hint,
                      bool checked) {
        item = addItem(settings, name, caption, hint);
        item->setCheckable(true);
        item->setChecked(checked);
    };
    toggle(DebugMN, "DebugMN", "Log Debug messages", " Add debug messages to log ", false);
    toggle(UDPbindMN, "UDPbindMN", "Bind to all Local Addresses",
           " While Discovery Bind to all found local IP Addresses ", false);
    toggle(AddAdminMN, "AddAdminMN", "Open WEB page with default creditials",
           " When opening Device's web page, use admin:pomyx ", false);
    toggle(AutoFwMN, "AutoFwMN", "Automatically get Model and Firmware",
           " During Discovery also try to get Device Model and Firmware ", true);
    toggle(TmDtStMN, "TmDtStMN", "Add Time&&Date stamp to log",
           " Add timestamp to each Modbus line ", false);
    separator(settings, "MenuItem7");
    toggle(ModRtuMN, "ModRtuMN", "Modbus RTU", " Switch to modbus RTU - serial communication ",
           true);
    toggle(MobTcpMN, "MobTcpMN", "Modbus TCP", " Switch to Modbus TCP (Ethernet) communication ",
           false);
    // A QActionGroup is exclusive unless told otherwise, so ticking RTU unticks TCP and the other
    // way round.
    transportGroup_ = new QActionGroup(this);
    transportGroup_->setObjectName("transportGroup");
    transportGroup_->addAction(ModRtuMN);
    transportGroup_->addAction(MobTcpMN);
    separator(settings, "Separator3");
    toggle(ShowModcMN, "ShowModcMN", "Show Modbus command", "Add outgoing Modbus command to log",
           true);
    toggle(ModRawMN, "ModRawMN", "Show RAW Modbus response",
           " Add complete response from Modbus device in HEX form to log ", false);
    toggle(showSNMPMN, "showSNMPMN", "Show SNMP Request (GET)", "Add to log also Request data",
           true);
    toggle(SNMPvalTypeMN, "SNMPvalTypeMN", "Show SNMP value type on Response",
           "In log show type of value ", false);
    toggle(AnswerInformsMN, "AnswerInformsMN", "Answer SNMP Informs",
           " Acknowledge each SNMPv1 and SNMPv2c inform with its Response, so that its sender "
           "stops retrying ",
           false);
    TrapLogFileMN = addItem(settings, "TrapLogFileMN", "SNMP Trap log file...",
                            " Choose the file that every SNMP Trap block is appended to ");
    toggle(TrapLogMN, "TrapLogMN", "Write SNMP Traps to log file",
           " Append every SNMP Trap block to the chosen file (rotated at 10 MiB, 5 kept) ", false);
    separator(settings, "Separator2");
    FwOpenmn = addItem(settings, "FwOpenmn", "Allow this program in Windows Firewall!",
                       " Add rules to Windows fireawall allowing communication for this program. "
                       "This operation requires Administrators permission. ");
    // Hidden until `FormShow` reveals it at the first showing of the window.
    FwOpenmn->setVisible(false);
    // `triggered` comes from the user choosing an item and not from `setChecked`, so the initial
    // ticks above run none of these handlers. Code that changes a tick has to apply its effect
    // separately.
    connect(DebugMN, &QAction::triggered, this, &TORVENAF::DebugMNClick);
    connect(UDPbindMN, &QAction::triggered, this, &TORVENAF::UDPbindMNClick);
    connect(ModRtuMN, &QAction::triggered, this, &TORVENAF::ModRtuMNClick);
    connect(MobTcpMN, &QAction::triggered, this, &TORVENAF::MobTcpMNClick);
    connect(FwOpenmn, &QAction::triggered, this, &TORVENAF::FwOpenmnClick);
    connect(AnswerInformsMN, &QAction::triggered, this, &TORVENAF::AnswerInformsMNClick);
    connect(TrapLogMN, &QAction::triggered, this, &TORVENAF::TrapLogMNClick);
    connect(TrapLogFileMN, &QAction::triggered, this, &TORVENAF::TrapLogFileMNClick);

    // A menu bar entry that cannot be chosen and only divides the menus from what follows.
    Separator5 = bar->addAction("|");
    Separator5->setObjectName("Separator5");
    Separator5->setEnabled(false);

    // The maker's page and About sit at the right end of the bar.
    auto *right = new QMenuBar(bar);
    // A second menu bar is used because a bar lines its entries up from one side; set as the
    // corner widget, it keeps these two at the far end when the window is resized.
    right->setObjectName("mmenuRight");
    webzelvormn = right->addAction(MakerPageCaption(makerWebPage_));
    webzelvormn->setObjectName("webzelvormn");
    webzelvormn->setToolTip(" go to web page for Divezor devices ");
    webzelvormn->setStatusTip(" go to web page for Divezor devices ");
    MenuItem5 = right->addAction("&About");
    MenuItem5->setObjectName("MenuItem5");
    bar->setCornerWidget(right, Qt::TopRightCorner);
    connect(webzelvormn, &QAction::triggered, this, &TORVENAF::webzelvormnClick);
    connect(MenuItem5, &QAction::triggered, this, &TORVENAF::MenuItem5Click);

    najdenePM = new QMenu(this);
    najdenePM->setObjectName("najdenePM");
    najdenePM->setToolTipsVisible(true);
    copyMNI = addItem(najdenePM, "copyMNI", "Copy [CTRL + C]", " CTRL + C ");
    separator(najdenePM, "N2");
    CopyRowMNI =
        addItem(najdenePM, "CopyRowMNI", "Copy selected Row", " Copy selected row to Clipboard ");
    CopyAllMNI = addItem(najdenePM, "CopyAllMNI", "Copy all Data", " Copy All data to Clipboard ");
    // With this policy the table emits a signal for a right click instead of handling the menu
    // itself; the connection below opens the popup.
    NajdeneSG->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in its viewport's coordinates, so the viewport does the
    // mapping. Mapping from the table itself would shift the menu by the headers and frame.
    connect(NajdeneSG, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { najdenePM->popup(NajdeneSG->viewport()->mapToGlobal(at)); });
    connect(MenuItem6, &QAction::triggered, this, &TORVENAF::MenuItem6Click);
    connect(copyMNI, &QAction::triggered, this, &TORVENAF::copyMNIClick);
    connect(CopyRowMNI, &QAction::triggered, this, &TORVENAF::CopyRowMNIClick);
    connect(CopyAllMNI, &QAction::triggered, this, &TORVENAF::CopyAllMNIClick);
}

// ---- Start-up -------------------------------------------------------------------------------

void TORVENAF::FormCreate()
{
    // The callback may run on a worker's thread, so it only posts an event, which is allowed from
    // any thread. The window takes the reports on its own thread when that event arrives. The
    // event queue owns and deletes the event.
    auto reports = std::make_unique<WindowTarget>(
        [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_WORKER_REPORT))); });
    // Posters move to the new queue before the old one goes.
    SetReportTarget(reports.get());
    reports_ = std::move(reports);

    for (QAbstractScrollArea *memo : std::initializer_list<QAbstractScrollArea *>{LogMemo, TrapMO})
        ClearMemo(memo);
    std::string reply = PostReplyText.Get();
    // Takes off one closing CRLF, which a single-line field cannot show as a line end: "OK\r\n" is
    // shown as "OK". The size test comes first because `size() - 2` would wrap around for a
    // shorter reply.
    if (reply.size() >= 2 && reply.compare(reply.size() - 2, 2, "\r\n") == 0)
        reply.resize(reply.size() - 2);
    PostResponseED->setText(BytesToText(reply));
    broadcadrLE->setText(BytesToText(BroadcastAddress.Get()));
    UDPbindMN->setChecked(true);
    // Sent last, once the report target is set and the fields are filled, so that the start-up
    // code's handler finds both ready.
    PostReportCode(rcStartup);
}

void TORVENAF::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window gets a show event again after it was hidden, but the start-up work may run only
    // once. The flag is set before the call, so a show event arriving during `FormShow` cannot
    // start it a second time.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TORVENAF::FormShow()
{
    PostReport("Local Addresses:" + GetLocalAddresses(), rcLogStamped);
    FwOpenmn->setVisible(true);
    // Through `showPage` and not directly, so that this change does not count as the user's.
    showPage(DiscoveryTAB);
    // Without tracking, mouse moves arrive only while a button is pressed; hovering over cells
    // would go unnoticed.
    NajdeneSG->setMouseTracking(true);
    RepeatPeriod = 1000;

    SetFontWhenShown(LogMemo, LogFont());
    SetFontWhenShown(HttpMO, MemoFont());
    SetFontWhenShown(TrapMO, LogFont());
    // The Modbus page, once made, shows the serial ports and this transport.
    ModRtuMNClick();
    setWindowTitle("Discovery for Divezor modules");
}

// ---- Window rules ---------------------------------------------------------------------------

bool TORVENAF::eventFilter(QObject *watched, QEvent *event)
{
    // Key preview: the window sees every key of its own controls before they do.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter sees the events of the whole application. A dialog is its own `window()`, so
        // keys typed in a message box leave `ShiftHeld` alone; objects that are not widgets fail
        // the cast.
        if (widget && (widget == this || widget->window() == this)) {
            // For the Shift key's own events Qt reports the state after the event, so pressing it
            // reads as held and releasing it as not held.
            const bool shift = static_cast<QKeyEvent *>(event)->modifiers() & Qt::ShiftModifier;
            // FormKeyDown and FormKeyUp alike: held exactly while the event carries Shift.
            ShiftHeld = shift;
        }
    }
    // The key is only observed, and the event goes on to its control as usual.
    return QMainWindow::eventFilter(watched, event);
}

void TORVENAF::closeEvent(QCloseEvent *event)
{
    // The question comes before anything is stopped, so answering No leaves a running exchange
    // untouched. An ignored event keeps the window open.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // An exchange still waiting ends now, and shows nothing more.
    stopExchanges();
    event->accept();
}

QMessageBox::StandardButton TORVENAF::ask(QMessageBox::Icon icon, const QString &text,
                                          QMessageBox::StandardButtons buttons)
{
    // The window's title heads the box, so a notice carries whatever title the window has at that
    // moment.
    return ask_(icon, windowTitle(), text, buttons);
}

bool TORVENAF::FormCloseQuery()
{
    // Holding Shift while closing skips the question.
    if (ShiftHeld)
        return true;
    // Anything but Yes keeps the window open; in the default box Escape counts as No.
    return ask(QMessageBox::Question, "Do you want to close?",
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TORVENAF::MenuItem4Click()
{
    // Ends the event loop directly: no close event is sent, so the question in `FormCloseQuery` is
    // not asked on this path.
    QCoreApplication::exit(0);
}

// Gives the last column what the first five leave over. With a table 780 wide and 500 used, column
// 5 gets 780 - 500 - 4 = 276. At a window width of 786 or less the columns stay as they are.
void TORVENAF::FormResize()
{
    if (width() <= 786)
        return;
    int used = 0;
    for (int column = 0; column < 5; ++column)
        used += NajdeneSG->columnWidth(column);
    NajdeneSG->setColumnWidth(5, NajdeneSG->width() - used - 4);
}

void TORVENAF::restorewinsizeMNClick()
{
    // 787 is the smallest width at which `FormResize` still fits the last column.
    setClientSize(787, 405);
}

void TORVENAF::showPage(QWidget *page)
{
    // `setCurrentWidget` emits `currentChanged` before it returns, so the flag has to be up around
    // this one call only. It is lowered at once, or the user's own tab changes would be ignored
    // too.
    programTabChange_ = true;
    StrankyT->setCurrentWidget(page);
    programTabChange_ = false;
}

void TORVENAF::StrankyTChange()
{
    getSNMPsystemMN->setEnabled(StrankyT->currentWidget() == SnmpTAB);
}

void TORVENAF::DebugMNClick()
{
    // Copies the tick into a flag shared by the whole process, so code outside the window need not
    // touch the menu.
    DebugLogging.store(DebugMN->isChecked());
}

void TORVENAF::UDPbindMNClick()
{
    BindAllLocal.store(UDPbindMN->isChecked());
}

void TORVENAF::buildLogTab()
{
    LogTAB = addPage("LogTAB", "Log");
    // The log starts at the page's full design size and is tied to all its edges, so it grows and
    // shrinks with the page.
    LogMemo = addLog(LogTAB, "LogMemo", QRect(QPoint(0, 0), kPageDesignSize), kAllEdges);
}
