/*
 * Moves trap texts from the threads that deliver them to a file through a queue guarded by lock_.
 * Append fills the queue, and Run, on the object's own thread, takes all of it at once and writes
 * it with the lock released. Write opens and rotates the file as needed, and Fail limits the
 * reports about it. One condition variable serves both directions: it wakes the writer for new
 * texts and Flush for finished ones.
 */
#include "comm/traplogfile.h"

#include "comm/report.h"
#include "util/errortext.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace divezor {

namespace {

// Allocated and never deleted, so both stay usable for threads that still run while static objects
// are destroyed at exit.
std::mutex &windowLogLock = *new std::mutex;
std::shared_ptr<TrapLogFile> &windowLog = *new std::shared_ptr<TrapLogFile>;

} // namespace

// The thread may enter Run at once, so thread_ has to stay the last member declared: the lock, the
// queue and the flags are then initialised before it starts.
TrapLogFile::TrapLogFile(TrapLogSettings settings)
    : settings_(std::move(settings)), thread_([this] { Run(); })
{}

TrapLogFile::~TrapLogFile()
{
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (fd_ >= 0)
        ::close(fd_);
}

void TrapLogFile::Append(std::string text)
{
    {
        std::lock_guard lock(lock_);
        ++appended_;
        if (queued_ + text.size() > kQueueLimit) {
            ++dropped_;
            // A dropped text counts as handled; otherwise written_ could never catch up with
            // appended_ and Flush would wait for ever.
            ++written_;
            return;
        }
        queued_ += text.size();
        queue_.push_back(std::move(text));
    }
    // Waiters in Flush share this condition variable, so waking just one thread might miss the
    // writer.
    changed_.notify_all();
}

void TrapLogFile::Flush()
{
    std::unique_lock lock(lock_);
    const std::uint64_t target = appended_;
    changed_.wait(lock, [&] { return written_ >= target; });
}

void TrapLogFile::Run()
{
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Tests the queue, not stopping_, so texts still queued at destruction are written before
        // the thread ends.
        if (queue_.empty())
            return;
        std::deque<std::string> batch;
        batch.swap(queue_);
        queued_ = 0;
        const std::size_t dropped = std::exchange(dropped_, 0);
        lock.unlock();
        if (dropped > 0)
            PostReport("SNMP Trap log file " + settings_.path + ": " + std::to_string(dropped) +
                           " blocks not written, the disk did not keep up",
                       rcLogStamped);
        for (const std::string &text : batch)
            Write(text);
        lock.lock();
        written_ += batch.size();
        changed_.notify_all();
    }
}

void TrapLogFile::Write(const std::string &text)
{
    if (fd_ < 0 && !Open())
        return;
    // With maxBytes 100 and 80 bytes in the file, a text of 20 still fits and one of 21 rotates
    // first. An empty file takes a text of any size, since rotating would gain nothing.
    if (size_ > 0 && size_ + text.size() > settings_.maxBytes) {
        Rotate();
        if (!Open())
            return;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0) {
            Fail("write", errno);
            // Opened afresh for the next text: the disk may have room again by then.
            ::close(fd_);
            fd_ = -1;
            return;
        }
        done += static_cast<std::size_t>(wrote);
        size_ += static_cast<std::size_t>(wrote);
    }
    failed_ = false;
}

bool TrapLogFile::Open()
{
    fd_ = ::open(settings_.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd_ < 0) {
        Fail("open", errno);
        return false;
    }
    struct stat status {};
    // The file may hold text from an earlier run, which counts towards the limit.
    size_ = ::fstat(fd_, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    return true;
}

void TrapLogFile::Rotate()
{
    ::close(fd_);
    fd_ = -1;
    // Renaming runs from the highest number down, so no copy is overwritten before it has moved.
    // With keep 3, path.2 becomes path.3, path.1 becomes path.2, then path becomes path.1. With
    // keep 0 the file is just removed.
    const std::string &path = settings_.path;
    // The oldest copy is overwritten by the one before it.
    for (int n = settings_.keep - 1; n >= 1; --n)
        std::rename((path + "." + std::to_string(n)).c_str(),
                    (path + "." + std::to_string(n + 1)).c_str());
    if (settings_.keep >= 1)
        std::rename(path.c_str(), (path + ".1").c_str());
    else
        std::remove(path.c_str());
}

void TrapLogFile::Fail(const std::string &what, int error)
{
    if (failed_)
        return;
    failed_ = true;
    PostReport(ErrorText("SNMP Trap log file " + settings_.path + ": " + what +
                             " failed with error code: ",
                         std::error_code(error, std::generic_category())),
               rcLogStamped);
}

void SetWindowTrapLog(std::shared_ptr<TrapLogFile> log)
{
    std::shared_ptr<TrapLogFile> old;
    {
        std::lock_guard lock(windowLogLock);
        old = std::exchange(windowLog, std::move(log));
    }
    // The old file is written to its end outside the lock, so that delivering traps goes on.
}

std::shared_ptr<TrapLogFile> WindowTrapLog()
{
    std::lock_guard lock(windowLogLock);
    // The caller's copy keeps the file object alive even if the window replaces it meanwhile.
    return windowLog;
}

} // namespace divezor
