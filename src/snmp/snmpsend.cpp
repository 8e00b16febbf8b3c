// TSNMPSend: one request and one reply over UDP.
#include "snmp/snmpsend.h"

#include "net/sockets.h"

#include <algorithm>
#include <chrono>

namespace divezor {

TSNMPSend::TSNMPSend() : Sock(std::make_unique<net::UdpSocket>()) {}

TSNMPSend::~TSNMPSend() = default;

bool TSNMPSend::Exchange()
{
    // A bound socket cannot be bound again, so every exchange starts on a new one.
    Sock = std::make_unique<net::UdpSocket>();
    std::error_code error = Sock->Bind(IPInterface, 0);
    if (!error)
        error = Sock->Connect(TargetHost, TargetPort);
    Buffer = Query.Encode();
    if (error || Sock->Send(Buffer))
        return false;

    Reply.Clear();
    HostIP = "0.0.0.0";
    net::SocketAddress sender;
    const std::chrono::milliseconds limit(std::max<std::int32_t>(Timeout, 0));
    if (Sock->Receive(limit, Buffer, sender))
        return false;
    HostIP = sender.address;
    return Reply.Decode(Buffer);
}

} // namespace divezor
