// divezor and Ctrl+C, SIGTERM and the other signals, and output that cannot be written: an
// interrupt ends the wait under way at once and the program dies by the signal, as snmpget
// and curl do; a full disk or a closed pipe ends it with the error, as coreutils say it.
#include "cli/stopsignals.h"
#include "cli_process.h"
#include "full_backlog_listener.h"
#include "net/sockets.h"
#include "snmpd_fixture.h"
#include "snmptrap_peer.h"
#include "udp_ports.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace divezor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::CliProcess;
using testing::CliResult;
using testing::FreeUdpPort;
using testing::SilentAgent;

// The coreutils wording of a failed write (`echo x > /dev/full` in bash says the same).
const std::string kDiskFull = "divezor: write error: No space left on device\n";

// Sends `signal` to `process` and expects the run to end by that signal within `bound`: the
// wait it interrupts has a longer limit of its own.
void ExpectEndsBy(CliProcess &process, int signal, Clock::duration bound)
{
    const auto sent = Clock::now();
    process.Signal(signal);
    const CliResult result = process.Wait(30000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.signal, signal) << result.err;
    EXPECT_LT(Clock::now() - sent, bound);
}

TEST(CliSignals, CtrlCEndsAnSnmpWaitAtOnceAndTheProgramDiesByIt)
{
    SilentAgent agent;
    CliProcess process({"snmp", "get", agent.Target()});
    ASSERT_TRUE(agent.RequestArrives(20000ms));
    std::this_thread::sleep_for(1s);
    // The Get's time limit is 5 s; the interrupt comes 1 s into it.
    ExpectEndsBy(process, SIGINT, 3s);
}

TEST(CliSignals, AShellLoopEndsAtTheFirstCtrlC)
{
    SilentAgent agent;
    // A non-interactive shell in a process group of its own, as a terminal's foreground job.
    CliProcess process({"snmp", "get", agent.Target(), "--repeat", "0.5"},
                       {"setsid", "bash", "-c",
                        "for i in 1 2 3; do echo \"run $i\" >&2; \"$0\" \"$@\"; done; echo after"});
    ASSERT_TRUE(agent.RequestArrives(20000ms));
    process.SignalGroup(SIGINT);
    const CliResult result = process.Wait(20000);
    process.SignalGroup(SIGKILL); // whatever the loop started, should it have gone on
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.signal, SIGINT) << result.err;
    EXPECT_NE(result.err.find("run 1\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("run 2"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("after"), std::string::npos) << result.out;
}

TEST(CliSignals, OtherSignalsKeepTheirDefaultAndLeaveCtrlCWorking)
{
    const struct {
        const char *name;
        std::vector<std::string> prefix;
        int endsBy;
    } cases[] = {
        // A shell that ignores USR2 passes that on: USR2 is then nothing, and Ctrl+C still ends.
        {"USR2 ignored", {"bash", "-c", "trap '' USR2; exec \"$0\" \"$@\""}, SIGINT},
        // As for snmpget: USR2's default action ends the program.
        {"USR2 at its default", {}, SIGUSR2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t port = FreeUdpPort();
        CliProcess process({"traps", "--port", std::to_string(port)}, c.prefix);
        ASSERT_TRUE(process.WaitFor("SNMP Trap listening at UDP port " + std::to_string(port),
                                    20000))
            << process.ErrSoFar();
        process.Signal(SIGUSR2);
        std::this_thread::sleep_for(300ms);
        process.Signal(SIGINT);
        const CliResult result = process.Wait(20000);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.signal, c.endsBy) << result.err;
    }
}

// True when process `pid` has a TCP connection to 127.0.0.1:`port` that waits for the peer's
// answer to its SYN.
bool ConnectPending(pid_t pid, std::uint16_t port)
{
    std::vector<std::string> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR *fds = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(fds)) {
            char target[256] = "";
            const std::string link = folder + "/" + entry->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            const std::string text(target, n > 0 ? std::size_t(n) : 0);
            if (text.rfind("socket:[", 0) == 0)
                inodes.push_back(text.substr(8, text.size() - 9));
        }
        closedir(fds);
    }
    char remote[16];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> peer >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        if (peer == remote && state == "02" &&
            std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
            return true;
    }
    return false;
}

