// Peers started with QProcess end with the test process, even when it dies without running
// its destructors (a crash, a CTest time-out).
#pragma once

#include <QProcess>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#endif

namespace divezor::testing {

/// Asks the system to kill the child started by `process` when the test process ends.
inline void EndWithTest(QProcess &process)
{
#if defined(Q_OS_LINUX)
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#else
    Q_UNUSED(process);
#endif
}

} // namespace divezor::testing
