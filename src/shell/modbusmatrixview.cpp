// The Modbus tab's matrix of readings.
#include "shell/modbusmatrixview.h"

#include "shell/bytes.h"
#include "shell/hlavna_controls.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <array>

using namespace divezor;

namespace {

// The column count follows the title table, and kColumnHints takes its size from here: a hint too
// many fails to compile, while one too few would leave a null pointer at the end.
constexpr int kColumns = int(kMatrixArrangementTitles.size());

// What each column's caption abbreviates.
constexpr std::array<const char *, kColumns> kColumnHints = {
    "Most significant byte first", "Least significant byte first",
    "Bytes swapped within each 16-bit register", "Registers swapped, bytes in order",
    "What the byte-order list's \"Big-Mid (BADC)\" reads: b0 b1 b3 b2"};

// A highlighter's yellow, with dark text on it whatever the palette.
const QColor kMatchBackground(255, 226, 110);

} // namespace

// Builds every row and column once. Later replies only fill, show or hide them, and the slots
// connected here already work before the first reply because they go by cells_, which is then
// empty.
ModbusMatrixView::ModbusMatrixView(QStringList formats, QStringList orders, QWidget *parent)
    : QWidget(parent), table_(new QTableWidget(0, kColumns)),
      expected_(new QLineEdit), matches_(new QLabel), formats_(std::move(formats)),
      orders_(std::move(orders))
{
    expected_->setObjectName("ModbusExpectE");
    expected_->setPlaceholderText("a value you know");
    expected_->setClearButtonEnabled(true);
    expected_->setMaximumWidth(180);
    SetHint(expected_, " A value the device should hold (a temperature, a serial number): the "
                       "readings that give it are highlighted ");
    auto *label = new QLabel("Expected:");
    label->setBuddy(expected_);
    matches_->setObjectName("ModbusMatchesL");

    table_->setObjectName("ModbusMatrix");
    SetHint(table_, " The last reply in every format and byte order: bold the lists' setting; "
                    "a click chooses a reading that the lists give ");
    for (int column = 0; column < kColumns; ++column) {
        auto *title = new QTableWidgetItem(kMatrixArrangementTitles[column]);
        title->setToolTip(kColumnHints[column]);
        table_->setHorizontalHeaderItem(column, title);
    }
    // Rows made after their height is set take it.
    table_->verticalHeader()->setMinimumSectionSize(16);
    table_->verticalHeader()->setDefaultSectionSize(20);
    // One row for each value kind, so that a cell's kind is its row number. The rows stay hidden
    // until showData finds a cell for them.
    table_->setRowCount(int(kMatrixKinds.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        table_->setVerticalHeaderItem(row, new QTableWidgetItem(kMatrixKinds[row]));
        table_->hideRow(row);
    }
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(false);
    // Every column in sight; a cell's tool tip has its whole text.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(table_, &QTableWidget::cellClicked, this, &ModbusMatrixView::cellClicked);
    connect(expected_, &QLineEdit::textChanged, this, &ModbusMatrixView::restyle);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(expected_);
    row->addWidget(matches_, 1);
    // Installing the layout on this widget makes it the parent of the table, the label, the field
    // and the matches text, all created without one, so they are deleted with it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(row);
    layout->addWidget(table_, 1);
}

// Replaces cells_ and rebuilds the table from it; the decoder is not asked about an empty part,
// which leaves every row hidden.
void ModbusMatrixView::showData(std::string_view data, std::string_view decimalSeparator)
{
    cells_ = data.empty() ? std::vector<MatrixCell>() : DecodeMatrix(data, decimalSeparator);
    table_->clearContents();
    // Clearing the contents keeps the spans, so a row merged for the last reply would stay merged
    // and cover its other columns.
    table_->clearSpans();
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->setRowHidden(row, std::none_of(cells_.begin(), cells_.end(),
                                               [&](const MatrixCell &cell) {
                                                   return cell.kind == row;
                                               }));
    for (const MatrixCell &cell : cells_) {
        // A negative arrangement marks a reading that has no byte arrangement: -1 becomes column
        // 0, and the cell is stretched over the whole row.
        const int column = std::max(cell.arrangement, 0);
        if (cell.arrangement < 0)
            table_->setSpan(cell.kind, 0, 1, kColumns);
        auto *item = new QTableWidgetItem(BytesToText(cell.text));
        // Formats and orders count from 1 and the lists from 0, so format 3 is formats_[2]. The
        // order is named only if some order of the list does not give the cell; a cell with a
        // format needs at least one order here.
        const QString setting =
            cell.format == 0 ? QString("no setting of the lists reads it so")
                             : formats_.value(cell.format - 1) +
                                   (cell.orders.size() < std::size_t(orders_.size())
                                        ? ", " + orders_.value(cell.orders.front() - 1)
                                        : QString());
        const QString name = BytesToText(MatrixCellName(cell));
        item->setToolTip(name + ": " + item->text() + "\n" + setting);
        item->setStatusTip(" " + name + ": " + setting + " ");
        table_->setItem(cell.kind, column, item);
    }
    // Comes last, since it looks up the item of every cell in cells_.
    restyle();
}

// Only stores the setting and redraws the marks. It emits nothing, so a receiver of settingChosen
// can call it without starting a loop.
void ModbusMatrixView::setCurrent(int format, int order)
{
    format_ = format;
    order_ = order;
    restyle();
}

// Runs after a new reply, a new setting and each edit of the expected value. It finds items by the
// same row and column rule as showData, so cells_ and the table must change together.
void ModbusMatrixView::restyle()
{
    const std::string expected = TextToBytes(expected_->text());
    QStringList matching;
    for (const MatrixCell &cell : cells_) {
        QTableWidgetItem *item = table_->item(cell.kind, std::max(cell.arrangement, 0));
        QFont font = item->font();
        font.setBold(MatrixCellIsSetting(cell, format_, order_));
        item->setFont(font);
        const bool match = MatrixCellMatches(cell, expected);
        // A default brush removes the item's own colour, which brings back the palette's once a
        // cell no longer matches.
        item->setBackground(match ? QBrush(kMatchBackground) : QBrush());
        item->setForeground(match ? QBrush(Qt::black) : QBrush());
        if (match)
            matching << BytesToText(MatrixCellName(cell));
    }
    if (expected_->text().trimmed().isEmpty() || cells_.empty())
        matches_->clear();
    else if (matching.isEmpty())
        matches_->setText("No reading gives " + expected_->text().trimmed());
    else
        matches_->setText("Matches: " + matching.join(", "));
}

// A cell without an arrangement answers for every column of its row. The pointer leads into cells_
// and holds until the next showData; a blank place gives null.
const MatrixCell *ModbusMatrixView::cellAt(int row, int column) const
{
    const auto found = std::find_if(cells_.begin(), cells_.end(), [&](const MatrixCell &cell) {
        return cell.kind == row && (cell.arrangement == column || cell.arrangement < 0);
    });
    return found == cells_.end() ? nullptr : &*found;
}

void ModbusMatrixView::cellClicked(int row, int column)
{
    const MatrixCell *cell = cellAt(row, column);
    if (!cell)
        return;
    const QString name = BytesToText(MatrixCellName(*cell));
    if (cell->format == 0) {
        emit message(" No setting of the format and byte-order lists reads " + name + " ");
        return;
    }
    // Where the lists' order gives the cell too (int16 reads alike in two), it stays.
    const bool kept =
        std::find(cell->orders.begin(), cell->orders.end(), order_) != cell->orders.end();
    // For a cell read by orders 1 and 3, a list at 3 stays there, while one at 2 goes to 1.
    const int order = kept ? order_ : cell->orders.front();
    // The bold mark does not move here; it follows when setCurrent is called with the new setting.
    emit settingChosen(cell->format, order);
    emit message(" " + name + " chosen: " + formats_.value(cell->format - 1) + ", " +
                 orders_.value(order - 1) + " ");
}
