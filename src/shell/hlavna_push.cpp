// HTTP server tab: the push server's controls, log and last upload.
#include "comm/pushserver.h"
#include "comm/report.h"
#include "net/localaddr.h"
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"
#include "shell/logview.h"
#include "shell/recordadapter.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <functional>

using namespace divezor;

namespace {

// Where the memos go when they are restored or maximised.
constexpr int kHttpMORestoredWidth = 448;
constexpr int kMemoRightMargin = 16;
constexpr int kMemoGap = 5;

constexpr char16_t kEnter = 13;

// A bigger upload shows only its head: laying out megabytes on one line stalls the window.
constexpr std::size_t kUploadHeadBytes = 16 * 1024;

// The dashboard's columns whose cells sort as numbers; the rest sort as text.
constexpr int kNumberColumns[] = {3, 5, 6, 7, 9, 10};
// Where a table row keeps the index of its dashboard row.
constexpr int kRowIndexRole = Qt::UserRole;
constexpr int kSortRole = Qt::UserRole + 1;

// A cell that sorts by its number where it has one, so that 10 comes after 9.
class SortItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override
    {
        const QVariant mine = data(kSortRole), theirs = other.data(kSortRole);
        if (mine.isValid() && theirs.isValid())
            return mine.toDouble() < theirs.toDouble();
        // An empty number (no interval yet) sorts before every number.
        if (mine.isValid() != theirs.isValid())
            return !mine.isValid();
        return QTableWidgetItem::operator<(other);
    }
};

// The head of a big upload, cut after a line end where there is one, and a line giving the
// whole size; a small upload whole.
QString UploadHeadText(const std::string &upload)
{
    if (upload.size() <= kUploadHeadBytes)
        return BytesToText(upload);
    std::size_t length = kUploadHeadBytes;
    // A line end early in the head (the headers' end, before one long line) would hide the
    // whole body: only one in its second half is taken.
    if (const std::size_t end = upload.rfind('\n', length - 1);
        end != std::string::npos && end >= length / 2)
        length = end + 1;
    else
        // Not inside a UTF-8 sequence: a broken one would show the head as Latin-1.
        while (length > 0 && (static_cast<unsigned char>(upload[length]) & 0xC0) == 0x80)
            --length;
    QString text = BytesToText(std::string_view(upload.data(), length));
    if (!text.endsWith('\n'))
        text += '\n';
    return text + QString("[... %1 bytes in all; the context menu's \"Save whole upload...\" "
                          "writes them to a file]")
                      .arg(upload.size());
}

bool IsEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Hands a control's Enter key and focus loss (when `exit` is given), and a double-click on its
// click area (when `dblClick` is given), to the window's handlers; the control still gets every
// event.
void RouteTabEvents(QWidget *control, QWidget *clickArea, std::function<void(QChar &)> keyPress,
                    std::function<void()> dblClick, std::function<void()> exit)
{
    OnEvents(control, [keyPress = std::move(keyPress), exit = std::move(exit)](QEvent *event) {
        if (IsEnter(event)) {
            QChar key(kEnter);
            keyPress(key);
        } else if (event->type() == QEvent::FocusOut && exit) {
            exit();
        }
        return false;
    });
    if (dblClick)
        OnEvents(clickArea, [dblClick = std::move(dblClick)](QEvent *event) {
            if (event->type() == QEvent::MouseButtonDblClick)
                dblClick();
            return false;
        });
}

} // namespace

