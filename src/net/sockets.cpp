#include "net/sockets.h"

#include "net/waitcanceller.h"

// Asio's handler fences are invisible to ThreadSanitizer, and GCC warns at every use. Each
// io_context here runs only on the thread that calls into its socket, so no handler crosses
// threads and the fences guard nothing that TSan needs to see; the one call from another
// thread, a canceller's io_context::stop(), takes the context's own lock.
#if defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include <asio.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#if defined(__linux__)
#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#define DIVEZOR_HAVE_RECVMMSG 1
#endif

namespace divezor::net {

namespace {

// Largest datagram, and the step in which waiting stream bytes are taken.
constexpr std::size_t kBufferSize = 65536;

// Runs `io` until its pending operation completes, `limit` passes (none: no limit) or the
// calling thread's canceller is cancelled. Otherwise than on completion the operation is
// cancelled and `io` run again until its handler has run, so the handler never outlives the
// caller's frame. Returns false when the operation did not complete by itself.
template <typename Socket>
bool Run(asio::io_context &io, Socket &socket, std::optional<std::chrono::milliseconds> limit)
{
    io.restart();
    bool cancelled = false;
    {
        const CancelWatch watch([&io] { io.stop(); });
        if (!watch.Fired()) {
            if (limit)
                io.run_for(*limit);
            else
                io.run();
        }
        cancelled = watch.Fired();
    }
    if (io.stopped() && !cancelled)
        return true;
    std::error_code ignored;
    socket.cancel(ignored);
    io.restart();
    io.run();
    return false;
}

// Runs the pending operation as Run does, then gives its outcome: what its handler left in
// `result` (read only after the run), or timed_out for the cancellation that the limit or the
// canceller caused.
template <typename Socket>
std::error_code Await(asio::io_context &io, Socket &socket,
                      std::optional<std::chrono::milliseconds> limit, const std::error_code &result)
{
    const bool inTime = Run(io, socket, limit);
    if (!inTime && result == asio::error::operation_aborted)
        return asio::error::timed_out;
    return result;
}

// Asio reports system errors in a category of its own, which std::errc values do not match;
// the same number in std::system_category does, and gives the same description.
std::error_code Std(std::error_code error)
{
    if (error.category() == asio::error::get_system_category())
        return {error.value(), std::system_category()};
    return error;
}

// The resolver takes an empty host for this machine; to the program it names no host at all.
std::error_code NoSuchHost()
{
    return asio::error::host_not_found;
}

template <typename Socket>
SocketAddress LocalOf(const Socket &socket)
{
    std::error_code error;
    const auto endpoint = socket.local_endpoint(error);
    if (error)
        return {};
    return {endpoint.address().to_string(), endpoint.port()};
}

template <typename Socket>
void CloseQuietly(Socket &socket)
{
    std::error_code ignored;
    socket.close(ignored);
}

} // namespace

std::string HostName()
{
    std::error_code error;
    std::string name = asio::ip::host_name(error);
    return error ? std::string() : name;
}

std::vector<std::string> ResolveAll(const std::string &name, std::error_code &error)
{
    std::vector<std::string> addresses;
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    auto results = resolver.resolve(name, "", error);
    if (error) {
        error = Std(error);
        return addresses;
    }
    for (const auto &entry : results) {
        std::string text = entry.endpoint().address().to_string();
        bool seen = false;
        for (const auto &a : addresses)
            seen = seen || a == text;
        if (!seen)
            addresses.push_back(std::move(text));
    }
    return addresses;
}

// --- UDP ---

struct UdpSocket::Impl {
    asio::io_context io;
    asio::ip::udp::socket socket{io};
    std::error_code openError;
    std::optional<asio::ip::udp::endpoint> destination;
    std::optional<asio::ip::address_v4> source;
    // Left uninitialised, as the batch's room below: only the pages a datagram fills are touched.
    std::unique_ptr<char[]> buffer{new char[kBufferSize]};

    // Sends with the source address given in the message itself.
    std::error_code SendFromSource(std::string_view datagram);

    // Room for one batch, made on the first ReceiveBatch and left uninitialised, so that only
    // the pages the datagrams fill are ever touched.
    std::unique_ptr<char[]> batchBuffer;

    char *BatchSlot(std::size_t index)
    {
        if (!batchBuffer)
            batchBuffer.reset(new char[kBufferSize * kReceiveBatchLimit]);
        return batchBuffer.get() + index * kBufferSize;
    }

