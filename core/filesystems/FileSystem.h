// zd::FileSystem: the abstract file system every document, folder and output goes through. A
// file system has an identity (identifier, title, mount location, root item), declares the
// operations every file system answers, and gives the defaults of those that have one: folder
// listings sorted by name, watchers and cached folders (FolderWatcher.cpp), copying, moving and
// duplicate naming (FileSystemCopy.cpp), and the coded errors (FileSystemErrors.cpp).
//
// Always owned by a shared pointer (copy, move and cachedFolderAtPath hand themselves on). The
// identity is written once by init and only read afterwards, so any thread may read it; each
// concrete file system says on which thread its completions run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "core/filesystems/FileSystemItem.h"

namespace zd {

class Image;

enum EFileBrowseAccessType : int32_t {
  notBrowsable = 0,
  revealInFinder = 1,
};

class FileSystem : public std::enable_shared_from_this<FileSystem> {
public:
  using Error = std::shared_ptr<hxc::BaseError<>>;
  using Item = std::shared_ptr<FileSystemItem>;
  using Items = std::vector<Item>;
  using ItemCompletion = std::function<void(Item, Error)>;
  using ErrorCompletion = std::function<void(Error)>;
  using DataCompletion = std::function<void(std::shared_ptr<hxc::Data>, Error)>;

  enum EErrorCode : int32_t {
    none = 0,
    unknown = 1,
    fileAlreadyExists = 2,
    failedToCreateFolder = 3,
    failedToCreateFile = 4,
    attemptingToOpenDirectoryAsFileFailed = 5,
    failedToWriteToDisk = 6,
    failedToCreateParentDirectory = 7,
    failedToCreateLocalCopy = 8,
    failedToDelete = 9,
    failedToDeleteOriginalFileAfterMove = 10,
    failedToDeleteLocalCopy = 11,
    failedToDuplicateFile = 12,
    failedToReadCorruptFile = 13,
    failedToDownloadFile = 14,
    failedToUploadFile = 15,
    failedToOpenDocument = 16,
    fileDoesNotExist = 17,
    zendriVanethError = 100,
  };

  // A value-less observable of one folder's changes. Concrete watchers derive from it.
  class FolderWatcher : public std::enable_shared_from_this<FolderWatcher> {
  public:
    FolderWatcher() = default;
    FolderWatcher(FolderWatcher const&) = delete;
    FolderWatcher& operator=(FolderWatcher const&) = delete;

    // Keeps the item (even a null one, which is refused) and makes the observable.
    [[nodiscard]] Error init(Item const& folderItem);
    [[nodiscard]] Item folderItem() const { return _folderItem; }
    [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> observable() const { return _observable; }

  protected:
    ~FolderWatcher() = default;

  private:
    Item _folderItem;
    std::shared_ptr<hxc::BaseObservable<>> _observable;
  };

  // The files (not folders) of one folder, by name, refreshed whenever its watcher fires. The
  // whole refresh runs under the mutex, so files() never sees a half-built list.
  class CachedFolder : public std::enable_shared_from_this<CachedFolder> {
  public:
    CachedFolder() = default;
    CachedFolder(CachedFolder const&) = delete;
    CachedFolder& operator=(CachedFolder const&) = delete;

    [[nodiscard]] Error init(std::shared_ptr<FolderWatcher> const& watcher,
                             std::shared_ptr<FileSystem> const& fileSystem);
    void update();
    [[nodiscard]] Items files();

  private:
    void _update();

    std::mutex _mutex;
    std::shared_ptr<FileSystem> _fileSystem;
    Items _files; // guarded by _mutex
    std::shared_ptr<FolderWatcher> _watcher;
    std::shared_ptr<hxc::Deferred> _observerToken;
  };

  static hxc::String const kIdentifierLocal;
  static hxc::String const kIdentifierVaneth;
  static hxc::String const kIdentifierICloud;
  static hxc::String const kIdentifierShared;
  static hxc::String const kIdentifierDropbox;

  FileSystem(FileSystem const&) = delete;
  FileSystem& operator=(FileSystem const&) = delete;

  // Stores the identity and makes the root item (the empty path). Always null.
  [[nodiscard]] Error init(hxc::String const& identifier, hxc::String const& title,
                           hxc::String const& mountLocation);

  [[nodiscard]] hxc::String identifier() const { return _identifier; }
  [[nodiscard]] hxc::String title() const { return _title; }
  [[nodiscard]] hxc::String mountLocation() const { return _mountLocation; }
  [[nodiscard]] Item rootItem() const { return _rootItem; }

  [[nodiscard]] bool itemExists(Item const& item);
  // (false, false) with the line "Item not created by the file system." for a path the file
  // system makes no item from.
  [[nodiscard]] std::pair<bool, bool> itemExistsAtPathAndIsDirectory(hxc::String const& path);
  [[nodiscard]] bool itemExistsAtPath(hxc::String const& path);
  // The listing sorted by name; a listing error passes through with an empty list.
  [[nodiscard]] std::pair<Items, Error> contentsOfDirectory(Item const& folderItem);
  void sanitisePathOnItem(Item const& item) const;

