// SNMP Trap tab: the trap listener's controls and log.
#include "shell/anchors.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"
#include "shell/logview.h"

#include "comm/trapinform.h"
#include "comm/traplogfile.h"
#include "comm/trapworker.h"

#include <QAction>
#include <QFileDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include <memory>

#include <string>

void TORVENAF::buildTrapTab()
{
    TrapTAB = addPage("TrapTAB", "SNMP Trap");

    trapporte = addSpin(TrapTAB, "trapporte", 1, 65534, 162, QRect(16, 14, 80, 23));
    SetHint(trapporte, " UDP port № ");
    trapstart = MakeButton("trapstart", "Start SNMP &Trap Server");
    TrapTAB->place(trapstart, QRect(112, 14, 192, 33));
    trapstop = MakeButton("trapstop", "Sto&p SNMP Trap Server");
    TrapTAB->place(trapstop, QRect(320, 14, 192, 33));
    TrapMO = addLog(TrapTAB, "TrapMO", QRect(16, 64, 758, 267), kAllEdges);
    SetHint(TrapMO, " SNMP Trap receive log  ");

    connect(trapstart, &QPushButton::clicked, this, &TORVENAF::trapstartClick);
    connect(trapstop, &QPushButton::clicked, this, &TORVENAF::trapstopClick);
}

void TORVENAF::trapstartClick()
{
    divezor::TrapPort.Set(std::to_string(trapporte->value()));
    divezor::StartTrapListener();
}

void TORVENAF::trapstopClick()
{
    divezor::StopTrapListener();
}

void TORVENAF::AnswerInformsMNClick()
{
    divezor::AnswerInforms.store(AnswerInformsMN->isChecked());
}

void TORVENAF::TrapLogFileMNClick()
{
    const QString caption = "SNMP Trap log file";
    const QString suggested = trapLogPath_.isEmpty() ? "traps.log" : trapLogPath_;
    const QString path =
        askSaveFile_ ? askSaveFile_(caption, suggested)
                     : QFileDialog::getSaveFileName(this, caption, suggested, QString(), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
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
    divezor::SetWindowTrapLog(std::make_shared<divezor::TrapLogFile>(
        divezor::TrapLogSettings{trapLogPath_.toStdString()}));
    statusBar()->showMessage("SNMP Trap log file: " + trapLogPath_);
}
