// Small tools over raw file descriptors, for the code that keeps folders and lock files by
// descriptor (the process's temporary folders, the engine-run markers).
#pragma once

#include <string>
#include <vector>

namespace hxc {

// Closes a descriptor when it goes out of scope unless released.
class OwnedDescriptor {
public:
  explicit OwnedDescriptor(int descriptor = -1) : _descriptor(descriptor) {}
  ~OwnedDescriptor();
  OwnedDescriptor(OwnedDescriptor const&) = delete;
  OwnedDescriptor& operator=(OwnedDescriptor const&) = delete;

  [[nodiscard]] int get() const { return _descriptor; }
  [[nodiscard]] int release() {
    int const descriptor = _descriptor;
    _descriptor = -1;
    return descriptor;
  }

private:
  int _descriptor;
};

// Takes the descriptor's exclusive flock, waiting for it or not; interruptions are retried.
[[nodiscard]] bool lockDescriptorExclusively(int descriptor, bool wait);

// Twelve hexadecimal digits from the kernel's random source (the process id and the time where
// it gives none), for names that must not collide.
[[nodiscard]] std::string randomHexSuffix();

// The names in a folder (held by descriptor) that start with the prefix, in listing order; none
// when the folder cannot be listed. The descriptor stays open and usable.
[[nodiscard]] std::vector<std::string> folderEntriesWithPrefix(int folder, char const* prefix);

} // namespace hxc
