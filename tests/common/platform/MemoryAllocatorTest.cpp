// The C allocator's steering: a freed block of megabytes goes back to the system at once however
// many such blocks came before it, and trimming gives back the holes that an arena keeps between
// blocks still in use. (Left to itself, glibc takes the size of a freed mapped block as its new
// size for mappings, so the next block of that size comes from an arena and stays there once
// freed: what made a large document's typing grow the process by tens of megabytes.)
#include "common/platform/MemoryAllocator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace hxc {
namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true; // the sanitiser's allocator stands in for glibc's
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

constexpr uint64_t kMiB = uint64_t(1) << 20;

uint64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0;
  uint64_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Writes every page, so that the block is resident, in a way the compiler cannot drop.
void touch(void* block, uint64_t bytes) {
  std::memset(block, 1, bytes);
  asm volatile("" : : "r"(block) : "memory");
}

TEST(MemoryAllocator, LargeBlockFreedGoesBackToTheSystemEveryTime) {
  if (kOwnAllocator) {
    GTEST_SKIP() << "the sanitiser's allocator is not glibc's";
  }
  configureAllocatorForLargeTransientBlocks();
  for (int round = 0; round < 4; ++round) {
    AllocatorFigures const before = allocatorFigures();
    void* block = std::malloc(8 * kMiB);
    ASSERT_NE(block, nullptr);
    touch(block, 8 * kMiB);
    EXPECT_GE(allocatorFigures().usedBytes, before.usedBytes + 8 * kMiB);
    std::free(block);
    AllocatorFigures const after = allocatorFigures();
    EXPECT_LT(after.freeHeldBytes, before.freeHeldBytes + kOwnMappingBlockBytes) << "round " << round;
  }
}

TEST(MemoryAllocator, ReturningFreeMemoryGivesBackTheHolesBetweenBlocksInUse) {
  if (kOwnAllocator) {
    GTEST_SKIP() << "the sanitiser's allocator is not glibc's";
  }
  configureAllocatorForLargeTransientBlocks();
  // 32 MiB in blocks below the mapping size, every other one freed: 16 MiB of holes that the
  // arena cannot give back at its end, since blocks in use stand between them.
  constexpr uint64_t kBlock = 128 * 1024;
  std::vector<void*> blocks;
  for (int index = 0; index < 256; ++index) {
    blocks.push_back(std::malloc(kBlock));
    ASSERT_NE(blocks.back(), nullptr);
    touch(blocks.back(), kBlock);
  }
  for (size_t index = 0; index < blocks.size(); index += 2) {
    std::free(blocks[index]);
    blocks[index] = nullptr;
  }
  uint64_t const before = residentBytes();
  (void)returnFreeMemoryToSystem();
  uint64_t const after = residentBytes();
  EXPECT_GT(before, after + 8 * kMiB) << "resident before " << before << ", after " << after;
  for (void* block : blocks) {
    std::free(block);
  }
}

} // namespace
} // namespace hxc
