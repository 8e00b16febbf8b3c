// The push server: the listener that takes the controllers' periodic uploads, one connection
// after the other, on a thread of its own.
#pragma once

#include "comm/records.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace divezor {

namespace net {
class TcpSocket;
}

/// The TCP port the next push server listens on (1080 unless the user chose another). The
/// start action sets it just before the worker starts; the worker keeps its own copy.
extern std::atomic<int> ServerPort;

/// One connection may last this long and bring this much before what came is answered, so a
/// sender that trickles cannot hold the server from every other controller.
inline constexpr std::chrono::milliseconds kPushConnectionTimeLimit{30000};
inline constexpr std::size_t kPushConnectionSizeLimit = 32 * 1024 * 1024;

/// How long one connection may last and how much it may bring. The program always uses the
/// defaults; tests shorten them.
struct PushConnectionLimits {
    std::chrono::milliseconds time = kPushConnectionTimeLimit;
    std::size_t size = kPushConnectionSizeLimit;
};

/// Where the push server listens and how it answers. The window always uses the defaults;
/// `divezor push` and the tests choose others.
struct PushServerSetup {
    std::string address = "0.0.0.0"; ///< the numeric local IPv4 address it listens on
    int status = 200;                ///< the HTTP status that answers an upload (200 to 599)
    PushConnectionLimits limits;
};

/// The push server on its own thread: listens on the setup's address (all IPv4 interfaces by
/// default), serves one connection
/// at a time and answers each upload with "200 OK" (or the setup's status) and PostReplyText (a browser's GET with
/// the notice page). It delivers its ListenerState records (Starting, Listening for every
/// listening cycle, Failed when it cannot listen, Stopped from its destructor), a
/// PushConnection as it accepts a connection and an UploadRecord once it has closed it; while
/// a request arrives it posts its size as rcPushSize (negative, then positive once complete).
/// The worker frees itself when it ends.
class TPostServerTH {
public:
    TPostServerTH(const TPostServerTH &) = delete;
    TPostServerTH &operator=(const TPostServerTH &) = delete;

    /// Asks the worker to end: seen within 100 ms while it listens, and before the next read
    /// while it serves (what has arrived is still answered). Callable from any thread.
    void Terminate() { terminated_.store(true); }

private:
    friend void StartPushServer(PushServerSetup setup);
    TPostServerTH(int port, PushServerSetup setup);
    /// Delivers the Stopped state (and posts the "HTTP thread stoped" trace).
    ~TPostServerTH();

    bool Terminated() const { return terminated_.load(); }
    void Run();
    void Execute();
    /// One connection: read the request, log it, answer it, close it.
    void Serve(net::TcpSocket &connection);
    /// Reads the rest of a request whose first bytes are `request`; returns all of it.
    /// `notice` is set when a browser's GET was answered with the notice page.
    std::string Receive(net::TcpSocket &connection, std::string request, bool &notice);
    ListenerState State(ListenerState::Phase phase, std::error_code error = {}) const;

    const int port_;
    const PushServerSetup setup_;
    std::atomic<bool> terminated_{false};
};

/// Creates a TPostServerTH for ServerPort, makes it the running push server and starts it.
/// When no thread can be started the failure goes to the log and the status bar.
void StartPushServer(PushServerSetup setup = {});

/// Asks the running push server, if there is one, to end; returns at once.
void StopPushServer();

/// True while a push server worker exists, until it has posted its last report.
bool PushServerExists();

} // namespace divezor
