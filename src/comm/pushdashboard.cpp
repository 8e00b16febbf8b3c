/*
 * Condenses upload records into one row per controller and renders the rows as text. SampleOf
 * reduces a record to a PushSample, Fold merges it into a row, and PushRowCells gives the strings
 * that CsvRecord can join. The rows and the address map belong together: the map holds indexes
 * into the rows, which stay valid because Fold only ever appends.
 */
#include "comm/pushdashboard.h"

#include "util/timestamp.h"

#include <algorithm>

namespace divezor {

namespace {

using std::chrono::milliseconds;

// Wall time may step back (a clock set by hand or by NTP): a gap is never negative.
milliseconds Gap(WallTime from, WallTime to)
{
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(to - from));
}

std::string Preferred(const UploadValue &value)
{
    const auto &text = value.Preferred();
    return text ? *text : std::string();
}

} // namespace

PushSample SampleOf(const UploadRecord &upload)
{
    PushSample sample;
    sample.arrival = upload.arrival;
    sample.peer = upload.peer.address;
    sample.id = Preferred(upload.summary.id);
    sample.key = Preferred(upload.summary.key);
    sample.device = Preferred(upload.summary.device);
    sample.size = upload.upload.size();
    sample.readError = static_cast<bool>(upload.readError);
    sample.cut = upload.cut;
    return sample;
}

std::optional<milliseconds> PushRow::MeanInterval() const
{
    if (uploads < 2 || !first || !last)
        return std::nullopt;
    // N uploads span N - 1 gaps: three uploads at 0, 60 and 130 s give 130 / 2 = 65 s.
    return Gap(*first, *last) / static_cast<milliseconds::rep>(uploads - 1);
}

std::size_t PushDashboard::Fold(const PushSample &sample)
{
    // An index equal to the row count means no row was found. A failed ID search yields the same
    // value, so an unknown ID gets a new row even when its address already has one.
    std::size_t index = rows_.size();
    if (!sample.id.empty()) {
        const auto named = std::find_if(rows_.begin(), rows_.end(),
                                        [&](const PushRow &row) { return row.id == sample.id; });
        index = static_cast<std::size_t>(named - rows_.begin());
    } else if (const auto seen = lastAt_.find(sample.peer); seen != lastAt_.end()) {
        index = seen->second;
    }
    if (index == rows_.size()) {
        rows_.emplace_back();
        rows_.back().id = sample.id;
    }
    // Set on every connection, read errors included: if two IDs share an address, a later nameless
    // connection goes to whichever came last.
    lastAt_[sample.peer] = index;
    PushRow &row = rows_[index];
    row.peer = sample.peer;
    // A read error leaves the arrival times alone, so it neither shortens an interval nor enters
    // the mean.
    if (sample.readError) {
        ++row.readErrors;
        return index;
    }
    if (sample.cut)
        ++row.cutUploads;
    // This must run before the last arrival is overwritten below, or the gap would be zero.
    if (row.last)
        row.lastInterval = Gap(*row.last, sample.arrival);
    if (!row.first)
        row.first = sample.arrival;
    row.last = sample.arrival;
    ++row.uploads;
    row.lastSize = sample.size;
    row.key = sample.key;
    if (!sample.device.empty())
        row.device = sample.device;
    return index;
}

std::string SecondsText(milliseconds duration)
{
    // Adding 50 rounds to the nearest tenth: 1250 ms gives 1300 / 100 = 13, shown as "1.3".
    const auto tenths = (duration.count() + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::vector<std::string> PushColumnTitles()
{
    return {"Device", "ID",        "Peer", "Uploads",     "Last upload", "Interval s",
            "Mean s", "Last size", "Key",  "Read errors", "Cut uploads"};
}

std::vector<std::string> PushRowCells(const PushRow &row)
{
    const auto seconds = [](const std::optional<milliseconds> &duration) {
        return duration ? SecondsText(*duration) : std::string();
    };
    // The order must match PushColumnTitles. A row made by read errors alone shows blank times and
    // size.
    return {row.device,
            row.id,
            row.peer,
            std::to_string(row.uploads),
            row.last ? LocalTimeStamp(*row.last) : std::string(),
            seconds(row.lastInterval),
            seconds(row.MeanInterval()),
            row.uploads ? std::to_string(row.lastSize) : std::string(),
            row.key,
            std::to_string(row.readErrors),
            std::to_string(row.cutUploads)};
}

std::string CsvRecord(const std::vector<std::string> &cells)
{
    std::string record;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            record += ',';
        const std::string &cell = cells[i];
        if (cell.find_first_of(",\"\r\n") == std::string::npos) {
            record += cell;
            continue;
        }
        record += '"';
        for (const char c : cell) {
            // A quote inside a quoted field is doubled: a"b becomes "a""b".
            if (c == '"')
                record += '"';
            record += c;
        }
        record += '"';
    }
    return record + "\r\n";
}

} // namespace divezor
