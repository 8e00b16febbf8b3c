// SNMP Trap tab: the trap listener's controls and log.
#include "shell/anchors.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"
#include "shell/logview.h"

#include "comm/trapworker.h"

#include <QPushButton>
#include <QSpinBox>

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
