/*
 * Maps items, whose paths are relative to a mount location, onto the disk and works there with
 * stat calls and the hxc file helpers. A caller's path goes through makeItemFromPath, which strips
 * the mount location, and then localDiskPathForItem, which gives the path on disk. Single and
 * batched writes share the checks in _writeTarget, and creating a file is a write of empty data
 * that does not overwrite. Projects live below _projectsFolder, which init sets, so init comes
 * first. Except where moveItem falls back to its base, completions run before the method returns.
 */
#include "core/filesystems/LocalFileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/CoreFoundationLocalFileSystemWatcher.h"
#include "common/system/FileUtilities.h"

namespace zd {

namespace {

// Where a write to the path lands: the final target of a chain of symbolic links (a dangling
// link gives the missing target, which the write then creates); the path itself otherwise.
// A chain longer than the system's own limit is left as it is and the write replaces the link.
hxc::String writeTargetForPath(hxc::String const& path) {
  // Follows one link a turn. Up to 39 links are resolved, as one more turn has to see that the
  // last target is no link; with 40 the loop runs out and the original path is returned.
  std::string current = path.getStdString();
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status {};
    // lstat looks at the link itself where stat would follow it. It fails for a missing path,
    // which is how a dangling link yields its target.
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return hxc::String(current.c_str());
    }
    // One byte more than the link's reported length, so a read that fills the buffer shows that
    // the link grew after lstat. For a length of 5 the buffer has 6 bytes: a read of 5 is
    // accepted, a read of 6 ends the loop and the original path is used. Some file systems report
    // 0 for a link, hence the fallback size.
    std::string target(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
    ssize_t const length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) {
      break;
    }
    // readlink writes no terminating zero, so the length it returned has to set the end of the
    // string.
    target.resize(static_cast<size_t>(length));
    // A relative target counts from the folder that holds the link: "../c" read from "/a/b/link"
    // becomes "/a/b/../c".
    if (target.empty() || target.front() != '/') {
      std::string const folder = current.substr(0, current.find_last_of('/') + 1);
      target = folder + target;
    }
    current = target;
  }
  return path;
}

// A name that is a file or folder of its own: not empty, "." or "..".
bool nameIsPlain(hxc::String const& name) {
  // createProject appends such a name to the new project folder, where "." would mean that folder
  // and ".." the one above it.
  return name.length() > 0 && name != hxc::String(".") && name != hxc::String("..");
}

// Follows symbolic links, unlike the lstat calls here, so a link to a folder yields the device and
// inode of the folder. The status is meaningful only when this returns true.
bool statPath(hxc::String const& path, struct stat& status) {
  return ::stat(path.getStdString().c_str(), &status) == 0;
}

} // namespace

FileSystem::Error LocalFileSystem::init() {
  // With "/" as mount location an item's path is the disk path without its leading slash:
  // "/tmp/a.tex" becomes "tmp/a.tex".
  return init(kIdentifierLocal, titleFromIdentifier(kIdentifierLocal), hxc::String("/"),
              standardLocalProjectsDirectory());
}

FileSystem::Error LocalFileSystem::init(hxc::String const& identifier, hxc::String const& title,
                                        hxc::String const& mountLocation, hxc::String const& projectsFolder) {
  if (Error error = FileSystem::init(identifier, title, mountLocation)) {
    return error;
  }
  _projectsFolder = projectsFolder;
  // An empty projects folder is allowed and creates nothing; projectItemFromPath then refuses
  // every path.
  if (projectsFolder.length() > 0) {
    if (Error error = hxc::ensureFolderExists(projectsFolder)) {
      hxc::cerr << "Failed to create the local projects' directory: " << error->message.getStdString() << std::endl;
      return hxc::makeError("Failed to create the local projects' directory.", error);
    }
  }
  return nullptr;
}

