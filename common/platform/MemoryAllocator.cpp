// The C allocator's tuning, trimming and counts, over glibc's mallopt, malloc_trim and mallinfo2.
#include "common/platform/MemoryAllocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace hxc {

void configureAllocatorForLargeTransientBlocks() {
#if defined(__GLIBC__)
  // Setting either size stops glibc's own adjustment of both; both are set, since the trim size
  // may already have been raised by the blocks freed before this call.
  (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBlockBytes));
  (void)mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kOwnMappingBlockBytes));
#endif
}

void useOneArenaForAllThreads() {
#if defined(__GLIBC__)
  (void)mallopt(M_ARENA_MAX, 1);
#endif
}

bool returnFreeMemoryToSystem() {
#if defined(__GLIBC__)
  return malloc_trim(0) != 0;
#else
  return false;
#endif
}

AllocatorFigures allocatorFigures() {
  AllocatorFigures figures;
#if defined(__GLIBC__)
  struct mallinfo2 const info = mallinfo2();
  figures.usedBytes = static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
  figures.freeHeldBytes = static_cast<uint64_t>(info.fordblks);
#endif
  return figures;
}

} // namespace hxc
