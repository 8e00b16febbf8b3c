#include "window_support.h"

#include "comm/pushserver.h"
#include "comm/sockets.h"

#include <QPushButton>
#include <QSpinBox>

int FreePort(bool udp)
{
    if (udp) {
        divezor::net::UdpSocket probe;
        if (probe.Bind("127.0.0.1", 0))
            qFatal("no free UDP port");
        return probe.LocalAddress().port;
    }
    divezor::net::TcpListener probe;
    if (probe.Listen("127.0.0.1", 0))
        qFatal("no free TCP port");
    return probe.LocalAddress().port;
}

void UseFreeListenerPorts(TORVENAF *window)
{
    Find<QSpinBox>(window, "httpporte")->setValue(FreePort());
    Find<QSpinBox>(window, "trapporte")->setValue(FreePort(true));
}

void WaitListenersGone()
{
    if (!ProcessUntil([] { return !divezor::PushServerExists(); }))
        qFatal("a push server of an earlier window never ended");
}

std::unique_ptr<TORVENAF> StartWindow(AskRecorder *ask, QStringList serialPorts)
{
    WaitListenersGone();
    auto window = std::make_unique<TORVENAF>();
    if (ask)
        window->setAskFunction(ask->function());
    else
        window->setAskFunction([](QMessageBox::Icon, const QString &, const QString &,
                                  QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    window->setSerialPortLister([serialPorts] { return serialPorts; });
    // Nothing may run on the machine from a test.
    window->setCommandRunner([](const std::vector<QStringList> &) {});
    window->setUrlOpener([](const QString &) {});
    UseFreeListenerPorts(window.get());
    window->show();
    auto *log = Find<QPlainTextEdit>(window.get(), "LogMemo");
    if (!ProcessUntil([log] { return log->toPlainText().contains("Local Addresses:"); }))
        qFatal("the window never logged its local addresses");
    // The push server's start reports come before its busy code; none arrives later.
    auto *start = Find<QPushButton>(window.get(), "httpstartB");
    if (!ProcessUntil([start] { return !start->isEnabled(); }))
        qFatal("the push server never started listening");
    QCoreApplication::processEvents();
    return window;
}
