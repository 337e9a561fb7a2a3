// The kept part of a run's transcript: its head and tail past a size, read a block at a time.
#include "core/typeset/BoundedTranscript.h"

#include <algorithm>
#include <fstream>
#include <mutex>

#include "common/core/RegularFile.h"
#include "tex/files/WrittenBytes.h"

namespace zd {

namespace {

constexpr uint64_t kBlock = uint64_t(1) << 20;

std::mutex& boundsMutex() {
  static std::mutex mutex;
  return mutex;
}

BoundedTranscript::Bounds& currentBounds() {
  static BoundedTranscript::Bounds bounds = BoundedTranscript::kDefaultBounds;
  return bounds;
}

// Appends the bytes from offset to end, a block at a time; false when a read gives fewer bytes
// than asked (what was given is kept).
bool appendRange(std::string& into, BoundedTranscript::ReadAt const& readAt, uint64_t offset,
                 uint64_t end) {
  while (offset < end) {
    uint64_t const want = std::min(kBlock, end - offset);
    size_t const at = into.size();
    into.resize(at + want);
    uint64_t const got = std::min(want, readAt(offset, into.data() + at, want));
    into.resize(at + got);
    if (got < want) {
      return false;
    }
    offset += got;
  }
  return true;
}

} // namespace

BoundedTranscript::Bounds BoundedTranscript::setBounds(Bounds bounds) {
  std::lock_guard<std::mutex> lock(boundsMutex());
  return std::exchange(currentBounds(), bounds);
}

BoundedTranscript::Bounds BoundedTranscript::bounds() {
  std::lock_guard<std::mutex> lock(boundsMutex());
  return currentBounds();
}

std::string BoundedTranscript::markerLine(uint64_t leftOut, hxc::String const& fileName) {
  return "[Zendri: " +
         hxc::String::stringFromFileSize(static_cast<int64_t>(leftOut)).getStdString() +
         " of this log are not shown; the whole log is " + fileName.getStdString() +
         " in the intermediate folder]\n";
}

BoundedTranscript BoundedTranscript::read(uint64_t size, ReadAt const& readAt,
                                          hxc::String const& fileName) {
  Bounds const b = bounds();
  BoundedTranscript kept;
  if (size <= b.limit || b.head + b.tail >= size) {
    (void)appendRange(kept.bytes, readAt, 0, size);
    kept.headLength = kept.bytes.size();
    return kept;
  }
  // The head ends after its last newline (a head of one line is cut where the bound falls).
  std::string head;
  bool const headRead = appendRange(head, readAt, 0, b.head);
  if (size_t const newline = head.rfind('\n'); headRead && newline != std::string::npos) {
    head.resize(newline + 1);
  }
  // The tail starts at the start of a line: after the first newline in it, unless the byte before
  // it ends a line already (a tail of one line is cut where the bound falls).
  uint64_t tailStart = size - b.tail;
  std::string tail;
  char before = '\0';
  (void)readAt(tailStart - 1, &before, 1);
  bool const tailRead = appendRange(tail, readAt, tailStart, size);
  if (before != '\n') {
    if (size_t const newline = tail.find('\n');
        newline != std::string::npos && newline + 1 < tail.size()) {
      tail.erase(0, newline + 1);
      tailStart += newline + 1;
    }
  }
  (void)tailRead;
  kept.headLength = head.size();
  kept.leftOut = tailStart - head.size();
  std::string marker = markerLine(kept.leftOut, fileName);
  if (!head.empty() && head.back() != '\n') {
    marker.insert(marker.begin(), '\n');
  }
  kept.markerLength = marker.size();
  kept.bytes.reserve(head.size() + marker.size() + tail.size());
  kept.bytes.append(head).append(marker).append(tail);
  return kept;
}

BoundedTranscript BoundedTranscript::readWrittenBytes(hxt::WrittenBytes const& bytes,
                                                      hxc::String const& fileName) {
  return read(
      bytes.size(),
      [&bytes](uint64_t offset, void* buffer, uint64_t count) {
        return bytes.read(offset, buffer, count);
      },
      fileName);
}

std::optional<BoundedTranscript> BoundedTranscript::readPath(hxc::String const& path) {
  if (!hxc::nonRegularFileKindAtPath(path.getStdString().c_str()).empty()) {
    return std::nullopt; // a transcript is a file: a named pipe there would block the open
  }
  std::ifstream file(path.getStdString(), std::ios::binary | std::ios::ate);
  if (!file) {
    return std::nullopt;
  }
  auto const end = file.tellg();
  if (end < 0) {
    return std::nullopt;
  }
  auto const readAt = [&file](uint64_t offset, void* buffer, uint64_t count) -> uint64_t {
    file.clear();
    if (!file.seekg(static_cast<std::streamoff>(offset))) {
      return 0;
    }
    file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<uint64_t>(file.gcount());
  };
  return read(static_cast<uint64_t>(end), readAt, path.lastPathComponent());
}

std::optional<uint64_t> BoundedTranscript::keptOffset(uint64_t offset) const {
  if (offset <= headLength) {
    return offset;
  }
  if (offset < headLength + leftOut) {
    return std::nullopt;
  }
  return offset - leftOut + markerLength;
}

} // namespace zd
