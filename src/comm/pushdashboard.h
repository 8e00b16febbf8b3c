// The push server's dashboard: one row per controller, folded from the uploads as they come.
// A controller is known by the ID its uploads name, else by the address it sends from.
#pragma once

#include "comm/records.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace divezor {

/// What the dashboard keeps of one connection: the upload's bytes are not needed.
struct PushSample {
    WallTime arrival;
    std::string peer;       ///< the sender's address
    std::string id;         ///< the ID the upload names; empty when it names none
    std::string key;        ///< the key the upload names, or empty
    std::string device;     ///< the device name the upload names, or empty
    std::size_t size = 0;   ///< the decoded upload's size
    bool readError = false; ///< nothing came
    bool cut = false;       ///< the upload met the connection's size or time limit
};

/// The sample of an upload record (a browser's visit included: the caller decides).
PushSample SampleOf(const UploadRecord &upload);

/// One controller's row.
struct PushRow {
    std::string id;     ///< empty for a row keyed by address
    std::string peer;   ///< the address of its last connection
    std::string device; ///< the last device name named
    std::string key;    ///< the last key named
    std::uint64_t uploads = 0;
    std::optional<WallTime> first, last; ///< arrivals of its first and last upload
    /// The time between its last two uploads; none before the second.
    std::optional<std::chrono::milliseconds> lastInterval;
    std::size_t lastSize = 0;
    std::uint64_t readErrors = 0;
    std::uint64_t cutUploads = 0;

    /// The mean time between its uploads; none before the second.
    std::optional<std::chrono::milliseconds> MeanInterval() const;
    /// Read errors and cut uploads together.
    std::uint64_t Failures() const { return readErrors + cutUploads; }
};

/// The rows, in the order the controllers first appeared.
class PushDashboard {
public:
    /// Adds a connection to its controller's row (made when new) and returns that row's index.
    /// A connection that names no ID belongs to the controller last seen at its address, else
    /// to a row of that address.
    std::size_t Fold(const PushSample &sample);

    const std::vector<PushRow> &Rows() const { return rows_; }

private:
    std::vector<PushRow> rows_;
    // The row of the controller last seen at each address.
    std::unordered_map<std::string, std::size_t> lastAt_;
};

/// A duration as seconds with one decimal, e.g. "60.0".
std::string SecondsText(std::chrono::milliseconds duration);

/// The columns' titles, in the order of PushRowCells.
std::vector<std::string> PushColumnTitles();
/// A row's cells as shown and copied (times as local yyyymmdd-hhnnss.zzz, intervals as
/// seconds; empty where there is nothing yet).
std::vector<std::string> PushRowCells(const PushRow &row);
/// Cells as one CSV record: fields joined by commas, quoted when they hold a comma, a quote
/// or a line break, ended by CR LF.
std::string CsvRecord(const std::vector<std::string> &cells);

} // namespace divezor
