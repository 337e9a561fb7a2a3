// hxt::SpillArena: one temporary file on the disk that holds the bytes of write-layer files that
// grew too large to be kept in memory (hxt::WrittenBytes), so that a run writing gigabytes keeps
// megabytes in memory.
//
// The file has no name: it is made unlinked (O_TMPFILE, or a fresh name removed at once) in the
// folder named by TMPDIR, else /tmp, readable by its owner only, and it disappears with the
// process however the process ends. Space is handed out at the file's end and never moved, so
// the bytes of a range never change once written; a range given back is punched out of the file
// (its disk blocks freed), and once nothing is held the file is emptied.
//
// Ownership: one arena per process (shared()), held by shared pointer by every range holder, so
// it outlives the last of them. Threads: any; the end and the count of held bytes are guarded by
// the arena's mutex, and the reads and writes themselves are positioned (pread, pwrite), so they
// need no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace hxt {

class SpillArena {
public:
  // The process's arena, made on first use; null when no temporary file can be made (every
  // later call tries again).
  [[nodiscard]] static std::shared_ptr<SpillArena> shared();

  // Takes ownership of an open, empty, readable and writable file.
  explicit SpillArena(int descriptor);
  ~SpillArena();
  SpillArena(SpillArena const&) = delete;
  SpillArena& operator=(SpillArena const&) = delete;

  // Writes the bytes into a new range at the file's end; its offset, or none when they could
  // not all be written (the range is then given back).
  [[nodiscard]] std::optional<uint64_t> store(void const* bytes, uint64_t count);
  // Reads count bytes of a range stored before; false when the system does not give them all.
  [[nodiscard]] bool load(uint64_t offset, void* buffer, uint64_t count) const;
  // Copies count bytes from offset on into the descriptor's file at its current position
  // (in the kernel where it can); false, with errno set, when a copy fails.
  [[nodiscard]] bool copyTo(uint64_t offset, uint64_t count, int descriptor) const;
  // Gives a range back: its blocks are freed.
  void release(uint64_t offset, uint64_t count);

  // Bytes in ranges not given back.
  [[nodiscard]] uint64_t heldBytes() const;

private:
  int _descriptor;
  mutable std::mutex _mutex;
  uint64_t _end = 0;  // guarded by _mutex: where the next range starts
  uint64_t _held = 0; // guarded by _mutex
};

} // namespace hxt
