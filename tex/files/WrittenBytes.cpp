// hxt::WrittenBytes: a write-layer file's bytes, in memory or in the spill arena.
#include "tex/files/WrittenBytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include <unistd.h>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/core/String.h"
#include "common/core/Writer.h"
#include "common/system/FileUtilities.h"
#include "tex/files/SpillArena.h"

namespace hxt {

namespace {

// Keeps a file's bytes in one memory block until it grows too large, then in ranges of the spill
// arena followed by a tail in memory. append() and settle() decide when bytes go to the disk; once
// there, a file does not come back to memory. Reads join the ranges and the tail, so callers see
// one run of bytes in either state. This counter sums what all objects hold in memory, and the
// memory budget is checked against it.
std::atomic<uint64_t> gWrittenBytesInMemory{0};

// Each limit is atomic by itself, not the four together: an append running during setLimits may
// see some old and some new values.
struct WrittenBytesLimits {
  std::atomic<uint64_t> fileLimit{WrittenBytes::kDefaultLimits.fileLimit};
  std::atomic<uint64_t> smallFile{WrittenBytes::kDefaultLimits.smallFile};
  std::atomic<uint64_t> memoryBudget{WrittenBytes::kDefaultLimits.memoryBudget};
  std::atomic<uint64_t> tailLimit{WrittenBytes::kDefaultLimits.tailLimit};
};

WrittenBytesLimits& writtenBytesLimits() {
  static WrittenBytesLimits limits;
  return limits;
}

// What goes through user space at a time when the bytes on the disk are read in order.
constexpr uint64_t kWrittenBytesChunk = uint64_t(1) << 20;

// Must be called right after the failed call, while errno is still its own.
std::shared_ptr<hxc::BaseError<>> writtenBytesSystemError(char const* what) {
  return hxc::makeError(hxc::String("WrittenBytes::writeToDescriptor: ") + what + ": " + std::strerror(errno));
}

} // namespace

// The former limits are returned so that a caller can put them back.
WrittenBytes::Limits WrittenBytes::setLimits(Limits limits) {
  WrittenBytesLimits& current = writtenBytesLimits();
  Limits const former{current.fileLimit.exchange(limits.fileLimit), current.smallFile.exchange(limits.smallFile),
                      current.memoryBudget.exchange(limits.memoryBudget), current.tailLimit.exchange(limits.tailLimit)};
  return former;
}

uint64_t WrittenBytes::bytesInMemory() {
  return gWrittenBytesInMemory.load(std::memory_order_relaxed);
}

WrittenBytes::Range::Range(std::shared_ptr<SpillArena> arena_, uint64_t offset_, uint64_t length_)
    : arena(std::move(arena_)), offset(offset_), length(length_) {}

// Pieces share a range by pointer, so the space is given back only when the last file holding it
// lets go.
WrittenBytes::Range::~Range() {
  arena->release(offset, length);
}

WrittenBytes::WrittenBytes() : _memory(std::make_shared<hxc::Data>()) {}

// The block is shared with the caller, not copied: while the file stays in memory, an append grows
// the caller's data too. Null gives an empty file.
WrittenBytes::WrittenBytes(std::shared_ptr<hxc::Data> data)
    : _memory(data ? std::move(data) : std::make_shared<hxc::Data>()) {
  _countMemory(_memory->size());
}

WrittenBytes::~WrittenBytes() {
  _countMemory(0);
}

uint64_t WrittenBytes::size() const {
  return _onDisk ? _rangeBytes + _tail.size() : _memory->size();
}

// Corrects the global counter by the difference from what this object last reported. The values
// are unsigned, hence two branches: from 100 to 40 subtracts 60.
void WrittenBytes::_countMemory(uint64_t newHeld) {
  if (newHeld >= _counted) {
    gWrittenBytesInMemory.fetch_add(newHeld - _counted, std::memory_order_relaxed);
  } else {
    gWrittenBytesInMemory.fetch_sub(_counted - newHeld, std::memory_order_relaxed);
  }
  _counted = newHeld;
}

// Members change only after the store has succeeded, so on false the file is still whole in
// memory. An empty file moves without a piece.
bool WrittenBytes::_moveToDisk() {
  std::shared_ptr<SpillArena> arena = SpillArena::shared();
  if (!arena) {
    return false;
  }
  uint64_t const size = _memory->size();
  std::vector<Piece> pieces;
  if (size > 0) {
    std::optional<uint64_t> const offset = arena->store(_memory->ptr(), size);
    if (!offset) {
      return false;
    }
    pieces.push_back(Piece{0, std::make_shared<Range>(std::move(arena), *offset, size)});
  }
  _pieces = std::move(pieces);
  _rangeBytes = size;
  _tail.clear();
  _memory.reset();
  _onDisk = true;
  // In memory _retryAt is compared with the file's size, on the disk with the tail's, so the old
  // value must not carry over.
  _retryAt = 0;
  _countMemory(0);
  return true;
}

bool WrittenBytes::_storeTail() {
  if (_tail.empty()) {
    return true;
  }
  std::shared_ptr<SpillArena> arena = _pieces.empty() ? SpillArena::shared() : _pieces.back().range->arena;
  std::optional<uint64_t> const offset = arena ? arena->store(_tail.data(), _tail.size()) : std::nullopt;
  if (!offset) {
    return false;
  }
  // Each piece starts where the one before it ends, which keeps the list sorted and without gaps;
  // _readRanges relies on both.
  _pieces.push_back(Piece{_rangeBytes, std::make_shared<Range>(std::move(arena), *offset, _tail.size())});
  _rangeBytes += _tail.size();
  // The tail's capacity is kept for the next bytes.
  _tail.clear();
  _retryAt = 0;
  return true;
}

void WrittenBytes::append(void const* bytes, uint64_t count) {
  if (count == 0) {
    return;
  }
  WrittenBytesLimits const& limits = writtenBytesLimits();
  if (!_onDisk) {
    uint64_t const grown = _memory->size() + count;
    // A file is large above fileLimit by itself, or above smallFile when all files together would
    // pass the budget. Smaller files stay in memory here whatever the total.
    bool const large = grown > limits.fileLimit.load(std::memory_order_relaxed) ||
                       (grown > limits.smallFile.load(std::memory_order_relaxed) &&
                        bytesInMemory() + count > limits.memoryBudget.load(std::memory_order_relaxed));
    if (large && grown >= _retryAt && !_moveToDisk()) {
      _retryAt = grown * 2; // no arena, or a full disk: tried again once the file has doubled
    }
    // After a successful move the new bytes have not been stored yet; they go on to the tail
    // below.
    if (!_onDisk) {
      _memory->appendBytes(bytes, count);
      _countMemory(_memory->size());
      return;
    }
  }
  uint64_t const tailLimit = limits.tailLimit.load(std::memory_order_relaxed);
  if (_tail.capacity() < tailLimit) {
    _tail.reserve(tailLimit);
  }
  auto const* from = static_cast<uint8_t const*>(bytes);
  _tail.insert(_tail.end(), from, from + count);
  // After a failed store the tail must double before the next try: failing at 3 MB, it waits for 6
  // MB, so a full disk is not asked at every append.
  if (_tail.size() >= std::max(tailLimit, _retryAt) && !_storeTail()) {
    _retryAt = _tail.size() * 2;
  }
  // Capacity is counted, not size, since reserved room takes memory too.
  _countMemory(_tail.capacity());
}

void WrittenBytes::settle() {
  if (_onDisk) {
    if (_storeTail()) {
      // A new vector is assigned because clear() would keep the room.
      _tail = std::vector<uint8_t>(); // its room too
      _countMemory(0);
    }
    return;
  }
  uint64_t const size = _memory->size();
  // Only the budget counts here, so a file below smallFile can move as well.
  if (size > 0 && bytesInMemory() > writtenBytesLimits().memoryBudget.load(std::memory_order_relaxed)) {
    (void)_moveToDisk(); // kept in memory when the disk refuses
  }
}

uint64_t WrittenBytes::_readRanges(uint64_t offset, uint8_t* into, uint64_t count) const {
  // The last piece that starts at or before the offset.
  auto piece = std::upper_bound(_pieces.begin(), _pieces.end(), offset,
                                [](uint64_t at, Piece const& candidate) { return at < candidate.start; });
  if (piece == _pieces.begin()) {
    return 0;
  }
  --piece;
  uint64_t done = 0;
  for (; done < count && piece != _pieces.end(); ++piece) {
    // Beyond the first piece this is 0. With pieces at 0 (100 bytes) and 100 (50 bytes), offset
    // 120 starts 20 into the second and takes at most 30 there.
    uint64_t const within = offset + done - piece->start;
    uint64_t const take = std::min(count - done, piece->range->length - within);
    if (!piece->range->arena->load(piece->range->offset + within, into + done, take)) {
      // A temporary file that fails to give its bytes back is a fault of the disk: said once,
      // and the reader sees the file end there.
      static std::atomic<bool> said{false};
      if (!said.exchange(true)) {
        hxc::cerr << "WrittenBytes::read: the spill file did not give back its bytes: " << std::strerror(errno)
                  << std::endl;
      }
      return done;
    }
    done += take;
  }
  return done;
}

uint64_t WrittenBytes::read(uint64_t offset, void* buffer, uint64_t count) const {
  uint64_t const size = this->size();
  if (offset >= size) {
    return 0;
  }
  // Compared by subtraction, so a huge count cannot overflow offset + count.
  count = std::min(count, size - offset);
  auto* into = static_cast<uint8_t*>(buffer);
  if (!_onDisk) {
    std::memcpy(into, _memory->ptr() + offset, count);
    return count;
  }
  uint64_t done = 0;
  if (offset < _rangeBytes) {
    uint64_t const fromRanges = std::min(count, _rangeBytes - offset);
    done = _readRanges(offset, into, fromRanges);
    // Stops at the gap; going on would put tail bytes where range bytes are missing.
    if (done < fromRanges) {
      return done;
    }
  }
  if (done < count) {
    // With 150 bytes in ranges, reading 50 from offset 120 takes 30 there, then 20 from tail
    // position 120 + 30 - 150 = 0.
    std::memcpy(into + done, _tail.data() + (offset + done - _rangeBytes), count - done);
  }
  return count;
}

// In memory this is the live block itself, which later appends change; from the disk it is a fresh
// copy, or null when not all bytes could be read.
std::shared_ptr<hxc::Data> WrittenBytes::data() const {
  if (!_onDisk) {
    return _memory;
  }
  uint64_t const size = this->size();
  auto whole = std::make_shared<hxc::Data>(nullptr, size);
  if (read(0, whole->ptr(), size) != size) {
    return nullptr;
  }
  return whole;
}

std::shared_ptr<WrittenBytes> WrittenBytes::copy() const {
  auto copy = std::make_shared<WrittenBytes>();
  if (!_onDisk) {
    copy->_memory = std::make_shared<hxc::Data>(*_memory);
    copy->_countMemory(copy->_memory->size());
    return copy;
  }
  // On the disk _memory is null, so the empty block made by the constructor is dropped.
  copy->_memory.reset();
  copy->_onDisk = true;
  // The ranges are shared, not copied. That holds because stored bytes never change and each file
  // adds later pieces to its own list.
  copy->_pieces = _pieces;
  copy->_rangeBytes = _rangeBytes;
  copy->_tail = _tail;
  copy->_countMemory(copy->_tail.capacity());
  return copy;
}

bool WrittenBytes::isPrefixOf(WrittenBytes const& other) const {
  uint64_t const size = this->size();
  if (other.size() < size) {
    return false;
  }
  if (!_onDisk && !other._onDisk) {
    // An empty file is a prefix of any other; the size test comes first so that memcmp is not
    // given the pointer of an empty block.
    return size == 0 || std::memcmp(_memory->ptr(), other._memory->ptr(), size) == 0;
  }
  std::vector<uint8_t> mine(std::min(size, kWrittenBytesChunk));
  std::vector<uint8_t> theirs(mine.size());
  for (uint64_t offset = 0; offset < size;) {
    uint64_t const chunk = std::min<uint64_t>(size - offset, mine.size());
    // A read that falls short counts as a difference, so true means that all the bytes were
    // compared.
    if (read(offset, mine.data(), chunk) != chunk || other.read(offset, theirs.data(), chunk) != chunk ||
        std::memcmp(mine.data(), theirs.data(), chunk) != 0) {
      return false;
    }
    offset += chunk;
  }
  return true;
}

bool WrittenBytes::writeTo(hxc::Writer& writer) const {
  uint64_t const size = this->size();
  if (!_onDisk) {
    return size == 0 || writer.writeData(_memory->ptr(), size);
  }
  // At most one chunk is held at a time: a file of 2.5 MiB goes out as 1, 1 and 0.5 MiB. After a
  // failure the writer already has the earlier chunks.
  std::vector<uint8_t> buffer(std::min(size, kWrittenBytesChunk));
  for (uint64_t offset = 0; offset < size;) {
    uint64_t const chunk = std::min<uint64_t>(size - offset, buffer.size());
    if (read(offset, buffer.data(), chunk) != chunk || !writer.writeData(buffer.data(), chunk)) {
      return false;
    }
    offset += chunk;
  }
  return true;
}

std::shared_ptr<hxc::BaseError<>> WrittenBytes::writeToDescriptor(int descriptor) const {
  if (!_onDisk) {
    if (!hxc::writeAllToDescriptor(descriptor, _memory->ptr(), _memory->size())) {
      return writtenBytesSystemError("cannot write");
    }
    return nullptr;
  }
  // The pieces go first, in order, then the tail, each continuing at the descriptor's position. On
  // an error the part already written stays there.
  for (Piece const& piece : _pieces) {
    if (!piece.range->arena->copyTo(piece.range->offset, piece.range->length, descriptor)) {
      return writtenBytesSystemError("cannot copy from the spill file");
    }
  }
  if (!hxc::writeAllToDescriptor(descriptor, _tail.data(), _tail.size())) {
    return writtenBytesSystemError("cannot write");
  }
  return nullptr;
}

} // namespace hxt
