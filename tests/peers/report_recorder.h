// A report target for tests: keeps every report posted while it is installed.
#pragma once

#include "comm/report.h"
#include "shell/recordadapter.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace divezor::testing {

/// Records reports and records from any thread; installed for its own lifetime. A record is
/// kept as it came and also as the reports that the window makes of it, so that tests read the
/// texts a user sees.
class ReportRecorder final : public ReportTarget {
public:
    /// Installs itself as the report target; `onReport`, when given, sees each report after
    /// it is kept, on the posting thread.
    explicit ReportRecorder(std::function<void(const Report &)> onReport = {})
        : onReport_(std::move(onReport))
    {
        SetReportTarget(this);
    }
    /// Uninstalls itself; returns once no poster still uses it.
    ~ReportRecorder() override { SetReportTarget(nullptr); }
    ReportRecorder(const ReportRecorder &) = delete;
    ReportRecorder &operator=(const ReportRecorder &) = delete;

    /// Keeps one report.
    void Post(Report report) override
    {
        {
            std::lock_guard lock(mutex_);
            reports_.push_back(report);
        }
        if (onReport_)
            onReport_(report);
    }

    /// Keeps one record, then its reports as the window shows them.
    void Deliver(Record record) override
    {
        {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
        }
        WindowReports(record, [this](Report report) { Post(std::move(report)); });
    }

    /// Every record, in delivery order.
    std::vector<Record> Records() const
    {
        std::lock_guard lock(mutex_);
        return records_;
    }

    /// The records of type `T`, in delivery order.
    template <typename T>
    std::vector<T> RecordsOf() const
    {
        std::lock_guard lock(mutex_);
        std::vector<T> found;
        for (const Record &record : records_)
            if (const T *fields = std::get_if<T>(&record))
                found.push_back(*fields);
        return found;
    }

    /// Every report, in posting order.
    std::vector<Report> All() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    /// The texts of the reports with `code`, in posting order.
    std::vector<std::string> Texts(int code) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto &report : reports_)
            if (report.code == code)
                texts.push_back(report.text);
        return texts;
    }

    /// How many reports arrived, of any code.
    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return reports_.size();
    }

private:
    const std::function<void(const Report &)> onReport_;
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
    std::vector<Record> records_;
};

} // namespace divezor::testing
