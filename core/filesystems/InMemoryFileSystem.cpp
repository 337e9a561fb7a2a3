/*
 * Keeps a tree of files and folders in one map from normalised path to entry; folders have entries
 * of their own beside their contents, and the root has none. _makeFolders keeps the rule that the
 * parents of a stored item are stored as folders. The mutex is not recursive, so methods that
 * build on other locking ones, such as createProject, hold no lock while calling them; each step
 * is atomic by itself, the sequence is not. Completions run before the call returns and outside
 * the lock.
 */
#include "core/filesystems/InMemoryFileSystem.h"

#include "common/core/Time.h"

namespace zd {

FileSystem::Error InMemoryFileSystem::init(hxc::String const& identifier) {
  return FileSystem::init(identifier, titleFromIdentifier(identifier), hxc::String(""));
}

hxc::String InMemoryFileSystem::_normalised(hxc::String const& path) {
  // Keys are compared literally, so paths pass through here before a lookup. At most one slash
  // goes at each end: "/a/b/" becomes "a/b" and "/" becomes the empty root path.
  hxc::String result = path;
  if (result.hasPrefix(hxc::String("/"))) {
    result = result.substringFromIndex(1);
  }
  if (result.hasSuffix(hxc::String("/"))) {
    result = result.substringToIndex(result.length() - 1);
  }
  return result;
}

// Climbs by recursion until it meets an entry or the root, then creates folders on the way back
// down. With only "a" stored, "a/b/c" creates "a/b" and then "a/b/c". If "a" is a file, nothing is
// created, because the parents are settled before the folder itself.
bool InMemoryFileSystem::_makeFolders(hxc::String const& path) {
  if (path.length() == 0) {
    return true;
  }
  auto it = _entries.find(path);
  if (it != _entries.end()) {
    return it->second.isFolder;
  }
  if (!_makeFolders(path.stringByDeletingLastPathComponent())) {
    return false;
  }
  _entries[path] = Entry{true, nullptr, static_cast<int64_t>(hxc::currentTimestamp())};
  return true;
}

std::pair<FileSystem::Item, FileSystem::Error> InMemoryFileSystem::makeItemFromPath(hxc::String const& path) {
  return {makeFileSystemItem(_normalised(path), identifier()), nullptr};
}

bool InMemoryFileSystem::isItemAccessible(Item const&) { return true; }

std::pair<bool, bool> InMemoryFileSystem::itemExistsAndIsDirectory(Item const& item) {
  if (!item) {
    return {false, false};
  }
  hxc::String const path = _normalised(item->path);
  // The root has no entry in the map, so it is answered before the lookup.
  if (path.length() == 0) {
    return {true, true};
  }
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _entries.find(path);
  if (it == _entries.end()) {
    return {false, false};
  }
  return {true, it->second.isFolder};
}

std::pair<std::shared_ptr<FileSystemItemMetadata>, FileSystem::Error> InMemoryFileSystem::metadataForItem(
    Item const& item) {
  // Has to run before the lock is taken below, because it locks the same mutex.
  auto const [exists, isFolder] = itemExistsAndIsDirectory(item);
  if (!exists) {
    return {nullptr, ErrorFromErrorCode(fileDoesNotExist, hxc::String(""))};
  }
  auto metadata = std::make_shared<FileSystemItemMetadata>();
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _entries.find(_normalised(item->path));
  // The root passes the check above without having an entry, so it is described as a folder with
  // date and size 0.
  if (it == _entries.end()) {
    metadata->safeInit(true, 0, 0);
  } else {
    metadata->safeInit(isFolder, it->second.modificationDate,
                       it->second.data ? static_cast<int64_t>(it->second.data->size()) : 0);
  }
  return {metadata, nullptr};
}

std::pair<FileSystem::Items, FileSystem::Error> InMemoryFileSystem::contentsOfDirectoryImpl(Item const& folderItem) {
  auto const [exists, isFolder] = itemExistsAndIsDirectory(folderItem);
  if (!exists || !isFolder) {
    return {Items(), ErrorFromErrorCode(fileDoesNotExist, folderItem ? folderItem->path : hxc::String(""))};
  }
  hxc::String const folder = _normalised(folderItem->path);
  Items items;
  std::lock_guard<std::mutex> lock(_mutex);
  // Scans the whole map and keeps direct children only: for the folder "a", "a/b" matches and
  // "a/b/c.tex" does not.
  for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
    if (it->first.stringByDeletingLastPathComponent() == folder) {
      items.push_back(makeFileSystemItem(it->first, identifier()));
    }
  }
  return {items, nullptr};
}

