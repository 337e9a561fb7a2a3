/*
 * Closes descriptors by scope, takes whole-file locks, makes random name parts and lists folder
 * entries by prefix; the functions share no state and leave the descriptors passed to them open.
 */
#include "common/system/Descriptors.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/core/Time.h"

namespace hxc {

OwnedDescriptor::~OwnedDescriptor() {
  if (_descriptor >= 0) {
    ::close(_descriptor);
  }
}

bool lockDescriptorExclusively(int descriptor, bool wait) {
  int result = 0;
  do {
    result = ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

std::string randomHexSuffix() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL ^ currentTimestamp();
  }
  static char const digits[] = "0123456789abcdef";
  std::string text;
  // Takes the lowest four bits first, so a value of 0x1A gives "a1" and ten zeros; the upper 16 of
  // the 64 bits go unused.
  for (int i = 0; i < 12; ++i, value >>= 4) {
    text.push_back(digits[value & 15]);
  }
  return text;
}

std::vector<std::string> folderEntriesWithPrefix(int folder, char const* prefix) {
  std::vector<std::string> names;
  // closedir also closes the stream's descriptor, so a duplicate is handed over. Both share one
  // read position, hence the rewind before listing.
  int const copy = ::dup(folder);
  DIR* const stream = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (stream == nullptr) {
    if (copy >= 0) {
      ::close(copy);
    }
    return names;
  }
  ::rewinddir(stream);
  while (dirent const* entry = ::readdir(stream)) {
    std::string const name = entry->d_name;
    if (name.rfind(prefix, 0) == 0) {
      names.push_back(name);
    }
  }
  ::closedir(stream);
  return names;
}

} // namespace hxc
