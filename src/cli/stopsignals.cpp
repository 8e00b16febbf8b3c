#include "cli/stopsignals.h"

#include <pthread.h>
#include <signal.h>

namespace divezor::cli {

namespace {

// SIGUSR2 is how the destructor ends the waiting thread.
sigset_t WaitedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR2);
    return set;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop))
{
    const sigset_t set = WaitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::thread([this, set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0 || signal == SIGUSR2)
                return;
            onStop_();
        }
    });
}

StopSignals::~StopSignals()
{
    pthread_kill(waiter_.native_handle(), SIGUSR2);
    waiter_.join();
}

} // namespace divezor::cli
