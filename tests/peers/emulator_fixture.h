// Starts tests/peers/controller_emulator.py for one test and stops it on every path.
//
// The emulator is started with posix_spawn, not QProcess: QProcess's child runs briefly in
// the parent's memory, where ThreadSanitizer's interceptors then corrupt the main thread's
// state, so that every later lock of the test's thread goes unseen and threaded tests report
// races that are not there.
#pragma once

#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace divezor::testing {

/// A running controller emulator on 127.0.0.1. The constructor starts it and waits a bounded
/// time for the port it prints; the destructor kills it and reaps it.
class ControllerEmulator {
public:
    /// Starts the emulator with `arguments` (for example {"--mode", "pieces"}).
    explicit ControllerEmulator(const QStringList &arguments)
    {
        std::vector<std::string> words = {"/usr/bin/python3",
                                          DIVEZOR_PEERS_DIR "/controller_emulator.py"};
        for (const QString &argument : arguments)
            words.push_back(argument.toStdString());
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            error_ = std::string("cannot make pipes: ") + std::strerror(errno);
            return;
        }
        // Its stdin stays open while we live: the emulator ends when it closes.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        for (const int fd : {input[0], input[1], output[0], output[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        toChild_ = input[1];
        fromChild_ = output[0];
        if (spawned != 0) {
            pid_ = -1;
            error_ = std::string("cannot start the emulator: ") + std::strerror(spawned);
            return;
        }
        const std::string line = ReadFirstLine();
        const int value = std::atoi(line.c_str());
        if (value <= 0 || value > 65535) {
            error_ = "the emulator printed no port (got \"" + line + "\")";
            return;
        }
        port_ = static_cast<std::uint16_t>(value);
    }

    /// Kills the emulator and waits for it to end.
    ~ControllerEmulator()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        for (const int fd : {toChild_, fromChild_})
            if (fd >= 0)
                close(fd);
    }

    ControllerEmulator(const ControllerEmulator &) = delete;
    ControllerEmulator &operator=(const ControllerEmulator &) = delete;

    /// True when the emulator runs and told its port.
    bool Ready() const { return port_ != 0; }
    /// Why it is not ready.
    const std::string &Error() const { return error_; }
    /// Its TCP port on 127.0.0.1.
    std::uint16_t Port() const { return port_; }
    /// Its TCP port as decimal text.
    std::string PortText() const { return std::to_string(port_); }

private:
    static constexpr int kStartLimitMs = 10000;

    // The first line the emulator prints, waited for a bounded time.
    std::string ReadFirstLine()
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kStartLimitMs);
        std::string line;
        while (line.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{fromChild_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[64];
            const ssize_t n = read(fromChild_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        return line.substr(0, line.find('\n'));
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::uint16_t port_ = 0;
    std::string error_;
};

} // namespace divezor::testing
