// Command repeat: the Modbus exchange and the SNMP Get, run by their own 100 ms timers at the
// rate chosen in the Tools menu, with the countdown to the next run in the status bar.
#include "modbus/modbusvalues.h"
#include "net/tick.h"
#include "shell/hlavna.h"

#include <QAction>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

using namespace divezor;

namespace {

qint64 Now()
{
    return static_cast<qint64>(TickMs());
}

} // namespace

QString TORVENAF::RepeatCountdownText(qint64 remainingMs, int periodMs, const QString &decimalPoint)
{
    // A 0.2 s period shows as "0": the period has no decimals.
    return QString::asprintf("%.1f of %.f s", remainingMs * 0.001, periodMs * 0.001)
        .replace('.', decimalPoint);
}

void TORVENAF::connectRepeatHandlers()
{
    connect(modrepeatMN, &QAction::triggered, this, &TORVENAF::modrepeatMNClick);
    connect(SnmpRepeatMN, &QAction::triggered, this, &TORVENAF::SnmpRepeatMNClick);
    connect(modbustimer, &QTimer::timeout, this, &TORVENAF::modbustimerTimer);
    connect(snmptimer, &QTimer::timeout, this, &TORVENAF::snmptimerTimer);
    connect(MenuItem12, &QAction::triggered, this, &TORVENAF::MenuItem12Click);
    connect(MenuItem9, &QAction::triggered, this, &TORVENAF::MenuItem9Click);
    connect(MenuItem10, &QAction::triggered, this, &TORVENAF::MenuItem10Click);
    connect(MenuItem11, &QAction::triggered, this, &TORVENAF::MenuItem11Click);
    connect(MenuItem13, &QAction::triggered, this, &TORVENAF::MenuItem13Click);
    connect(MenuItem8, &QAction::triggered, this, &TORVENAF::MenuItem8Click);
}

void TORVENAF::modrepeatMNClick()
{
    repeatSwitched(modrepeatMN, modbustimer, ModbusRepeatDue, " Modbus Command Repeat done.");
}

void TORVENAF::SnmpRepeatMNClick()
{
    repeatSwitched(SnmpRepeatMN, snmptimer, SnmpRepeatDue, " SNMP Request Repeat done.");
}

void TORVENAF::modbustimerTimer()
{
    repeatTick(modrepeatMN, modbustimer, ModbusRepeatDue,
               " Wainting to repeat Modbus Command: ", &TORVENAF::startModbusExchange);
}

void TORVENAF::snmptimerTimer()
{
    repeatTick(SnmpRepeatMN, snmptimer, SnmpRepeatDue,
               " Wainting to repeat SNMP Request: ", &TORVENAF::startSnmpGet);
}

void TORVENAF::MenuItem12Click()
{
    chooseRepeatRate(200);
}
void TORVENAF::MenuItem9Click()
{
    chooseRepeatRate(1000);
}
void TORVENAF::MenuItem10Click()
{
    chooseRepeatRate(3000);
}
void TORVENAF::MenuItem11Click()
{
    chooseRepeatRate(5000);
}
void TORVENAF::MenuItem13Click()
{
    chooseRepeatRate(10000);
}
void TORVENAF::MenuItem8Click()
{
    chooseRepeatRate(60000);
}

void TORVENAF::repeatSwitched(QAction *item, QTimer *timer, qint64 &due, const QString &doneText)
{
    if (item->isChecked()) {
        // The first repeated command goes out one period from now, not at once.
        due = Now() + RepeatPeriod;
        timer->start();
    } else {
        timer->stop();
        statusBar()->showMessage(doneText);
    }
}

void TORVENAF::repeatTick(QAction *item, QTimer *timer, qint64 &due, const QString &waitingText,
                          bool (TORVENAF::*command)(std::function<void()> then))
{
    if (!item->isChecked()) {
        timer->stop();
        return;
    }
    const qint64 now = Now();
    statusBar()->showMessage(
        waitingText + RepeatCountdownText(due - now, RepeatPeriod,
                                          QString::fromStdString(RegionalDecimalSeparator())));
    // One command at a time: a Modbus or SNMP command keeps its buttons off while it runs, and
    // a tick that comes meanwhile leaves the run to a later tick.
    if (now <= due || !ModBtn->isEnabled() || !snmpGetB->isEnabled())
        return;

    timer->stop();
    // The period counts from the end of the command, so a command that takes longer than the
    // period is followed by a full period of waiting, never by runs that catch up.
    const auto rearm = [this, item, timer, &due] {
        due = Now() + RepeatPeriod;
        // Unticked while the command ran: the repeat is already off.
        if (item->isChecked())
            timer->start();
    };
    if (!(this->*command)(rearm))
        rearm();
}

void TORVENAF::chooseRepeatRate(int periodMs)
{
    RepeatPeriod = periodMs;
    // Only the Modbus countdown starts again; a waiting SNMP Get keeps its due time.
    ModbusRepeatDue = Now() + RepeatPeriod;
}
