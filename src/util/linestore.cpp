#include "util/linestore.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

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
    if (count_ % kEntriesPerChunk == 0)
        entryChunks_.push_back(std::make_unique_for_overwrite<Entry[]>(kEntriesPerChunk));
    entryChunks_.back()[count_ % kEntriesPerChunk] = {
        static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size())};
    ++count_;
    block.append(line);
}

std::string_view LineStore::Line(std::size_t index) const
{
    if (index >= count_)
        throw std::out_of_range("LineStore: no line " + std::to_string(index));
    const Entry &entry = EntryAt(index);
    const std::string &block = blocks_[entry.block];
    std::size_t end = block.size();
    if (index + 1 < count_ && EntryAt(index + 1).block == entry.block)
        end = EntryAt(index + 1).offset;
    return std::string_view(block).substr(entry.offset, end - entry.offset);
}

std::size_t LineStore::MemoryBytes() const
{
    std::size_t bytes = entryChunks_.capacity() * sizeof(entryChunks_[0]) +
                        entryChunks_.size() * kEntriesPerChunk * sizeof(Entry) +
                        blocks_.capacity() * sizeof(std::string);
    for (const std::string &block : blocks_)
        bytes += block.capacity();
    return bytes;
}

void LineStore::Clear()
{
    std::vector<std::string>().swap(blocks_);
    std::vector<std::unique_ptr<Entry[]>>().swap(entryChunks_);
    count_ = 0;
}

} // namespace divezor