void TORVENAF::buildPushTab()
{
    HttpTAB = addLazyPage("HttpTAB", "HTTP server", &TORVENAF::buildPushRecords);

    httpporte = addSpin(HttpTAB, "httpporte", 1, 65534, 1080, QRect(16, 14, 80, 23));
    SetHint(httpporte, " HTTP server port №  ");
    httpstartB = MakeButton("httpstartB", "Start &HTTP Server");
    HttpTAB->place(httpstartB, QRect(112, 14, 192, 33));
    HttpStopB = MakeButton("HttpStopB", "S&top HTTP Server");
    HttpTAB->place(HttpStopB, QRect(320, 14, 192, 33));

    PostResponseED = new QLineEdit;
    PostResponseED->setObjectName("PostResponseED");
    SetHint(PostResponseED, " Response to POST ");
    HttpTAB->place(PostResponseED, QRect(526, 14, 136, 23), Qt::TopEdge | Qt::RightEdge);

    httpsLB = new QLabel("0 B");
    httpsLB->setObjectName("httpsLB");
    httpsLB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetHint(httpsLB, " Size of last data received ");
    HttpTAB->place(httpsLB, QRect(584, 14, 188, 33), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    // The label shares its place with the reply edit; keep the edit on top so it stays clickable.
    httpsLB->lower();

    // The memos keep their places; the dashboard takes the tab's lower part, its full width.
    HttpMO = addLog(HttpTAB, "HttpMO", QRect(16, 64, 448, 150),
                    Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    SetHint(HttpMO, " HTTP server communication log ");
    // The last upload's memo offers it once an upload came.
    SaveUploadMNI = new QAction("Save whole upload...", this);
    SaveUploadMNI->setObjectName("SaveUploadMNI");
    SaveUploadMNI->setStatusTip(" Write the last upload, whole, to a file ");
    SaveUploadMNI->setEnabled(false);
    connect(SaveUploadMNI, &QAction::triggered, this, &TORVENAF::SaveUploadMNIClick);

    connect(httpstartB, &QPushButton::clicked, this, &TORVENAF::httpstartBClick);
    connect(HttpStopB, &QPushButton::clicked, this, &TORVENAF::HttpStopBClick);
    RouteTabEvents(
        PostResponseED, PostResponseED, [this](QChar &key) { PostResponseEDKeyPress(key); }, {},
        [this] { PostResponseEDExit(); });
    RouteTabEvents(
        HttpMO, HttpMO->viewport(), [this](QChar &key) { HttpMOKeyPress(key); },
        [this] { HttpMODblClick(); }, {});
}

// The memo of the last upload and the controllers' table, which only uploads fill: a text
// document and a table cost the start-up time and a third of a mebibyte before any came.
void TORVENAF::buildPushRecords()
{
    LastdataMO = addMemo(HttpTAB, "LastdataMO", QRect(472, 64, 302, 150), kAllEdges);
    LastdataMO->setPlainText("Last data received");
    QPalette palette = LastdataMO->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    LastdataMO->setPalette(palette);
    SetHint(
        LastdataMO,
        " Last datata received by HTTP server (Double Click or [Enter] to maximize / restore) ");

    AddToContextMenu(LastdataMO, SaveUploadMNI);
    RouteTabEvents(
        LastdataMO, LastdataMO->viewport(), [this](QChar &key) { LastdataMOKeyPress(key); },
        [this] { LastdataMODblClick(); }, {});
    SetFontWhenShown(LastdataMO, MemoFont());

    // In the order the controllers came until the user picks a column.
    PushTable = MakeRowTable("PushTable", PushColumnTitles());
    SetHint(PushTable, " Controllers that pushed data: one row per ID (else per address) ");
    HttpTAB->place(PushTable, QRect(16, 219, 758, 112),
                   Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    CopyPushMNI = new QAction("Copy table as CSV", PushTable);
    CopyPushMNI->setObjectName("CopyPushMNI");
    CopyPushMNI->setShortcut(QKeySequence::Copy);
    CopyPushMNI->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    CopyPushMNI->setStatusTip(" Copy the controllers' table to the clipboard as CSV ");
    PushTable->addAction(CopyPushMNI);
    PushTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(CopyPushMNI, &QAction::triggered, this, &TORVENAF::CopyPushMNIClick);

    // Focus moves through the page as it did when these were made with the rest.
    QWidget::setTabOrder(HttpMO, LastdataMO);
    QWidget::setTabOrder(LastdataMO, PushTable);
}

void TORVENAF::httpstartBClick()
{
    HttpMO->setPlainText("Local IP's: " + BytesToText(GetLocalAddresses()));
    ServerPort.store(httpporte->value());
    StartPushServer();
}

void TORVENAF::HttpStopBClick()
{
    StopPushServer();
}

void TORVENAF::PostResponseEDExit()
{
    PostReplyText.Set(TextToBytes(PostResponseED->text()) + "\r\n");
}

void TORVENAF::PostResponseEDKeyPress(QChar &key)
{
    if (key == QChar(kEnter))
        PostResponseEDExit();
}

void TORVENAF::HttpMODblClick()
{
    if (HttpMOTag == 1) {
        HttpMO->lower();
        HttpTAB->setHorizontal(HttpMO, HttpMO->x(), kHttpMORestoredWidth);
        HttpMOTag = 0;
    } else {
        LastdataMO->lower();
        HttpTAB->setHorizontal(HttpMO, HttpMO->x(),
                               HttpTAB->width() - HttpMO->x() - kMemoRightMargin);
        HttpMOTag = 1;
    }
}

void TORVENAF::HttpMOKeyPress(QChar &key)
{
    if (key == QChar(kEnter))
        HttpMODblClick();
}

void TORVENAF::LastdataMODblClick()
{
    int left;
    if (LastdataMOTag == 1) {
        LastdataMO->lower();
        left = HttpMO->x() + HttpMO->width() + kMemoGap;
        LastdataMOTag = 0;
    } else {
        HttpMO->lower();
        left = HttpMO->x();
        LastdataMOTag = 1;
    }
    HttpTAB->setHorizontal(LastdataMO, left, HttpTAB->width() - left - kMemoRightMargin);
}

void TORVENAF::LastdataMOKeyPress(QChar &key)
{
    if (key == QChar(kEnter))
        LastdataMODblClick();
}

void TORVENAF::showPushData(std::string upload)
{
    lastUpload_ = std::move(upload);
    // A head may be one long line: wrapping it would cost the layout most of its time.
    LastdataMO->setLineWrapMode(lastUpload_.size() > kUploadHeadBytes
                                    ? QPlainTextEdit::NoWrap
                                    : QPlainTextEdit::WidgetWidth);
    LastdataMO->setPlainText(UploadHeadText(lastUpload_));
    SaveUploadMNI->setEnabled(true);
}

void TORVENAF::SaveUploadMNIClick()
{
    const QString caption = "Save whole upload";
    const QString path = askSaveFile_ ? askSaveFile_(caption, "upload.txt")
                                      : QFileDialog::getSaveFileName(this, caption, "upload.txt");
    if (path.isEmpty())
        return;
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(lastUpload_.data(), static_cast<qint64>(lastUpload_.size())) ==
                             static_cast<qint64>(lastUpload_.size()) &&
                         file.flush();
    if (!written)
        ask(QMessageBox::Warning, "Could not write " + path + ": " + file.errorString(),
            QMessageBox::Ok);
}

void TORVENAF::addPushSamples()
{
    for (const PushSample &sample : reports_->TakePushSamples()) {
        const std::size_t index = pushDashboard_.Fold(sample);
        int tableRow = 0;
        while (tableRow < PushTable->rowCount() &&
               PushTable->item(tableRow, 0)->data(kRowIndexRole).toULongLong() != index)
            ++tableRow;
        // Rows must not move while their cells are written.
        PushTable->setSortingEnabled(false);
        if (tableRow == PushTable->rowCount())
            PushTable->insertRow(tableRow);
        const std::vector<std::string> cells = PushRowCells(pushDashboard_.Rows()[index]);
        for (std::size_t column = 0; column < cells.size(); ++column) {
            auto *item = new SortItem(BytesToText(cells[column]));
            const bool number = std::find(std::begin(kNumberColumns), std::end(kNumberColumns),
                                          column) != std::end(kNumberColumns);
            if (number && !cells[column].empty())
                item->setData(kSortRole, BytesToText(cells[column]).toDouble());
            if (number)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (column == 0)
                item->setData(kRowIndexRole, static_cast<qulonglong>(index));
            PushTable->setItem(tableRow, static_cast<int>(column), item);
        }
        PushTable->setSortingEnabled(true);
    }
}

void TORVENAF::CopyPushMNIClick()
{
    std::string csv = CsvRecord(PushColumnTitles());
    for (int row = 0; row < PushTable->rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < PushTable->columnCount(); ++column)
            cells.push_back(TextToBytes(PushTable->item(row, column)->text()));
        csv += CsvRecord(cells);
    }
    QGuiApplication::clipboard()->setText(BytesToText(csv));
}
