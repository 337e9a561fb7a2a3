// hxt::Sparsevector, the paged vector behind the engine's main memory and its checker flags:
// 16,384-element pages made on first touch, so a 67-million-word address space costs only the
// pages a run touches.
//
// Pages are carved out of 2 MiB chunks of anonymous memory that the system is asked to back with
// large pages: a run that touches tens of megabytes of memory then costs a few dozen page faults
// instead of one per 4 KiB, and the system's zero-filled memory needs no clearing of its own.
// A vector made with a number of fixed pages instead keeps pages 0 to that number - 1 at fixed
// places of one reservation of address space (backed only where touched): element i of those
// pages is then fixedBase()[i], which a caller that marks the pages it uses (markPresent) may
// read and write directly, with no look-up in the page table. Pages beyond come from chunks.
//
// Ownership: owns its page table and pages; pages are never unmapped while the vector lives
// (a restore that mentions fewer pages keeps the others, see initWithReader). Not thread-safe:
// one engine run uses it at a time. The element type must be trivially copyable; pages are
// stored and restored as raw bytes.
//
// Invariants:
//   1. pageTable.size() == pageCount >= 1, and pageCount only grows (by doubling).
//   2. A new page is zero-filled (the engine never relies on it, but the memory checker may
//      print from unwritten words and images should not carry uninitialised bytes); a fixed
//      page made present holds what was written through fixedBase() before, zero elsewhere.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/Writer.h"

namespace hxt {

template <typename T> class Sparsevector {
  static_assert(std::is_trivially_copyable_v<T>, "pages are saved and restored as raw bytes");

public:
  static constexpr int64_t pageShift = 14;
  static constexpr int64_t pageSize = int64_t(1) << pageShift;
  static constexpr uint64_t indexMask = uint64_t(pageSize - 1);
  static constexpr uint64_t pageMask = ~indexMask;

  Sparsevector() : pageTable(1) {}
  // Pages 0..fixedPages-1 at fixed places of one reservation (see above).
  explicit Sparsevector(int64_t fixedPages) : pageTable(1) {
    if (fixedPages <= 0) {
      return;
    }
    size_t const bytes = static_cast<size_t>(fixedPages) * kPageBytes;
    void* reserved = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) {
      throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    // Large pages in between, advice only; the reservation's two ends, where the engine's two
    // regions of memory begin (the low one growing up, the high one down), stay in small pages,
    // so that a small run does not pay for two large pages of which it uses a few kilobytes.
    if (bytes > 2 * kChunkBytes) {
      (void)::madvise(static_cast<char*>(reserved) + kChunkBytes, bytes - 2 * kChunkBytes, MADV_HUGEPAGE);
    }
#endif
    fixed = static_cast<T*>(reserved);
    fixedPageCount = fixedPages;
  }
  Sparsevector(Sparsevector const&) = delete;
  Sparsevector& operator=(Sparsevector const&) = delete;
  ~Sparsevector() {
    for (void* chunk : chunks) {
      ::munmap(chunk, kChunkBytes);
    }
    if (fixed != nullptr) {
      ::munmap(fixed, static_cast<size_t>(fixedPageCount) * kPageBytes);
    }
  }

  // Element 0 of the fixed pages (null without them): elements below fixedPageCount * pageSize
  // are at fixedBase()[i] whether or not their page is present, and read as zero until written.
  [[nodiscard]] T* fixedBase() const { return fixed; }
  // Keeps the large page of the fixed pages that holds element i in small pages, when that part
  // of the reservation is still untouched: where a region of the memory ends and grows from, the
  // system would otherwise back the whole 2 MiB for the few words used at its end (a format's
  // one-word region, say, 2 MiB of whose last large page held 96 KiB). Only advice: nothing for
  // an element outside the fixed pages or a system without it.
  void keepSmallPagesAt(int64_t i) {
#ifdef MADV_NOHUGEPAGE
    if (fixed == nullptr || i < 0 || i >= fixedPageCount * pageSize) {
      return;
    }
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    auto const begin = reinterpret_cast<std::uintptr_t>(fixed);
    auto const end = begin + static_cast<std::uintptr_t>(fixedPageCount) * kPageBytes;
    std::uintptr_t const start = std::max(begin, reinterpret_cast<std::uintptr_t>(fixed + i) & ~(kLargePage - 1));
    std::uintptr_t const stop = std::min(end, (reinterpret_cast<std::uintptr_t>(fixed + i) & ~(kLargePage - 1)) + kLargePage);
    (void)::madvise(reinterpret_cast<void*>(start), stop - start, MADV_NOHUGEPAGE);
#else
    (void)i;
#endif
  }

  // Gives the memory behind every page back to the system while keeping the pages where they are:
  // each page stays present and reads as zeros, as a new page does, and is backed again only as
  // it is written. For an engine between runs, whose next run writes every page it reads (a
  // format load or a restore), this is what a new engine would have. Not while anything uses
  // the pages.
  void releaseContents() {
    for (void* chunk : chunks) {
      (void)::madvise(chunk, kChunkBytes, MADV_DONTNEED);
    }
    if (fixed != nullptr) {
      (void)::madvise(fixed, static_cast<size_t>(fixedPageCount) * kPageBytes, MADV_DONTNEED);
    }
  }

  // Makes the pages holding elements first..last present, as a subscript of each would (without
  // touching their memory). Nothing for an empty range.
  void markPresent(int64_t first, int64_t last) {
    if (first < 0 || last < first) {
      return;
    }
    for (int64_t page = first >> pageShift; page <= (last >> pageShift); ++page) {
      (void)ensurePage(page);
    }
  }

  // Element i, creating its page when absent. The fast path is one shift, one bounds check and
  // the page table's entry: the engine's lists hop between pages all the time, so a present
  // page is found without leaving the caller.
  T& operator[](int32_t i) {
    uint64_t const index = static_cast<uint64_t>(static_cast<int64_t>(i));
    uint64_t const page = (index & pageMask) >> pageShift;
    if (page < pageTable.size()) [[likely]] {
      if (T* const data = pageTable[static_cast<size_t>(page)]) [[likely]] {
        return data[index & indexMask];
      }
    }
    return slowElement(static_cast<int64_t>(page), index & indexMask);
  }

  T const& operator[](int32_t i) const { return const_cast<Sparsevector&>(*this)[i]; }

  [[nodiscard]] int64_t pageCount() const { return static_cast<int64_t>(pageTable.size()); }
  [[nodiscard]] bool hasPage(int64_t page) const {
    return page >= 0 && page < pageCount() && pageTable[static_cast<size_t>(page)] != nullptr;
  }
  [[nodiscard]] int64_t presentPageCount() const {
    int64_t n = 0;
    for (auto const& p : pageTable) {
      n += p != nullptr;
    }
    return n;
  }

  // pageCount (u64), then per slot a flag byte (1 present, 0 absent) and a present page's
  // elements as raw bytes.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const {
    if (hxc::writeBinary<uint64_t>(pageTable.size(), writer)) {
      return hxc::makeError("Sparsevector::serialiseTo: failed to write allocated block count");
    }
    for (auto const& page : pageTable) {
      if (hxc::writeBinary<uint8_t>(page ? 1 : 0, writer)) {
        return hxc::makeError("Sparsevector::serialiseTo: failed to write block allocated flag");
      }
      if (page && !writer.writeData(page, sizeof(T) * pageSize)) {
        return hxc::makeError("Sparsevector::serialiseTo: failed to write block");
      }
    }
    return nullptr;
  }

