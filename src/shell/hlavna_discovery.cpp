// Discovery tab: the device table, the search controls and the actions on a listed device.
#include "comm/discovery.h"
#include "comm/discoveryprobe.h"
#include "comm/report.h"
#include "net/endpoint.h"
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/credentials.h"
#include "shell/exchangerunner.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>

#include <functional>

using namespace divezor;

namespace {

// Fills and serves the Discovery tab: a search empties the table, found devices are written into
// it, and a double-click or Enter on a cell starts the action of its column. Rows are counted in
// two ways: Qt's rows start at 0, while the cell helpers, FoundCount and the probe queue use
// design rows, where 0 is the header and 1 the first device. Model and firmware probes run one
// after another through probeRows_ and probeRunner_. A new search raises probeGeneration_, so that
// a late answer cannot land in the new table.
constexpr int kGridColumns = 6;
constexpr int kAddressColumn = 3;

// Draws each cell as the window's drawing rule says and shows the column's hint.
class DeviceCellDelegate : public QStyledItemDelegate {
public:
    // The window is held as a bare pointer and asked for every cell drawn, so it must outlive the
    // delegate, which its parent deletes.
    DeviceCellDelegate(const TORVENAF *window, QObject *parent)
        : QStyledItemDelegate(parent), window_(window)
    {}

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        // Cells without an item still have a valid index and show the column's hint; the area
        // beyond the cells has none and goes to the base class.
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), window_->NajdeneSGGetCellHint(index.column()), view);
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option first; the window's rule then changes the font in place
        // and replaces the horizontal alignment.
        QStyledItemDelegate::initStyleOption(option, index);
        Qt::Alignment alignment = option->displayAlignment & Qt::AlignHorizontal_Mask;
        window_->NajdeneSGPrepareCanvas(index.column(), index.row() + 1, option->font, alignment);
        option->displayAlignment = alignment | Qt::AlignVCenter;
    }

private:
    const TORVENAF *window_;
};

// The text of a cell in design rows (row 0 is the header); empty where there is no cell.
QString CellText(const QTableWidget *grid, int column, int row)
{
    // Design row 1 is Qt's row 0. A row past the end gives a null item and so an empty text.
    const QTableWidgetItem *item =
        row == 0 ? grid->horizontalHeaderItem(column) : grid->item(row - 1, column);
    return item ? item->text() : QString();
}

// Column 0 is a fixed column: drawn like the header, never selected.
QTableWidgetItem *NewCell(const QTableWidget *grid, int column)
{
    auto *item = new QTableWidgetItem;
    if (column == 0) {
        // Enabled is the only flag, which leaves out selecting and editing.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(grid->palette().button());
        item->setForeground(grid->palette().buttonText());
    }
    return item;
}

// Takes a design row of 1 or more. A missing item is created on first use, and the table owns it
// from then on; an existing one keeps its flags and colours and only its text changes.
void SetCellText(QTableWidget *grid, int column, int row, const QString &text)
{
    QTableWidgetItem *item = grid->item(row - 1, column);
    if (!item) {
        item = NewCell(grid, column);
        grid->setItem(row - 1, column, item);
    }
    item->setText(text);
}

QString RowText(const QTableWidget *grid, int row, int firstColumn)
{
    QStringList cells;
    for (int column = firstColumn; column < kGridColumns; ++column)
        cells << CellText(grid, column, row);
    return cells.join('\t');
}

void SetClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

