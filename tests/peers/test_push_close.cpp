// Closing the window while the push server is in the middle of an upload: the process ends at
// once and cleanly, whatever the worker is doing (the sanitizer builds report any touch of
// destroyed state and fail the program's exit code).
#include "net/sockets.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace divezor {
namespace {

using namespace std::chrono_literals;
using testing::CommandResult;
using testing::RunCommand;

TEST(PushServerClose, ClosingTheWindowInTheMiddleOfAnUploadEndsTheProcessCleanly)
{
    std::uint16_t port = 0;
    {
        net::TcpListener probe;
        ASSERT_FALSE(probe.Listen("127.0.0.1", 0));
        port = probe.LocalAddress().port;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path errors =
        std::filesystem::temp_directory_path() / ("dz-close-" + std::to_string(getpid()) + ".err");
    // A reply text long enough to live on the heap, read by the worker when it answers.
    const std::string replyText = std::string(4096, 'r') + "\r\n";
    CommandResult result;
    std::thread program([&] {
        result = RunCommand({DIVEZOR_PUSH_CLOSE_HARNESS, std::to_string(port), replyText}, 60000,
                            errors.c_str());
    });

    net::TcpSocket controller;
    bool connected = false;
    for (int attempt = 0; attempt < 600 && !connected; ++attempt) {
        connected = !controller.Connect("127.0.0.1", std::to_string(port));
        if (!connected)
            std::this_thread::sleep_for(50ms);
    }
    // The upload comes in pieces for about a second: the window closes meanwhile, and the
    // process ends while the worker reads or answers.
    const std::string body(2000, 'b');
    std::string upload =
        "POST /push HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t sent = 0; connected && sent < upload.size(); sent += 20) {
        if (controller.Send(upload.substr(sent, 20)))
            break;
        std::this_thread::sleep_for(10ms);
    }
    program.join();

    std::ifstream file(errors);
    std::stringstream stderrText;
    stderrText << file.rdbuf();
    std::filesystem::remove(errors);
    ASSERT_TRUE(connected) << "the program's push server never listened";
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.finished) << "the program did not end after its window closed";
    EXPECT_EQ(result.exitCode, 0) << stderrText.str();
}

} // namespace
} // namespace divezor
