// The main window: every control, menu and handler of the program.
#pragma once

#include "comm/pushdashboard.h"
#include "comm/report.h"
#include "shell/lazypage.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace divezor {
struct ModbusJob;
struct ModbusRecord;
struct SnmpJob;
struct SnmpRecord;
struct SnmpWalkRecord;
enum class SnmpAction;
} // namespace divezor

class ExchangeRunner;
class WindowTarget;
class LogView;
class ModbusMatrixView;
class QAbstractScrollArea;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class SnmpWalkInbox;
class QTableWidget;
class QTimer;

class TORVENAF : public QMainWindow {
    Q_OBJECT
public:
    /// Asks the user a question or shows a notice; returns the button chosen.
    using AskFunction = std::function<QMessageBox::StandardButton(
        QMessageBox::Icon icon, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons)>;
    /// Runs system commands one after another (each an argument vector, never a shell string).
    using CommandRunner = std::function<void(const std::vector<QStringList> &commands)>;
    /// Finds an executable by name; empty when there is none.
    using ExecutableFinder = std::function<QString(const QString &name)>;
    /// Opens a web address in the user's browser.
    using UrlOpener = std::function<void(const QString &url)>;
    /// Lists the system's serial ports, in the system's order.
    using SerialPortLister = std::function<QStringList()>;
    /// Asks for the name of a file to write, offering `suggested`; empty when cancelled.
    using SaveFileAsker = std::function<QString(const QString &caption, const QString &suggested)>;

    static constexpr int kDesignClientWidth = 799;
    static constexpr int kDesignClientHeight = 405;
    static constexpr const char *kDefaultMakerWebPage = "https://divezor.example/";

    explicit TORVENAF(QWidget *parent = nullptr);
    ~TORVENAF() override;

