// zd::VirtualisedFileSystemController: the back end of a virtualised file system. It holds the
// files and folders (the file system keeps no listing of its own) and opens edit sessions on
// files. Its paths are relative, the empty path being the root; the first component names a
// top-level folder (for the cloud projects, a project).
//
// Every operation but openFile answers before it returns; openFile may complete before or after
// it returns, on any thread. A controller must accept calls from any thread; the file system
// never calls it while holding a lock of its own, so the controller may call back into the file
// system from inside any operation or completion.
//
// metadataAtPath, folderExistsAtPath and fileExistsAtPath are built on listFolder. Entries whose
// names are not plain names (empty, ".", "..", holding "/" or NUL) are never taken as items.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "core/filesystems/FileSystemErrors.h"
#include "core/filesystems/VirtualisedFileSystemEditSession.h"

namespace zd {

class VirtualisedFileSystemController {
public:
  enum EEntryKind : int32_t { folder = 0, file = 1 };

  // A number of this value is absent.
  static constexpr int64_t kAbsentNumber = std::numeric_limits<int64_t>::max();

  struct FolderEntry {
    hxc::String name; // the entry's last path component
    int64_t size = kAbsentNumber;
    int64_t modificationDate = kAbsentNumber; // seconds since 1970
    EEntryKind kind = folder;
  };

  struct EntryMetadata {
    int64_t size = 0;
    int64_t modificationDate = 0;
    EEntryKind kind = folder;
  };

  using EventHandler = std::function<void(VirtualisedFileSystemEditSession::EventType)>;
  using OpenCompletion =
      std::function<void(std::shared_ptr<VirtualisedFileSystemEditSession>,
                         std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>>)>;
  using ListResult =
      std::pair<std::shared_ptr<hxc::BaseError<EFileSystemListResult>>, std::vector<FolderEntry>>;

  [[nodiscard]] virtual hxc::String fileSystemId() = 0;
  // An empty file, or a folder, whose parent folder must exist.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>>
  createFile(hxc::String const& path) = 0;
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>>
  createFolder(hxc::String const& path) = 0;
  // A file, or a folder with everything in it.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<EFileSystemDeleteResult>>
  deleteEntity(hxc::String const& path) = 0;
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<EFileSystemMoveResult>>
  moveEntity(hxc::String const& fromPath, hxc::String const& toPath) = 0;
  // Starts opening a session and returns. The completion is called exactly once, with a session
  // and no error or an error and no session; the event handler while the session is open.
  virtual void openFile(hxc::String const& path, EventHandler const& eventHandler,
                        OpenCompletion const& completion) = 0;
  // Ends a session; a null session or one already closed changes nothing.
  virtual void closeFile(std::shared_ptr<VirtualisedFileSystemEditSession> session) = 0;
  virtual void waitUntilIdle() = 0;
  // Releases what the controller holds for the account that was signed out.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> cleanupAfterUnlinking() = 0;
  // The entries of the folder in the controller's order; the empty path lists the root. With an
  // error the entries are ignored.
  [[nodiscard]] virtual ListResult listFolder(hxc::String const& path) = 0;

  // The root (the empty path) is a folder of size and date 0. Otherwise the simplified path's
  // parent is listed and the first entry of the same name (exactly, letter case included)
  // answers; nothing when the listing fails or holds no such entry.
  [[nodiscard]] std::optional<EntryMetadata> metadataAtPath(hxc::String path);
  [[nodiscard]] bool folderExistsAtPath(hxc::String const& path);
  [[nodiscard]] bool fileExistsAtPath(hxc::String const& path);

  // Whether a listed name can name an item: not empty, not "." or "..", without "/" or NUL.
  [[nodiscard]] static bool isPlainEntryName(hxc::String const& name);

protected:
  VirtualisedFileSystemController() = default;
  ~VirtualisedFileSystemController() = default;
};

} // namespace zd
