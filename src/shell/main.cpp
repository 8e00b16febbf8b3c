#include "shell/program.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char *argv[])
{
#if defined(__linux__)
    // Without a display Qt aborts with a long plugin message; say what to do instead.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool headlessPlatform = platform && *platform && std::string_view(platform) != "xcb" &&
                                  std::string_view(platform) != "wayland";
    if (!headlessPlatform && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "divezor-discovery: no display found (DISPLAY is not set); "
                     "run it under a virtual display: xvfb-run -a %s\n",
                     argv[0]);
        return 2;
    }
#endif
    RunProgram(argc, argv);
}
