// A local address that never answers a connection attempt: a listener on 127.0.0.1 whose
// backlog is full. Linux drops a SYN that finds the accept queue full, so the client keeps
// retrying for the system's whole connect time (minutes) unless it gives up by itself.
//
// So that a client without a limit of its own cannot hang a test for minutes, the listener
// closes after `closeAfter`; the client's next retry is then refused (ECONNREFUSED), which
// tells a connect that ran into its own limit (ETIMEDOUT) apart from one that did not.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace divezor::testing {

class FullBacklogListener {
public:
    explicit FullBacklogListener(std::chrono::milliseconds closeAfter)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Connections that complete fill the queue; the first that stays pending shows it full.
        for (int i = 0; i < kMaxFillers; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (client < 0)
                return;
            fillers_.push_back(client);
            ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
            pollfd done{client, POLLOUT, 0};
            if (::poll(&done, 1, kPendingMs) == 0) {
                full_ = true;
                break;
            }
        }
        closer_ = std::thread([this, closeAfter] {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, closeAfter, [this] { return stopping_; });
            ::close(listener_);
            listener_ = -1;
        });
    }

    ~FullBacklogListener()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (closer_.joinable())
            closer_.join();
        if (listener_ >= 0)
            ::close(listener_);
        for (const int client : fillers_)
            ::close(client);
    }

    FullBacklogListener(const FullBacklogListener &) = delete;
    FullBacklogListener &operator=(const FullBacklogListener &) = delete;

    /// True when the accept queue is full and connection attempts go unanswered.
    bool Ready() const { return full_; }
    std::string PortText() const { return std::to_string(port_); }

private:
    static constexpr int kMaxFillers = 16;
    static constexpr int kPendingMs = 200;

    int listener_ = -1;
    std::uint16_t port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread closer_;
};

} // namespace divezor::testing