FileSystem::Error InMemoryFileSystem::openFileAtPath(hxc::String const& path, ItemCompletion const& completion) {
  auto [item, error] = makeItemFromPath(path);
  // Without a completion existence goes unchecked; a missing item is reported through the
  // completion only, and the return value stays null.
  if (!completion) {
    return nullptr;
  }
  if (!itemExists(item)) {
    completion(nullptr, ErrorFromErrorCode(fileDoesNotExist, hxc::String("")));
  } else {
    completion(item, nullptr);
  }
  return nullptr;
}

FileSystem::Error InMemoryFileSystem::closeItem(Item const&, ErrorCompletion const& completion) {
  if (completion) {
    completion(nullptr);
  }
  return nullptr;
}

void InMemoryFileSystem::writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool overwrite,
                                   ErrorCompletion const& completion) {
  Error error;
  hxc::String const key = _normalised(path);
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _entries.find(key);
    // The order decides which error wins: a folder at the path gives fileAlreadyExists without
    // overwrite and failedToCreateParentDirectory with it. _makeFolders comes last, so a write
    // refused by an earlier test leaves no new folders behind.
    if (!data) {
      error = ErrorFromErrorCode(unknown, hxc::String("Given data is nil."));
    } else if (key.length() == 0) {
      error = ErrorFromErrorCode(unknown, hxc::String("Bad file path for file system."));
    } else if (it != _entries.end() && !overwrite) {
      error = ErrorFromErrorCode(fileAlreadyExists, hxc::String(""));
    } else if (it != _entries.end() && it->second.isFolder) {
      error = ErrorFromErrorCode(failedToCreateParentDirectory, hxc::String("A folder is at the path."));
    } else if (!_makeFolders(key.stringByDeletingLastPathComponent())) {
      error = ErrorFromErrorCode(failedToCreateParentDirectory, hxc::String("A file is in the way."));
    } else {
      // A copy is stored, so later changes to the caller's data do not reach the tree.
      _entries[key] = Entry{false, std::make_shared<hxc::Data>(*data), static_cast<int64_t>(hxc::currentTimestamp())};
    }
  }
  // The lock's block has ended here, so the completion may call back into this file system without
  // a deadlock.
  if (completion) {
    completion(error);
  }
}

void InMemoryFileSystem::readData(hxc::String const& path, DataCompletion const& completion) {
  std::shared_ptr<hxc::Data> data = contentsAtPath(path);
  if (!completion) {
    return;
  }
  // A folder at the path also gives null data and is reported as fileDoesNotExist.
  if (!data) {
    completion(nullptr, ErrorFromErrorCode(fileDoesNotExist, hxc::String("")));
  } else {
    completion(data, nullptr);
  }
}

std::shared_ptr<hxc::Data> InMemoryFileSystem::contentsAtPath(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _entries.find(_normalised(path));
  if (it == _entries.end() || it->second.isFolder) {
    return nullptr;
  }
  // File entries have non-null data, since writeData turns null away. The copy keeps callers from
  // changing the stored bytes once the lock is released.
  return std::make_shared<hxc::Data>(*it->second.data);
}

FileSystem::Error InMemoryFileSystem::createFileAtPath(hxc::String const& path) {
  Error reported;
  // Capturing a local by reference works only because writeData runs the completion before it
  // returns.
  writeData(std::make_shared<hxc::Data>(), path, false, [&reported](Error error) { reported = error; });
  // An item already at the path counts as success and keeps its content, since overwrite is false.
  if (reported && itemExistsAtPath(path)) {
    return nullptr;
  }
  return reported;
}

