// Runs one discovery worker to its end and keeps what it reported, in order.
#pragma once

#include "comm/discovery.h"
#include "comm/report.h"
#include "shell/recordadapter.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace divezor::testing {

/// Installs itself as the report target and records every report in posting order, and the
/// answers the worker delivers.
class DiscoveryRecorder : public ReportTarget {
public:
    DiscoveryRecorder() { SetReportTarget(this); }
    ~DiscoveryRecorder() override { SetReportTarget(nullptr); }
    DiscoveryRecorder(const DiscoveryRecorder &) = delete;
    DiscoveryRecorder &operator=(const DiscoveryRecorder &) = delete;

    void Post(Report report) override
    {
        const bool idle = report.code == rcDiscoveryIdle;
        {
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(report));
        }
        if (idle)
            idle_.store(true, std::memory_order_release);
    }

    /// Keeps a record, then the reports the window makes of it.
    void Deliver(Record record) override
    {
        if (const auto *answer = std::get_if<DiscoveryAnswer>(&record)) {
            std::lock_guard lock(mutex_);
            answers_.push_back(*answer);
        }
        WindowReports(record, [this](Report report) { Post(std::move(report)); });
    }

    /// The answers delivered so far, in order.
    std::vector<DiscoveryAnswer> Answers() const
    {
        std::lock_guard lock(mutex_);
        return answers_;
    }

    /// Waits, bounded by `limit`, until the worker posted its idle code and is gone.
    bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!(idle_.load(std::memory_order_acquire) && !TDiscoveryTH::Exists())) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    /// Every report so far.
    std::vector<Report> Reports() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    /// The texts of the reports with `code`, in posting order.
    std::vector<std::string> Texts(int code) const
    {
        std::vector<std::string> texts;
        for (const Report &report : Reports())
            if (report.code == code)
                texts.push_back(report.text);
        return texts;
    }

    /// Forgets everything, to record the next run.
    void Clear()
    {
        std::lock_guard lock(mutex_);
        reports_.clear();
        answers_.clear();
        idle_.store(false);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
    std::vector<DiscoveryAnswer> answers_;
    std::atomic<bool> idle_{false};
};

/// Sets BroadcastAddress for its lifetime and puts the program's default back.
class BroadcastSetting {
public:
    explicit BroadcastSetting(const std::string &address) { BroadcastAddress.Set(address); }
    ~BroadcastSetting() { BroadcastAddress.Set("255.255.255.255"); }
    BroadcastSetting(const BroadcastSetting &) = delete;
    BroadcastSetting &operator=(const BroadcastSetting &) = delete;
};

/// One controller as the worker reported it.
struct FoundDevice {
    std::string hostName;
    std::string serial;
    std::string address;
};

/// The device triples among `reports`, each checked to come whole and in order.
inline std::vector<FoundDevice> DevicesIn(const std::vector<Report> &reports, bool &wellFormed)
{
    std::vector<FoundDevice> devices;
    wellFormed = true;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].code != rcDeviceHostname)
            continue;
        if (i + 2 >= reports.size() || reports[i + 1].code != rcDeviceSerial ||
            reports[i + 2].code != rcDeviceAddress) {
            wellFormed = false;
            continue;
        }
        devices.push_back({reports[i].text, reports[i + 1].text, reports[i + 2].text});
    }
    return devices;
}

} // namespace divezor::testing