hxc::String LocalFileSystem::standardLocalProjectsDirectory() {
  return hxc::applicationSupportDirectory().stringByAppendingPathComponent(hxc::String("Projects"));
}

std::tuple<FileSystem::Item, hxc::String, FileSystem::Error> LocalFileSystem::iosInboxDirectory() {
  return {nullptr, hxc::String(""), hxc::makeError("The iOS inbox folder does not exist on this system.")};
}

std::pair<FileSystem::Item, FileSystem::Error> LocalFileSystem::projectItemFromPath(hxc::String const& path) {
  if (path.length() == 0) {
    return {nullptr, hxc::makeError("Path is blank.")};
  }
  auto [item, error] = makeItemFromPath(path);
  if (error) {
    return {nullptr, hxc::makeError(
                         hxc::String("Path does translate into a file system item on this file system: ") + error->message)};
  }
  // Compared as disk paths, because item paths are relative to the mount location and
  // _projectsFolder is not.
  if (_projectsFolder.length() > 0 && pathIsAtOrBelow(localDiskPathForItem(item), _projectsFolder)) {
    return {item, nullptr};
  }
  return {nullptr, hxc::makeError("Path does not represent a project on this file system: ")};
}

std::pair<FileSystem::Item, FileSystem::Error> LocalFileSystem::makeItemFromPath(hxc::String const& path) {
  hxc::String remaining = path;
  // A path without a leading slash is taken to be relative to the mount location already.
  if (remaining.hasPrefix(hxc::String("/"))) {
    if (!remaining.hasPrefix(mountLocation())) {
      return {nullptr, hxc::makeError("Path appears to be absolute, but does not reside on this file system.")};
    }
    remaining = remaining.substringFromIndex(mountLocation().length());
  }
  // With the mount location "/mnt", the path "/mnt/a.tex" has become "/a.tex" here and still needs
  // its slash removed; with "/" the slash is already gone.
  if (remaining.hasPrefix(hxc::String("/"))) {
    remaining = remaining.substringFromIndex(1);
  }
  return {makeFileSystemItem(remaining, identifier()), nullptr};
}

std::pair<std::shared_ptr<FileSystem::FolderWatcher>, FileSystem::Error> LocalFileSystem::watcherForFolderAtPath(
    hxc::String const& path) {
  auto [item, error] = makeItemFromPath(path);
  if (error) {
    return {nullptr, hxc::makeError("Failed to discern an item out of the path on this file system.", error)};
  }
  // A shared_ptr has to own the watcher before init runs, because init calls shared_from_this.
  auto watcher = std::make_shared<LocalFolderWatcher>();
  if (Error initError = watcher->init(item, localDiskPathForItem(item))) {
    return {nullptr, hxc::makeError("Failed to create a watcher for the folder.", initError)};
  }
  return {watcher, nullptr};
}

bool LocalFileSystem::isItemAccessible(Item const&) { return true; }

std::pair<bool, bool> LocalFileSystem::itemExistsAndIsDirectory(Item const& item) {
  if (!item) {
    return {false, false};
  }
  hxc::String const path = localDiskPathForItem(item);
  bool const exists = hxc::fileExistsAtPath(path);
  // The folder test runs only for an item that exists, so {false, true} cannot be returned.
  return {exists, exists && hxc::folderExistsAtPath(path)};
}

std::pair<std::shared_ptr<FileSystemItemMetadata>, FileSystem::Error> LocalFileSystem::metadataForItem(
    Item const& item) {
  hxc::String const path = localDiskPathForItem(item);
  if (!item || !hxc::itemExistsAtPath(path)) {
    return {nullptr, hxc::makeError("LocalFileSystem::metadataForItem(): File does not exist")};
  }
  // Size and date each come with a flag, so a failed read becomes an error and is not mistaken for
  // a real value.
  auto const [size, sizeRead] = hxc::fileSize(path);
  if (!sizeRead) {
    return {nullptr, hxc::makeError("LocalFileSystem::metadataForItem(): Could not get file size information")};
  }
  auto const [modified, dateRead] = hxc::fileModificationDate(path);
  if (!dateRead) {
    return {nullptr,
            hxc::makeError("LocalFileSystem::metadataForItem(): Could not get file modification date information")};
  }
  auto metadata = std::make_shared<FileSystemItemMetadata>();
  metadata->safeInit(hxc::folderExistsAtPath(path), modified, size);
  return {metadata, nullptr};
}

