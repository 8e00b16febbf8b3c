// The push server under load, printed and never asserted: 1000 uploads from 100 controllers
// at once (10 each, one after the other) on loopback, while IDLE sockets stay connected and
// send nothing (each one that the server gives up on connects again at once).
//   bench_pushload IDLE
// Prints the uploads answered and the time until the last controller had its last reply.
#include "comm/pushserver.h"
#include "net/sockets.h"

#include "push_controller.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kControllers = 100;
constexpr int kUploadsEach = 10;

// A socket that connects and sends nothing, connecting again whenever the server closes it,
// until `done`.
void IdlePeer(int port, const std::atomic<bool> &done)
{
    // Bounded: one round lasts at most 100 ms; a run lasts minutes at the very most.
    for (int round = 0; round < 100000 && !done.load(); ++round) {
        divezor::net::TcpSocket socket;
        if (socket.Connect("127.0.0.1", std::to_string(port))) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        std::string ignored;
        while (!done.load() && ++round < 100000) {
            const std::error_code error = divezor::net::ReceivePacket(socket, 100ms, ignored);
            if (error && error != std::errc::timed_out)
                break;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const int idle = argc > 1 ? std::atoi(argv[1]) : 0;
    int port = 0;
    {
        divezor::net::TcpListener probe;
        if (probe.Listen("127.0.0.1", 0))
            return 1;
        port = probe.LocalAddress().port;
    }
    divezor::ServerPort = port;
    divezor::PushServerSetup setup;
    setup.address = "127.0.0.1";
    divezor::StartPushServer(setup);
    // Listening once a connection is taken: an idle one, answered by its own close.
    bool listening = false;
    for (int i = 0; i < 100 && !listening; ++i) {
        divezor::net::TcpSocket probe;
        listening = !probe.Connect("127.0.0.1", std::to_string(port));
        if (!listening)
            std::this_thread::sleep_for(50ms);
    }
    if (!listening) {
        std::fprintf(stderr, "the push server did not start\n");
        return 1;
    }

    std::atomic<bool> done{false};
    std::vector<std::thread> idlePeers;
    for (int i = 0; i < idle; ++i)
        idlePeers.emplace_back([&] { IdlePeer(port, done); });
    std::this_thread::sleep_for(500ms); // the idle ones are connected and waited on

    std::atomic<int> answered{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> controllers;
    for (int i = 0; i < kControllers; ++i)
        controllers.emplace_back([&, i] {
            for (int upload = 0; upload < kUploadsEach; ++upload)
                if (ControllerUploads(port, i, true, 120))
                    answered.fetch_add(1);
        });
    for (std::thread &controller : controllers)
        controller.join();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    done.store(true);
    for (std::thread &peer : idlePeers)
        peer.join();
    divezor::StopPushServer();
    for (int i = 0; i < 200 && divezor::PushServerExists(); ++i)
        std::this_thread::sleep_for(50ms);
    std::printf("%d idle sockets: %d of %d uploads answered in %lld ms\n", idle, answered.load(),
                kControllers * kUploadsEach, static_cast<long long>(elapsed.count()));
    return 0;
}