void TORVENAF::buildDiscoveryTab()
{
    DiscoveryTAB = addPage("DiscoveryTAB", "Discovery");

    NajdeneSG = MakeTable(8, kGridColumns);
    NajdeneSG->setObjectName("NajdeneSG");
    // This call creates the header items that the column loop below dereferences.
    NajdeneSG->setHorizontalHeaderLabels(
        {"№ ", " Hostname", " Serial / MAC", " Address", " Model", " Firmware"});
    NajdeneSG->verticalHeader()->setDefaultSectionSize(NajdeneSG->fontMetrics().height() + 8);
    NajdeneSG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    NajdeneSG->horizontalHeader()->setStretchLastSection(false);
    NajdeneSG->setSelectionMode(QAbstractItemView::ContiguousSelection);
    NajdeneSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NajdeneSG->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    NajdeneSG->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    NajdeneSG->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    NajdeneSG->setShowGrid(true);
    // Together 741 pixels, which fits the grid's design width of 759.
    const int widths[] = {40, 130, 156, 175, 96, 144};
    for (int column = 0; column < kGridColumns; ++column) {
        NajdeneSG->setColumnWidth(column, widths[column]);
        // The header row is drawn by the header view: same alignment rule, same hints.
        QTableWidgetItem *header = NajdeneSG->horizontalHeaderItem(column);
        QFont font = NajdeneSG->font();
        Qt::Alignment alignment = Qt::AlignLeft;
        // Row 0 stands for the header, for which the rule sets only the alignment, so the font is
        // a throwaway argument.
        NajdeneSGPrepareCanvas(column, 0, font, alignment);
        header->setTextAlignment(alignment | Qt::AlignVCenter);
        header->setToolTip(NajdeneSGGetCellHint(column));
        header->setStatusTip(NajdeneSGGetCellHint(column));
    }
    // Only column 0 gets its items ahead of time, so that the empty rows already show it in the
    // header's colours.
    for (int row = 0; row < NajdeneSG->rowCount(); ++row)
        NajdeneSG->setItem(row, 0, NewCell(NajdeneSG, 0));
    NajdeneSG->setItemDelegate(new DeviceCellDelegate(this, NajdeneSG));
    SetHint(NajdeneSG, " Discovered devices ");
    DiscoveryTAB->place(NajdeneSG, QRect(16, 16, 759, 239), kAllEdges);
    connect(NajdeneSG, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
        statusBar()->showMessage(NajdeneSGGetCellHint(index.column()));
    });
    // A double-click anywhere in the grid acts on the current cell, below the last row too.
    OnEvents(NajdeneSG->viewport(), [this](QEvent *event) {
        if (event->type() == QEvent::MouseButtonDblClick)
            NajdeneSGDblClick();
        return false;
    });
    // Keys are caught on the table, mouse events on its viewport, because Qt delivers them to
    // those two widgets.
    OnEvents(NajdeneSG, [this](QEvent *event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *press = static_cast<QKeyEvent *>(event);
        // The event stops here after the copy, so the grid does not handle the same keys again.
        if (press->matches(QKeySequence::Copy)) {
            copyMNI->trigger();
            return true;
        }
        // Return and keypad Enter both become '\r', the one character NajdeneSGKeyPress reacts to;
        // a key without text becomes a null character.
        QChar key = press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter
                        ? QChar('\r')
                        : (press->text().isEmpty() ? QChar() : press->text().front());
        NajdeneSGKeyPress(key);
        return false; // Enter still reaches the grid
    });

    DiscoveryB =
        MakeButton("DiscoveryB", "Start &Discovery", " Look for Devices on the Local Network ");
    // The button and the edits beside it all end at 318, which lines up their lower edges.
    DiscoveryTAB->place(DiscoveryB, QRect(16, 285, 168, 33), Qt::LeftEdge | Qt::BottomEdge);
    connect(DiscoveryB, &QPushButton::clicked, this, &TORVENAF::DiscoveryBClick);

    broadcadrLE = addLabelledEdit(DiscoveryTAB, "broadcadrLE", "&Broadcast Addr.",
                                  QRect(210, 295, 168, 23), Qt::LeftEdge | Qt::BottomEdge);
    SetHint(broadcadrLE, " Broadcast address, if you have more Network interfaces, use something "
                         "like 192.168.1.255 ");
    const Credentials defaults = DefaultCredentials();
    usernameLE = addLabelledEdit(DiscoveryTAB, "usernameLE", "User &Name", QRect(482, 295, 128, 23),
                                 Qt::RightEdge | Qt::BottomEdge);
    usernameLE->setText(BytesToText(defaults.user));
    passLE = addLabelledEdit(DiscoveryTAB, "passLE", "&Password", QRect(642, 295, 128, 23),
                             Qt::RightEdge | Qt::BottomEdge);
    passLE->setEchoMode(QLineEdit::Password);
    passLE->setText(BytesToText(defaults.password));

    DiscoveryTAB->setAfterResize([this] { FormResize(); });
}

