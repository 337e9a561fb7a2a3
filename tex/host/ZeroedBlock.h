// hxt::makeZeroedShared: a large state block whose bytes start as zero without being written.
// The storage is a private anonymous mapping, which the system hands out zero-filled and backs
// with memory only page by page as it is touched, so making an engine costs next to nothing
// however large its tables are, and a run pays only for the pages it uses.
//
// T is default-initialised in place: members without an initialiser keep the mapping's zeros,
// members with one (vectors, pointers) are constructed as usual. (Value-initialising it, "T()",
// would zero an aggregate over again byte by byte and so touch every page of it.)
//
// Under AddressSanitizer the block is a root region of its leak checker, which does not look
// into mappings of its own accord: what the block's vectors hold would otherwise count as
// leaked whenever a check runs while the block lives (libFuzzer checks after every input).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define HXT_ZEROED_BLOCK_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HXT_ZEROED_BLOCK_LSAN 1
#endif
#endif
#ifdef HXT_ZEROED_BLOCK_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace hxt {

template <typename T, typename... Args> std::shared_ptr<T> makeZeroedShared(Args&&... args) {
  static_assert(alignof(T) <= alignof(std::max_align_t), "the mapping is page-aligned only");
  void* storage = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
  if (storage == MAP_FAILED) {
    throw std::bad_alloc();
  }
#ifdef HXT_ZEROED_BLOCK_LSAN
  __lsan_register_root_region(storage, sizeof(T));
#endif
  T* object = nullptr;
  try {
    if constexpr (sizeof...(Args) == 0) {
      object = ::new (storage) T;
    } else {
      object = ::new (storage) T(std::forward<Args>(args)...);
    }
  } catch (...) {
#ifdef HXT_ZEROED_BLOCK_LSAN
    __lsan_unregister_root_region(storage, sizeof(T));
#endif
    munmap(storage, sizeof(T));
    throw;
  }
  return std::shared_ptr<T>(object, [](T* block) {
    block->~T();
#ifdef HXT_ZEROED_BLOCK_LSAN
    __lsan_unregister_root_region(block, sizeof(T));
#endif
    munmap(block, sizeof(T));
  });
}

// An allocator of zero-filled mappings for the elements of a large array of plain values: a
// std::vector<T, ZeroedArrayAllocator<T>> made with a count (no value) starts as zeros without
// writing them, and costs only the pages that the run writes to (a line buffer of 200,000 cells
// holds a few lines). Default construction does nothing (the mapping is zero already); a vector
// that grows copies into a new mapping as usual.
template <typename T> struct ZeroedArrayAllocator {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  using value_type = T;
  ZeroedArrayAllocator() = default;
  template <typename U> ZeroedArrayAllocator(ZeroedArrayAllocator<U> const&) {}
  T* allocate(std::size_t count) {
    void* storage = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (storage == MAP_FAILED) {
      throw std::bad_alloc();
    }
    return static_cast<T*>(storage);
  }
  void deallocate(T* storage, std::size_t count) { munmap(storage, count * sizeof(T)); }
  template <typename U> void construct(U*) {} // the mapping's zeros
  template <typename U, typename... Args> void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <typename U> bool operator==(ZeroedArrayAllocator<U> const&) const { return true; }
};

// Gives the memory of the whole pages inside [begin, begin + bytes) back to the system: they
// read as zeros again, as when the block was made, and are backed again as they are written.
// For ranges of plain values inside a block made by makeZeroedShared (a private anonymous
// mapping) that nothing reads before writing. Only advice: a system without it keeps them.
inline void releaseZeroedPages(void* begin, std::size_t bytes) {
  auto const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  auto const start = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  auto const end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
  if (page > 0 && end > start) {
    (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  }
}

// Backs the pages that hold [begin, begin + bytes) with memory in one request, ahead of a loop
// that writes every byte of them, instead of one page fault per page as the loop first touches
// it. Only whole pages inside the range are asked for; a system without the request (or any
// failure) leaves the pages to be faulted in as usual, which is only slower. True when pages
// were backed.
inline bool prepareForWriting(void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  auto const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  auto const start = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  auto const end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
  return page > 0 && end > start &&
         ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
#else
  (void)begin;
  (void)bytes;
  return false;
#endif
}

} // namespace hxt
