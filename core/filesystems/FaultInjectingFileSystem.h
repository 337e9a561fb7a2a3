// zd::FaultInjectingFileSystem: a decorator over any file system that fails the n-th call of a
// chosen operation (read, write, folder creation, removal, listing), so that the callers'
// failure paths can be driven on purpose. Everything else goes to the inner file system.
//
// The counters sit under a mutex; calls run on the calling thread, as the inner file system
// runs them.
#pragma once

#include <map>
#include <mutex>

#include "core/filesystems/FileSystem.h"

namespace zd {

class FaultInjectingFileSystem : public FileSystem {
public:
  enum class Operation { read, write, makeFolder, remove, list };

  FaultInjectingFileSystem() = default;

  // Takes the inner file system's identity.
  [[nodiscard]] Error init(std::shared_ptr<FileSystem> inner);
  // The n-th call (counting from 1, from now on) of the operation fails; 0 fails none.
  void failCall(Operation operation, int n);
  [[nodiscard]] int callCount(Operation operation);

  std::pair<Item, Error> makeItemFromPath(hxc::String const& path) override;
  hxc::String localDiskPathForItem(Item const& item) const override;
  bool isItemAccessible(Item const& item) override;
  EFileBrowseAccessType fileBrowseAccessType() const override;
  std::pair<bool, bool> itemExistsAndIsDirectory(Item const& item) override;
  std::pair<std::shared_ptr<FileSystemItemMetadata>, Error> metadataForItem(Item const& item) override;
  std::pair<Items, Error> contentsOfDirectoryImpl(Item const& folderItem) override;
  Error openFileAtPath(hxc::String const& path, ItemCompletion const& completion) override;
  Error closeItem(Item const& item, ErrorCompletion const& completion) override;
  void writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool overwrite,
                 ErrorCompletion const& completion) override;
  void readData(hxc::String const& path, DataCompletion const& completion) override;
  Error createFileAtPath(hxc::String const& path) override;
  Error createDirectoryAtPath(hxc::String const& path) override;
  Error removeItem(Item const& item) override;
  Error createProject(hxc::String const& rootFileName, hxc::String const& title, hxc::String const& description,
                      ItemCompletion const& completion) override;
  Error createFileInProject(hxc::String const& folderPath, hxc::String const& name,
                            ItemCompletion const& completion) override;
  Error createFolderInProject(hxc::String const& folderPath, hxc::String const& name,
                              ItemCompletion const& completion) override;
  hxc::String folderIdentityForItem(Item const& item) override;

private:
  // Counts the call; the injected error when it is the one to fail.
  Error _count(Operation operation);

  std::shared_ptr<FileSystem> _inner;
  std::mutex _mutex;
  std::map<Operation, int> _calls;    // guarded by _mutex
  std::map<Operation, int> _failures; // guarded by _mutex
};

} // namespace zd