    // Takes the datagrams waiting now, without waiting; would_block when there are none.
    std::error_code TakeWaiting(std::vector<ReceivedDatagram> &batch);

    // The system's count of drops as the last datagram that carried it told it.
    std::uint32_t drops = 0;
};

#if defined(__linux__)

std::error_code UdpSocket::Impl::SendFromSource(std::string_view datagram)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(destination->port());
    to.sin_addr.s_addr = htonl(destination->address().to_v4().to_uint());
    iovec piece{const_cast<char *>(datagram.data()), datagram.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(source->to_uint());
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    ssize_t sent;
    do {
        sent = ::sendmsg(socket.native_handle(), &message, 0);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return {errno, std::system_category()};
    return {};
}

#else

std::error_code UdpSocket::Impl::SendFromSource(std::string_view)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

#endif

#ifdef DIVEZOR_HAVE_RECVMMSG

namespace {

// Room for the two notes a datagram may carry: its arrival stamp and the drop count.
constexpr std::size_t kControlSize =
    CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(std::uint32_t));

// Reads the notes of one received message into `arrival` and `drops` (each left as it is when
// its note is absent: the system sends the drop count only once there were drops).
void ReadNotes(msghdr &message, std::chrono::system_clock::time_point &arrival,
               std::uint32_t &drops)
{
    for (cmsghdr *note = CMSG_FIRSTHDR(&message); note; note = CMSG_NXTHDR(&message, note)) {
        if (note->cmsg_level != SOL_SOCKET)
            continue;
        if (note->cmsg_type == SCM_TIMESTAMPNS && note->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(note), sizeof stamp);
            arrival = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
        } else if (note->cmsg_type == SO_RXQ_OVFL &&
                   note->cmsg_len >= CMSG_LEN(sizeof(std::uint32_t))) {
            std::memcpy(&drops, CMSG_DATA(note), sizeof drops);
        }
    }
}

} // namespace

std::error_code UdpSocket::Impl::TakeWaiting(std::vector<ReceivedDatagram> &batch)
{
    mmsghdr messages[kReceiveBatchLimit] = {};
    iovec pieces[kReceiveBatchLimit];
    sockaddr_in sources[kReceiveBatchLimit];
    alignas(cmsghdr) char notes[kReceiveBatchLimit][kControlSize];
    for (std::size_t i = 0; i < kReceiveBatchLimit; ++i) {
        pieces[i] = {BatchSlot(i), kBufferSize};
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        messages[i].msg_hdr.msg_control = notes[i];
        messages[i].msg_hdr.msg_controllen = kControlSize;
    }
    int count;
    do {
        count =
            ::recvmmsg(socket.native_handle(), messages, kReceiveBatchLimit, MSG_DONTWAIT, nullptr);
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        return {errno, std::system_category()};
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < count; ++i) {
        char address[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &sources[i].sin_addr, address, sizeof address);
        auto arrival = now;
        ReadNotes(messages[i].msg_hdr, arrival, drops);
        batch.push_back({std::string_view(BatchSlot(std::size_t(i)), messages[i].msg_len),
                         {address, ntohs(sources[i].sin_port)},
                         arrival});
    }
    return {};
}

#else

std::error_code UdpSocket::Impl::TakeWaiting(std::vector<ReceivedDatagram> &batch)
{
    std::error_code error;
    socket.non_blocking(true, error);
    for (std::size_t i = 0; !error && i < kReceiveBatchLimit; ++i) {
        asio::ip::udp::endpoint from;
        const std::size_t size =
            socket.receive_from(asio::buffer(BatchSlot(i), kBufferSize), from, 0, error);
        if (!error)
            batch.push_back({std::string_view(BatchSlot(i), size),
                             {from.address().to_string(), from.port()},
                             std::chrono::system_clock::now()});
    }
    std::error_code ignored;
    socket.non_blocking(false, ignored);
    if (!batch.empty())
        return {};
    return Std(error);
}

#endif

UdpSocket::UdpSocket() : impl_(std::make_unique<Impl>())
{
    impl_->socket.open(asio::ip::udp::v4(), impl_->openError);
}

UdpSocket::~UdpSocket() = default;

std::error_code UdpSocket::SetBroadcast(bool on)
{
    std::error_code error = impl_->openError;
    if (!error)
        impl_->socket.set_option(asio::socket_base::broadcast(on), error);
    return Std(error);
}

