#include "comm/discovery.h"

#include "comm/report.h"
#include "comm/trace.h"
#include "comm/workerthread.h"
#include "net/localaddr.h"
#include "net/sockets.h"
#include "util/errortext.h"
#include "util/format.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace divezor {

namespace {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// Rest after each answer; answers arriving meanwhile are taken into the pass's own queue,
// since the socket's buffer holds only a few hundred of them.
constexpr auto kPauseAfterAnswer = 100ms;
// The most by which the pause after an answer makes up for the thread's own lateness in
// taking it: a few wake-ups' worth on a machine whose cores are all busy.
constexpr auto kLatenessAbsorbed = 10ms;
// How much the pass's own queue holds.
constexpr std::size_t kQueueBytesLimit = 16 * 1024 * 1024;
// The limited broadcast address: bound to it, a socket on Linux takes only broadcasts.
constexpr std::string_view kLimitedBroadcast = "255.255.255.255";
constexpr std::string_view kAnyAddress = "0.0.0.0";
// A list this short holds no address any more.
constexpr std::size_t kShortestList = 5;

std::atomic<bool> workerExists{false};

} // namespace

std::optional<DiscoveryReply> TakeDiscoveryDatagram(std::string_view datagram, SeenSerials &seen)
{
    if (datagram.size() <= kDiscoveryReplyMinimum)
        return std::nullopt;
    DiscoveryReply reply = ParseDiscoveryReply(datagram);
    if (seen.IsDuplicate(reply.serial))
        return std::nullopt;
    seen.Add(reply.serial);
    return reply;
}

bool TDiscoveryTH::Start(DiscoveryNetwork network)
{
    bool expected = false;
    if (!workerExists.compare_exchange_strong(expected, true))
        return false;
    auto *worker = new TDiscoveryTH(std::move(network));
    if (const std::error_code error = StartWorkerThread([worker] { worker->Run(); })) {
        PostReport(ErrorText("Discovery thread start failed with error code: ", error),
                   rcLogStamped);
        // Posts the idle code and lets a later Start try again.
        delete worker;
        return false;
    }
    return true;
}

bool TDiscoveryTH::Exists()
{
    return workerExists.load();
}

TDiscoveryTH::~TDiscoveryTH()
{
    PostReportCode(rcDiscoveryIdle);
    workerExists.store(false);
}

void TDiscoveryTH::Run()
{
    try {
        Execute();
    } catch (const std::exception &failure) {
        // Nothing may escape a thread's body; the log still tells why the run stopped.
        PostReport(std::string("Discovery failed: ") + failure.what(), rcLogStamped);
    }
    delete this;
}

void TDiscoveryTH::Execute()
{
    PostReportCode(rcDiscoveryBusy);
    PostTrace("Discovery thread started");
    std::string list = network_.addressList  ? *network_.addressList
                       : BindAllLocal.load() ? GetLocalAddresses()
                                             : std::string("255.255.255.255,");
    PostTrace("Bind to: " + list);
    const std::string destination = BroadcastAddress.Get();

    const net::CancelScope scope(network_.canceller.get());
    while (list.size() >= kShortestList && !net::WaitsCancelled()) {
        const std::size_t comma = list.find(',');
        Pass(list.substr(0, comma), destination);
        // An entry without its comma is the last one.
        list.erase(0, comma == std::string::npos ? list.size() : comma + 1);
    }

    PostReport("Discovery done.", rcStatusText);
    PostReport("Found: " + std::to_string(seen_.Count()), rcLogStamped);
    if (seen_.Count() == 0)
        PostReport("No Divezor Device found!", rcStatusText);
}

void TDiscoveryTH::Pass(const std::string &localAddress, const std::string &destination)
{
    PostReport("Discovering: " + localAddress, rcStatusText);
    PostTrace("Discovering: " + localAddress);
    {
        net::UdpSocket socket;
        socket.SetBroadcast(true);
        bool forced = false;
        socket.SetReceiveBuffer(network_.receiveBuffer, forced);
        Bind(socket, localAddress);
        if (const std::error_code error =
                socket.SetDestination(destination, std::to_string(network_.port))) {
            PostReport(ErrorText("!Sender failed with error code: ", error), rcLogStamped);
        } else {
            SendQuery(socket, localAddress, destination);
            ReceivedQueue queue;
            std::string datagram;
            net::SocketAddress sender;
            Clock::time_point read;
            const auto passEnd = Clock::now() + network_.passLimit;
            // Only a new controller restarts the wait: noise and repeated answers arriving
            // for ever must not keep the pass open.
            auto silenceEnd = Clock::now() + network_.silence;
            auto pauseEnd = Clock::time_point::min();
            while (Clock::now() < passEnd &&
                   !queue.Next(socket, datagram, sender, read, std::min(silenceEnd, passEnd))) {
                PostTrace("Received from: " + sender.address +
                          "  Length: " + std::to_string(datagram.size()));
                PostTrace("[" + ControlsToSpaces(datagram) + "]");
                const bool found = Take(datagram, sender);
                // An answer is due when the pause before it ended, or when it came if later:
                // a thread that a busy machine wakes a little late takes that lateness out of
                // the next pause rather than adding it to the pass. A longer stall is not
                // made up for by answers taken without a pause.
                pauseEnd = std::max({pauseEnd, read, Clock::now() - kLatenessAbsorbed}) +
                           kPauseAfterAnswer;
                queue.FillUntil(socket, pauseEnd);
                if (found)
                    silenceEnd = pauseEnd + network_.silence;
            }
            if (Clock::now() >= passEnd)
                PostReport("Discovering: " + localAddress + " stopped after " +
                               std::to_string(network_.passLimit.count()) + " ms",
                           rcLogStamped);
            else
                PostTrace("RECV Timeout");
        }
    }
    PostTrace("Sender stopped");
}

