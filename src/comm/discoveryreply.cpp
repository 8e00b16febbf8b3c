#include "comm/discoveryreply.h"

#include "util/format.h"

#include <algorithm>

namespace divezor {

namespace {

// Replaces every occurrence of `from`, left to right, without looking at what it put in.
void ReplaceAll(std::string &text, std::string_view from, std::string_view to)
{
    std::string result;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(from, start)) != std::string::npos;
         start = found + from.size())
        result.append(text, start, found - start).append(to);
    result.append(text, start);
    text = std::move(result);
}

// When `rest` holds an LF: the text before the first one, removed from `rest` together
// with that LF. Otherwise the empty text, and `rest` stays as it is.
std::string TakeLine(std::string &rest)
{
    const std::size_t end = rest.find('\n');
    if (end == std::string::npos)
        return {};
    std::string line = rest.substr(0, end);
    rest.erase(0, end + 1);
    return line;
}

void RemoveAll(std::string &text, char removed)
{
    std::erase(text, removed);
}

bool SameFirst17(std::string_view a, std::string_view b)
{
    return AsciiEqualNoCase(a.substr(0, 17), b.substr(0, 17));
}

} // namespace

DiscoveryReply ParseDiscoveryReply(std::string_view reply)
{
    std::string rest(reply);
    RemoveAll(rest, ' ');
    std::replace(rest.begin(), rest.end(), '\r', '\n');
    // One pass: CR LF becomes one LF, but an empty line between two lines stays.
    ReplaceAll(rest, "\n\n", "\n");

    DiscoveryReply fields;
    fields.hostName = TakeLine(rest);
    fields.serial = TakeLine(rest);
    fields.address = std::move(rest);
    for (std::string *field : {&fields.hostName, &fields.serial, &fields.address})
        RemoveAll(*field, '\n');
    std::replace(fields.serial.begin(), fields.serial.end(), '-', ':');
    std::replace(fields.serial.begin(), fields.serial.end(), '.', ':');
    return fields;
}

std::string DiscoveryReplySerial(std::string_view reply)
{
    return ParseDiscoveryReply(reply).serial;
}

bool SeenSerials::IsDuplicate(std::string_view serial) const
{
    if (serial.size() < 17)
        return false;
    return std::any_of(serials_.begin(), serials_.end(),
                       [serial](const std::string &held) { return SameFirst17(serial, held); });
}

void SeenSerials::Add(std::string serial)
{
    if (serials_.size() < kCapacity)
        serials_.push_back(std::move(serial));
    else
        serials_.back() = std::move(serial);
}

} // namespace divezor
