// hxt::SpillArena: the unnamed temporary file behind large write-layer files.
#include "tex/files/SpillArena.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/system/FileUtilities.h"

namespace hxt {

namespace {

// The folder temporary files go to, as the system's tools choose it.
std::string spillFolder() {
  char const* const named = std::getenv("TMPDIR");
  return named != nullptr && named[0] != '\0' ? std::string(named) : std::string("/tmp");
}

// An open, empty file that no name leads to; -1 when none can be made.
int spillFileWithoutName() {
  std::string const folder = spillFolder();
#ifdef O_TMPFILE
  int const unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    return unnamed;
  }
#endif
  // File systems without unnamed files: a fresh name, removed as soon as the file is open.
  std::string pattern = folder + "/zendri-spill-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int const named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) {
    (void)::unlink(name.data());
  }
  return named;
}

// Kept while the bytes move through user space (a copy the kernel cannot make itself).
constexpr uint64_t kSpillCopyChunk = uint64_t(1) << 20;

} // namespace

std::shared_ptr<SpillArena> SpillArena::shared() {
  static std::mutex mutex;
  static std::shared_ptr<SpillArena> arena;
  std::lock_guard lock(mutex);
  if (!arena) {
    int const descriptor = spillFileWithoutName();
    if (descriptor >= 0) {
      arena = std::make_shared<SpillArena>(descriptor);
    }
  }
  return arena;
}

SpillArena::SpillArena(int descriptor) : _descriptor(descriptor) {}

SpillArena::~SpillArena() {
  if (_descriptor >= 0) {
    (void)::close(_descriptor);
  }
}

std::optional<uint64_t> SpillArena::store(void const* bytes, uint64_t count) {
  uint64_t offset = 0;
  {
    std::lock_guard lock(_mutex);
    offset = _end;
    _end += count;
    _held += count;
  }
  auto const* from = static_cast<char const*>(bytes);
  uint64_t done = 0;
  while (done < count) {
    ssize_t const written = ::pwrite(_descriptor, from + done, count - done, static_cast<off_t>(offset + done));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      release(offset, count);
      return std::nullopt;
    }
    done += static_cast<uint64_t>(written);
  }
  return offset;
}

bool SpillArena::load(uint64_t offset, void* buffer, uint64_t count) const {
  auto* into = static_cast<char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    ssize_t const read = ::pread(_descriptor, into + done, count - done, static_cast<off_t>(offset + done));
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read <= 0) {
      return false;
    }
    done += static_cast<uint64_t>(read);
  }
  return true;
}

bool SpillArena::copyTo(uint64_t offset, uint64_t count, int descriptor) const {
  auto from = static_cast<off_t>(offset);
  uint64_t left = count;
  // In the kernel first: no byte passes through this process.
  while (left > 0) {
    ssize_t const copied = ::copy_file_range(_descriptor, &from, descriptor, nullptr, left, 0);
    if (copied < 0 && errno == EINTR) {
      continue;
    }
    if (copied <= 0) {
      break;
    }
    left -= static_cast<uint64_t>(copied);
  }
  if (left == 0) {
    return true;
  }
  // File systems (or kernels) that cannot copy between these files: through a buffer.
  std::vector<char> buffer(std::min(left, kSpillCopyChunk));
  while (left > 0) {
    uint64_t const chunk = std::min<uint64_t>(left, buffer.size());
    if (!load(static_cast<uint64_t>(from), buffer.data(), chunk)) {
      errno = EIO;
      return false;
    }
    if (!hxc::writeAllToDescriptor(descriptor, buffer.data(), chunk)) {
      return false;
    }
    from += static_cast<off_t>(chunk);
    left -= chunk;
  }
  return true;
}

void SpillArena::release(uint64_t offset, uint64_t count) {
  if (count == 0) {
    return;
  }
  std::lock_guard lock(_mutex);
  _held -= std::min(_held, count);
  if (_held == 0) {
    // Nothing is held any more: the file starts again from nothing.
    if (::ftruncate(_descriptor, 0) == 0) {
      _end = 0;
    }
    return;
  }
#ifdef FALLOC_FL_PUNCH_HOLE
  (void)::fallocate(_descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(count));
#endif
}

uint64_t SpillArena::heldBytes() const {
  std::lock_guard lock(_mutex);
  return _held;
}

} // namespace hxt
