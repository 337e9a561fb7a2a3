// hxc::FileStamp: which version of a file is on disk, as finely as the system tells; made by
// fileStamp and fileStampOfDescriptor (FileUtilities.h). A plain value, copied freely.
#pragma once

#include <cstdint>

namespace hxc {

// Which version of a file is on disk, as finely as the system tells: the file's identity (a
// rename over the path replaces it, an in-place write keeps it), its size and its modification
// time to the nanosecond. Two stamps that differ mean another version; equal stamps may still
// hide a rewrite within the file system's clock tick that kept the size, so a caller that must
// know compares the bytes as well. A path that cannot be examined gives a stamp that does not
// exist (all such stamps are equal).
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(FileStamp const&) const = default;
};

} // namespace hxc
