// Runs a peer program to its end and keeps what it printed.
//
// posix_spawn rather than QProcess, for the reason given in emulator_fixture.h.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char **environ;

namespace divezor::testing {

/// What a finished program left.
struct CommandResult {
    bool started = false;
    bool finished = false; ///< false when it was killed at the time limit
    int exitCode = -1;     ///< its exit status, or -1 when a signal ended it
    std::string output;    ///< standard output
};

/// Runs `words` (the program found on PATH), with standard input from /dev/null and standard
/// error to `errorFile` (/dev/null by default), for at most `limitMs`; kills it then.
inline CommandResult RunCommand(std::vector<std::string> words, int limitMs,
                                const char *errorFile = "/dev/null")
{
    CommandResult result;
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return result;
    }
    result.started = true;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{output[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n <= 0) {
            result.finished = true; // it closed its output: it has ended or is ending
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(output[0]);
    if (!result.finished)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (result.finished && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace divezor::testing