  // Reads the form serialiseTo writes. Absent slots and slots beyond the stored count are not
  // touched: pages the engine already has keep their contents.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) {
    auto [count, countError] = hxc::readBinary<uint64_t>(reader);
    if (countError) {
      return hxc::makeError("Sparsevector::initWithReader: failed to read allocated block count");
    }
    for (uint64_t slot = 0; slot < count; ++slot) {
      auto [flag, flagError] = hxc::readBinary<uint8_t>(reader);
      if (flagError) {
        return hxc::makeError("Sparsevector::initWithReader: failed to read block allocated flag");
      }
      if (flag == 0) {
        continue;
      }
      // A corrupt count could ask for an absurd table; the largest index a 32-bit subscript
      // reaches bounds what a valid image holds.
      if (slot > (uint64_t(UINT32_MAX) >> pageShift)) {
        return hxc::makeError("Sparsevector::initWithReader: failed to read block");
      }
      T* page = ensurePage(static_cast<int64_t>(slot));
      if (!reader.readData(page, sizeof(T) * pageSize)) {
        return hxc::makeError("Sparsevector::initWithReader: failed to read block");
      }
    }
    return nullptr;
  }

private:
  // Out of line, so that operator[]'s fast path stays a few instructions with no registers to
  // save (making a page maps memory and may throw).
  [[gnu::noinline]] T& slowElement(int64_t page, uint64_t offset) {
    return ensurePage(page)[offset];
  }

  T* ensurePage(int64_t page) {
    size_t const slot = static_cast<size_t>(page);
    if (slot >= pageTable.size()) {
      size_t count = pageTable.size();
      while (count <= slot) {
        count *= 2;
      }
      pageTable.resize(count);
    }
    if (!pageTable[slot]) {
      pageTable[slot] = page < fixedPageCount ? fixed + page * pageSize : newPage();
    }
    return pageTable[slot];
  }

  // A zero-filled page from the current chunk, starting a new chunk when it is used up.
  T* newPage() {
    if (chunkPagesLeft == 0) {
      void* chunk = ::mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (chunk == MAP_FAILED) {
        throw std::bad_alloc();
      }
#ifdef MADV_HUGEPAGE
      (void)::madvise(chunk, kChunkBytes, MADV_HUGEPAGE); // advice only: small pages otherwise
#endif
      chunks.push_back(chunk);
      chunkPagesLeft = kPagesPerChunk;
    }
    --chunkPagesLeft;
    return static_cast<T*>(chunks.back()) + (kPagesPerChunk - 1 - chunkPagesLeft) * pageSize;
  }

  static constexpr size_t kPageBytes = sizeof(T) * static_cast<size_t>(pageSize);
  static constexpr size_t kChunkBytes = kPageBytes >= (size_t(2) << 20) ? kPageBytes : size_t(2) << 20;
  static constexpr size_t kPagesPerChunk = kChunkBytes / kPageBytes;
  static_assert(kChunkBytes % kPageBytes == 0, "a chunk holds whole pages");

  std::vector<T*> pageTable;
  std::vector<void*> chunks;
  size_t chunkPagesLeft = 0;
  T* fixed = nullptr;
  int64_t fixedPageCount = 0;
};

} // namespace hxt