void TDiscoveryTH::SendQuery(net::UdpSocket &socket, const std::string &localAddress,
                             const std::string &destination) const
{
    // The one pass over every interface (the option unchecked) sends a limited broadcast out of
    // each interface that is up, as the passes of the checked option do: the system routes it
    // by its default route only, and a machine on an isolated plant network may have none.
    std::vector<std::string> sources;
    if (localAddress == kLimitedBroadcast && destination == kLimitedBroadcast)
        sources = InterfaceIPv4Addresses();
    bool sent = false;
    for (const std::string &source : sources)
        if (!socket.SetSourceAddress(source))
            sent = !socket.Send(kDiscoveryQuery) || sent;
    if (!sent)
        (void)socket.Send(kDiscoveryQuery);
}

void TDiscoveryTH::Bind(net::UdpSocket &socket, const std::string &localAddress) const
{
    // Whatever reaches the port through the address's interface, unicast or broadcast: bound
    // to the any-address on that interface, sending from the pass's own address.
    const std::string device = InterfaceOfAddress(localAddress);
    if (!device.empty() && !socket.BindToDevice(device) && !socket.SetSourceAddress(localAddress)) {
        socket.Bind(std::string(kAnyAddress), network_.port);
        return;
    }
    // Where the address is not ours or the port is taken, the system picks the source and
    // whatever reaches that socket is still read.
    socket.Bind(localAddress == kLimitedBroadcast ? std::string(kAnyAddress) : localAddress,
                network_.port);
}

std::error_code TDiscoveryTH::ReceivedQueue::Next(net::UdpSocket &socket, std::string &datagram,
                                                  net::SocketAddress &sender,
                                                  Clock::time_point &read, Clock::time_point end)
{
    // Once the wait is over, what is still queued is dropped as the socket's own buffer is:
    // a sender faster than the pauses must not keep the pass open through the queue.
    for (;;) {
        if (Clock::now() >= end)
            return std::make_error_code(std::errc::timed_out);
        if (!waiting_.empty())
            break;
        if (const std::error_code error = Drain(socket, end))
            return error;
    }
    datagram = std::move(waiting_.front().bytes);
    sender = std::move(waiting_.front().sender);
    read = waiting_.front().read;
    waiting_.pop_front();
    bytes_ -= datagram.size();
    return {};
}

void TDiscoveryTH::ReceivedQueue::FillUntil(net::UdpSocket &socket, Clock::time_point end)
{
    while (Clock::now() < end) {
        const std::error_code error = Drain(socket, end);
        // The pause is kept whole; the next wait meets the error again.
        if (error && error != std::errc::timed_out) {
            std::this_thread::sleep_until(end);
            return;
        }
    }
}

std::error_code TDiscoveryTH::ReceivedQueue::Drain(net::UdpSocket &socket, Clock::time_point end)
{
    // Rounded up, so that a wait is never cut short.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (const std::error_code error =
            socket.ReceiveBatch(std::max(left, std::chrono::milliseconds::zero()), batch_))
        return error;
    // A full batch may leave more waiting: taken at once, without a wait, while the pass's
    // time lasts, before the socket's buffer overflows.
    for (;;) {
        const Clock::time_point read = Clock::now();
        for (const net::ReceivedDatagram &taken : batch_) {
            // Short datagrams are ignored where they would be read; a full queue drops like a
            // full socket buffer does.
            if (taken.bytes.size() <= kDiscoveryReplyMinimum ||
                bytes_ + taken.bytes.size() > kQueueBytesLimit)
                continue;
            bytes_ += taken.bytes.size();
            waiting_.push_back({std::string(taken.bytes), taken.sender, read});
        }
        if (batch_.size() < net::UdpSocket::kReceiveBatchLimit || read >= end ||
            socket.ReceiveBatch(std::chrono::milliseconds::zero(), batch_))
            break;
    }
    return {};
}

bool TDiscoveryTH::Take(const std::string &datagram, const net::SocketAddress &sender)
{
    auto reply = TakeDiscoveryDatagram(datagram, seen_);
    if (!reply)
        return false;
    DeliverRecord(DiscoveryAnswer{std::move(reply->hostName), std::move(reply->serial),
                                  std::move(reply->address), sender});
    return true;
}

} // namespace divezor
