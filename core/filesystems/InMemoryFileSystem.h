// zd::InMemoryFileSystem: a file system held in memory, for tests and for callers that need a
// scratch tree.
//
// Paths are relative ("a/b.tex"; one leading "/" is dropped); the empty path is the root
// folder, which always exists. Every operation locks one mutex around the tree and completes
// synchronously on the calling thread, so any thread may call it.
#pragma once

#include <map>
#include <mutex>

#include "core/filesystems/FileSystem.h"

namespace zd {

class InMemoryFileSystem : public FileSystem {
public:
  InMemoryFileSystem() = default;

  [[nodiscard]] Error init(hxc::String const& identifier);

  std::pair<Item, Error> makeItemFromPath(hxc::String const& path) override;
  bool isItemAccessible(Item const& item) override;
  EFileBrowseAccessType fileBrowseAccessType() const override { return notBrowsable; }
  std::pair<bool, bool> itemExistsAndIsDirectory(Item const& item) override;
  std::pair<std::shared_ptr<FileSystemItemMetadata>, Error> metadataForItem(Item const& item) override;
  // In reverse name order, so that callers cannot lean on an order the base does not promise.
  std::pair<Items, Error> contentsOfDirectoryImpl(Item const& folderItem) override;
  Error openFileAtPath(hxc::String const& path, ItemCompletion const& completion) override;
  Error closeItem(Item const& item, ErrorCompletion const& completion) override;
  void writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool overwrite,
                 ErrorCompletion const& completion) override;
  void readData(hxc::String const& path, DataCompletion const& completion) override;
  Error createFileAtPath(hxc::String const& path) override;
  Error createDirectoryAtPath(hxc::String const& path) override;
  Error removeItem(Item const& item) override;
  // A folder named after the root file without its extension, holding the empty root file.
  Error createProject(hxc::String const& rootFileName, hxc::String const& title, hxc::String const& description,
                      ItemCompletion const& completion) override;
  Error createFileInProject(hxc::String const& folderPath, hxc::String const& name,
                            ItemCompletion const& completion) override;
  Error createFolderInProject(hxc::String const& folderPath, hxc::String const& name,
                              ItemCompletion const& completion) override;

  // The file's bytes, or null when no file is there.
  [[nodiscard]] std::shared_ptr<hxc::Data> contentsAtPath(hxc::String const& path);

private:
  struct Entry {
    bool isFolder = false;
    std::shared_ptr<hxc::Data> data;
    int64_t modificationDate = 0;
  };

  [[nodiscard]] static hxc::String _normalised(hxc::String const& path);
  // With the mutex held: makes the folder and its missing parents; false when a file is in the way.
  bool _makeFolders(hxc::String const& path);

  std::mutex _mutex;
  std::map<hxc::String, Entry> _entries; // guarded by _mutex; the root is implicit
};

} // namespace zd
