// A tiny HTTP peer on loopback for the http command's tests: it answers each connection with
// fixed bytes (zero bytes and all), keeps what each request said, and can trickle one byte
// after another to a client that waits for the end.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace divezor::testing {

class TinyHttpServer {
public:
    /// Serves up to `connections` connections, each answered with `reply`; with `trickle`,
    /// one more byte follows every 100 ms until the client leaves (at most 60 s).
    TinyHttpServer(std::string reply, int connections, bool trickle = false)
        : reply_(std::move(reply)), trickle_(trickle)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, connections] {
            for (int i = 0; i < connections && !stop_; ++i)
                ServeOne();
        });
    }

    ~TinyHttpServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }

    TinyHttpServer(const TinyHttpServer &) = delete;
    TinyHttpServer &operator=(const TinyHttpServer &) = delete;

    /// 0 when the listener could not be set up.
    int Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }

    /// What each connection sent before its empty line, in order.
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Waits up to `limitMs` for `fd` to be readable, in short steps so that a stop is seen.
    bool Readable(int fd, int limitMs) const
    {
        for (int waited = 0; waited < limitMs && !stop_; waited += 100) {
            pollfd item{fd, POLLIN, 0};
            if (poll(&item, 1, 100) > 0)
                return true;
        }
        return false;
    }

    void ServeOne()
    {
        if (!Readable(listener_, 30000))
            return;
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
               Readable(connection, 5000)) {
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        bool open = send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL) >= 0;
        for (int i = 0; trickle_ && open && i < 600 && !stop_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            open = send(connection, "x", 1, MSG_NOSIGNAL) == 1;
        }
        close(connection);
    }

    std::string reply_;
    bool trickle_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace divezor::testing
