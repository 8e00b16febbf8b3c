#include "cli/stopsignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace divezor::cli {

namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop))
{
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signals_ = signalfd(-1, &set, SFD_CLOEXEC);
    end_ = eventfd(0, EFD_CLOEXEC);
    waiter_ = std::thread([this] { Wait(); });
}

StopSignals::~StopSignals()
{
    const std::uint64_t one = 1;
    while (write(end_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    waiter_.join();
    close(signals_);
    close(end_);
}

void StopSignals::Wait()
{
    for (;;) {
        pollfd ready[2] = {{signals_, POLLIN, 0}, {end_, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (ready[1].revents != 0)
            return;
        signalfd_siginfo info{};
        if (read(signals_, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        const int signal = static_cast<int>(info.ssi_signo);
        int none = 0;
        if (!received_.compare_exchange_strong(none, signal))
            DieBySignal(signal);
        onStop_();
    }
}

void DieBySignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // The signal is blocked in every thread: raised here and let through here only, it ends
    // the process now.
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // A signal whose default is not to end the process is none of ours; end as a shell would
    // report it.
    _exit(128 + signal);
}

void UnblockStopSignals()
{
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace divezor::cli
