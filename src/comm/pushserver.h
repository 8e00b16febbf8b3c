// The push server: the listener that takes the controllers' periodic uploads, on a thread of
// its own, and serves each connection on a thread of that connection's own.
#pragma once

#include "comm/records.h"
#include "net/waitcanceller.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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
/// A connection that brings nothing within this long is closed as a read error.
inline constexpr std::chrono::milliseconds kPushFirstBytesLimit{5000};
/// The answer must be taken by the peer within this long: one that stops reading is given up.
inline constexpr std::chrono::milliseconds kPushReplyTimeLimit{10000};
/// At most this many connections are served at once; further ones wait in the backlog.
inline constexpr int kPushConnectionsAtOnce = 64;

/// How long a connection may wait for its first bytes and last in all, how much it may bring
/// and how long its answer may take to be written. The program always uses the defaults; tests shorten them.
struct PushConnectionLimits {
    std::chrono::milliseconds firstBytes = kPushFirstBytesLimit;
    std::chrono::milliseconds time = kPushConnectionTimeLimit;
    std::size_t size = kPushConnectionSizeLimit;
    std::chrono::milliseconds reply = kPushReplyTimeLimit;
};

/// Where the push server listens and how it answers. The window always uses the defaults;
/// `divezor push` and the tests choose others.
struct PushServerSetup {
    std::string address = "0.0.0.0"; ///< the numeric local IPv4 address it listens on
    int status = 200;                ///< the HTTP status that answers an upload (200 to 599)
    PushConnectionLimits limits;
};

/// The push server on its own thread: listens on the setup's address (all IPv4 interfaces by
/// default), serves up to kPushConnectionsAtOnce connections side by side, each on a thread
/// of its own, and answers each upload with "200 OK" (or the setup's status) and
/// PostReplyText (a browser's GET with the notice page). It delivers its ListenerState records
/// (Starting, Listening once it listens and again after each connection, Failed when it cannot
/// listen, Stopped from its destructor); for each connection, from that connection's thread
/// and in this order, a PushConnection as it accepts it, the request's size as rcPushSize
/// while it arrives (negative, then positive once complete) and an UploadRecord once it has
/// closed it. The worker frees itself when every connection has ended.
class TPostServerTH {
public:
    TPostServerTH(const TPostServerTH &) = delete;
    TPostServerTH &operator=(const TPostServerTH &) = delete;

    /// Asks the worker to end: it stops listening at once, and each connection stops waiting
    /// for more bytes or for the peer to take its answer (what has arrived is still answered
    /// as far as the socket takes it without waiting). Callable from any thread.
    void Terminate()
    {
        terminated_.store(true);
        canceller_.Cancel();
    }

private:
    friend void StartPushServer(PushServerSetup setup);
    TPostServerTH(int port, PushServerSetup setup);
    /// Delivers the Stopped state (and posts the "HTTP thread stoped" trace).
    ~TPostServerTH();

    bool Terminated() const { return terminated_.load(); }
    void Run();
    void Execute();
    /// Waits until fewer than kPushConnectionsAtOnce connections are served; false when the
    /// worker is asked to end meanwhile.
    bool WaitForRoom();
    /// Waits until no connection is served any more.
    void WaitAllServed();
    /// Serves `connection` on a thread of its own, or here when no thread can be started.
    void Dispatch(std::unique_ptr<net::TcpSocket> connection);
    /// The body of a connection's thread: serves it, then counts it as ended.
    void ServeAndLeave(net::TcpSocket &connection);
    /// One connection: read the request, log it, answer it, close it.
    void Serve(net::TcpSocket &connection);
    /// Reads the rest of a request whose first bytes are `request`; returns all of it.
    /// Sets `upload.notice` when a browser's GET was answered with the notice page, and
    /// `upload.cut` when the connection's limits or Stop ended the request before its sender.
    std::string Receive(net::TcpSocket &connection, std::string request, UploadRecord &upload);
    ListenerState State(ListenerState::Phase phase, std::error_code error = {}) const;

    const int port_;
    const PushServerSetup setup_;
    std::atomic<bool> terminated_{false};
    // Ends every wait of the listener's and the connections' threads once Terminate is called.
    net::WaitCanceller canceller_;
    std::mutex servingLock_;
    std::condition_variable servingChanged_;
    int serving_ = 0; // connections being served, under servingLock_
};

/// Creates a TPostServerTH for ServerPort, makes it the running push server and starts it.
/// When no thread can be started the failure goes to the log and the status bar.
void StartPushServer(PushServerSetup setup = {});

/// Asks the running push server, if there is one, to end; returns at once.
void StopPushServer();

/// True while a push server worker exists, until it has posted its last report.
bool PushServerExists();

} // namespace divezor
