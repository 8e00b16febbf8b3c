// The short exchanges off the window's thread: one runner per kind (the probe, Modbus, SNMP),
// the status bar's note of what is awaited and for how long, and the Cancel button (Esc).
#include "shell/exchangerunner.h"
#include "shell/hlavna.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

// How long closing the window waits for a cancelled exchange to end.
constexpr std::chrono::milliseconds kCloseGrace{500};

} // namespace

void TORVENAF::buildExchangeControls()
{
    for (ExchangeRunner **runner : {&probeRunner_, &modbusRunner_, &snmpRunner_}) {
        *runner = new ExchangeRunner(this);
        connect(*runner, &ExchangeRunner::changed, this, &TORVENAF::showExchangeWait);
    }
    exchangeLB = new QLabel;
    exchangeLB->setObjectName("exchangeLB");
    exchangeLB->hide();
    cancelExchangeB = new QPushButton("Cancel");
    cancelExchangeB->setObjectName("cancelExchangeB");
    cancelExchangeB->setToolTip(" End the wait now, as its time limit would [Esc] ");
    cancelExchangeB->setStatusTip(cancelExchangeB->toolTip());
    // A shortcut of a hidden button does nothing: Esc acts only while an exchange runs.
    cancelExchangeB->setShortcut(Qt::Key_Escape);
    cancelExchangeB->setFocusPolicy(Qt::NoFocus);
    cancelExchangeB->hide();
    statusBar()->addPermanentWidget(exchangeLB);
    statusBar()->addPermanentWidget(cancelExchangeB);
    connect(cancelExchangeB, &QPushButton::clicked, this, &TORVENAF::cancelExchanges);
    exchangeTimer_ = new QTimer(this);
    exchangeTimer_->setObjectName("exchangeTimer");
    exchangeTimer_->setInterval(100);
    connect(exchangeTimer_, &QTimer::timeout, this, &TORVENAF::showExchangeWait);
}

bool TORVENAF::ExchangeRunning() const
{
    return probeRunner_->Running() || modbusRunner_->Running() || snmpRunner_->Running();
}

void TORVENAF::cancelExchanges()
{
    // The user waits for nothing more: queued probes and the system values' later Gets go too.
    probeRows_.clear();
    snmpCancelled_ = true;
    for (ExchangeRunner *runner : {probeRunner_, modbusRunner_, snmpRunner_})
        runner->Cancel();
}

void TORVENAF::stopExchanges()
{
    probeRows_.clear();
    for (ExchangeRunner *runner : {probeRunner_, modbusRunner_, snmpRunner_})
        runner->Stop(kCloseGrace);
}

void TORVENAF::showExchangeWait()
{
    QStringList waits;
    for (const ExchangeRunner *runner : {probeRunner_, modbusRunner_, snmpRunner_})
        if (runner->Running())
            waits << " Waiting for " + runner->Awaited() + " ... " +
                         QString::number(runner->ElapsedMs() / 1000.0, 'f', 1) + " s";
    const bool running = !waits.isEmpty();
    exchangeLB->setText(waits.join(';'));
    exchangeLB->setVisible(running);
    cancelExchangeB->setVisible(running);
    if (running && !exchangeTimer_->isActive())
        exchangeTimer_->start();
    else if (!running)
        exchangeTimer_->stop();
}
