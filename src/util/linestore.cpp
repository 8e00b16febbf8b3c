/*
 * Packs lines into heap blocks and records where each one starts, as a block number and an offset.
 * No length is stored: a line ends where the next one in its block starts, or at the block's
 * filled size, so entries must stay in the order of appending.
 */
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
    // `size` never exceeds `room`, so the subtraction cannot wrap.
    if (blocks_.empty() || blocks_.back().room - blocks_.back().size < line.size()) {
        const std::size_t room = std::max(blockSize_, line.size());
        blocks_.push_back({std::make_unique_for_overwrite<char[]>(room), room, 0});
    }
    Block &block = blocks_.back();
    // At a multiple of the chunk size the last chunk is full, or there is none yet.
    if (count_ % kEntriesPerChunk == 0)
        entryChunks_.push_back(std::make_unique_for_overwrite<Entry[]>(kEntriesPerChunk));
    entryChunks_.back()[count_ % kEntriesPerChunk] = {
        static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size)};
    ++count_;
    std::copy(line.begin(), line.end(), block.bytes.get() + block.size);
    block.size += line.size();
}

std::string_view LineStore::Line(std::size_t index) const
{
    if (index >= count_)
        throw std::out_of_range("LineStore: no line " + std::to_string(index));
    const Entry &entry = EntryAt(index);
    const Block &block = blocks_[entry.block];
    std::size_t end = block.size;
    if (index + 1 < count_ && EntryAt(index + 1).block == entry.block)
        end = EntryAt(index + 1).offset;
    return block.Text().substr(entry.offset, end - entry.offset);
}

std::size_t LineStore::MemoryBytes() const
{
    std::size_t bytes = entryChunks_.capacity() * sizeof(entryChunks_[0]) +
                        entryChunks_.size() * kEntriesPerChunk * sizeof(Entry) +
                        blocks_.capacity() * sizeof(Block);
    for (const Block &block : blocks_)
        bytes += block.room;
    return bytes;
}

void LineStore::Clear()
{
    // Swapping with an empty vector releases the capacity, which clear() would keep.
    std::vector<Block>().swap(blocks_);
    std::vector<std::unique_ptr<Entry[]>>().swap(entryChunks_);
    count_ = 0;
}

} // namespace divezor