TEST(CliSignals, SigtermEndsAModbusTcpConnectAtOnce)
{
    testing::FullBacklogListener silent(30s);
    ASSERT_TRUE(silent.Ready());
    CliProcess process({"modbus", "tcp", "127.0.0.1:" + silent.PortText()});
    bool pending = false;
    for (int waited = 0; !pending && waited < 20000; waited += 10) {
        pending = ConnectPending(process.Pid(),
                                 static_cast<std::uint16_t>(std::stoi(silent.PortText())));
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(pending) << "no connect under way";
    // The connect's own limit is 3 s.
    ExpectEndsBy(process, SIGTERM, 2s);
}

TEST(CliSignals, SigtermEndsAnRtuReplyThatNeverEndsAtOnce)
{
    int master = -1;
    int slave = -1;
    char name[256] = "";
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    CliProcess process({"modbus", "rtu", name, "--parity", "N"});
    // The request is out when its bytes reach our end; from then on the line never falls
    // silent, so the reply is collected until its last-resort limit (some 10 s).
    pollfd request{master, POLLIN, 0};
    ASSERT_EQ(poll(&request, 1, 20000), 1) << "no request";
    std::atomic<bool> stop{false};
    std::thread chatter([&] {
        for (int i = 0; i < 6000 && !stop.load(); ++i) {
            if (write(master, "\x55", 1) != 1)
                break;
            std::this_thread::sleep_for(5ms);
        }
    });
    std::this_thread::sleep_for(500ms);
    ExpectEndsBy(process, SIGTERM, 5s);
    stop.store(true);
    chatter.join();
    close(slave);
    close(master);
}

// Runs `divezor` with `arguments` and standard output on the full disk /dev/full.
CliResult RunOnFullDisk(const std::vector<std::string> &arguments)
{
    CliProcess process(arguments, {"bash", "-c", "exec \"$0\" \"$@\" > /dev/full"});
    return process.Wait(30000);
}

TEST(CliSignals, AFullDiskEndsTheProgramWithTheErrorAndStatusOne)
{
    testing::SnmpdAgent agent;
    ASSERT_TRUE(agent.Ready()) << agent.Error();
    const struct {
        const char *name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"help", {"--help"}},
        {"a command's help", {"snmp", "--help"}},
        {"snmp get", {"snmp", "get", "127.0.0.1:" + std::to_string(agent.Port())}},
        {"snmp get repeated", {"snmp", "get", "127.0.0.1:" + std::to_string(agent.Port()),
                               "--repeat", "0.2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunOnFullDisk(c.arguments);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, kDiskFull);
    }
}

TEST(CliSignals, AListenerStopsAtItsFirstFailedWrite)
{
    const std::uint16_t port = FreeUdpPort();
    CliProcess process({"traps", "--port", std::to_string(port)},
                       {"bash", "-c", "exec \"$0\" \"$@\" > /dev/full"});
    ASSERT_TRUE(process.WaitFor("SNMP Trap listening at UDP port " + std::to_string(port), 20000))
        << process.ErrSoFar();
    const auto trap = testing::RunSnmptrap({"-v2c", "-c", "public"}, port,
                                           {"12345", "1.3.6.1.4.1.38783.0.1"});
    ASSERT_EQ(trap.exitCode, 0) << trap.output;
    const CliResult result = process.Wait(20000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(kDiskFull), std::string::npos) << result.err;
}

TEST(CliSignals, AClosedPipeWithSigpipeIgnoredIsAWriteError)
{
    // The reader is gone before the program writes; an ignored SIGPIPE stays ignored in it.
    CliProcess process({"--help"}, {"bash", "-c",
                                    "trap '' PIPE; { sleep 0.5; \"$0\" \"$@\"; } | true; "
                                    "exit ${PIPESTATUS[0]}"});
    const CliResult result = process.Wait(20000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "divezor: write error: Broken pipe\n");
}

TEST(CliSignals, ARepeatPipedIntoHeadEndsWhenHeadHasItsLine)
{
    // SIGPIPE ignored by the parent shell and so in the program: only the write error, EPIPE,
    // can end the repeat once head is gone.
    testing::SnmpdAgent agent;
    ASSERT_TRUE(agent.Ready()) << agent.Error();
    CliProcess process({"snmp", "get", "127.0.0.1:" + std::to_string(agent.Port()), "--repeat",
                        "0.2"},
                       {"bash", "-c",
                        "trap '' PIPE; \"$0\" \"$@\" | head -n 1; exit ${PIPESTATUS[0]}"});
    const CliResult result = process.Wait(30000);
    ASSERT_TRUE(result.finished) << "still repeating: " << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "divezor: write error: Broken pipe\n");
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
}

// One byte from `fd` within 10 s; 0 when none came.
char ByteFrom(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    if (poll(&ready, 1, 10000) != 1 || read(fd, &byte, 1) != 1)
        return 0;
    return byte;
}

TEST(StopSignals, ASecondSignalEndsTheProcessWhileTheFirstOnesCleanupWaits)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        const int tell = pipeEnds[1];
        cli::StopSignals stops([tell] {
            if (write(tell, "s", 1) != 1)
                _exit(3);
        });
        if (write(tell, "r", 1) != 1)
            _exit(3);
        // The cleanup after the first signal, far longer than the test waits.
        std::this_thread::sleep_for(60s);
        _exit(stops.Received() == SIGINT ? 0 : 4);
    }
    close(pipeEnds[1]);
    EXPECT_EQ(ByteFrom(pipeEnds[0]), 'r');
    kill(child, SIGINT);
    EXPECT_EQ(ByteFrom(pipeEnds[0]), 's');
    kill(child, SIGINT);
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; ended == 0 && waited < 10000; waited += 10) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(10ms);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(pipeEnds[0]);
    EXPECT_EQ(ended, child) << "still running after the second signal";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

} // namespace
} // namespace divezor
