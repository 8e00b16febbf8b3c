// Lines of text held compactly, for logs that keep everything for days: the bytes of many
// lines share large blocks, and each line costs one 8-byte entry beside its text.
#pragma once

#include <cstddef>
#include <cstdint>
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
    std::size_t Count() const { return entries_.size(); }
    /// Line `index`, 0 being the oldest. The view stays valid until Clear.
    std::string_view Line(std::size_t index) const;
    /// The length in bytes of the longest line held.
    std::size_t LongestLine() const { return longest_; }
    /// The memory held for the text and the entries, in bytes.
    std::size_t MemoryBytes() const;
    /// Forgets every line and frees the memory.
    void Clear();

private:
    struct Entry {
        std::uint32_t block;
        std::uint32_t offset;
    };
    std::size_t blockSize_;
    // A block is never grown past the room it reserved, so views into it stay valid.
    std::vector<std::string> blocks_;
    std::vector<Entry> entries_;
    std::size_t longest_ = 0;
};

} // namespace divezor