// ---- The search -----------------------------------------------------------------------------

void TORVENAF::DiscoveryBClick()
{
    // A search that is still running keeps its table and its probes; the click changes nothing.
    if (TDiscoveryTH::Exists())
        return;
    FoundCount = 0;
    NajdeneSG->setRowCount(0);
    // The rows the probes were for are gone.
    probeRows_.clear();
    // Row numbers start again in the new table, so a number alone cannot tell an old probe's row
    // from a new one. The queue is emptied before the cancel, so a probe that still reports finds
    // nothing further to start.
    ++probeGeneration_;
    probeRunner_->Cancel();
    statusBar()->clearMessage();
    BroadcastAddress.Set(TextToBytes(broadcadrLE->text()));
    DiscoveryNetwork network;
    // The port is narrowed to 16 bits and arrives unchanged only from 0 to 65535.
    network.port = static_cast<std::uint16_t>(discoveryPort_);
    // With no addresses set, the network's own default list stays in place.
    if (!discoveryAddresses_.empty())
        network.addressList = discoveryAddresses_;
    if (TDiscoveryTH::Start(std::move(network)))
        PostReport("Discovery thread Start...", rcLogStamped);
}

void TORVENAF::MenuItem6Click()
{
    // The page is shown even when a search is running and DiscoveryBClick returns at once.
    showPage(DiscoveryTAB);
    DiscoveryBClick();
}

// ---- The device table -----------------------------------------------------------------------

void TORVENAF::NajdeneSGPrepareCanvas(int column, int row, QFont &font,
                                      Qt::Alignment &alignment) const
{
    alignment = column == 0 ? Qt::AlignRight : Qt::AlignLeft;
    if (column == 2 && row > 0) {
        font.setFamilies({"Lucida Console", "monospace"});
        font.setStyleHint(QFont::Monospace);
        font.setPointSize(8);
    }
}

// These texts describe the cases in deviceAction and have to change along with them.
QString TORVENAF::NajdeneSGGetCellHint(int column) const
{
    switch (column) {
    case 1: return " Double Click or [Enter] to get Status.xml from the Device ";
    case 2: return " Double Click or [Enter] to copy IP address to Modbus and SNMP ";
    case 3: return " Double Click or [Enter] to open Device Web page ";
    case 4: return " Double Click or [Enter] to get Device info ";
    default: return " Discovered devices ";
    }
}

void TORVENAF::copyMNIClick()
{
    // Without a current cell, Qt gives -1 for the row and column, and the clipboard is left as it
    // was.
    if (NajdeneSG->currentRow() >= 0 && NajdeneSG->currentColumn() >= 0)
        SetClipboard(CellText(NajdeneSG, NajdeneSG->currentColumn(), NajdeneSG->currentRow() + 1));
}

void TORVENAF::CopyRowMNIClick()
{
    if (NajdeneSG->currentRow() >= 0)
        SetClipboard(RowText(NajdeneSG, NajdeneSG->currentRow() + 1, 1));
}

void TORVENAF::CopyAllMNIClick()
{
    QString text;
    // The end is inclusive because row 0 is the header: 8 table rows give 9 lines, each closed by
    // a line break.
    for (int row = 0; row <= NajdeneSG->rowCount(); ++row)
        text += RowText(NajdeneSG, row, 0) + "\r\n";
    SetClipboard(text);
}

// ---- Actions on a listed device -------------------------------------------------------------

void TORVENAF::NajdeneSGDblClick()
{
    deviceAction(true);
}

void TORVENAF::NajdeneSGKeyPress(QChar &key)
{
    if (key == QChar('\r'))
        deviceAction(false);
}

// Writes into the row of the device counted last, so FoundCount has to be raised and the row added
// before the first cell is set. A count of 0, or one beyond the table, drops the text.
void TORVENAF::setDeviceCell(int column, const QString &text)
{
    if (FoundCount >= 1 && FoundCount <= NajdeneSG->rowCount())
        SetCellText(NajdeneSG, column, FoundCount, text);
}

