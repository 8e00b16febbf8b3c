// The socket layer: the few socket operations the program uses, over standalone Asio.
//
// Every call that may wait takes a time limit as a std::chrono duration and reports its
// outcome as a std::error_code: value() is the system's error number (errno on Linux),
// message() its description; only a failed name resolution comes in the resolver's own
// category. A call that runs out of time gives an error equal to
// std::errc::timed_out. Every such wait also ends at once, with the same timed_out, when
// the calling thread's current canceller is cancelled (net/waitcanceller.h). Each socket
// object owns its own io_context and closes its socket when it is destroyed; one object
// serves one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace divezor::net {

/// The machine's host name; empty when the system gives none.
std::string HostName();

/// Every address (IPv4 and IPv6, as text) that `name` resolves to, in the resolver's order.
/// An unresolvable name gives an empty list and sets `error`.
std::vector<std::string> ResolveAll(const std::string &name, std::error_code &error);

/// One end of a connection or the sender of a datagram: a numeric address and a port.
struct SocketAddress {
    std::string address; ///< dotted IPv4 or IPv6 text
    std::uint16_t port = 0;
};

/// One datagram taken by UdpSocket::ReceiveBatch: its bytes, valid until the next receive on
/// the same socket, its source and when it arrived.
struct ReceivedDatagram {
    std::string_view bytes;
    SocketAddress sender;
    /// When the system took it off the network, where the socket asked for the stamp
    /// (UdpSocket::StampArrivals) and the system gave one; otherwise when it was read.
    std::chrono::system_clock::time_point arrival;
};

/// An IPv4 UDP socket, opened when constructed. Datagrams go to the destination set last.
/// Unless Connect was called they come from any sender, so replies to a broadcast from any
/// controller reach it.
class UdpSocket {
public:
    /// Opens the socket; an open failure is kept and returned by every later call.
    UdpSocket();
    /// Closes the socket.
    ~UdpSocket();
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    /// Switches the broadcast option on or off.
    std::error_code SetBroadcast(bool on);

    /// Binds to a numeric local address and a port (0: any free port).
    std::error_code Bind(const std::string &address, std::uint16_t port);

    /// Resolves `host` (a name or a numeric IPv4 address) and `port` (a service text, normally
    /// decimal) and keeps the first IPv4 result as the destination of Send. An empty host
    /// is a name that does not resolve.
    std::error_code SetDestination(const std::string &host, const std::string &port);

    /// Like SetDestination, and also connects the socket in the kernel: from then on only
    /// datagrams from that peer are received, and a peer's "port unreachable" is reported.
    std::error_code Connect(const std::string &host, const std::string &port);

    /// Sends one datagram to the destination.
    std::error_code Send(std::string_view datagram);

    /// Takes only what arrives through the network interface named `device`, and lets the
    /// socket bind to a port on the any-address without taking what arrives elsewhere. Call it
    /// before Bind. Not every system offers it (operation_not_supported).
    std::error_code BindToDevice(const std::string &device);

    /// From now on Send sends from the numeric local address `address`, whatever address the
    /// socket is bound to. Not every system offers it (operation_not_supported).
    std::error_code SetSourceAddress(const std::string &address);

    /// Asks the system for a receive buffer of `bytes`: beyond the system's own ceiling where
    /// the process is allowed to (SO_RCVBUFFORCE on Linux), within it otherwise. Returns the
    /// size granted, in the units of `bytes` (Linux keeps twice that, for its own bookkeeping,
    /// and reports the double, which Asio halves); `forced` tells whether the ceiling was passed
    /// by.
    std::size_t SetReceiveBuffer(std::size_t bytes, bool &forced);

    /// Asks the system to stamp every datagram with the time it arrived and to tell, with each,
    /// how many datagrams it has dropped so far for want of room in this socket's buffer
    /// (ReceivedDatagram::arrival, Drops). Not every system offers it
    /// (operation_not_supported): the arrival is then when a datagram was read.
    std::error_code StampArrivals();

    /// The datagrams the system has dropped so far because this socket's buffer was full: the
    /// count that came with the datagrams ReceiveBatch took, or the system's own count now
    /// where it gives it, whichever is higher. 0 where neither is known.
    std::uint64_t Drops();

    /// Waits up to `limit` for one datagram, which replaces `datagram`; `sender` gets its
    /// source. On an error both are left unchanged.
    std::error_code Receive(std::chrono::milliseconds limit, std::string &datagram,
                            SocketAddress &sender);