std::pair<FileSystem::Items, FileSystem::Error> LocalFileSystem::contentsOfDirectoryImpl(Item const& folderItem) {
  if (!folderItem) {
    return {Items(), hxc::makeError("Cannot list the contents of a nil folder.")};
  }
  // The inbox folder is left out of the listing. The iosInboxDirectory of this class gives a null
  // item, which switches the comparison below off.
  auto [inbox, local, inboxError] = iosInboxDirectory();
  (void)local;
  (void)inboxError;
  auto [entries, error] = hxc::contentsOfDirectoryAtPath(localDiskPathForItem(folderItem));
  if (error) {
    return {Items(), error};
  }
  Items items;
  items.reserve(entries.size());
  for (auto const& entry : entries) {
    hxc::String const name = entry.lastPathComponent();
    // These entries name the folder itself and its parent; keeping them would send a recursive
    // walk round in circles.
    if (name == hxc::String(".") || name == hxc::String("..")) {
      continue;
    }
    // Built from the folder item's path, not the disk path, so the new items stay relative to the
    // mount location.
    Item item = makeFileSystemItem(folderItem->path.stringByAppendingPathComponent(name), identifier());
    if (inbox && *inbox == *item) {
      continue;
    }
    items.push_back(std::move(item));
  }
  return {items, nullptr};
}

// Failures are told through the completion only; the return value is null in every case.
FileSystem::Error LocalFileSystem::openFileAtPath(hxc::String const& path, ItemCompletion const& completion) {
  if (!completion) {
    return nullptr;
  }
  auto [item, error] = makeItemFromPath(path);
  if (error) {
    completion(nullptr, ErrorFromErrorCode(unknown, hxc::String("Bad file path for file system.")));
    return nullptr;
  }
  if (!hxc::fileExistsAtPath(localDiskPathForItem(item))) {
    completion(nullptr, ErrorFromErrorCode(fileDoesNotExist, hxc::String("")));
    return nullptr;
  }
  completion(item, nullptr);
  return nullptr;
}

FileSystem::Error LocalFileSystem::closeItem(Item const&, ErrorCompletion const& completion) {
  if (completion) {
    completion(nullptr);
  }
  return nullptr;
}

// Gives the disk path to write to, with its parent folder in place, or an error ready for the
// completion. The parent folder may have been created even if the write that follows fails.
std::pair<hxc::String, FileSystem::Error> LocalFileSystem::_writeTarget(hxc::String const& path, bool overwrite) {
  auto [item, error] = makeItemFromPath(path);
  if (error) {
    return {hxc::String(""), ErrorFromErrorCode(unknown, hxc::String("Bad file path for file system."))};
  }
  hxc::String const diskPath = localDiskPathForItem(item);
  // Tested before any folder is made, so refusing an existing file leaves the disk as it was.
  if (!overwrite && hxc::fileExistsAtPath(diskPath)) {
    return {hxc::String(""), ErrorFromErrorCode(fileAlreadyExists, hxc::String(""))};
  }
  // From here on the link's final target counts: its parent folder is the one that must exist, and
  // writing to it leaves the link in place.
  hxc::String const target = writeTargetForPath(diskPath);
  if (Error folderError = hxc::ensureFolderExists(target.stringByDeletingLastPathComponent())) {
    return {hxc::String(""), ErrorFromErrorCode(failedToCreateParentDirectory, folderError->message)};
  }
  // With overwrite set, a folder at the path is not stopped by the first test, so it has to be
  // caught here.
  if (hxc::folderExistsAtPath(target)) {
    return {hxc::String(""),
            ErrorFromErrorCode(failedToCreateParentDirectory,
                               hxc::String("Item with same name as parent foleder exists but is not a directory"))};
  }
  return {target, nullptr};
}

