// A controller's answer to the discovery query, and which answers name the same controller.
//
// The answer is a few lines of text; blanks and line ends count for nothing:
//
//   DIVEZOR-1          host name
//   00-04-A3-12-34-56  serial (its MAC); "-" and "." read as ":"
//   http://192.168.1.5/status.xml
//                      address: all the rest, lines joined
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace divezor {

/// The 28 bytes sent to port 30303 (no terminator, no line end).
inline constexpr std::string_view kDiscoveryQuery = "Discovery: Who is out there?";

/// Datagrams of at most this many bytes are not answers (an echo of the query, noise).
inline constexpr std::size_t kDiscoveryReplyMinimum = 30;

/// The three fields of an answer.
struct DiscoveryReply {
    std::string hostName;
    std::string serial;
    std::string address;
};

/// Cuts an answer into its fields: blanks are dropped, CR counts as LF, each LF LF pair
/// becomes one LF (in a single pass), the first line is the host name, the second the serial
/// (with "-" and "." turned into ":"), and every line after them, joined, the address. A
/// missing line gives an empty field.
DiscoveryReply ParseDiscoveryReply(std::string_view reply);

/// The serial field alone, as ParseDiscoveryReply gives it.
std::string DiscoveryReplySerial(std::string_view reply);

/// The serials already reported in one discovery run, in the order found.
class SeenSerials {
public:
    /// How many serials the table holds at most.
    static constexpr std::size_t kCapacity = 1024;

    /// True when `serial` names a controller already held: it has at least 17 characters and
    /// its first 17 equal the first 17 of a held serial, ASCII letters compared without
    /// regard to case. Shorter serials are never duplicates.
    bool IsDuplicate(std::string_view serial) const;

    /// Keeps `serial` as the next entry; when the table is full it replaces the last entry.
    void Add(std::string serial);

    /// How many entries are in use (at most kCapacity).
    std::size_t Count() const { return serials_.size(); }

private:
    std::vector<std::string> serials_;
};

} // namespace divezor
