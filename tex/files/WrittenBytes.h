// hxt::WrittenBytes: the bytes of one file of the in-memory write layer. They stay in memory
// while the file is small; past a size they move to the process's spill arena on the disk
// (hxt::SpillArena), so that a run that writes gigabytes (an \openout filled in a loop, a
// transcript of a runaway trace) keeps a bounded part of them in memory.
//
// A file moves to the disk when it grows past kFileLimit bytes, or past kSmallFile bytes once the
// write-layer files of the process hold more than kMemoryBudget bytes in memory in all; a file
// held in memory whose writer is done (settle) moves too while that budget is exceeded. On the
// disk the file is a list of ranges of the arena followed by a tail of at most kTailLimit bytes
// still in memory, which goes to the arena when it is full or the writer is done. Ranges never
// change once written, so copies share them. When the arena cannot be made or written, the bytes
// stay in memory: nothing written is ever lost.
//
// Ownership: held by shared pointer by the write layer's entries (several layers share one) and
// by the streams of the files open on it; owns its memory and its ranges (given back to the
// arena when the last holder lets go).
// Threads: not synchronised, as the bytes of a write-layer file never were: the run that writes
// a file is its only user while it writes, and the layer's users compare, copy and read files
// between runs. The process-wide count of bytes in memory is atomic.
//
// States: memory -> disk: append or settle past the limits (never back); a copy starts in the
// state of its original.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"

namespace hxc {
class Data;
class Writer;
} // namespace hxc

namespace hxt {

class SpillArena;

class WrittenBytes {
public:
  // The sizes that decide where the bytes are held (see the file's head).
  struct Limits {
    uint64_t fileLimit;
    uint64_t smallFile;
    uint64_t memoryBudget;
    uint64_t tailLimit;
  };
  static constexpr Limits kDefaultLimits{uint64_t(4) << 20, uint64_t(64) << 10, uint64_t(32) << 20,
                                         uint64_t(64) << 10};
  // Replaces the limits of the process (for tests that show the move to the disk with small
  // files); the former ones.
  static Limits setLimits(Limits limits);
  // Bytes held in memory by every WrittenBytes of the process, their tails included.
  [[nodiscard]] static uint64_t bytesInMemory();

  // Empty, in memory.
  WrittenBytes();
  // Over the data (shared, not copied: appends show in it while the bytes stay in memory); null
  // is empty.
  explicit WrittenBytes(std::shared_ptr<hxc::Data> data);
  ~WrittenBytes();
  WrittenBytes(WrittenBytes const&) = delete;
  WrittenBytes& operator=(WrittenBytes const&) = delete;

  [[nodiscard]] uint64_t size() const;
  [[nodiscard]] bool isOnDisk() const { return _onDisk; }

  // Appends the bytes. Never fails: bytes that cannot go to the disk stay in memory.
  void append(void const* bytes, uint64_t count);
  // The writer is done for now: the tail goes to the disk, and a file in memory moves there while
  // the process's budget is exceeded. Reading and appending go on as before.
  void settle();

  // Copies up to count bytes from offset on into the buffer; the number copied, fewer only at the
  // end or when the disk does not give the bytes back.
  uint64_t read(uint64_t offset, void* buffer, uint64_t count) const;
  // Every byte as one object: in memory, the data itself (shared); on the disk, a copy read back
  // (null when the disk does not give it back). Costs the file's size in memory: for small files
  // and for callers that need the bytes whole.
  [[nodiscard]] std::shared_ptr<hxc::Data> data() const;
  // The same bytes, owned by the copy alone: appending to either does not reach the other (the
  // ranges on the disk are shared, since they never change).
  [[nodiscard]] std::shared_ptr<WrittenBytes> copy() const;

  // Whether the other's first size() bytes are these bytes.
  [[nodiscard]] bool isPrefixOf(WrittenBytes const& other) const;
  // Writes every byte into the writer, in chunks; false at the first refusal or failed read.
  [[nodiscard]] bool writeTo(hxc::Writer& writer) const;
  // Writes every byte at the descriptor's position (ranges on the disk are copied in the kernel
  // where it can); null, or the error with the system's description.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeToDescriptor(int descriptor) const;

private:
  // A range of the arena, given back when the last holder lets go.
  struct Range {
    std::shared_ptr<SpillArena> arena;
    uint64_t offset = 0;
    uint64_t length = 0;
    Range(std::shared_ptr<SpillArena> arena, uint64_t offset, uint64_t length);
    ~Range();
    Range(Range const&) = delete;
    Range& operator=(Range const&) = delete;
  };
  struct Piece {
    uint64_t start; // where the range's bytes lie in the file
    std::shared_ptr<Range> range;
  };

  // Moves the bytes in memory to the disk; false (everything left as it was) when the arena
  // cannot take them.
  bool _moveToDisk();
  // Stores the tail as a range; false (the tail kept) when the arena cannot take it.
  bool _storeTail();
  // The memory count follows the bytes this object holds in memory.
  void _countMemory(uint64_t newHeld);
  // Bytes read from the ranges (not the tail), from offset on.
  uint64_t _readRanges(uint64_t offset, uint8_t* into, uint64_t count) const;

  bool _onDisk = false;
  // In memory: every byte (never null). On the disk: null.
  std::shared_ptr<hxc::Data> _memory;
  // On the disk: the ranges in file order, then the tail.
  std::vector<Piece> _pieces;
  std::vector<uint8_t> _tail;
  uint64_t _rangeBytes = 0; // the bytes of the ranges: the tail starts there
  uint64_t _counted = 0;    // bytes this object has counted in bytesInMemory
  // The size at which a failed move to the disk is tried again (doubling each time).
  uint64_t _retryAt = 0;
};

} // namespace hxt