FileSystem::Error InMemoryFileSystem::createDirectoryAtPath(hxc::String const& path) {
  hxc::String const key = _normalised(path);
  std::lock_guard<std::mutex> lock(_mutex);
  // Tested first, because _makeFolders returns true for a folder that already exists.
  if (key.length() == 0 || _entries.count(key) > 0) {
    return ErrorFromErrorCode(fileAlreadyExists, hxc::String(""));
  }
  if (!_makeFolders(key)) {
    return ErrorFromErrorCode(failedToCreateFolder, hxc::String("A file is in the way."));
  }
  return nullptr;
}

FileSystem::Error InMemoryFileSystem::removeItem(Item const& item) {
  hxc::String const key = item ? _normalised(item->path) : hxc::String("");
  std::lock_guard<std::mutex> lock(_mutex);
  if (key.length() == 0 || _entries.count(key) == 0) {
    return ErrorFromErrorCode(failedToDelete, key.length() == 0 ? hxc::String("Refusing to remove the root.")
                                                                : hxc::String("No such item."));
  }
  // Contents are separate entries, so the whole map is swept: removing "a" also drops "a/b.tex".
  // Erasing the one key would leave items without a parent folder.
  for (auto it = _entries.begin(); it != _entries.end();) {
    if (pathIsAtOrBelow(it->first, key)) {
      it = _entries.erase(it);
    } else {
      ++it;
    }
  }
  return nullptr;
}

FileSystem::Error InMemoryFileSystem::createProject(hxc::String const& rootFileName, hxc::String const&,
                                                    hxc::String const&, ItemCompletion const& completion) {
  // "paper.tex" gives the folder "paper" and the root file "paper/paper.tex".
  hxc::String const folder = _normalised(rootFileName.stringByDeletingPathExtension());
  Error error;
  if (rootFileName.length() == 0) {
    error = hxc::makeError("Root file name is nil.");
  } else if (!pathIsAtOrBelow(folder, hxc::String("")) || folder.length() == 0) {
    error = hxc::makeError(hxc::String("The project name leaves the projects folder: ") + rootFileName);
  } else if (itemExistsAtPath(folder)) {
    error = hxc::makeError("Project directory with given name already exists.");
  } else {
    error = createDirectoryAtPath(folder);
  }
  hxc::String const rootPath = folder.stringByAppendingPathComponent(rootFileName.lastPathComponent());
  // The root file is attempted only once its folder has been made, so a refused name creates
  // nothing.
  if (!error) {
    error = createFileAtPath(rootPath);
  }
  if (completion) {
    completion(error ? nullptr : makeFileSystemItem(rootPath, identifier()), error);
  }
  return error;
}

FileSystem::Error InMemoryFileSystem::createFileInProject(hxc::String const& folderPath, hxc::String const& name,
                                                          ItemCompletion const& completion) {
  hxc::String const path = _normalised(folderPath).stringByAppendingPathComponent(name);
  // The joined path is compared with the folder first, so a name that climbs out is refused before
  // anything is created.
  Error error = pathIsAtOrBelow(path, _normalised(folderPath)) ? createFileAtPath(path)
                                                                : hxc::makeError("The name leaves the project folder.");
  if (completion) {
    completion(error ? nullptr : makeFileSystemItem(path, identifier()), error);
  }
  return error;
}

FileSystem::Error InMemoryFileSystem::createFolderInProject(hxc::String const& folderPath, hxc::String const& name,
                                                            ItemCompletion const& completion) {
  hxc::String const path = _normalised(folderPath).stringByAppendingPathComponent(name);
  // Unlike a file, a folder that already exists is an error, because createDirectoryAtPath reports
  // fileAlreadyExists.
  Error error = pathIsAtOrBelow(path, _normalised(folderPath)) ? createDirectoryAtPath(path)
                                                                : hxc::makeError("The name leaves the project folder.");
  if (completion) {
    completion(error ? nullptr : makeFileSystemItem(path, identifier()), error);
  }
  return error;
}

} // namespace zd
