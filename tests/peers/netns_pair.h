// Two network namespaces joined by a veth pair, for discovery with a real broadcast: the
// addresses exist only inside the namespaces, so nothing reaches a network of the machine.
// Needs root and `ip netns`.
#pragma once

#include "emulator_fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace divezor::testing {

inline const std::string kControllerAddress = "10.203.0.1";
inline const std::string kWorkerAddress = "10.203.0.2";

// Runs a command given as words (never through a shell), its output dropped; true on exit 0.
inline bool RunQuiet(std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    // `ip` answers at once; one that hangs is killed after a bounded wait.
    int status = 0;
    for (int waited = 0; waited < 20000; waited += 10) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// Namespaces left by an earlier run of this test that was killed before its cleanup: their
// process is gone. Those of a test running alongside in another process stay.
inline void RemoveStaleNamespaces()
{
    DIR *folder = opendir("/run/netns");
    if (folder == nullptr)
        return;
    std::vector<std::string> stale;
    while (const dirent *entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind("dzdisc-", 0) != 0)
            continue;
        const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + 8));
        if (owner <= 0 || (kill(owner, 0) != 0 && errno == ESRCH))
            stale.push_back(name);
    }
    closedir(folder);
    for (const std::string &name : stale)
        RunQuiet({"ip", "netns", "del", name});
}

// Two namespaces joined by a veth pair, deleted again on every path.
class NamespacePair {
public:
    NamespacePair()
    {
        RemoveStaleNamespaces();
        const std::string id = std::to_string(getpid());
        controller = "dzdisc-c" + id;
        worker = "dzdisc-w" + id;
        vethController_ = "dzc" + id;
        vethWorker_ = "dzw" + id;
        const std::vector<std::vector<std::string>> steps = {
            {"ip", "netns", "add", controller},
            {"ip", "netns", "add", worker},
            {"ip", "link", "add", vethController_, "type", "veth", "peer", "name", vethWorker_},
            {"ip", "link", "set", vethController_, "netns", controller},
            {"ip", "link", "set", vethWorker_, "netns", worker},
            {"ip", "-n", controller, "addr", "add", kControllerAddress + "/24", "dev",
             vethController_},
            {"ip", "-n", worker, "addr", "add", kWorkerAddress + "/24", "dev", vethWorker_},
            {"ip", "-n", controller, "link", "set", vethController_, "up"},
            {"ip", "-n", worker, "link", "set", vethWorker_, "up"},
            {"ip", "-n", controller, "link", "set", "lo", "up"},
            {"ip", "-n", worker, "link", "set", "lo", "up"},
            // As on a LAN with a gateway: the limited broadcast leaves by the default route.
            {"ip", "-n", controller, "route", "add", "default", "dev", vethController_},
            {"ip", "-n", worker, "route", "add", "default", "dev", vethWorker_},
        };
        for (const auto &step : steps) {
            if (!RunQuiet(step)) {
                for (const auto &word : step)
                    error_ += word + ' ';
                return;
            }
        }
        ready_ = true;
    }

    ~NamespacePair()
    {
        RunQuiet({"ip", "netns", "del", controller});
        RunQuiet({"ip", "netns", "del", worker});
        // Left behind only when moving it into its namespace failed.
        RunQuiet({"ip", "link", "del", vethController_});
    }

    NamespacePair(const NamespacePair &) = delete;
    NamespacePair &operator=(const NamespacePair &) = delete;

    bool Ready() const { return ready_; }
    /// Removes the default route of namespace `name`, as on a machine with a static address
    /// on an isolated network; true when it is gone.
    static bool DropDefaultRoute(const std::string &name)
    {
        return RunQuiet({"ip", "-n", name, "route", "del", "default"});
    }
    /// The worker namespace's end of the veth pair: its only interface besides loopback.
    const std::string &WorkerInterface() const { return vethWorker_; }
    /// The command that failed, when not ready.
    const std::string &Error() const { return error_; }

    /// Runs `body` on a thread of its own inside namespace `name`; threads and processes
    /// started there stay in it.
    static void Inside(const std::string &name, const std::function<void()> &body)
    {
        std::thread([&] {
            const int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            const bool entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
            if (fd >= 0)
                close(fd);
            if (entered)
                body();
            else
                ADD_FAILURE() << "cannot enter namespace " << name;
        }).join();
    }

    std::string controller;
    std::string worker;

private:
    std::string vethController_;
    std::string vethWorker_;
    bool ready_ = false;
    std::string error_;
};

/// A test with a fresh namespace pair, and controller emulators in the controllers' one.
class NamespacePairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "network namespaces need root";
        if (!RunQuiet({"ip", "netns", "list"}))
            GTEST_SKIP() << "`ip netns` is not available";
        namespaces = std::make_unique<NamespacePair>();
        ASSERT_TRUE(namespaces->Ready()) << "failed: " << namespaces->Error();
    }

    void TearDown() override
    {
        emulators.clear(); // stopped before their namespace goes
        namespaces.reset();
    }

    // Starts an emulator in the controller's namespace, awaiting the query at port 30303.
    void StartEmulator(QStringList arguments)
    {
        arguments << "--discovery"
                  << "--address" << QString::fromStdString(kControllerAddress) << "--udp-address"
                  << "0.0.0.0"
                  << "--udp-port"
                  << "30303";
        NamespacePair::Inside(namespaces->controller, [&] {
            emulators.push_back(std::make_unique<ControllerEmulator>(arguments));
        });
        ASSERT_FALSE(emulators.empty());
        ASSERT_TRUE(emulators.back()->Ready()) << emulators.back()->Error();
    }

    std::unique_ptr<NamespacePair> namespaces;
    std::vector<std::unique_ptr<ControllerEmulator>> emulators;
};

} // namespace divezor::testing