std::error_code UdpSocket::Bind(const std::string &address, std::uint16_t port)
{
    std::error_code error = impl_->openError;
    if (error)
        return Std(error);
    const auto ip = asio::ip::make_address(address, error);
    if (!error)
        impl_->socket.bind({ip, port}, error);
    return Std(error);
}

std::error_code UdpSocket::SetDestination(const std::string &host, const std::string &port)
{
    impl_->destination.reset();
    std::error_code error = impl_->openError;
    if (error)
        return Std(error);
    if (host.empty())
        return NoSuchHost();
    asio::ip::udp::resolver resolver(impl_->io);
    const auto results = resolver.resolve(asio::ip::udp::v4(), host, port, error);
    if (error)
        return Std(error);
    if (results.empty())
        return Std(asio::error::host_not_found);
    impl_->destination = results.begin()->endpoint();
    return {};
}

std::error_code UdpSocket::Connect(const std::string &host, const std::string &port)
{
    if (std::error_code error = SetDestination(host, port))
        return error;
    std::error_code error;
    impl_->socket.connect(*impl_->destination, error);
    return Std(error);
}

std::error_code UdpSocket::Send(std::string_view datagram)
{
    std::error_code error = impl_->openError;
    if (error)
        return Std(error);
    if (!impl_->destination)
        return std::make_error_code(std::errc::destination_address_required);
    if (impl_->source)
        return impl_->SendFromSource(datagram);
    impl_->socket.send_to(asio::buffer(datagram.data(), datagram.size()), *impl_->destination, 0,
                          error);
    return Std(error);
}

std::error_code UdpSocket::BindToDevice(const std::string &device)
{
    if (impl_->openError)
        return Std(impl_->openError);
#if defined(__linux__)
    if (::setsockopt(impl_->socket.native_handle(), SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                     static_cast<socklen_t>(device.size())) != 0)
        return {errno, std::system_category()};
    return {};
#else
    (void)device;
    return std::make_error_code(std::errc::operation_not_supported);
#endif
}

std::error_code UdpSocket::SetSourceAddress(const std::string &address)
{
    if (impl_->openError)
        return Std(impl_->openError);
#if defined(__linux__)
    std::error_code error;
    const auto ip = asio::ip::make_address_v4(address, error);
    if (error)
        return Std(error);
    impl_->source = ip;
    return {};
#else
    (void)address;
    return std::make_error_code(std::errc::operation_not_supported);
#endif
}

std::size_t UdpSocket::SetReceiveBuffer(std::size_t bytes, bool &forced)
{
    forced = false;
    if (impl_->openError)
        return 0;
    const int size = bytes > std::size_t(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
#ifdef SO_RCVBUFFORCE
    forced = ::setsockopt(impl_->socket.native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &size,
                          sizeof size) == 0;
#endif
    std::error_code error;
    if (!forced)
        impl_->socket.set_option(asio::socket_base::receive_buffer_size(size), error);
    asio::socket_base::receive_buffer_size granted;
    impl_->socket.get_option(granted, error);
    return error ? 0 : static_cast<std::size_t>(granted.value());
}

std::error_code UdpSocket::StampArrivals()
{
    if (impl_->openError)
        return Std(impl_->openError);
#ifdef DIVEZOR_HAVE_RECVMMSG
    const int on = 1;
    for (const int option : {SO_TIMESTAMPNS, SO_RXQ_OVFL})
        if (::setsockopt(impl_->socket.native_handle(), SOL_SOCKET, option, &on, sizeof on) != 0)
            return {errno, std::system_category()};
    return {};
#else
    return std::make_error_code(std::errc::operation_not_supported);
#endif
}

std::uint64_t UdpSocket::Drops()
{
    std::uint32_t drops = impl_->drops;
#if defined(__linux__) && defined(SO_MEMINFO)
    std::uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof memory;
    if (!impl_->openError &&
        ::getsockopt(impl_->socket.native_handle(), SOL_SOCKET, SO_MEMINFO, memory, &size) == 0 &&
        size > SK_MEMINFO_DROPS * sizeof memory[0])
        drops = std::max(drops, memory[SK_MEMINFO_DROPS]);
#endif
    return drops;
}

std::error_code UdpSocket::Receive(std::chrono::milliseconds limit, std::string &datagram,
                                   SocketAddress &sender)
{
    if (impl_->openError)
        return Std(impl_->openError);
    asio::ip::udp::endpoint from;
    std::error_code result;
    std::size_t size = 0;
    impl_->socket.async_receive_from(asio::buffer(impl_->buffer.get(), kBufferSize), from,
                                     [&](const std::error_code &error, std::size_t n) {
                                         result = error;
                                         size = n;
                                     });
    result = Await(impl_->io, impl_->socket, limit, result);
    if (!result) {
        datagram.assign(impl_->buffer.get(), size);
        sender = {from.address().to_string(), from.port()};
    }
    return Std(result);
}

std::error_code UdpSocket::ReceiveBatch(std::chrono::milliseconds limit,
                                        std::vector<ReceivedDatagram> &batch)
{
    batch.clear();
    if (impl_->openError)
        return Std(impl_->openError);
    // Take first and wait only when nothing is waiting: in a burst datagrams nearly always
    // are, and taking them needs no trip through the reactor. A wake-up may still find nothing
    // to take (readiness reported for what a take already read, or what the system then did
    // not deliver): it waits again for the rest of the limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (bool waited = false;; waited = true) {
        const std::error_code error = impl_->TakeWaiting(batch);
        if (error != std::errc::operation_would_block &&
            error != std::errc::resource_unavailable_try_again)
            return error;
        const auto left = std::max(
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()),
            std::chrono::milliseconds::zero());
        if (waited && left == std::chrono::milliseconds::zero())
            return std::make_error_code(std::errc::timed_out);
        std::error_code result;
        impl_->socket.async_wait(asio::ip::udp::socket::wait_read,
                                 [&](const std::error_code &e) { result = e; });
        if ((result = Std(Await(impl_->io, impl_->socket, left, result))))
            return result;
    }
}

