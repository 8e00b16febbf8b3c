// A controller's upload to the push server, shared by the push benchmarks.
#pragma once

#include "net/sockets.h"

#include <chrono>
#include <string>

/// About 400 bytes, as controller `index` uploads its readings; `declared`: with a
/// Content-Length, else ended by the sender's silence alone.
inline std::string ControllerUpload(int index, bool declared)
{
    std::string body = "{\"ID\": \"0004A3B1C" + std::to_string(1000 + index) +
                       "\",\"KEY\": \"k7Qx\",\"DEVICENAME\": \"Boiler room " +
                       std::to_string(index) + "\",";
    for (int input = 1; input <= 12; ++input)
        body +=
            "\"IN" + std::to_string(input) + "\": \"" + std::to_string(input * 7 % 100) + ".5\",";
    body += "\"UPTIME\": \"123456\"}";
    std::string request = "POST /push HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (declared)
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

/// One upload by controller `index`: send, then read the answer until the server closes (at
/// most `seconds`). True when it was answered "200 OK".
inline bool ControllerUploads(int port, int index, bool declared, int seconds)
{
    using namespace std::chrono_literals;
    divezor::net::TcpSocket socket;
    if (socket.Connect("127.0.0.1", std::to_string(port)) ||
        socket.Send(ControllerUpload(index, declared)))
        return false;
    std::string reply;
    for (int waited = 0; waited < seconds; ++waited) {
        const std::error_code error = divezor::net::ReceivePacket(socket, 1000ms, reply);
        if (error && error != std::errc::timed_out)
            break;
    }
    return reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
}
