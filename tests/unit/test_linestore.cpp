#include "util/linestore.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

using divezor::LineStore;

TEST(LineStore, GivesBackEveryLineAcrossBlocks)
{
    // Blocks of 8 bytes: lines end exactly at a block's end, cross into the next block,
    // and exceed a block; empty lines sit between.
    const std::vector<std::string> lines = {"abc", "defgh", "",         "ijklmnopqrstu",
                                            "v",   "",      "wxyz1234", "5"};
    LineStore store(8);
    for (const std::string &line : lines)
        store.Append(line);
    ASSERT_EQ(store.Count(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(store.Line(i), lines[i]) << "line " << i;
    EXPECT_THROW(store.Line(lines.size()), std::out_of_range);
}

TEST(LineStore, ViewsStayValidWhileLinesAreAdded)
{
    // Past two chunks of entries (65,536 each) and many blocks of text. Blocks of 15 bytes or
    // less are small enough to live inside a string object: a view into one that moved would
    // dangle (AddressSanitizer tells).
    for (const std::size_t blockSize : {1u, 8u, 15u, 16u, 64u, 1u << 20}) {
        SCOPED_TRACE(blockSize);
        LineStore store(blockSize);
        store.Append("first line");
        const std::string_view first = store.Line(0);
        for (int i = 0; i < 140000; ++i)
            store.Append("line " + std::to_string(i));
        EXPECT_EQ(first, "first line");
        for (const int i : {65534, 65535, 65536, 131071, 131072, 139999})
            EXPECT_EQ(store.Line(std::size_t(i) + 1), "line " + std::to_string(i));
        EXPECT_THROW(store.Line(140001), std::out_of_range);
    }
}

// The bytes the C library's allocator has handed out and not yet got back, from its own
// statistics: small blocks from the heap and large ones mapped on their own.
std::size_t AllocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(LineStore, HoldsLittleMoreThanTheText)
{
    {
        // Under a sanitizer's allocator the C library's statistics stay still.
        const std::size_t before = AllocatedBytes();
        const auto probe = std::make_unique<char[]>(1 << 20);
        if (AllocatedBytes() < before + (1 << 20))
            GTEST_SKIP() << "the allocator's statistics do not count this program's memory";
    }
    const std::size_t before = AllocatedBytes();
    auto store = std::make_unique<LineStore>();
    std::size_t text = 0;
    std::string line;
    line.reserve(128);
    for (int i = 0; i < 100000; ++i) {
        line = "20261215-154411.123\tReceived from: 192.168.1." + std::to_string(i % 250) +
               ":1080 Length: " + std::to_string(i);
        text += line.size();
        store->Append(line);
    }
    const std::size_t held = AllocatedBytes() - before;
    // The text itself must be there, and beyond it only the entries (8 bytes a line), the
    // room left in their last chunk and in the last block, and the allocator's own headers.
    EXPECT_GE(held, text);
    EXPECT_LE(held, text + 100000 * 8 + 65536 * 8 + (1u << 20) + 64 * 1024);
    store->Clear();
    EXPECT_EQ(store->Count(), 0u);
    EXPECT_LE(AllocatedBytes(), before + sizeof(LineStore) + 4096) << "Clear frees the memory";
}