SocketAddress UdpSocket::LocalAddress() const
{
    return LocalOf(impl_->socket);
}

void UdpSocket::Close()
{
    CloseQuietly(impl_->socket);
}

// --- TCP stream ---

struct TcpSocket::Impl {
    asio::io_context io;
    asio::ip::tcp::socket socket{io};
    std::unique_ptr<char[]> buffer{new char[kBufferSize]};
};

TcpSocket::TcpSocket() : impl_(std::make_unique<Impl>()) {}

TcpSocket::~TcpSocket() = default;

namespace {

// The addresses a TCP connect tries, in the resolver's order.
std::error_code ResolveTcp(asio::io_context &io, const std::string &host, const std::string &port,
                           asio::ip::tcp::resolver::results_type &results)
{
    if (host.empty())
        return NoSuchHost();
    std::error_code error;
    asio::ip::tcp::resolver resolver(io);
    results = resolver.resolve(host, port, error);
    return Std(error);
}

} // namespace

std::error_code TcpSocket::Connect(const std::string &host, const std::string &port)
{
    asio::ip::tcp::resolver::results_type results;
    std::error_code error = ResolveTcp(impl_->io, host, port, results);
    if (error)
        return error;
    std::error_code result;
    asio::async_connect(impl_->socket, results,
                        [&](const std::error_code &e, const asio::ip::tcp::endpoint &) {
                            result = e;
                        });
    error = Await(impl_->io, impl_->socket, std::nullopt, result);
    if (error)
        CloseQuietly(impl_->socket);
    return Std(error);
}

std::error_code TcpSocket::Connect(const std::string &host, const std::string &port,
                                   std::chrono::milliseconds limit)
{
    asio::ip::tcp::resolver::results_type results;
    std::error_code error = ResolveTcp(impl_->io, host, port, results);
    if (error)
        return error;
    // One address after the other, all within the one limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    error = asio::error::host_not_found;
    for (const auto &entry : results) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            error = asio::error::timed_out;
            break;
        }
        CloseQuietly(impl_->socket);
        std::error_code result;
        impl_->socket.async_connect(entry.endpoint(),
                                    [&](const std::error_code &e) { result = e; });
        error = Await(impl_->io, impl_->socket, left, result);
        if (!error || error == asio::error::timed_out)
            break;
    }
    if (error)
        CloseQuietly(impl_->socket);
    return Std(error);
}

std::error_code TcpSocket::Send(std::string_view bytes)
{
    std::error_code error;
    asio::write(impl_->socket, asio::buffer(bytes.data(), bytes.size()), error);
    return Std(error);
}

