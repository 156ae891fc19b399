// Freed heap blocks that the allocator keeps resident (below live ones, or in the arena of a
// thread that has ended) go back to the system; the live blocks keep their contents.
#include "core/platform/freed_heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = 4000; // well under the size the allocator maps on its own
constexpr int kBlocks = 4096;        // about 16 MiB
constexpr int kKeepEvery = 16;

// Allocates and fills kBlocks blocks, then frees all but every kKeepEvery-th (the last one
// kept, so the freed ones are never at the heap's top, which the allocator trims itself).
std::vector<unsigned char*> fragment()
{
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        auto* block = static_cast<unsigned char*>(std::malloc(kBlock));
        std::memset(block, i % 251, kBlock);
        blocks.push_back(block);
    }
    std::vector<unsigned char*> kept;
    for (int i = 0; i < kBlocks; ++i) {
        if (i % kKeepEvery == kKeepEvery - 1)
            kept.push_back(blocks[i]);
        else
            std::free(blocks[i]);
    }
    return kept;
}

bool intact(const std::vector<unsigned char*>& kept)
{
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const int i = int(k) * kKeepEvery + kKeepEvery - 1;
        for (std::size_t b = 0; b < kBlock; b += 97)
            if (kept[k][b] != i % 251)
                return false;
    }
    return true;
}

void freeAll(const std::vector<unsigned char*>& kept)
{
    for (unsigned char* block : kept)
        std::free(block);
}

// Resident kilobytes of the process's anonymous memory (heap, arenas, mapped blocks).
std::size_t anonymousKb()
{
    std::FILE* rollup = std::fopen("/proc/self/smaps_rollup", "re");
    if (!rollup)
        return 0;
    char line[256];
    std::size_t kb = 0;
    while (std::fgets(line, sizeof line, rollup))
        if (std::strncmp(line, "Anonymous:", 10) == 0) {
            kb = std::strtoul(line + 10, nullptr, 10);
            break;
        }
    std::fclose(rollup);
    return kb;
}

// Kilobytes handed back by one call.
std::size_t handedBackKb()
{
    const std::size_t before = anonymousKb();
    freedheap::handBack();
    const std::size_t after = anonymousKb();
    return before > after ? before - after : 0;
}

constexpr std::size_t kFreedKb =
    std::size_t(kBlocks) * kBlock / 1024 * (kKeepEvery - 1) / kKeepEvery;

#if defined(__linux__) && defined(__GLIBC__)
TEST(FreedHeapTest, HandsBackFreedBlocksBelowLiveOnesAndKeepsTheLiveOnes)
{
    freedheap::handBack();
    const std::vector<unsigned char*> kept = fragment();
    ASSERT_GT(anonymousKb(), kFreedKb);
    EXPECT_GE(handedBackKb(), kFreedKb * 3 / 4) << "of about " << kFreedKb << " kB freed";
    EXPECT_TRUE(intact(kept));
    // Nothing more to hand back right after.
    EXPECT_LT(handedBackKb(), kFreedKb / 4);
    freeAll(kept);
}

TEST(FreedHeapTest, HandsBackWhatAnEndedThreadFreed)
{
    freedheap::handBack();
    std::vector<unsigned char*> kept;
    std::thread worker([&kept] { kept = fragment(); });
    worker.join();
    EXPECT_GE(handedBackKb(), kFreedKb * 3 / 4) << "of about " << kFreedKb << " kB freed";
    EXPECT_TRUE(intact(kept));
    freeAll(kept);
}
#endif

} // namespace