// The column decides the action, and `doubleClick` separates the mouse from Enter. In column 2
// both fill in the addresses and show the Modbus page, but only the double-click goes on to
// MobTcpMNClick; column 5 reacts to the double-click alone.
void TORVENAF::deviceAction(bool doubleClick)
{
    // No current row is -1 in Qt and becomes 0 here, which would be the header, so it is turned
    // away.
    const int row = NajdeneSG->currentRow() + 1;
    if (row < 1)
        return;
    const QString address = CellText(NajdeneSG, kAddressColumn, row);
    const Endpoint endpoint = ParseEndpoint(TextToBytes(address));
    const QString host = BytesToText(endpoint.host);
    switch (NajdeneSG->currentColumn()) {
    case 1:
        deviceaddrportLE->setText(BytesToText(EndpointText(endpoint)));
        showPage(XMLsTAB);
        Button1Click();
        break;
    case 2:
        adre->setText(host);
        snmpaddrLE->setText(host);
        showPage(ModbusTAB);
        if (doubleClick)
            MobTcpMNClick();
        break;
    case 3: OpenDeviceWeb(address); break;
    case 4: ProbeModelFirmware(row); break;
    case 5:
        if (doubleClick) {
            snmpaddrLE->setText(host);
            showPage(SnmpTAB);
        }
        break;
    default: break;
    }
}

void TORVENAF::OpenDeviceWeb(const QString &address)
{
    const Credentials credentials = RequestCredentials(AddAdminMN, usernameLE, passLE);
    QString url = address;
    const qsizetype schemeEnd = address.indexOf("://");
    if (schemeEnd >= 0)
        url.insert(schemeEnd + 3,
                   BytesToText(credentials.user) + ':' + BytesToText(credentials.password) + '@');
    // The address came from the network: only a web page may reach the browser.
    const QString scheme = schemeEnd >= 0 ? address.left(schemeEnd) : QString();
    if (scheme.compare("http", Qt::CaseInsensitive) == 0 ||
        scheme.compare("https", Qt::CaseInsensitive) == 0)
        openUrl_(url);
    // The message uses the address as listed, not `url`, which keeps the password out of the
    // status bar.
    statusBar()->showMessage("Open WEB: " + address);
}

void TORVENAF::ProbeModelFirmware(int row)
{
    if (row < 1 || row > NajdeneSG->rowCount())
        return;
    // One probe at a time, in the order asked for.
    probeRows_.push_back(row);
    if (!probeRunner_->Running())
        probeNext();
}

void TORVENAF::probeNext()
{
    if (probeRows_.empty())
        return;
    const int row = probeRows_.front();
    probeRows_.pop_front();
    // The table may have shrunk since the row was queued; such a row is skipped and the next one
    // tried, until the queue is empty.
    if (row > NajdeneSG->rowCount())
        return probeNext();
    const std::string address = TextToBytes(CellText(NajdeneSG, kAddressColumn, row));
    const Credentials credentials = RequestCredentials(AddAdminMN, usernameLE, passLE);
    // The address and the credentials are copied into the work function, so the probe itself reads
    // no widget. The generation is captured now, to be compared with the one in force when the
    // answer arrives.
    probeRunner_->Start<StatusProbe>(
        BytesToText(EndpointText(ParseEndpoint(address))),
        [address, credentials] { return ProbeStatus(address, credentials); },
        [this, row, generation = probeGeneration_](StatusProbe probe) {
            // Both tests are needed: the generation rejects answers for an earlier search, and the
            // row test covers a table that has become shorter within the same one.
            if (generation == probeGeneration_ && row <= NajdeneSG->rowCount()) {
                LastHttpData = std::move(probe.reply);
                SetCellText(NajdeneSG, 4, row, BytesToText(probe.values.model));
                SetCellText(NajdeneSG, 5, row, BytesToText(probe.values.firmware));
            }
            // Called for a discarded answer too; otherwise the rows still queued would wait until
            // someone asked for another probe.
            probeNext();
        });
}
