// The main window's side of the report channel: the reports taken from the queue in batches,
// the lines joined per memo, and the handler that applies each report to its control.
#include "shell/hlavna.h"

#include "comm/chunked.h"
#include "comm/report.h"
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/hlavna_controls.h"
#include "shell/logview.h"
#include "shell/recordadapter.h"
#include "util/errortext.h"
#include "util/format.h"
#include "util/lines.h"
#include "util/timestamp.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

using namespace divezor;

namespace {

// How long one batch of reports may hold the window's thread before input and paint run.
constexpr qint64 kReportBatchMs = 8;
// Lines joined into one append to a memo.
constexpr int kLinesPerAppend = 256;

// The time stamp in front of a log line: local time as yyyymmdd-hhnnss.zzz and a tab.
QString LogStamp()
{
    return QString::fromLatin1(LocalTimeStamp()) + '\t';
}

} // namespace

QString TORVENAF::TimeStampPrefix() const
{
    return TmDtStMN->isChecked() ? LogStamp() : QString();
}

bool TORVENAF::event(QEvent *event)
{
    if (event->type() == QEvent::Type(WM_WORKER_REPORT)) {
        drainReports();
        return true;
    }
    return QMainWindow::event(event);
}

void TORVENAF::drainReports()
{
    reports_->Queue().TakeAll(pendingReports_);
    QElapsedTimer batch;
    batch.start();
    draining_ = true;
    while (!pendingReports_.empty() && !batch.hasExpired(kReportBatchMs)) {
        Report report = std::move(pendingReports_.front());
        pendingReports_.pop_front();
        if (report.code == rcPushData) {
            // The upload's bytes move to the tab that keeps them: copying megabytes stalls.
            flushLines();
            showPushData(std::move(report.text));
        } else {
            WMWorkerReport(report);
        }
    }
    draining_ = false;
    flushLines();
    showPendingStatus();
    for (QAbstractScrollArea *memo : scrollPending_)
        ScrollToEndLater(memo);
    scrollPending_.clear();
    // Another batch follows after the events that wait (input, paint, timers) have run.
    if (!pendingReports_.empty() || reports_->Queue().FinishDrain())
        QTimer::singleShot(0, this, &TORVENAF::drainReports);
}

void TORVENAF::showPendingStatus()
{
    if (!statusPending_)
        return;
    statusPending_ = false;
    statusBar()->showMessage(statusText_);
    statusBar()->repaint();
}

void TORVENAF::addMemoLines(QAbstractScrollArea *memo, const QString &lines)
{
    if (linesMemo_ != memo)
        flushLines();
    if (linesMemo_)
        linesBuffer_ += '\n';
    linesMemo_ = memo;
    linesBuffer_ += lines;
    scheduleScroll(memo);
    // Appending costs time too: hand the lines over in pieces so the batch's time limit holds.
    if (++linesJoined_ >= kLinesPerAppend)
        flushLines();
}

void TORVENAF::flushLines()
{
    if (linesMemo_)
        AppendToMemo(linesMemo_, linesBuffer_);
    linesMemo_ = nullptr;
    linesBuffer_.clear();
    linesJoined_ = 0;
}

void TORVENAF::scheduleScroll(QAbstractScrollArea *memo)
{
    if (std::find(scrollPending_.begin(), scrollPending_.end(), memo) == scrollPending_.end())
        scrollPending_.push_back(memo);
}

void TORVENAF::WMWorkerReport(const Report &report)
{
    const bool memoLines = report.code == rcLogStamped || report.code == rcTrapLine ||
                           report.code == rcHttpLine || report.code == rcPushLine;
    // A reply's bytes may be many: they are converted once, where the reply is shown.
    const QString text = report.code == rcHttpData || report.code == rcPushData ? QString()
                         : memoLines ? BytesToText(MemoLines(report.text))
                                     : BytesToText(report.text);
    // Replacements and controls other than a memo's line end the lines gathered so far.
    if (!memoLines && report.code != rcStatusText)
        flushLines();

    switch (report.code) {
    case rcDiscoveryIdle: DiscoveryB->setEnabled(true); break;
    case rcDiscoveryBusy: DiscoveryB->setEnabled(false); break;
    case rcPushServerIdle: httpstartB->setEnabled(true); break;
    case rcPushServerBusy: httpstartB->setEnabled(false); break;
    case rcTrapIdle:
    case rcTrapBusy:
        trapstart->setEnabled(report.code == rcTrapIdle);
        trapporte->setEnabled(report.code == rcTrapIdle);
        break;
    case rcHttpIdle:
    case rcHttpBusy:
        Button1->setEnabled(report.code == rcHttpIdle);
        Button2->setEnabled(report.code == rcHttpIdle);
        break;
    case rcDeviceHostname:
        ++FoundCount;
        // The grid's first row is its header, so data row n is table row n - 1.
        if (NajdeneSG->rowCount() <= FoundCount)
            NajdeneSG->setRowCount(FoundCount);
        setDeviceCell(1, text);
        setDeviceCell(0, QString::number(FoundCount) + ' ');
        break;
    case rcDeviceSerial: setDeviceCell(2, text); break;
    case rcDeviceAddress:
        setDeviceCell(3, text);
        if (AutoFwMN->isChecked())
            ProbeModelFirmware(FoundCount);
        break;
    case rcNoPortPermission: {
        showPage(LogTAB);
        LogMemo->appendPlainText(BytesToText(NoPortPermissionText(
                                     TextToBytes(QCoreApplication::applicationFilePath()))) +
                                 "\n");
        scheduleScroll(LogMemo);
        break;
    }
    case rcLogStamped: addMemoLines(LogMemo, LogStamp() + text); break;
    case rcTrapLine: addMemoLines(TrapMO, text); break;
    case rcTrapText: TrapMO->setPlainText(text); break;
    case rcStatusText:
        // A trap storm brings one per trap; a batch shows and paints only its last.
        statusText_ = text;
        statusPending_ = true;
        if (!draining_)
            showPendingStatus();
        break;
    case rcHttpData:
        LastHttpData = report.text;
        DataMO->setPlainText(
            BytesToText(dechuncb->isChecked() ? DecodeChunked(LastHttpData) : LastHttpData));
        break;
    case rcHttpLine: addMemoLines(DataMO, text); break;
    case rcHttpSize:
        ghttpLB->setText(QString::fromStdString(SizeToText(report.number)) + "B");
        break;
    case rcPushData: showPushData(report.text); break;
    case rcPushSample: addPushSamples(); break;
    case rcTrapStats: showTrapStats(); break;
    case rcPushLine: addMemoLines(HttpMO, text); break;
    case rcPushSize:
        httpsLB->setText(QString::fromStdString(SizeToShortText(report.number)) + "B");
        break;
    case rcStartPushServer: httpstartBClick(); break;
    case rcStartTrapListener: trapstartClick(); break;
    case rcStartup:
        PostReportCode(rcStartPushServer);
        PostReportCode(rcStartTrapListener);
        break;
    default: break;
    }
    emit reportApplied(report.code);
}
