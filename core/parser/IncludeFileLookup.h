// zd::IncludeFileLookup: finds the file an include command means. It searches the project's
// search folders for the include file type, then an optional root folder, trying in each the
// name as written and then the name with each extension of the type; the first file that exists
// wins, unless the user ignores its extension.
//
// It never reads the disk per candidate: each folder is listed once through its file system's
// cached, watched listing, and a folder that cannot be listed is not asked again for 60 seconds.
// Names compare exactly, letter case included.
//
// An include never reaches outside the project: a candidate is normalised ("." and ".." taken
// away) and accepted only when it lies, component by component, inside the project folder or a
// registered search folder, after symbolic links are followed on local disks. "../x", absolute
// paths elsewhere and links that lead out are "not found".
//
// Not thread-safe: the owner (the workspace's subfile cache) calls it under its own mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/core/String.h"
#include "core/filesystems/FileSystem.h"
#include "core/workspace/SearchPaths.h"

namespace zd {

class FileSystemItem;

// What the lookup needs of its workspace.
class IncludeFileLookupDelegate {
public:
  virtual ~IncludeFileLookupDelegate() = default;
  [[nodiscard]] virtual std::shared_ptr<SearchPaths> searchPaths() = 0;
  // The folder of the project; includes resolve inside it or inside a registered search folder.
  [[nodiscard]] virtual std::shared_ptr<FileSystemItem> projectFolder() = 0;
};

class IncludeFileLookup {
public:
  static constexpr int64_t kMissingFolderRetrySeconds = 60;

  void safeInit(std::weak_ptr<IncludeFileLookupDelegate> delegate);
  // Seconds since the epoch; tests set their own clock.
  void setClock(std::function<int64_t()> clock) { _clock = std::move(clock); }

  // The found file, or null (empty name, no delegate, not found, outside the project and the
  // search folders, or an ignored extension).
  [[nodiscard]] std::shared_ptr<FileSystemItem> filePathForOfTypeSupplementaryPathEnableCreation(
      hxc::String const& name, EZDDocumentIncludeFileType type, std::shared_ptr<FileSystemItem> const& rootFolder);
  [[nodiscard]] std::shared_ptr<FileSystemItem> containsFileAtPathWithExtensions(
      std::shared_ptr<FileSystemItem> const& folder, hxc::String const& name, std::vector<hxc::String> const& extensions);
  [[nodiscard]] bool checkFileExists(std::shared_ptr<FileSystemItem> const& item);
  [[nodiscard]] std::shared_ptr<FileSystem::CachedFolder> cachedFolderForItem(std::shared_ptr<FileSystemItem> const& folder);
  void clearCache();

  [[nodiscard]] static std::vector<hxc::String> orderedExtensionsForType(EZDDocumentIncludeFileType type);
  // The user ignores the path's extension (letter case ignored).
  [[nodiscard]] static bool pathIsSuppressed(hxc::String const& path);
  // "." and empty components dropped, ".." taking away the component before it; nullopt-like
  // empty answer with ok false when ".." climbs above the start.
  [[nodiscard]] static std::pair<hxc::String, bool> normalisedPath(hxc::String const& path);
  // Whether the path lies at or below the folder, compared component by component.
  [[nodiscard]] static bool pathIsAtOrBelowFolder(hxc::String const& path, hxc::String const& folder);

private:
  // Whether the candidate (same file system) lies inside one of the allowed folders.
  [[nodiscard]] bool candidateIsAllowed(std::shared_ptr<FileSystem> const& fileSystem, hxc::String const& candidate);

  std::weak_ptr<IncludeFileLookupDelegate> _delegate;
  std::function<int64_t()> _clock;
  std::vector<std::shared_ptr<FileSystemItem>> _allowedFolders; // for the lookup in progress
  std::map<hxc::String, std::shared_ptr<FileSystem::CachedFolder>> _folderListings;
  std::map<hxc::String, int64_t> _missingFolders;
};

} // namespace zd
