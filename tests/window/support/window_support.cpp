#include "window_support.h"

std::unique_ptr<TORVENAF> StartWindow(AskRecorder *ask, QStringList serialPorts)
{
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
    window->show();
    auto *log = Find<QPlainTextEdit>(window.get(), "LogMemo");
    if (!ProcessUntil([log] { return log->toPlainText().contains("Local Addresses:"); }))
        qFatal("the window never logged its local addresses");
    QCoreApplication::processEvents();
    return window;
}
