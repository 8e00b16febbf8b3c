// Runs the built `divezor` as a user does: its standard output and standard error kept apart
// (each in a file of its own, so neither can fill a pipe and stall it), its exit status, and
// Ctrl+C (SIGINT) for the commands that run until interrupted.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace divezor::testing {

/// What a finished run left.
struct CliResult {
    bool finished = false; ///< false when it was killed at the time limit
    int exitCode = -1;     ///< its exit status; -1 when a signal ended it
    int signal = 0;        ///< the signal that ended it; 0 when it exited
    std::string out;       ///< standard output
    std::string err;       ///< standard error
};

/// One run of `divezor` with `arguments`. `prefix` goes in front of the program (e.g.
/// {"ip", "netns", "exec", NAME}); `input` names the file for standard input.
class CliProcess {
public:
    explicit CliProcess(const std::vector<std::string> &arguments,
                        const std::vector<std::string> &prefix = {},
                        const std::string &input = "/dev/null",
                        const std::vector<std::string> &environment = {})
    {
        char folder[] = "/tmp/divezor-cli-XXXXXX";
        if (!mkdtemp(folder))
            return;
        folder_ = folder;
        std::vector<std::string> words = prefix;
        words.push_back(DIVEZOR_CLI);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char **variable = environ; *variable; ++variable)
            variables.emplace_back(*variable);
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<char *> envp;
        for (std::string &variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, OutPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, ErrPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    /// Kills a run that is still going, and removes its files.
    ~CliProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

    CliProcess(const CliProcess &) = delete;
    CliProcess &operator=(const CliProcess &) = delete;

    bool Started() const { return pid_ > 0; }
    /// Its process id while it runs; -1 once it has ended.
    pid_t Pid() const { return pid_; }

    /// What it has written to standard output or error so far.
    std::string OutSoFar() const { return ReadFile(OutPath()); }
    std::string ErrSoFar() const { return ReadFile(ErrPath()); }

    /// Waits up to `limitMs` until standard error (or output, with `inOutput`) holds `text`.
    bool WaitFor(const std::string &text, int limitMs, bool inOutput = false) const
    {
        for (int waited = 0; waited < limitMs; waited += 20) {
            if ((inOutput ? OutSoFar() : ErrSoFar()).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    /// Waits up to `limitMs` until standard output holds `count` lines.
    bool WaitForLines(std::size_t count, int limitMs) const
    {
        for (int waited = 0; waited < limitMs; waited += 20) {
            const std::string out = OutSoFar();
            if (static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    /// Sends `signal` (SIGINT is Ctrl+C).
    void Signal(int signal) const
    {
        if (pid_ > 0)
            kill(pid_, signal);
    }

    /// Sends `signal` to its whole process group, as a terminal sends Ctrl+C; for a run that
    /// leads a group of its own.
    void SignalGroup(int signal) const
    {
        if (pid_ > 0)
            kill(-pid_, signal);
    }

    /// Waits up to `limitMs` for the end; kills the run then.
    CliResult Wait(int limitMs)
    {
        CliResult result;
        int status = 0;
        for (int waited = 0; pid_ > 0 && waited < limitMs; waited += 10) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                result.finished = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (result.finished && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        if (result.finished && WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
        result.out = OutSoFar();
        result.err = ErrSoFar();
        return result;
    }

private:
    std::string OutPath() const { return folder_ + "/stdout"; }
    std::string ErrPath() const { return folder_ + "/stderr"; }
    static std::string ReadFile(const std::string &path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::string folder_;
    pid_t pid_ = -1;
};

/// Runs `divezor` with `arguments` to its end, for at most `limitMs`.
inline CliResult RunCli(const std::vector<std::string> &arguments, int limitMs = 30000,
                        const std::vector<std::string> &environment = {})
{
    CliProcess process(arguments, {}, "/dev/null", environment);
    return process.Wait(limitMs);
}

/// A running listener (`divezor push` or `divezor traps`) on `port`, with `options`; it is
/// listening once standard error shows `ready` and the port.
class ListenerRun {
public:
    ListenerRun(const std::string &command, std::uint16_t port, const std::string &ready,
                std::vector<std::string> options)
        : port_(port)
    {
        options.insert(options.begin(), {command, "--port", std::to_string(port)});
        process_ = std::make_unique<CliProcess>(options);
        listening_ = process_->WaitFor(ready + std::to_string(port), 20000);
    }
    bool Listening() const { return listening_; }
    std::uint16_t Port() const { return port_; }
    CliProcess &Process() { return *process_; }

private:
    std::uint16_t port_;
    std::unique_ptr<CliProcess> process_;
    bool listening_ = false;
};

/// Runs a listener on a `port` that is taken: it must end with status 1, nothing on standard
/// output, and `error` on standard error.
inline void ExpectTakenPortFails(const std::string &command, std::uint16_t port,
                                 const std::string &error)
{
    const CliResult result = RunCli({command, "--port", std::to_string(port)}, 20000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(error), std::string::npos) << result.err;
}

} // namespace divezor::testing
