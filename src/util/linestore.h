// Lines of text held compactly, for logs that keep everything for days: the bytes of many
// lines share large blocks, and each line costs one 8-byte entry beside its text. Nothing
// held is ever moved, so adding a line takes the same short time at the millionth line as
// at the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace divezor {

class LineStore {
public:
    /// Lines are packed into blocks of `blockSize` bytes; a longer line gets a block of its own.
    explicit LineStore(std::size_t blockSize = 1 << 20);

    /// Adds one line, given without its line end. Lines longer than 4 GiB are cut there.
    void Append(std::string_view line);
    /// How many lines are held.
    std::size_t Count() const { return count_; }
    /// Line `index`, 0 being the oldest. The view stays valid until Clear.
    std::string_view Line(std::size_t index) const;
    /// The memory held for the text and the entries, in bytes.
    std::size_t MemoryBytes() const;
    /// Forgets every line and frees the memory.
    void Clear();

private:
    struct Entry {
        std::uint32_t block;
        std::uint32_t offset;
    };
    static constexpr std::size_t kEntriesPerChunk = 1 << 16;
    const Entry &EntryAt(std::size_t index) const
    {
        return entryChunks_[index / kEntriesPerChunk][index % kEntriesPerChunk];
    }

    // The bytes of a block live on the heap on their own, never inside an object that moves
    // when the list of blocks grows, and a block never grows past its room: views stay valid.
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t room = 0;
        std::size_t size = 0;
        std::string_view Text() const { return {bytes.get(), size}; }
    };

    std::size_t blockSize_;
    std::vector<Block> blocks_;
    // The entries, in chunks of a fixed size: a growing array would copy them all now and
    // then, which at millions of lines stalls the window for a tenth of a second.
    std::vector<std::unique_ptr<Entry[]>> entryChunks_;
    std::size_t count_ = 0;
};

} // namespace divezor
