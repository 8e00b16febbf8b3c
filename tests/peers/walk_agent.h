// A small SNMP agent of the tests' own on 127.0.0.1, for the ends of a walk that net-snmp's
// agent never shows: it serves a fixed table to GetNext and GetBulk (and Get), and misbehaves on
// purpose as its settings say: an object that does not increase, endOfMibView at the end, a
// refused or ignored GetBulk, slow replies. It answers on a thread of its own until destroyed.
#pragma once

#include "snmp/snmpsend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace divezor::testing {

/// How the agent behaves.
struct WalkAgentSettings {
    /// An agent that serves `table` and behaves.
    explicit WalkAgentSettings(std::vector<std::pair<std::string, int>> table = {})
        : objects(std::move(table))
    {}

    /// The objects it serves, in increasing order: OID and INTEGER value.
    std::vector<std::pair<std::string, int>> objects;
    /// After this object it names `backTo` next (with the value 99): an object that does not
    /// increase. Empty: never.
    std::string after;
    std::string backTo;
    /// At the end of the table: endOfMibView (true) or nothing more, i.e. an empty binding
    /// list is never sent; an object beyond every subtree, 1.3.6.1.6.1.0 = 0, else.
    bool endOfMibView = false;
    /// A GetBulk gets genErr (5) when true.
    bool refuseBulk = false;
    /// A GetNext gets genErr (5) too when true.
    bool refuseNext = false;
    /// A GetBulk gets no answer when true.
    bool ignoreBulk = false;
    /// How long each answer waits.
    std::chrono::milliseconds delay{0};
};

/// The agent. Port() is 0 when it could not start.
class WalkAgent {
public:
    explicit WalkAgent(WalkAgentSettings settings) : settings_(std::move(settings))
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~WalkAgent()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }

    WalkAgent(const WalkAgent &) = delete;
    WalkAgent &operator=(const WalkAgent &) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Target() const { return "127.0.0.1:" + std::to_string(port_); }

    /// The PDU types of the requests received so far, in order.
    std::vector<std::int32_t> Requests() const
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

    /// The max-repetitions of the GetBulk requests received so far.
    std::vector<std::int32_t> Repetitions() const
    {
        const std::lock_guard lock(mutex_);
        return repetitions_;
    }

    /// `count` objects 1.3.6.1.4.1.99.1.<n>.0 = n, n from 1.
    static std::vector<std::pair<std::string, int>> Table(int count)
    {
        std::vector<std::pair<std::string, int>> objects;
        for (int n = 1; n <= count; ++n)
            objects.emplace_back("1.3.6.1.4.1.99.1." + std::to_string(n) + ".0", n);
        return objects;
    }

private:
    static std::vector<std::uint32_t> Arcs(const std::string &oid)
    {
        std::vector<std::uint32_t> arcs;
        std::size_t at = 0;
        while (at < oid.size()) {
            std::size_t end = oid.find('.', at);
            if (end == std::string::npos)
                end = oid.size();
            arcs.push_back(static_cast<std::uint32_t>(std::stoul(oid.substr(at, end - at))));
            at = end + 1;
        }
        return arcs;
    }

    // The binding that follows `oid` as this agent sees it.
    TSNMPMib Next(const std::string &oid) const
    {
        if (!settings_.after.empty() && oid == settings_.after)
            return TSNMPMib(settings_.backTo, "99", SnmpType::Integer);
        const std::vector<std::uint32_t> arcs = Arcs(oid);
        for (const auto &[name, value] : settings_.objects)
            if (Arcs(name) > arcs)
                return TSNMPMib(name, std::to_string(value), SnmpType::Integer);
        if (settings_.endOfMibView)
            return TSNMPMib(oid, "", SnmpException::EndOfMibView);
        return TSNMPMib("1.3.6.1.6.1.0", "0", SnmpType::Integer);
    }

    void Serve()
    {
        while (!stop_) {
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, 50) <= 0)
                continue;
            char buffer[65536];
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            const ssize_t size = recvfrom(fd_, buffer, sizeof buffer, 0,
                                          reinterpret_cast<sockaddr *>(&peer), &length);
            TSNMPRec request;
            if (size <= 0 || !request.Decode(std::string_view(buffer, std::size_t(size))) ||
                request.Bindings.empty())
                continue;
            {
                const std::lock_guard lock(mutex_);
                requests_.push_back(request.PDUType);
                if (request.PDUType == SnmpPdu::GetBulkRequest)
                    repetitions_.push_back(request.ErrorIndex);
            }
            const bool bulk = request.PDUType == SnmpPdu::GetBulkRequest;
            if (bulk && settings_.ignoreBulk)
                continue;
            TSNMPRec reply;
            reply.Version = request.Version;
            reply.Community = request.Community;
            reply.PDUType = SnmpPdu::Response;
            reply.ID = request.ID;
            const bool next = request.PDUType == SnmpPdu::GetNextRequest;
            if ((bulk && settings_.refuseBulk) || (next && settings_.refuseNext)) {
                reply.ErrorStatus = 5;
                reply.ErrorIndex = 1;
                reply.Bindings = request.Bindings;
            } else if (request.PDUType == SnmpPdu::GetRequest) {
                const std::string &oid = request.Bindings[0].OID;
                const auto found = std::find_if(settings_.objects.begin(), settings_.objects.end(),
                                                [&](const auto &object) { return object.first == oid; });
                if (found != settings_.objects.end())
                    reply.AddBinding(oid, std::to_string(found->second), SnmpType::Integer);
                else
                    reply.AddBinding(oid, "", SnmpException::NoSuchObject);
            } else {
                const int count = bulk ? std::max(1, request.ErrorIndex) : 1;
                std::string oid = request.Bindings[0].OID;
                for (int i = 0; i < count; ++i) {
                    reply.Bindings.push_back(Next(oid));
                    oid = reply.Bindings.back().OID;
                    if (reply.Bindings.back().ValueType == SnmpException::EndOfMibView)
                        break;
                }
            }
            std::this_thread::sleep_for(settings_.delay);
            const std::string datagram = reply.Encode();
            sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&peer),
                   length);
        }
    }

    WalkAgentSettings settings_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::int32_t> requests_;
    std::vector<std::int32_t> repetitions_;
};

} // namespace divezor::testing