    void setAskFunction(AskFunction ask) { ask_ = std::move(ask); }
    void setCommandRunner(CommandRunner runner) { runCommands_ = std::move(runner); }
    void setExecutableFinder(ExecutableFinder finder) { findExecutable_ = std::move(finder); }
    void setUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }
    void setSerialPortLister(SerialPortLister lister) { listSerialPorts_ = std::move(lister); }
    void setSaveFileAsker(SaveFileAsker asker) { askSaveFile_ = std::move(asker); }

    /// The maker's web page for the supported devices (a setting).
    void setMakerWebPage(const QString &url);

    /// The client area's size, the menu bar not counted.
    void setClientSize(int width, int height);

    // Start-up and window handlers.
    void FormShow();
    void FormResize();
    void restorewinsizeMNClick();
    void MenuItem4Click();
    void StrankyTChange();
    void DebugMNClick();
    void UDPbindMNClick();

    // Reports from workers and from the window itself.
    void WMWorkerReport(const divezor::Report &report);
    QString TimeStampPrefix() const;

    // Utility commands.
    void MenuItem5Click();
    void FwOpenmnClick();
    void webzelvormnClick();
    void clearlogMNClick();
    QString AboutText() const;

    // Discovery tab: the search, the device table's drawing, hints and copy commands, and
    // the actions on a listed device (design rows: row 0 is the header, devices from 1).
    void DiscoveryBClick();
    void MenuItem6Click();
    /// How a cell is drawn: `font` comes in as the grid's font; both may be changed.
    void NajdeneSGPrepareCanvas(int column, int row, QFont &font, Qt::Alignment &alignment) const;
    /// The hint of every cell of a column, header included.
    QString NajdeneSGGetCellHint(int column) const;
    void copyMNIClick();
    void CopyRowMNIClick();
    void CopyAllMNIClick();
    void NajdeneSGDblClick();
    void NajdeneSGKeyPress(QChar &key);
    void OpenDeviceWeb(const QString &address);
    void ProbeModelFirmware(int row);
    /// For tests only: the discovery port and the comma-terminated address list to search
    /// (an empty list: the program's own). The program keeps 30303 and its own list.
    void setDiscoveryNetwork(int port, const std::string &addressList)
    {
        discoveryPort_ = port;
        discoveryAddresses_ = addressList;
    }

    // Data HTTP tab: status.xml, the memo's request, the log download request.
    void Button1Click();
    void Button2Click();
    void getlogcsvMNClick();

    // Listeners started by the start-up chain and by their buttons.
    void httpstartBClick();
    void trapstartClick();
    void trapstopClick();
    /// Shows the trap listener's latest counters in TrapStatsL and TrapSources.
    void showTrapStats();
    // Settings for SNMP traps: answering informs and the trap log file.
    void AnswerInformsMNClick();
    void TrapLogMNClick();
    void TrapLogFileMNClick();

    // HTTP server tab: stop, the reply text, the two memos' maximise and restore.
    void HttpStopBClick();
    void PostResponseEDExit();
    void PostResponseEDKeyPress(QChar &key);
    void HttpMODblClick();
    void HttpMOKeyPress(QChar &key);
    void LastdataMODblClick();
    void LastdataMOKeyPress(QChar &key);
    /// Shows an upload in LastdataMO: the whole of a small one, the head of a big one.
    void showPushData(std::string upload);
    /// Writes the last upload whole to a file the user names.
    void SaveUploadMNIClick();
    /// Folds the connections the push server has ended into the dashboard's rows.
    void addPushSamples();
    /// Copies the dashboard, as shown, to the clipboard as CSV.
    void CopyPushMNIClick();

    // Copy as command: the current request as command lines, on the clipboard.
    void CopyHttpCmdMNIClick();
    void CopyModbusCmdMNIClick();
    void CopySnmpCmdMNIClick();

    // Modbus tab: spin boxes drive their hex fields; serial ports; transport.
    void devSPEChange();
    void funcSPEChange();
    void regSPEChange();
    void dataSPEChange();
    void SerPortRefrMNClick();
    void ModRtuMNClick();
    void MobTcpMNClick();
    bool modbusTcpMode() const { return ModbusTcpMode; }
    // Modbus tab: the exchange, the hex fields' typing filter, text and wheel, the byte order.
    void ModBtnClick();
    void devHexEDKeyPress(QChar &key);
    void funcHexEDKeyPress(QChar &key);
    void regHexEDKeyPress(QChar &key);
    void dataHexEDKeyPress(QChar &key);
    void devHexEDChange();
    void funcHexEDChange();
    void regHexEDChange();
    void dataHexEDChange();
    void devHexEDMouseWheelDown();
    void funcHexEDMouseWheelDown();
    void regHexEDMouseWheelDown();
    void dataHexEDMouseWheelDown();
    void devHexEDMouseWheelUp();
    void funcHexEDMouseWheelUp();
    void regHexEDMouseWheelUp();
    void dataHexEDMouseWheelUp();
    void ModEndianCBChange();

    // SNMP tab: Get, Set, the system values and the key filter of the two OID fields.
    void snmpGetBClick();
    void snmpSetBClick();
    void getSNMPsystemMNClick();
    /// Walks the subtree under the OID fields; its objects are shown in batches as they come.
    void snmpWalkBClick();
    void OIDprefixLEKeyPress(QChar &key);
    void OIDidLEKeyPress(QChar &key);
    /// How long the SNMP commands wait for a reply, in ms: 5000 unless a test shortens it.
    void setSnmpTimeout(int milliseconds) { snmpTimeoutMs_ = milliseconds; }

    /// True while a probe, a Modbus exchange or an SNMP command runs (off the window's
    /// thread; the system values and queued probes count until the last has ended).
    bool ExchangeRunning() const;

    // Command repeat (Tools menu): the Modbus exchange and the SNMP Get run again and again at
    // the chosen rate, with a countdown in the status bar between runs.
    void modrepeatMNClick();
    void SnmpRepeatMNClick();
    void modbustimerTimer();
    void snmptimerTimer();
    void MenuItem12Click();
    void MenuItem9Click();
    void MenuItem10Click();
    void MenuItem11Click();
    void MenuItem13Click();
    void MenuItem8Click();
    /// The countdown's numbers: the time left in seconds with one decimal and the period in
    /// whole seconds, with `decimalPoint` for the point ("0.7 of 3 s").
    static QString RepeatCountdownText(qint64 remainingMs, int periodMs,
                                       const QString &decimalPoint);

private:
    void connectRepeatHandlers();
    void repeatSwitched(QAction *item, QTimer *timer, qint64 &due, const QString &doneText);
    void repeatTick(QAction *item, QTimer *timer, qint64 &due, const QString &waitingText,
                    bool (TORVENAF::*command)(std::function<void()> then));
    void chooseRepeatRate(int periodMs);
    // Tick counts at which the next repeated command is due.
    qint64 ModbusRepeatDue = 0;
    qint64 SnmpRepeatDue = 0;