std::error_code TcpSocket::Send(std::string_view bytes, std::chrono::milliseconds limit)
{
    auto &socket = impl_->socket;
    std::error_code error;
    // Writes wait in the reactor, so that the limit and the canceller can end them.
    socket.non_blocking(true, error);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!error && !bytes.empty()) {
        const std::size_t n = socket.write_some(asio::buffer(bytes.data(), bytes.size()), error);
        bytes.remove_prefix(n);
        if (error != asio::error::would_block && error != asio::error::try_again)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            error = asio::error::timed_out;
            break;
        }
        std::error_code result;
        socket.async_wait(asio::ip::tcp::socket::wait_write,
                          [&](const std::error_code &e) { result = e; });
        error = Await(impl_->io, socket, left, result);
    }
    std::error_code ignored;
    socket.non_blocking(false, ignored);
    return Std(error);
}

std::error_code TcpSocket::WaitReadable(std::chrono::milliseconds limit)
{
    std::error_code error;
    if (impl_->socket.available(error) > 0 || error)
        return Std(error);
    std::error_code result;
    impl_->socket.async_wait(asio::ip::tcp::socket::wait_read,
                             [&](const std::error_code &e) { result = e; });
    return Std(Await(impl_->io, impl_->socket, limit, result));
}

std::error_code TcpSocket::ReadWaiting(std::string &into)
{
    auto &socket = impl_->socket;
    std::error_code error;
    // Sends block, reads here must not: non-blocking only for the duration of this call.
    socket.non_blocking(true, error);
    if (error)
        return Std(error);
    const std::size_t waiting = socket.available(error);
    std::size_t taken = 0;
    // Take at most what was waiting on entry, so a fast sender cannot keep us here.
    while (!error) {
        const std::size_t n =
            socket.read_some(asio::buffer(impl_->buffer.get(), kBufferSize), error);
        into.append(impl_->buffer.get(), n);
        taken += n;
        if (taken >= waiting)
            break;
    }
    std::error_code ignored;
    socket.non_blocking(false, ignored);
    if (taken > 0)
        return {};
    if (error == asio::error::eof)
        return Std(asio::error::connection_reset);
    return Std(error);
}

SocketAddress TcpSocket::RemoteAddress() const
{
    std::error_code error;
    const auto endpoint = impl_->socket.remote_endpoint(error);
    if (error)
        return {};
    return {endpoint.address().to_string(), endpoint.port()};
}

void TcpSocket::Close()
{
    CloseQuietly(impl_->socket);
}

std::error_code ReceivePacket(TcpSocket &socket, std::chrono::milliseconds limit,
                              std::string &reply)
{
    const std::error_code error = socket.WaitReadable(limit);
    return error ? error : socket.ReadWaiting(reply);
}

// --- TCP listener ---

AcceptError ClassifyAcceptError(const std::error_code &error)
{
    if (error == std::errc::timed_out)
        return AcceptError::Retry;
    if (error.category() != std::system_category())
        return AcceptError::Fatal;
    switch (error.value()) {
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ESOCKTNOSUPPORT:
    case EPROTONOSUPPORT:
#if defined(__linux__)
    case ENONET:
    case ENOSR:
    // A firewall rule forbids the connection.
    case EPERM:
#endif
        return AcceptError::Retry;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return AcceptError::RetryLater;
    default:
        return AcceptError::Fatal;
    }
}

struct TcpListener::Impl {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
};

TcpListener::TcpListener() : impl_(std::make_unique<Impl>()) {}

TcpListener::~TcpListener() = default;

std::error_code TcpListener::Listen(const std::string &address, std::uint16_t port)
{
    auto &acceptor = impl_->acceptor;
    std::error_code error;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address, error), port);
    if (!error)
        acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor.set_option(asio::socket_base::linger(true, 0), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        Close();
    return Std(error);
}

std::error_code TcpListener::Accept(std::chrono::milliseconds limit, TcpSocket &connection)
{
    connection.Close();
    std::error_code result;
    impl_->acceptor.async_accept(connection.impl_->socket,
                                 [&](const std::error_code &e) { result = e; });
    result = Await(impl_->io, impl_->acceptor, limit, result);
    // The connection inherits the listener's linger option, which would end it with a reset
    // and throw away what is still on its way to the peer.
    if (!result)
        connection.impl_->socket.set_option(asio::socket_base::linger(false, 0), result);
    return Std(result);
}

SocketAddress TcpListener::LocalAddress() const
{
    return LocalOf(impl_->acceptor);
}

void TcpListener::Close()
{
    CloseQuietly(impl_->acceptor);
}

} // namespace divezor::net
