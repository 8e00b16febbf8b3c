#include "util/linestore.h"

#include <algorithm>
#include <limits>

namespace divezor {

LineStore::LineStore(std::size_t blockSize) : blockSize_(std::max<std::size_t>(blockSize, 1)) {}

void LineStore::Append(std::string_view line)
{
    line = line.substr(0, std::numeric_limits<std::uint32_t>::max());
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < line.size()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(blockSize_, line.size()));
    }
    std::string &block = blocks_.back();
    entries_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1),
                        static_cast<std::uint32_t>(block.size())});
    block.append(line);
    longest_ = std::max(longest_, line.size());
}

std::string_view LineStore::Line(std::size_t index) const
{
    const Entry &entry = entries_.at(index);
    const std::string &block = blocks_[entry.block];
    std::size_t end = block.size();
    if (index + 1 < entries_.size() && entries_[index + 1].block == entry.block)
        end = entries_[index + 1].offset;
    return std::string_view(block).substr(entry.offset, end - entry.offset);
}

std::size_t LineStore::MemoryBytes() const
{
    std::size_t bytes = entries_.capacity() * sizeof(Entry) + blocks_.capacity() * sizeof(std::string);
    for (const std::string &block : blocks_)
        bytes += block.capacity();
    return bytes;
}

void LineStore::Clear()
{
    std::vector<std::string>().swap(blocks_);
    std::vector<Entry>().swap(entries_);
    longest_ = 0;
}

} // namespace divezor