signals:
    /// A report has been applied (after its control changed).
    void reportApplied(int code);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void buildMenus();
    void buildDiscoveryTab();
    void buildHttpTab();
    void buildModbusTab();
    void buildSnmpTab();
    void buildTrapTab();
    void buildPushTab();
    void buildPushRecords();
    void buildTrapSenders();
    void buildLogTab();
    /// An action "Copy as command" on `page` (Ctrl+Shift+C within it) and in `memo`'s
    /// context menu, running `handler`.
    QAction *addCopyCommand(QWidget *page, QPlainTextEdit *memo, const char *name,
                            const QString &statusTip, void (TORVENAF::*handler)());

    AnchoredPage *addPage(const char *name, const QString &caption);
    /// A page whose controls `build` makes when the page is first shown or reached.
    LazyPage *addLazyPage(const char *name, const QString &caption, void (TORVENAF::*build)());
    QLineEdit *addLabelledEdit(AnchoredPage *page, const char *name, const QString &label,
                               QRect rect, Qt::Edges edges = Qt::LeftEdge | Qt::TopEdge);
    QPlainTextEdit *addMemo(AnchoredPage *page, const char *name, QRect rect, Qt::Edges edges);
    LogView *addLog(AnchoredPage *page, const char *name, QRect rect, Qt::Edges edges);
    QSpinBox *addSpin(AnchoredPage *page, const char *name, int min, int max, int value,
                      QRect rect);
    QComboBox *addList(AnchoredPage *page, const char *name, const QStringList &items, int selected,
                       QRect rect);
    QAction *addItem(QMenu *menu, const char *name, const QString &caption,
                     const QString &hint = {});

    /// Makes a page active without running the user's tab-change rule.
    void showPage(QWidget *page);
    void drainReports();
    void flushLines();
    /// Gathers `lines` (LF-separated) for one append to `memo` at the end of the batch.
    void addMemoLines(QAbstractScrollArea *memo, const QString &lines);
    void scheduleScroll(QAbstractScrollArea *memo);
    void spinToHex(QSpinBox *spin, QLineEdit *hex, int digits);
    bool FormCloseQuery();
    QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString &text,
                                    QMessageBox::StandardButtons buttons);
    void runFirewallCommandsLinux();
    CommandRunner defaultCommandRunner();
    void deviceAction(bool doubleClick);
    /// Writes a cell of the most recently announced device's row.
    void setDeviceCell(int column, const QString &text);
    // The Modbus exchange's job and status text from the tab, its start and its log lines
    // (`then` runs once the lines are shown; false: one runs already), and the hex fields'
    // helpers.
    divezor::ModbusJob modbusJob() const;
    // The Modbus page's port list from the system, and its controls for the transport chosen.
    void listSerialPorts();
    void showModbusTransport();
    QString modbusStatusText() const;
    bool startModbusExchange(std::function<void()> then);
    void showModbusRecord(const divezor::ModbusRecord &record);
    void addModbusLine(const std::string &line, const QString &prefix);
    // An SNMP command's job from the tab; the commands run one job after the other, each
    // record's lines shown as it comes, and `then` once the last is shown.
    divezor::SnmpJob snmpJob(divezor::SnmpAction action) const;
    bool startSnmpCommands(std::vector<divezor::SnmpJob> jobs, std::function<void()> then);
    void runSnmpJobs(std::vector<divezor::SnmpJob> jobs, std::size_t next,
                     std::function<void()> then);
    void showSnmpRecord(const divezor::SnmpRecord &record);
    bool startSnmpGet(std::function<void()> then);
    void setSnmpButtonsEnabled(bool enabled);
    // The walk's objects that have come since the last batch shown, and its end.
    void showSnmpWalkObjects();
    void showSnmpWalkEnd(const divezor::SnmpWalkRecord &record);
    // The probes waiting for their turn, and the next one's start.
    void probeNext();
    // The runners of the short exchanges and the status bar's note of the running ones.
    void buildExchangeControls();
    void showExchangeWait();
    void cancelExchanges();
    /// Cancels every exchange and waits briefly for its thread; no record is shown after.
    void stopExchanges();
    void hexToSpin(QLineEdit *hex, QSpinBox *spin);
    void wheelSpin(QSpinBox *spin, bool up);

public:
    // Process-wide flag tracking the Shift key, read by the close confirmation.
    bool ShiftHeld = false;
    // The grid row of the most recently announced device.
    int FoundCount = 0;
    // The text most recently received by the HTTP request worker.
    std::string LastHttpData;

