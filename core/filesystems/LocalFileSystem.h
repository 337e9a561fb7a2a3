// zd::LocalFileSystem: the file system of the local disk (identifier "local", mount location
// "/"); an item's path is the absolute disk path without its leading "/". It also keeps the
// local projects folder ("Projects" in the application-support folder), in which createProject
// makes a folder with an empty root file and under which the in-project operations create.
//
// zd::LocalFolderWatcher watches one folder through the common library's kernel-event watcher
// and fires its observable, on the main thread, whenever an entry is added, removed or renamed.
//
// Every operation works on the calling thread and calls its completion before it returns. After
// init the object holds no state that an operation changes, so any thread may call it. Paths
// reach the system as UTF-8 bytes through the common library, never through a shell.
#pragma once

#include <memory>
#include <tuple>

#include "core/filesystems/FileSystem.h"

namespace hxc {
class CoreFoundationLocalFileSystemWatcher;
}

namespace zd {

class LocalFileSystem : public FileSystem {
public:
  LocalFileSystem() = default;

  // "local", "Local Disk", "/" and the standard projects folder.
  [[nodiscard]] Error init();
  // With an empty projects folder none is made.
  [[nodiscard]] Error init(hxc::String const& identifier, hxc::String const& title,
                           hxc::String const& mountLocation, hxc::String const& projectsFolder);

  [[nodiscard]] static hxc::String standardLocalProjectsDirectory();
  // Not available here: no item, no path and an error.
  [[nodiscard]] static std::tuple<Item, hxc::String, Error> iosInboxDirectory();

  // The item of a path at or below the projects folder (whole components, after "." and ".."
  // are resolved).
  [[nodiscard]] std::pair<Item, Error> projectItemFromPath(hxc::String const& path);
  [[nodiscard]] hxc::String projectsFolder() const { return _projectsFolder; }

  std::pair<Item, Error> makeItemFromPath(hxc::String const& path) override;
  std::pair<std::shared_ptr<FolderWatcher>, Error> watcherForFolderAtPath(hxc::String const& path) override;
  bool isItemAccessible(Item const& item) override;
  std::pair<bool, bool> itemExistsAndIsDirectory(Item const& item) override;
  std::pair<std::shared_ptr<FileSystemItemMetadata>, Error> metadataForItem(Item const& item) override;
  // Unsorted; a folder that cannot be read is an error, never an empty list.
  std::pair<Items, Error> contentsOfDirectoryImpl(Item const& folderItem) override;
  Error openFileAtPath(hxc::String const& path, ItemCompletion const& completion) override;
  Error closeItem(Item const& item, ErrorCompletion const& completion) override;
  // Atomic: a temporary file beside the real target (a symbolic link is written through, not
  // replaced), flushed and renamed over it; the target's permissions stay.
  void writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool overwrite,
                 ErrorCompletion const& completion) override;
  void readData(hxc::String const& path, DataCompletion const& completion) override;
  // The files of a copy are written as writeData writes them but flushed together at its end:
  // after a crash each copied file is there complete or not at all (hxc::BatchedFileWrites).
  std::shared_ptr<WriteBatch> makeWriteBatch() override;
  // An empty file; something already there is success, any other failure is reported.
  Error createFileAtPath(hxc::String const& path) override;
  Error createDirectoryAtPath(hxc::String const& path) override;
  // Into the Trash. The root folder, the mount location and mount points are refused.
  Error removeItem(Item const& item) override;
  // Within one device a rename (nothing is copied, the item keeps its inode); otherwise the
  // copy-then-remove of the base.
  void moveItem(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                hxc::String const& destinationPath, ErrorCompletion const& completion) override;
  Error createProject(hxc::String const& rootFileName, hxc::String const& title, hxc::String const& description,
                      ItemCompletion const& completion) override;
  Error createFileInProject(hxc::String const& folderPath, hxc::String const& name,
                            ItemCompletion const& completion) override;
  Error createFolderInProject(hxc::String const& folderPath, hxc::String const& name,
                              ItemCompletion const& completion) override;

  // The device and inode of the folder (links followed).
  hxc::String folderIdentityForItem(Item const& item) override;

private:
  class CopyWriteBatch;

  // The path to write for writeData (a symbolic link's target), its folder made; or the error
  // writeData reports.
  std::pair<hxc::String, Error> _writeTarget(hxc::String const& path, bool overwrite);
  Error _createInProject(hxc::String const& folderPath, hxc::String const& name, bool folder,
                         ItemCompletion const& completion);

  hxc::String _projectsFolder;
};

class LocalFolderWatcher : public FileSystem::FolderWatcher {
public:
  LocalFolderWatcher() = default;
  ~LocalFolderWatcher();

  // Must already live in a shared pointer.
  [[nodiscard]] FileSystem::Error init(FileSystem::Item const& item, hxc::String const& localPath);

private:
  std::shared_ptr<hxc::CoreFoundationLocalFileSystemWatcher> _backend;
};

} // namespace zd
