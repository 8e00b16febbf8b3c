// The program as main() runs it, closed by its own window as soon as its push server has
// taken a connection: for the test of a close in the middle of an upload.
//
//   push_close_harness PORT REPLY_TEXT
#include "comm/report.h"
#include "shell/hlavna.h"
#include "shell/logview.h"
#include "shell/program.h"

#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    const int port = std::atoi(argv[1]);
    divezor::PostReplyText.Set(argv[2]);
    RunProgram(argc, argv, [port](TORVENAF &window) {
        window.setAskFunction([](QMessageBox::Icon, const QString &, const QString &,
                                 QMessageBox::StandardButtons) { return QMessageBox::Yes; });
        window.findChild<QSpinBox *>("httpporte")->setValue(port);
        window.findChild<QSpinBox *>("trapporte")->setValue(port);
        auto *log = window.findChild<LogView *>("HttpMO");
        auto *watch = new QTimer(&window);
        QObject::connect(watch, &QTimer::timeout, &window, [&window, log] {
            if (log->toPlainText().contains("Connection from: "))
                window.close();
        });
        watch->start(10);
    });
}
