// The HTTP request worker: one exchange with a controller on a thread of its own, its
// progress and its reply reported to the window.
#pragma once

#include "comm/records.h"
#include "net/waitcanceller.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace divezor {

/// Replies of this many bytes or more are shown only once, when they are complete.
inline constexpr std::size_t kHttpShowWhileArrivingLimit = 1048576;

/// A reply that grows beyond this size, or keeps arriving for longer than this time, is cut
/// there: a peer that never stops sending must not fill the memory or keep the buttons off.
inline constexpr std::size_t kHttpReplySizeLimit = 256 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kHttpReplyTimeLimit{120000};

/// When the text received so far may be shown again: first 200 ms after the start, then
/// 500 ms after each showing. Ticks are compared at the full 64-bit width of TickMs.
class ProgressDeadline {
public:
    /// A deadline 200 ms after `startMs`.
    explicit ProgressDeadline(std::uint64_t startMs) : deadline_(startMs + kFirstMs) {}

    /// True when `nowMs` is past the deadline; the deadline then moves to `nowMs` + 500.
    bool Passed(std::uint64_t nowMs)
    {
        if (nowMs <= deadline_)
            return false;
        deadline_ = nowMs + kNextMs;
        return true;
    }

private:
    static constexpr std::uint64_t kFirstMs = 200;
    static constexpr std::uint64_t kNextMs = 500;
    std::uint64_t deadline_;
};

/// The note of a failed connect: "Get connect failed with error code " N " : " description.
std::string HttpConnectFailureText(const std::error_code &error);

/// One HTTP exchange on its own thread. Create it, set Host, Port and Request, then Start:
/// from then on the object belongs to its thread, which deletes it when the exchange is
/// over. Reports: rcHttpBusy first; rcHttpSize after every read; rcHttpData with the text so
/// far (at most every 500 ms, only below 1 MiB); rcHttpIdle from the destructor. The end of
/// the exchange, whatever it was (a reply, none, a failed connect, no thread), is delivered
/// as one HttpReply just before the idle code. Trace lines go to the log (rcLogStamped) only
/// while DebugLogging is on.
class TGetHTTPTH {
public:
    /// A worker whose thread has not started yet.
    TGetHTTPTH() = default;
    TGetHTTPTH(const TGetHTTPTH &) = delete;
    TGetHTTPTH &operator=(const TGetHTTPTH &) = delete;

    /// Starts the thread (with a 4 MiB stack where the platform lets us choose it). The
    /// caller must not touch the object afterwards. When no thread can be started, the
    /// failure is posted as an rcHttpLine and the object deletes itself at once.
    void Start();

    /// Host name or dotted IPv4 address to connect to.
    std::string Host;
    /// Decimal port as text.
    std::string Port;
    /// The bytes to send, complete with their final empty line.
    std::string Request;
    /// Where the reply is cut, counted from its first bytes.
    std::size_t ReplySizeLimit = kHttpReplySizeLimit;
    std::chrono::milliseconds ReplyTimeLimit = kHttpReplyTimeLimit;
    /// When given and cancelled, the exchange's waits end at once, as their time limits end
    /// them.
    std::shared_ptr<net::WaitCanceller> Canceller;

private:
    /// Posts rcHttpIdle (and the "Get thread stoped" trace).
    ~TGetHTTPTH();

    /// The thread's body: runs the exchange, then deletes the worker.
    static void Run(TGetHTTPTH *worker);
    void Execute();
    void Exchange();
    /// Delivers how the exchange ended, with this worker's host and port.
    void Deliver(HttpReply end) const;
    /// Delivers an exchange that could not run, and why.
    void DeliverFailure(std::string note) const;
};

/// Starts one exchange: a TGetHTTPTH with these texts (and `canceller`). Returns at once.
void StartHttpGet(std::string host, std::string port, std::string request,
                  std::shared_ptr<net::WaitCanceller> canceller = nullptr);

} // namespace divezor
