// SNMP Trap tab: the trap listener's controls and log.
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"
#include "shell/logview.h"
#include "shell/recordadapter.h"

#include "comm/trapinform.h"
#include "comm/traplogfile.h"
#include "comm/trapstats.h"
#include "comm/trapworker.h"

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>

#include <memory>

#include <string>

using namespace divezor;

namespace {

// The sender table's column that sorts as a number.
constexpr int kTrapsColumn = 1;

} // namespace

// Makes everything on the tab except the sender table, whose builder is only passed on here and
// runs later. The controls below exist from the start, so trapporte can be read for the firewall
// rule though the tab was never opened.
void TORVENAF::buildTrapTab()
{
    TrapTAB = addLazyPage("TrapTAB", "SNMP Trap", &TORVENAF::buildTrapSenders);

    // The box starts at 162, the standard UDP port for SNMP traps.
    trapporte = addSpin(TrapTAB, "trapporte", 1, 65534, 162, QRect(16, 14, 80, 23));
    SetHint(trapporte, " UDP port № ");
    trapstart = MakeButton("trapstart", "Start SNMP &Trap Server");
    TrapTAB->place(trapstart, QRect(112, 14, 192, 33));
    trapstop = MakeButton("trapstop", "Sto&p SNMP Trap Server");
    TrapTAB->place(trapstop, QRect(320, 14, 192, 33));
    // The log keeps its top; the counters and the senders take the tab's lower part.
    TrapMO = addLog(TrapTAB, "TrapMO", QRect(16, 64, 758, 138), kAllEdges);
    SetHint(TrapMO, " SNMP Trap receive log  ");

    TrapStatsL = new QLabel;
    TrapStatsL->setObjectName("TrapStatsL");
    // Two lines: all the counters in one would not fit the tab's width.
    TrapStatsL->setWordWrap(true);
    // A default TrapStats goes through the same formatter as live figures, so the label reads
    // alike before the first report.
    TrapStatsL->setText(BytesToText(TrapStatsLine(TrapStats{})));
    SetHint(TrapStatsL, " Datagrams received, traps, not decoded by reason, dropped by the "
                        "system, and the rate ");
    // Without a top anchor the label keeps its height and moves with the bottom edge, while the
    // log above stretches. It ends at 204 + 34 = 238, just above the table at 239.
    TrapTAB->place(TrapStatsL, QRect(16, 204, 758, 34),
                   Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    connect(trapstart, &QPushButton::clicked, this, &TORVENAF::trapstartClick);
    connect(trapstop, &QPushButton::clicked, this, &TORVENAF::trapstopClick);
}

// The senders' table, which only traps fill, made when the page first shows or traps come.
void TORVENAF::buildTrapSenders()
{
    TrapSources = MakeRowTable("TrapSources", TrapSenderTitles());
    TrapSources->horizontalHeader()->setStretchLastSection(true);
    SetHint(TrapSources, " Trap senders: the most recently seen first until a column is chosen ");
    TrapTAB->place(TrapSources, QRect(16, 239, 758, 92),
                   Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    // Qt's tab order follows creation, and this table may be made long after the other controls,
    // so it is put right after the log.
    QWidget::setTabOrder(TrapMO, TrapSources);
}

void TORVENAF::trapstartClick()
{
    // The port is handed over as text before the listener starts.
    divezor::TrapPort.Set(std::to_string(trapporte->value()));
    divezor::StartTrapListener();
}

void TORVENAF::trapstopClick()
{
    divezor::StopTrapListener();
}

void TORVENAF::showTrapStats()
{
    // Without a report the label and the table stay as they are.
    const std::optional<TrapStats> stats = reports_->TakeTrapStats();
    if (!stats)
        return;
    TrapStatsL->setText(BytesToText(TrapStatsLine(*stats)));

    // Rows must not move while their cells are written.
    TrapSources->setSortingEnabled(false);
    // Sized before the cells are set, since setItem needs an existing row. Going from five senders
    // to three drops the last two rows.
    TrapSources->setRowCount(static_cast<int>(stats->senders.size()));
    for (std::size_t row = 0; row < stats->senders.size(); ++row) {
        // A cell's index is its column, so the cells must keep the order of the titles, with the
        // trap count at kTrapsColumn.
        const std::vector<std::string> cells = TrapSenderCells(stats->senders[row]);
        for (std::size_t column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem;
            if (column == kTrapsColumn) {
                // Stored as a number, 9 sorts before 10; as text, "10" would come first.
                item->setData(Qt::DisplayRole, static_cast<qulonglong>(stats->senders[row].traps));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else {
                item->setText(BytesToText(cells[column]));
            }
            // The table owns the item and deletes the one it replaces.
            TrapSources->setItem(static_cast<int>(row), static_cast<int>(column), item);
        }
    }
    // Switching sorting on sorts at once by the header's current column, so a chosen order
    // outlasts the refresh.
    TrapSources->setSortingEnabled(true);
}

void TORVENAF::AnswerInformsMNClick()
{
    divezor::AnswerInforms.store(AnswerInformsMN->isChecked());
}

void TORVENAF::TrapLogFileMNClick()
{
    const QString caption = "SNMP Trap log file";
    const QString suggested = trapLogPath_.isEmpty() ? "traps.log" : trapLogPath_;
    // askSaveFile_, when set, answers in place of the dialog.
    const QString path =
        askSaveFile_ ? askSaveFile_(caption, suggested)
                     : QFileDialog::getSaveFileName(this, caption, suggested, QString(), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    // Stored before TrapLogMNClick runs: checked with an empty path, that method would ask for a
    // file again.
    trapLogPath_ = path;
    // A file chosen is a file written to.
    TrapLogMN->setChecked(true);
    TrapLogMNClick();
}

void TORVENAF::TrapLogMNClick()
{
    if (TrapLogMN->isChecked() && trapLogPath_.isEmpty()) {
        // Asked for first: switched on only once there is a file.
        TrapLogMN->setChecked(false);
        TrapLogFileMNClick();
        return;
    }
    if (!TrapLogMN->isChecked()) {
        divezor::SetWindowTrapLog(nullptr);
        statusBar()->showMessage("SNMP Trap log file off");
        return;
    }
    // Each switching on makes a new TrapLogFile, even for an unchanged path; passing null above is
    // what turns the log off.
    divezor::SetWindowTrapLog(std::make_shared<divezor::TrapLogFile>(
        divezor::TrapLogSettings{trapLogPath_.toStdString()}));
    statusBar()->showMessage("SNMP Trap log file: " + trapLogPath_);
}
