// zd::BoundedTranscript: the part of a run's transcript the application keeps, shows and parses.
// A transcript is as long as the run made it (a document may write gigabytes to it); past a size
// only its head and its tail are kept, each cut at a line boundary, with one line between them
// saying how much was left out and where the whole file is. The file itself is never changed.
//
// The bytes are read a block at a time from a reader of the file's bytes (a write-layer file,
// a file on the disk), so at most the kept bytes are ever in memory.
//
// Offsets of the transcript (where the engine saved its states) map to offsets of the kept text:
// the head's stay, the tail's move back by what was left out, the left-out part's have none.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/core/String.h"

namespace hxt {
class WrittenBytes;
}

namespace zd {

class BoundedTranscript {
public:
  // A transcript of more than limit bytes keeps its first head bytes and its last tail bytes
  // (fewer: the cut goes back to the end of a line in the head, on to the start of one in the
  // tail).
  struct Bounds {
    uint64_t limit;
    uint64_t head;
    uint64_t tail;
  };
  static constexpr Bounds kDefaultBounds{uint64_t(16) << 20, uint64_t(8) << 20, uint64_t(8) << 20};
  // Replaces the bounds of the process (for tests that show the cut with small transcripts); the
  // former ones.
  static Bounds setBounds(Bounds bounds);
  [[nodiscard]] static Bounds bounds();

  // Copies up to count bytes from offset on into the buffer; the number copied, fewer only at the
  // end or when the bytes cannot be read.
  using ReadAt = std::function<uint64_t(uint64_t offset, void* buffer, uint64_t count)>;
  // The kept part of a transcript of size bytes, named fileName in the marker line. A read that
  // gives fewer bytes than asked ends that part there.
  [[nodiscard]] static BoundedTranscript read(uint64_t size, ReadAt const& readAt,
                                              hxc::String const& fileName);
  [[nodiscard]] static BoundedTranscript readWrittenBytes(hxt::WrittenBytes const& bytes,
                                                          hxc::String const& fileName);
  // Of the file at the path; none when it cannot be opened.
  [[nodiscard]] static std::optional<BoundedTranscript> readPath(hxc::String const& path);

  // The line put where bytes were left out (ending in a newline).
  [[nodiscard]] static std::string markerLine(uint64_t leftOut, hxc::String const& fileName);

  // Where the kept text has the byte at the transcript's offset (or, for the offset of the
  // transcript's end, that end); none for an offset in the part left out.
  [[nodiscard]] std::optional<uint64_t> keptOffset(uint64_t offset) const;
  [[nodiscard]] bool isWhole() const { return leftOut == 0; }

  std::string bytes;       // the head, the marker line and the tail; or the whole transcript
  uint64_t headLength = 0; // bytes of the head (the whole transcript when nothing was left out)
  uint64_t leftOut = 0;    // bytes of the transcript not kept
  uint64_t markerLength = 0;
};

} // namespace zd