void LocalFileSystem::writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool overwrite,
                                ErrorCompletion const& completion) {
  // Holds the completion by reference, so it must not outlive this call. A missing completion is
  // allowed.
  auto const report = [&completion](Error const& error) {
    if (completion) {
      completion(error);
    }
  };
  if (!data) {
    return report(ErrorFromErrorCode(unknown, hxc::String("Given data is nil.")));
  }
  auto const [target, targetError] = _writeTarget(path, overwrite);
  if (targetError) {
    return report(targetError);
  }
  // Takes the resolved target, not the caller's path, so that an atomic replacement hits the file
  // behind a link and not the link itself.
  if (Error writeError = hxc::writeAtomicallyToPath(data, target)) {
    return report(ErrorFromErrorCode(failedToWriteToDisk, writeError->message));
  }
  report(ErrorFromErrorCode(none, hxc::String("")));
}

// The files of a copy: checked as writeData checks them, written beside their targets without
// a flush each, and flushed, moved into place and flushed again together in finish.
class LocalFileSystem::CopyWriteBatch : public FileSystem::WriteBatch {
public:
  explicit CopyWriteBatch(std::shared_ptr<LocalFileSystem> fileSystem) : _fileSystem(std::move(fileSystem)) {}

  void writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path,
                 ErrorCompletion const& completion) override {
    auto const report = [&completion](Error const& error) {
      if (completion) {
        completion(error);
      }
    };
    if (!data) {
      return report(ErrorFromErrorCode(unknown, hxc::String("Given data is nil.")));
    }
    // The false means that a copy does not replace a file already at the path.
    auto const [target, targetError] = _fileSystem->_writeTarget(path, false);
    if (targetError) {
      return report(targetError);
    }
    // Success here means that the batch has taken the data, not that the file is at its target.
    // Trouble in moving files into place shows only in the result of finish.
    if (Error writeError = _files.add(data, target)) {
      return report(ErrorFromErrorCode(failedToWriteToDisk, writeError->message));
    }
    report(ErrorFromErrorCode(none, hxc::String("")));
  }

  // The completions passed to writeData have already run, so a failure at this stage is told by
  // the return value alone.
  Error finish() override {
    if (Error error = _files.finish()) {
      return ErrorFromErrorCode(failedToWriteToDisk, error->message);
    }
    return nullptr;
  }

private:
  // Shared ownership keeps the file system alive as long as the batch, whose writeData calls into
  // it.
  std::shared_ptr<LocalFileSystem> _fileSystem;
  hxc::BatchedFileWrites _files;
};

std::shared_ptr<FileSystem::WriteBatch> LocalFileSystem::makeWriteBatch() {
  // The cast needs no run-time check, since the pointer comes from this very object.
  // shared_from_this requires that a shared_ptr owns the file system.
  return std::make_shared<CopyWriteBatch>(std::static_pointer_cast<LocalFileSystem>(shared_from_this()));
}

void LocalFileSystem::readData(hxc::String const& path, DataCompletion const& completion) {
  auto [item, error] = makeItemFromPath(path);
  if (error) {
    if (completion) {
      completion(nullptr, ErrorFromErrorCode(unknown, hxc::String("Bad file path for file system")));
    }
    return;
  }
  std::shared_ptr<hxc::Data> data = hxc::readFromPath(localDiskPathForItem(item));
  if (!completion) {
    return;
  }
  if (!data) {
    completion(nullptr, ErrorFromErrorCode(fileDoesNotExist, hxc::String("")));
    return;
  }
  completion(data, nullptr);
}

