#include "comm/processend.h"
#include "shell/hlavna.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
#if defined(Q_OS_LINUX)
    // Without a display Qt aborts with a long plugin message; say what to do instead.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool headlessPlatform = platform && *platform && std::string_view(platform) != "xcb" &&
                                  std::string_view(platform) != "wayland";
    if (!headlessPlatform && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "divezor-discovery: no display found (DISPLAY is not set); "
                             "run it under a virtual display: xvfb-run -a %s\n", argv[0]);
        return 2;
    }
#endif
    int code = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName("Discovery for Divezor modules");
        TORVENAF window;
        window.show();
        code = app.exec();
    }
    // Workers that still run (an upload being served, a listener) end with the process.
    divezor::EndProcess(code);
}
