// zd::FileSystemItem: one file or folder, named by the identifier of the file system that holds
// it and a path within that file system; zd::FileSystemItemMetadata: what a file system reports
// about an existing item.
//
// Items are made by a shared allocation followed by safeInit and passed by shared pointer. They
// carry no lock: after creation only ensurePathDoesNotContainMountLocation and the first call of
// identifier write to them; the identifier text is published once under a call_once, so items
// shared between threads may ask for it at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"

namespace zd {

class FileSystemItem : public hxc::JSONSerialisable {
public:
  enum ESortCriterion : int32_t {
    pathAscending = 0,
    pathDescending = 1,
    nameAscending = 2,
    nameDescending = 3,
  };

  FileSystemItem() = default;
  FileSystemItem(FileSystemItem const&) = delete;
  FileSystemItem& operator=(FileSystemItem const&) = delete;

  void safeInit(hxc::String const& path, hxc::String const& fileSystemIdentifier);

  // {"path": ..., "file_system": ...}, as stored; the cached identifier is not written.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Reads "path", then "file_system"; the path is set (empty on failure) before the first
  // error returns, so a failed read leaves a visible trace.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  // Drops the mount location from the front of the path when the path begins with it (plain
  // text, not whole components). The cached identifier is kept.
  void ensurePathDoesNotContainMountLocation(hxc::String const& mountLocation);

  // "[" + file-system identifier + "]" joined with the path; computed once per item.
  [[nodiscard]] hxc::String identifier();
  // The item of the folder above; null for the root item (empty path).
  [[nodiscard]] std::shared_ptr<FileSystemItem> parent() const;

  [[nodiscard]] bool operator==(FileSystemItem const& other) const;

  // Same pointers, grouped by lower-cased key (name or path) with equal keys kept in input
  // order; any other criterion keeps the input order.
  [[nodiscard]] static std::vector<std::shared_ptr<FileSystemItem>> sort(
      std::vector<std::shared_ptr<FileSystemItem>> const& items, ESortCriterion criterion);

  hxc::String path;
  hxc::String fileSystemIdentifier;

private:
  hxc::String _cachedIdentifier;
  std::once_flag _identifierOnce;
};

// An item with the given path and file-system identifier.
[[nodiscard]] std::shared_ptr<FileSystemItem> makeFileSystemItem(hxc::String const& path,
                                                                 hxc::String const& fileSystemIdentifier);

// The item's identifier, or "(nullptr)".
std::ostream& operator<<(std::ostream& stream, std::shared_ptr<FileSystemItem> const& item);

class FileSystemItemMetadata {
public:
  void safeInit(bool isDirectory, int64_t modificationDate, int64_t size);

  bool isDirectory = false;
  int64_t modificationDate = 0; // whole seconds since 1970-01-01 00:00 UTC
  int64_t size = 0;             // bytes
};

} // namespace zd