private:
    bool ModbusTcpMode = false;
    int RepeatPeriod = 1000;
    int discoveryPort_ = 30303;
    std::string discoveryAddresses_;
    int snmpTimeoutMs_ = 5000;
    bool shownOnce_ = false;
    bool programTabChange_ = false;
    QString makerWebPage_ = QString::fromLatin1(kDefaultMakerWebPage);

    AskFunction ask_;
    CommandRunner runCommands_;
    ExecutableFinder findExecutable_;
    UrlOpener openUrl_;
    SerialPortLister listSerialPorts_;
    SaveFileAsker askSaveFile_;

    // Report channel: the queue workers post into and the reports taken but not yet applied.
    std::unique_ptr<WindowTarget> reports_;
    std::deque<divezor::Report> pendingReports_;
    QAbstractScrollArea *linesMemo_ = nullptr;
    QString linesBuffer_;
    int linesJoined_ = 0;
    std::vector<QAbstractScrollArea *> scrollPending_;

    // Main menu.
    QAction *MenuItem6 = nullptr, *restorewinsizeMN = nullptr, *MenuItem4 = nullptr;
    QAction *getlogcsvMN = nullptr, *getSNMPsystemMN = nullptr, *clearlogMN = nullptr;
    QAction *modrepeatMN = nullptr, *SnmpRepeatMN = nullptr, *MenuItem14 = nullptr;
    QAction *MenuItem12 = nullptr, *MenuItem9 = nullptr, *MenuItem10 = nullptr;
    QAction *MenuItem11 = nullptr, *MenuItem13 = nullptr, *MenuItem8 = nullptr;
    QAction *SerPortRefrMN = nullptr;
    QAction *DebugMN = nullptr, *UDPbindMN = nullptr, *AddAdminMN = nullptr, *AutoFwMN = nullptr;
    QAction *TmDtStMN = nullptr, *ModRtuMN = nullptr, *MobTcpMN = nullptr;
    QAction *ShowModcMN = nullptr, *ModRawMN = nullptr, *showSNMPMN = nullptr;
    QAction *SNMPvalTypeMN = nullptr, *FwOpenmn = nullptr;
    QAction *AnswerInformsMN = nullptr, *TrapLogMN = nullptr, *TrapLogFileMN = nullptr;
    // The trap log file chosen last; empty until one is chosen.
    QString trapLogPath_;
    QAction *Separator5 = nullptr, *webzelvormn = nullptr, *MenuItem5 = nullptr;
    QActionGroup *repeatRateGroup_ = nullptr, *transportGroup_ = nullptr;
    QMenu *najdenePM = nullptr;
    QAction *copyMNI = nullptr, *CopyRowMNI = nullptr, *CopyAllMNI = nullptr;

    // Pages.
    QTabWidget *StrankyT = nullptr;
    AnchoredPage *DiscoveryTAB = nullptr, *LogTAB = nullptr;
    // The pages that only the technician's own steps fill make their controls when first
    // shown or reached; the two listeners' pages so make what only their traffic fills.
    LazyPage *XMLsTAB = nullptr, *ModbusTAB = nullptr, *SnmpTAB = nullptr;
    LazyPage *TrapTAB = nullptr, *HttpTAB = nullptr;

    // Discovery tab.
    QTableWidget *NajdeneSG = nullptr;
    QPushButton *DiscoveryB = nullptr;
    QLineEdit *broadcadrLE = nullptr, *usernameLE = nullptr, *passLE = nullptr;

    // Data HTTP tab.
    PageControl<QLineEdit> deviceaddrportLE{XMLsTAB};
    PageControl<QPushButton> Button1{XMLsTAB}, Button2{XMLsTAB};
    PageControl<QPlainTextEdit> httpcmdMO{XMLsTAB}, DataMO{XMLsTAB};
    PageControl<QCheckBox> dechuncb{XMLsTAB};
    PageControl<QLabel> ghttpLB{XMLsTAB};

    // Modbus tab.
    PageControl<QPushButton> ModBtn{ModbusTAB};
    PageControl<QLineEdit> devHexED{ModbusTAB}, funcHexED{ModbusTAB}, regHexED{ModbusTAB};
    PageControl<QLineEdit> dataHexED{ModbusTAB};
    PageControl<QSpinBox> devSPE{ModbusTAB}, funcSPE{ModbusTAB}, regSPE{ModbusTAB};
    PageControl<QSpinBox> dataSPE{ModbusTAB};
    PageControl<QLineEdit> adre{ModbusTAB};
    PageControl<QSpinBox> prte{ModbusTAB};
    PageControl<QComboBox> MbCpCB{ModbusTAB}, MbSpdCB{ModbusTAB}, MbDbitCB{ModbusTAB};
    PageControl<QComboBox> MbParCB{ModbusTAB}, MbSbitCB{ModbusTAB};
    PageControl<QComboBox> ModFmCB{ModbusTAB}, ModEndianCB{ModbusTAB};
    PageControl<QPlainTextEdit> ModMO{ModbusTAB};
    PageControl<ModbusMatrixView> ModbusMatrixV{ModbusTAB};

    // SNMP tab.
    PageControl<QLineEdit> snmpaddrLE{SnmpTAB}, OIDprefixLE{SnmpTAB}, OIDidLE{SnmpTAB};
    PageControl<QSpinBox> smnpporte{SnmpTAB};
    PageControl<QPushButton> snmpGetB{SnmpTAB}, snmpSetB{SnmpTAB};
    PageControl<QLineEdit> readComLE{SnmpTAB}, writeComLE{SnmpTAB}, snmpValueLE{SnmpTAB};
    PageControl<QComboBox> snmpvaluecb{SnmpTAB};
    PageControl<QPlainTextEdit> snmpMO{SnmpTAB};
    PageControl<QPushButton> snmpWalkB{SnmpTAB};
    PageControl<QSpinBox> snmpMaxRepSPE{SnmpTAB};

    // SNMP Trap tab.
    QSpinBox *trapporte = nullptr;
    QPushButton *trapstart = nullptr, *trapstop = nullptr;
    LogView *TrapMO = nullptr;
    // The trap listener's counters and its senders, as it delivered them last.
    QLabel *TrapStatsL = nullptr;
    PageControl<QTableWidget> TrapSources{TrapTAB};

    // Status texts of a report batch: only the last one is shown, once, when the batch ends.
    QString statusText_;
    bool statusPending_ = false;
    bool draining_ = false;
    void showPendingStatus();

    // HTTP server tab.
    QSpinBox *httpporte = nullptr;
    QPushButton *httpstartB = nullptr, *HttpStopB = nullptr;
    QLineEdit *PostResponseED = nullptr;
    QLabel *httpsLB = nullptr;
    LogView *HttpMO = nullptr;
    PageControl<QPlainTextEdit> LastdataMO{HttpTAB};
    // Maximised flags of the two memos (1 maximised, 0 restored).
    int HttpMOTag = 0, LastdataMOTag = 0;
    QAction *SaveUploadMNI = nullptr;
    // The last upload as it came; LastdataMO shows only its head.
    std::string lastUpload_;
    // The controllers' dashboard: the rows and the table showing them.
    divezor::PushDashboard pushDashboard_;
    PageControl<QTableWidget> PushTable{HttpTAB};
    QAction *CopyPushMNI = nullptr;

    // Copy as command, one per tab.
    QAction *CopyHttpCmdMNI = nullptr, *CopyModbusCmdMNI = nullptr, *CopySnmpCmdMNI = nullptr;

    // Log tab.
    LogView *LogMemo = nullptr;

    // Repeat timers.
    QTimer *modbustimer = nullptr, *snmptimer = nullptr;

    // The short exchanges: their runners, the rows still to probe (with the discovery run
    // they belong to), and the status bar's wait note with its Cancel button.
    ExchangeRunner *probeRunner_ = nullptr, *modbusRunner_ = nullptr, *snmpRunner_ = nullptr;
    std::deque<int> probeRows_;
    int probeGeneration_ = 0;
    // Cancel ends the system values at the Get it interrupts.
    bool snmpCancelled_ = false;
    // The running walk's objects not yet shown, how many it has shown, and the timer that
    // shows them in batches.
    std::shared_ptr<SnmpWalkInbox> snmpWalkInbox_;
    int snmpWalkShown_ = 0;
    QTimer *snmpWalkTimer_ = nullptr;
    QLabel *exchangeLB = nullptr;
    QPushButton *cancelExchangeB = nullptr;
    QTimer *exchangeTimer_ = nullptr;
};

/// The command-interpreter parameter text that adds the two firewall rules for `programPath`.
QString FirewallParameterText(const QString &programPath);

/// The commands that open the program's listening ports with the given firewall tool
/// ("ufw" or "firewall-cmd"), each run through pkexec.
std::vector<QStringList> LinuxFirewallCommands(const QString &tool, int discoveryPort, int pushPort,
                                               int trapPort);
