// The program's run: the window from start-up until it is closed, then the end of the process.
#pragma once

#include <functional>

class TORVENAF;

/// Creates the application and the main window, lets `prepare` (when given) see the window
/// before it is shown, runs until the window is closed or Exit is chosen, destroys both and
/// ends the process without waiting for worker threads that still run.
[[noreturn]] void RunProgram(int argc, char *argv[],
                             const std::function<void(TORVENAF &)> &prepare = {});
