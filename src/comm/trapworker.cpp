#include "comm/trapworker.h"

#include "comm/trace.h"
#include "comm/trapblock.h"
#include "comm/trapstats.h"
#include "comm/workerthread.h"
#include "net/sockets.h"
#include "snmp/snmpsend.h"
#include "util/errortext.h"
#include "util/format.h"

#include <charconv>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace divezor {

SharedText TrapPort{"162"};
SharedText TrapAddress{"0.0.0.0"};
std::atomic<std::size_t> TrapReceiveBuffer{kTrapReceiveBuffer};

namespace {

using namespace std::chrono_literals;

// Longest wait for a datagram; also the longest delay before a stop request is seen.
constexpr auto kReceiveCycle = 100ms;

// TrapListener: the running listener, set by StartTrapListener, read by StopTrapListener and
// cleared by the listener itself when it ends. Never destroyed, like the count of listener
// objects: a listener may still be ending while the process exits.
std::mutex &listenerMutex = *new std::mutex;
TTrapTH *TrapListener = nullptr;
LiveWorkers &liveListeners = *new LiveWorkers;

std::error_code PortNumber(const std::string &text, std::uint16_t &port)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::make_error_code(std::errc::invalid_argument);
    return {};
}

} // namespace

bool StartTrapListener()
{
    TTrapTH *worker = nullptr;
    {
        std::lock_guard lock(listenerMutex);
        if (TrapListener)
            return false;
        worker = new TTrapTH;
        TrapListener = worker;
    }
    if (const std::error_code error = StartWorkerThread([worker] { worker->Run(); })) {
        PostReport(ErrorText("SNMP Trap thread start failed with error code: ", error),
                   rcLogStamped);
        {
            std::lock_guard lock(listenerMutex);
            TrapListener = nullptr;
        }
        delete worker; // posts the idle code
        return false;
    }
    return true;
}

void StopTrapListener()
{
    std::lock_guard lock(listenerMutex);
    if (TrapListener)
        TrapListener->terminated_.store(true);
}

bool WaitTrapListenerGone(std::chrono::milliseconds limit)
{
    return liveListeners.WaitNone(limit);
}

TTrapTH::TTrapTH()
{
    liveListeners.Add();
}

TTrapTH::~TTrapTH()
{
    DeliverRecord(State(ListenerState::Phase::Stopped));
    liveListeners.Remove();
}

void TTrapTH::Run()
{
    try {
        Execute();
    } catch (const std::exception &failure) {
        // Nothing may escape a thread's body; the log still tells why the listener stopped.
        PostReport(std::string("SNMP Trap failed: ") + failure.what(), rcLogStamped);
    }
    PostTrace("SNMP Trap thread stopped.");
    {
        std::lock_guard lock(listenerMutex);
        // Only our own reference: a listener started after us must stay reachable.
        if (TrapListener == this)
            TrapListener = nullptr;
    }
    delete this;
}

void TTrapTH::Execute()
{
    DeliverRecord(State(ListenerState::Phase::Starting));
    PostTrace("SNMP Trap thread started...");
    net::UdpSocket socket;
    std::uint16_t port = 0;
    std::error_code error = PortNumber(TrapPort.Get(), port);
    if (!error) {
        port_ = port;
        error = socket.Bind(TrapAddress.Get(), port_);
    }
    if (error) {
        DeliverRecord(State(ListenerState::Phase::Failed, error));
        return;
    }
    socket_ = &socket;
    Listen(socket);
}

void TTrapTH::Listen(net::UdpSocket &socket)
{
    const std::size_t asked = TrapReceiveBuffer.load();
    bool forced = false;
    const std::size_t granted = socket.SetReceiveBuffer(asked, forced);
    PostTrace("SNMP Trap receive buffer: " + std::to_string(granted) + " bytes" +
              (forced ? "" : " (within the system's limit)"));
    // The technician must know that a burst can be lost before it is.
    if (granted < asked)
        PostReport("SNMP Trap receive buffer: " + std::to_string(granted) + " bytes granted of " +
                       std::to_string(asked) +
                       " asked; a burst of traps may be dropped (net.core.rmem_max)",
                   rcLogStamped);
    // Without the stamps a datagram's arrival is when it was read.
    socket.StampArrivals();
    DeliverRecord(State(ListenerState::Phase::Listening));

    TSNMPRec message;
    message.Clear();
    TrapCounter counter;
    TrapStats delivered;
    auto nextStats = std::chrono::steady_clock::now() + kTrapStatsPeriod;
    std::vector<net::ReceivedDatagram> batch;
    batch.reserve(net::UdpSocket::kReceiveBatchLimit);
    while (!terminated_.load()) {
        // Nothing within the cycle and receive errors alike: the next cycle starts.
        if (!socket.ReceiveBatch(kReceiveCycle, batch))
            for (const net::ReceivedDatagram &datagram : batch)
                Take(datagram, message, counter);
        if (std::chrono::steady_clock::now() < nextStats)
            continue;
        nextStats = std::chrono::steady_clock::now() + kTrapStatsPeriod;
        counter.SetKernelDrops(socket.Drops());
        TrapStats stats = counter.Snapshot(std::chrono::system_clock::now());
        if (CountersDiffer(stats, delivered)) {
            delivered = stats;
            delivered.senders.clear();
            DeliverRecord(std::move(stats));
        }
    }
    counter.SetKernelDrops(socket.Drops());
    DeliverRecord(counter.Snapshot(std::chrono::system_clock::now(), true));
}

void TTrapTH::Take(const net::ReceivedDatagram &datagram, TSNMPRec &message, TrapCounter &counter)
{
    if (DebugLogging.load()) {
        PostTrace("SNMP Trap from: " + datagram.sender.address + ":" +
                  std::to_string(datagram.sender.port) +
                  "  Length: " + std::to_string(datagram.bytes.size()));
        PostTrace("[" + ControlsToSpaces(datagram.bytes) + "]");
    }
    TrapRecord trap = DecodeTrap(datagram.bytes, datagram.sender, datagram.arrival, message);
    if (!trap.decoded)
        PostTrace("Decode failed! Raw data: " + HexDump(datagram.bytes));
    counter.Fold(trap);
    // Informs: a retry is marked as a repeat; with AnswerInforms on, each is acknowledged.
    if (const std::optional<std::string> response = TakeInform(trap, datagram.bytes, informs_))
        if (!socket_->SetDestination(datagram.sender.address, std::to_string(datagram.sender.port)))
            socket_->Send(*response);
    DeliverRecord(std::move(trap));
}

ListenerState TTrapTH::State(ListenerState::Phase phase, std::error_code error) const
{
    return ListenerState{ListenerKind::TrapListener, phase, port_, error};
}

} // namespace divezor