  [[nodiscard]] static bool isVanethIdentifier(hxc::String const& identifier);
  [[nodiscard]] static hxc::String titleFromIdentifier(hxc::String const& identifier);
  [[nodiscard]] static hxc::String titleOfLocalStorageDisk();
  [[nodiscard]] static hxc::String ErrorCodeString(EErrorCode code);
  // Null for none; otherwise the code's text, " (Code ", the number, ")", then "." or ": " and
  // the detail.
  [[nodiscard]] static Error ErrorFromErrorCode(EErrorCode code, hxc::String const& detail);

  // ---- The operations every file system answers ----
  [[nodiscard]] virtual std::shared_ptr<Image> icon() const { return nullptr; }
  [[nodiscard]] virtual std::pair<Item, Error> makeItemFromPath(hxc::String const& path) = 0;
  [[nodiscard]] virtual hxc::String localDiskPathForItem(Item const& item) const;
  [[nodiscard]] virtual std::pair<std::shared_ptr<FolderWatcher>, Error> watcherForFolderAtPath(
      hxc::String const& path);
  [[nodiscard]] virtual std::pair<std::shared_ptr<CachedFolder>, Error> cachedFolderAtPath(
      hxc::String const& path);
  [[nodiscard]] virtual bool isItemAccessible(Item const& item) = 0;
  [[nodiscard]] virtual EFileBrowseAccessType fileBrowseAccessType() const { return revealInFinder; }
  [[nodiscard]] virtual hxc::String displayTitleForItem(Item const& item);
  [[nodiscard]] virtual std::pair<bool, bool> itemExistsAndIsDirectory(Item const& item) = 0;
  [[nodiscard]] virtual std::pair<std::shared_ptr<FileSystemItemMetadata>, Error> metadataForItem(
      Item const& item) = 0;
  [[nodiscard]] virtual int64_t importDataSizeWarningLimitInBytes() const { return -1; }
  [[nodiscard]] virtual std::pair<Items, Error> contentsOfDirectoryImpl(Item const& folderItem) = 0;
  virtual Error openFileAtPath(hxc::String const& path, ItemCompletion const& completion) = 0;
  virtual Error closeItem(Item const& item, ErrorCompletion const& completion) = 0;
  virtual void writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool overwrite,
                         ErrorCompletion const& completion) = 0;
  virtual void readData(hxc::String const& path, DataCompletion const& completion) = 0;
  virtual void synchroniseSavedDocumentAtPath(hxc::String const& path, std::shared_ptr<hxc::Data> const& data,
                                              ErrorCompletion const& completion);
  [[nodiscard]] virtual Error createFileAtPath(hxc::String const& path) = 0;
  [[nodiscard]] virtual Error createDirectoryAtPath(hxc::String const& path) = 0;
  [[nodiscard]] virtual Error removeItem(Item const& item) = 0;
  // Called on the destination file system; the source file system holds the item.
  virtual void copyItem(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                        hxc::String const& destinationPath, ItemCompletion const& completion);
  virtual void moveItem(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                        hxc::String const& destinationPath, ErrorCompletion const& completion);
  virtual Error createProject(hxc::String const& rootFileName, hxc::String const& title,
                              hxc::String const& description, ItemCompletion const& completion) = 0;
  virtual Error createFileInProject(hxc::String const& folderPath, hxc::String const& name,
                                    ItemCompletion const& completion) = 0;
  virtual Error createFolderInProject(hxc::String const& folderPath, hxc::String const& name,
                                      ItemCompletion const& completion) = 0;

  // The writes of one copy (copyImpl) into this file system: each copied file is written as
  // writeData with overwrite false writes it, but the batch may settle the durability of all
  // of them at once in finish, which the copy calls once after its last write (also after a
  // failure) and before it reports. Without a batch (the default, null) the copy calls
  // writeData for each file.
  class WriteBatch {
  public:
    virtual ~WriteBatch() = default;
    virtual void writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path,
                           ErrorCompletion const& completion) = 0;
    [[nodiscard]] virtual Error finish() = 0;
  };
  [[nodiscard]] virtual std::shared_ptr<WriteBatch> makeWriteBatch() { return nullptr; }

  // The worker of copyItem and moveItem (FileSystemCopy.cpp).
  void copyImpl(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                hxc::String const& destinationPath, bool duplicate, ItemCompletion const& completion);
  // The first free "<stem>-<n>[.<extension>]" for n from 1 to 100; null when all are taken.
  [[nodiscard]] Item duplicateItemForItem(Item const& item);
  // The item itself when nothing is at its path, else its duplicate (or null).
  [[nodiscard]] Item generateDuplicateItemIfNecessary(Item const& item);

  // A key that is the same for two folder items only when they are the same folder; a walk uses
  // it to notice a folder it has met before. The item's path by default.
  [[nodiscard]] virtual hxc::String folderIdentityForItem(Item const& item);

protected:
  FileSystem() = default;
  virtual ~FileSystem() = default;

private:
  hxc::String _identifier;
  hxc::String _title;
  hxc::String _mountLocation;
  Item _rootItem;
};

// Whether the path lies at or below the root, decided on whole components after "." and ".."
// are resolved ("a/bc" is not below "a/b"). A path whose ".." climbs above its start is never
// below anything.
[[nodiscard]] bool pathIsAtOrBelow(hxc::String const& path, hxc::String const& root);

} // namespace zd
