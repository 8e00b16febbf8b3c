// The trap log file: what the trap log shows, kept on disk by a thread of its own, with
// size-based rotation.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace divezor {

/// Where a trap log file is written and how it is rotated.
struct TrapLogSettings {
    std::string path;                          ///< the file; its rotated copies are path.1 ...
    std::uint64_t maxBytes = 10 * 1024 * 1024; ///< a file is rotated before it passes this size
    int keep = 5;                              ///< rotated copies kept: path.1 (newest) to path.N
};

/// Appends texts to a file on a thread of its own: Append only queues, so the thread that
/// shows traps never waits for the disk. The file is opened for appending and created with
/// permissions 0640. Each text is written whole to one file: before a text that would take a
/// non-empty file past maxBytes, path.N-1 becomes path.N (the oldest is dropped), ... path
/// becomes path.1, and a new path is begun. A failure to open or write is posted to the log
/// once ("SNMP Trap log file <path>: " and the error), and again only after a write succeeded.
/// Texts queued while more than kQueueLimit bytes wait are dropped, and their count is posted
/// once the queue has room again.
class TrapLogFile {
public:
    /// The most bytes waiting to be written.
    static constexpr std::size_t kQueueLimit = 64 * 1024 * 1024;

    /// Starts the writing thread; the file is opened by the first write.
    explicit TrapLogFile(TrapLogSettings settings);
    /// Writes what is queued, then ends the thread and closes the file.
    ~TrapLogFile();
    TrapLogFile(const TrapLogFile &) = delete;
    TrapLogFile &operator=(const TrapLogFile &) = delete;

    /// Queues `text` (its lines ended by LF) for the file.
    void Append(std::string text);

    /// Waits until every text queued before the call has been written or has failed.
    void Flush();

    /// The settings it writes with.
    const TrapLogSettings &Settings() const { return settings_; }

private:
    void Run();
    void Write(const std::string &text);
    bool Open();
    void Rotate();
    void Fail(const std::string &what, int error);

    const TrapLogSettings settings_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> queue_; ///< under lock_
    std::size_t queued_ = 0;        ///< bytes in queue_, under lock_
    std::size_t dropped_ = 0;       ///< texts dropped since the last report, under lock_
    std::uint64_t appended_ = 0;    ///< texts queued, under lock_
    std::uint64_t written_ = 0;     ///< texts taken off the queue and handled, under lock_
    bool stopping_ = false;         ///< under lock_
    int fd_ = -1;                   ///< the writing thread's alone
    std::uint64_t size_ = 0;        ///< the open file's size; the writing thread's alone
    bool failed_ = false;           ///< the last write failed; the writing thread's alone
    std::thread thread_;
};

/// The trap log file that the window writes every trap block to, or none (the Settings menu
/// switches it). Shared between the window's thread, which sets it, and the threads that
/// deliver traps, which append to it.
void SetWindowTrapLog(std::shared_ptr<TrapLogFile> log);
/// The window's trap log file, or null while it is off.
std::shared_ptr<TrapLogFile> WindowTrapLog();

} // namespace divezor
