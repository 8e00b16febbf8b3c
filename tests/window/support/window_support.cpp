#include "window_support.h"

#include "comm/discovery.h"
#include "comm/pushserver.h"
#include "comm/trapworker.h"
#include "net/sockets.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QPushButton>
#include <QSpinBox>

#if defined(__SANITIZE_THREAD__)
// Peers are started with fork and exec while Qt's threads run; the child only execs, so
// ThreadSanitizer's refusal of a fork in a threaded process does not apply to it.
extern "C" const char *__tsan_default_options()
{
    return "die_after_fork=0";
}
#endif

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
    if (!divezor::WaitTrapListenerGone(std::chrono::seconds(10)))
        qFatal("a trap listener of an earlier window never ended");
}

namespace {

// Runs when the test's application object goes, before the program's statics do: the
// listeners that the last window stopped, and a discovery run, may still be finishing, and
// must not outlive what they use (the error categories of the socket layer among them).
void WaitWorkersGoneAtExit()
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((divezor::PushServerExists() || divezor::TDiscoveryTH::Exists()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    divezor::WaitTrapListenerGone(10s);
}

} // namespace

void MakeEveryPage(const QObject *root)
{
    const QObject *window = root;
    while (window->parent())
        window = window->parent();
    for (LazyPage *page : window->findChildren<LazyPage *>())
        page->build();
}

std::unique_ptr<TORVENAF> StartWindow(AskRecorder *ask, QStringList serialPorts)
{
    static const bool waitAtExit = [] {
        qAddPostRoutine(WaitWorkersGoneAtExit);
        return true;
    }();
    Q_UNUSED(waitAtExit);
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
    // Each listener posts one status text as it starts, the trap listener's after its busy code.
    int statusTexts = 0;
    const QMetaObject::Connection counting =
        QObject::connect(window.get(), &TORVENAF::reportApplied, [&statusTexts](int code) {
            statusTexts += code == divezor::rcStatusText;
        });
    window->show();
    auto *log = Find<LogView>(window.get(), "LogMemo");
    if (!ProcessUntil([log] { return log->toPlainText().contains("Local Addresses:"); }))
        qFatal("the window never logged its local addresses");
    // The push server's start reports come before its busy code; none arrives later.
    auto *start = Find<QPushButton>(window.get(), "httpstartB");
    if (!ProcessUntil([start] { return !start->isEnabled(); }))
        qFatal("the push server never started listening");
    auto *trapStart = Find<QPushButton>(window.get(), "trapstart");
    if (!ProcessUntil([&] { return !trapStart->isEnabled() && statusTexts >= 2; }))
        qFatal("the trap listener never started listening");
    QObject::disconnect(counting);
    QCoreApplication::processEvents();
    return window;
}

void WaitExchangesEnded(const TORVENAF *window)
{
    if (!ProcessUntil([window] { return !window->ExchangeRunning(); }, 60000))
        qFatal("an exchange of the window never ended");
}