    /// Waits up to `limit` until at least one datagram is waiting, then takes every datagram
    /// waiting, at most kReceiveBatchLimit, in arrival order, without waiting again. `batch`
    /// is replaced; its bytes stay valid until the next receive on this socket. Where the
    /// system offers it, the whole batch comes in one system call.
    std::error_code ReceiveBatch(std::chrono::milliseconds limit,
                                 std::vector<ReceivedDatagram> &batch);

    /// The most datagrams one ReceiveBatch takes.
    static constexpr std::size_t kReceiveBatchLimit = 32;

    /// The bound address and port (port 0 while unbound).
    SocketAddress LocalAddress() const;

    /// Closes the socket now; later calls fail with a bad-descriptor error.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TcpListener;

/// A TCP stream, either connected by Connect or handed over by TcpListener::Accept.
class TcpSocket {
public:
    /// An unconnected socket.
    TcpSocket();
    /// Closes the connection.
    ~TcpSocket();
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    /// Resolves `host` (a name or a numeric address) and `port` (a service text, normally
    /// decimal) and connects to the first address that accepts; an empty host is a name that
    /// does not resolve. Blocks for as long as the system's own connect attempt lasts; there
    /// is no time limit of its own, only the calling thread's canceller.
    std::error_code Connect(const std::string &host, const std::string &port);

    /// Like Connect, but gives up when no address has accepted within `limit` (timed_out):
    /// a host that drops connection attempts holds the caller no longer than that.
    std::error_code Connect(const std::string &host, const std::string &port,
                            std::chrono::milliseconds limit);

    /// Sends every byte of `bytes`, blocking until the system has taken them all.
    std::error_code Send(std::string_view bytes);

    /// Sends every byte of `bytes`, giving up (timed_out) when the system has not taken them
    /// all within `limit`: a peer that stops reading holds the caller no longer than that.
    /// What fits into the socket's buffer is written even when the thread's canceller is
    /// cancelled already; only the waits for more room end at once.
    std::error_code Send(std::string_view bytes, std::chrono::milliseconds limit);

    /// Waits up to `limit` until bytes are waiting or the peer has closed; returns at once
    /// when that is already so.
    std::error_code WaitReadable(std::chrono::milliseconds limit);

    /// Appends every byte waiting now to `into`, without waiting. When nothing is waiting
    /// because the peer has closed, the error is connection_reset: no bytes will ever come.
    /// When nothing is waiting and the connection is open, the error is would_block.
    std::error_code ReadWaiting(std::string &into);

    /// The other end of the connection (empty address when not connected).
    SocketAddress RemoteAddress() const;

    /// Closes the connection now.
    void Close();

private:
    friend class TcpListener;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Waits up to `limit` until `socket` is readable, then appends every byte waiting to
/// `reply`. The error tells why nothing came: timed_out, connection_reset (peer closed) or a
/// system error.
std::error_code ReceivePacket(TcpSocket &socket, std::chrono::milliseconds limit,
                              std::string &reply);

/// What an error from TcpListener::Accept means for the listener.
enum class AcceptError {
    Retry,      ///< it belonged to one pending connection (or none came): accept again
    RetryLater, ///< the process or the system ran out of descriptors or memory: pause, then
                ///< accept again
    Fatal,      ///< the listening socket itself failed
};

/// Sorts an error from TcpListener::Accept: on Linux accept(2) passes the network errors of
/// the pending connection on as its own, and those end nothing but that connection.
AcceptError ClassifyAcceptError(const std::error_code &error);

/// A listening TCP socket that is reset rather than left lingering when it is closed (linger
/// on, 0 seconds), so that its port is free again at once. The connections it accepts close
/// in the orderly way, so that a reply that the close ends reaches the peer whole.
class TcpListener {
public:
    /// A listener that is not yet listening.
    TcpListener();
    /// Closes the listening socket.
    ~TcpListener();
    TcpListener(const TcpListener &) = delete;
    TcpListener &operator=(const TcpListener &) = delete;

    /// Opens, sets linger (on, 0) and address reuse, binds to a numeric local address and a
    /// port (0: any free port) and listens.
    std::error_code Listen(const std::string &address, std::uint16_t port);

    /// Waits up to `limit` for a pending connection and accepts it into `connection`, with the
    /// linger option off.
    std::error_code Accept(std::chrono::milliseconds limit, TcpSocket &connection);

    /// The bound address and port (port 0 while not listening).
    SocketAddress LocalAddress() const;

    /// Closes the listening socket now.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace divezor::net
