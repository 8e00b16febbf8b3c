#include "shell/program.h"

#include "comm/processend.h"
#include "shell/hlavna.h"

#include <QApplication>

void RunProgram(int argc, char *argv[], const std::function<void(TORVENAF &)> &prepare)
{
    int code = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName("Discovery for Divezor modules");
        TORVENAF window;
        if (prepare)
            prepare(window);
        window.show();
        code = app.exec();
    }
    // Workers that still run (an upload being served, a listener) end with the process.
    divezor::EndProcess(code);
}