FileSystem::Error LocalFileSystem::createFileAtPath(hxc::String const& path) {
  Error reported;
  // The lambda may write to a local by reference because writeData runs it before returning.
  writeData(std::make_shared<hxc::Data>(), path, false, [&reported](Error error) { reported = error; });
  // Something already at the path is what the caller asked for; any other failure is not.
  if (reported && itemExistsAtPath(path)) {
    return nullptr;
  }
  return reported;
}

FileSystem::Error LocalFileSystem::createDirectoryAtPath(hxc::String const& path) {
  auto [item, error] = makeItemFromPath(path);
  if (error) {
    return ErrorFromErrorCode(unknown, hxc::String("Bad file path for file system."));
  }
  // Tested first, because ensureFolderExists is also used for folders that are already there, so
  // its success would not show that the folder is new.
  if (itemExists(item)) {
    return ErrorFromErrorCode(fileAlreadyExists, hxc::String(""));
  }
  if (Error folderError = hxc::ensureFolderExists(localDiskPathForItem(item))) {
    return ErrorFromErrorCode(failedToCreateFolder, folderError->message);
  }
  return nullptr;
}

FileSystem::Error LocalFileSystem::removeItem(Item const& item) {
  if (!item) {
    return ErrorFromErrorCode(failedToDelete, hxc::String("No item given."));
  }
  hxc::String const path = localDiskPathForItem(item);
  // The parent lookup below needs a real last component. "/a/b/.." simplifies to "/a" with the
  // parent "/", where cutting the raw path would give "/a/b".
  hxc::String const simplified = path.stringBySimplifyingPath();
  // The root, the mount location and anything that climbs above it.
  if (simplified.pathComponents().empty() || !pathIsAtOrBelow(path, mountLocation()) ||
      (pathIsAtOrBelow(mountLocation(), path))) {
    return ErrorFromErrorCode(failedToDelete, hxc::String("Refusing to remove ") + path);
  }
  // A mount point: its folder lies on another device than the folder that holds it.
  struct stat status {};
  struct stat parentStatus {};
  // lstat keeps a symbolic link to another device removable: the link is no directory, so it
  // passes. A folder on device 7 inside a folder on device 3 is refused.
  if (::lstat(simplified.getStdString().c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
      statPath(simplified.stringByDeletingLastPathComponent(), parentStatus) && parentStatus.st_dev != status.st_dev) {
    return ErrorFromErrorCode(failedToDelete, hxc::String("Refusing to remove the mount point ") + path);
  }
  if (Error error = hxc::recyclePath(path)) {
    return ErrorFromErrorCode(failedToDelete, error->message);
  }
  return nullptr;
}

void LocalFileSystem::moveItem(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                               hxc::String const& destinationPath, ErrorCompletion const& completion) {
  // The cast also gives null for a missing source file system. FileSystem::moveItem handles that
  // case, other kinds of source, a null item and an empty destination.
  auto const* localSource = dynamic_cast<LocalFileSystem const*>(sourceFileSystem.get());
  if (!item || !localSource || destinationPath.length() == 0) {
    return FileSystem::moveItem(item, sourceFileSystem, destinationPath, completion);
  }
  auto [destinationItem, error] = makeItemFromPath(destinationPath);
  if (error) {
    return FileSystem::moveItem(item, sourceFileSystem, destinationPath, completion);
  }
  // The source file system resolves its own item, as its mount location may differ from the one
  // here.
  hxc::String const source = localSource->localDiskPathForItem(item);
  hxc::String const destination = localDiskPathForItem(destinationItem);
  auto const report = [&completion](Error const& result) {
    if (completion) {
      completion(result);
    }
  };
  // Stops a folder from moving into itself, as "/p/a" to "/p/a/b" would, and also a move onto its
  // own path. It comes before ensureFolderExists, which could otherwise create folders inside the
  // source.
  if (pathIsAtOrBelow(destination, source)) {
    return report(hxc::makeError("Error in copy stage of move",
                                 hxc::makeError(hxc::String("Cannot copy an item into itself: ") + destinationPath)));
  }
  struct stat sourceStatus {};
  struct stat folderStatus {};
  hxc::String const folder = destination.stringByDeletingLastPathComponent();
  // lstat describes a link and not its target, so a dangling link still counts as an existing
  // source.
  if (::lstat(source.getStdString().c_str(), &sourceStatus) != 0) {
    return report(hxc::makeError("Error in copy stage of move", ErrorFromErrorCode(fileDoesNotExist, hxc::String(""))));
  }
  // The folder has to exist before the devices are compared, as stat gives no device for a missing
  // path.
  if (!hxc::folderExistsAtPath(folder)) {
    if (Error folderError = hxc::ensureFolderExists(folder)) {
      return report(hxc::makeError("Error in copy stage of move",
                                   ErrorFromErrorCode(failedToCreateParentDirectory, folderError->message)));
    }
  }
  // A rename works only within one file system, so the base method takes over when the devices
  // differ or the folder's status cannot be read.
  if (!statPath(folder, folderStatus) || folderStatus.st_dev != sourceStatus.st_dev) {
    return FileSystem::moveItem(item, sourceFileSystem, destinationPath, completion);
  }
  if (Error moveError = hxc::movePath(source, destination, false)) {
    return report(hxc::makeError("Error in copy stage of move", moveError));
  }
  report(nullptr);
}

FileSystem::Error LocalFileSystem::createProject(hxc::String const& rootFileName, hxc::String const&,
                                                 hxc::String const&, ItemCompletion const& completion) {
  // Hands the same error to the completion and to the caller as the return value, so each early
  // exit reports it both ways.
  auto const fail = [&completion](Error const& error) {
    if (completion) {
      completion(nullptr, error);
    }
    return error;
  };
  if (rootFileName.length() == 0) {
    return fail(hxc::makeError("Root file name is nil."));
  }
  // With "/P" as the projects folder, "paper.tex" gives the folder "/P/paper" and the root file
  // "/P/paper/paper.tex".
  hxc::String const folderPath =
      _projectsFolder.stringByAppendingPathComponent(rootFileName.stringByDeletingPathExtension());
  // The project must be a folder of its own below the projects folder.
  if (!pathIsAtOrBelow(folderPath, _projectsFolder) || pathIsAtOrBelow(_projectsFolder, folderPath) ||
      !nameIsPlain(rootFileName.lastPathComponent())) {
    return fail(hxc::makeError(hxc::String("The project name leaves the projects folder: ") + rootFileName));
  }
  // Turns the disk path into one relative to the mount location, which the create calls below are
  // given. It fails if the projects folder does not start with the mount location.
  auto [folderItem, folderError] = makeItemFromPath(folderPath);
  if (folderError) {
    hxc::cerr << "Failed to create a directory item to host projects: " << folderError->message.getStdString()
              << std::endl;
    return fail(hxc::makeError(hxc::String("Failed to create a directory item to host projects: ") + folderPath));
  }
  // createDirectoryAtPath would refuse an existing folder too, but with its general
  // fileAlreadyExists.
  if (itemExistsAndIsDirectory(folderItem).first) {
    return fail(hxc::makeError("Project directory with given name already exists."));
  }
  if (Error error = createDirectoryAtPath(folderItem->path)) {
    return fail(error);
  }
  hxc::String const rootPath = folderItem->path.stringByAppendingPathComponent(rootFileName.lastPathComponent());
  if (Error error = createFileAtPath(rootPath)) {
    return fail(error);
  }
  auto [rootItem, rootError] = makeItemFromPath(rootPath);
  if (rootError) {
    hxc::cerr << "Failed to create a file item for root file of project: " << rootError->message.getStdString()
              << std::endl;
    return fail(hxc::makeError(hxc::String("Failed to create a file item for root file of project: ") + rootPath));
  }
  if (completion) {
    completion(rootItem, nullptr);
  }
  return nullptr;
}

FileSystem::Error LocalFileSystem::createFileInProject(hxc::String const& folderPath, hxc::String const& name,
                                                       ItemCompletion const& completion) {
  return _createInProject(folderPath, name, false, completion);
}

FileSystem::Error LocalFileSystem::createFolderInProject(hxc::String const& folderPath, hxc::String const& name,
                                                         ItemCompletion const& completion) {
  return _createInProject(folderPath, name, true, completion);
}

FileSystem::Error LocalFileSystem::_createInProject(hxc::String const& folderPath, hxc::String const& name,
                                                    bool folder, ItemCompletion const& completion) {
  auto const fail = [&completion](Error const& error) {
    if (completion) {
      completion(nullptr, error);
    }
    return error;
  };
  // folderPath has to lie at or below the projects folder, and the new path is then checked
  // against folderPath, so the new item keeps both limits.
  auto [projectItem, projectError] = projectItemFromPath(folderPath);
  if (projectError) {
    return fail(projectError);
  }
  // A name such as "../x" would land beside the folder and "." on the folder itself; the first
  // test below catches the one and the second the other.
  hxc::String const newPath = projectItem->path.stringByAppendingPathComponent(name);
  // The new item lies strictly inside the folder it was asked for.
  if (!pathIsAtOrBelow(newPath, projectItem->path) || pathIsAtOrBelow(projectItem->path, newPath)) {
    return fail(hxc::makeError(hxc::String("The name leaves the project folder: ") + name));
  }
  // An existing item counts as success when a file is asked for, but gives fileAlreadyExists when
  // a folder is, following the two methods called.
  if (Error error = folder ? createDirectoryAtPath(newPath) : createFileAtPath(newPath)) {
    return fail(error);
  }
  auto [item, itemError] = makeItemFromPath(newPath);
  if (itemError) {
    return fail(hxc::makeError(hxc::String("Failed to create a directory item to host projects: ") + newPath));
  }
  if (completion) {
    completion(item, nullptr);
  }
  return nullptr;
}

// Device 5 and inode 120 make "5:120". Inode numbers repeat between devices, so both parts are
// needed. stat follows links, so two paths that reach the same folder give the same text. A null
// item or a failed stat falls back to the base method.
hxc::String LocalFileSystem::folderIdentityForItem(Item const& item) {
  struct stat status {};
  if (item && statPath(localDiskPathForItem(item), status)) {
    return hxc::String(static_cast<long long>(status.st_dev)) + hxc::String(":") +
           hxc::String(static_cast<long long>(status.st_ino));
  }
  return FileSystem::folderIdentityForItem(item);
}

LocalFolderWatcher::~LocalFolderWatcher() = default;

FileSystem::Error LocalFolderWatcher::init(FileSystem::Item const& item, hxc::String const& localPath) {
  // The base init creates the observable, which has to exist before the backend can call back.
  if (FileSystem::Error error = FolderWatcher::init(item)) {
    return error;
  }
  // The watcher owns the backend, which is given this block; a strong pointer in it could keep the
  // two alive for ever. This also requires that a shared_ptr already owns the watcher.
  std::weak_ptr<FolderWatcher> weakSelf = shared_from_this();
  auto backend = std::make_shared<hxc::CoreFoundationLocalFileSystemWatcher>();
  FileSystem::Error error = backend->init(localPath, [weakSelf] {
    if (auto self = weakSelf.lock()) {
      self->observable()->notify();
    }
  });
  if (error) {
    return hxc::makeError(hxc::String("Failed to create a folder watcher backend: ") + error->message);
  }
  // Stored only after the backend has started, so a failed init does not leave a dead backend in
  // the watcher.
  _backend = backend;
  return nullptr;
}

} // namespace zd
