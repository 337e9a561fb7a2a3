// hxt::TexMFCacheManager: parsing the kpsewhich search-path string and scanning its folders
// into a name-to-path map.
#include "tex/files/TexMFCacheManager.h"

#include <optional>
#include <string>

#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"

namespace hxt {

// Turns a search-path string into a list of folders, scans them into one map and publishes that
// map whole as an immutable state. setKpseWhichString does the parsing, the scan and the
// publishing under the manager's mutex; a reader takes the current state from the set and then
// looks names up in it without a lock. A lookup that still holds the former state is not disturbed
// when a new one is published. A state answers from its name table when it has one, else from its
// map.
std::pair<hxc::String, bool> TexMFCacheState::lookupPath(hxc::String const& name) const {
  hxc::String key = name;
  if (key.hasPrefix("./")) {
    key = key.substringFromIndex(2);
  }
  if (_table) {
    std::string const bytes = key.getStdString();
    if (bytes.find('/') != std::string::npos) {
      return {hxc::String(), false}; // the table's names are last components
    }
    std::optional<uint32_t> const folder = _table->firstHolder(bytes);
    if (!folder) {
      return {hxc::String(), false};
    }
    std::string path(_table->folder(*folder));
    path += '/';
    path += bytes;
    return {hxc::String(path), true};
  }
  auto const found = _files.find(key);
  if (found == _files.end()) {
    return {hxc::String(), false};
  }
  return {found->second, true};
}

std::shared_ptr<TexMFCacheState const> TexMFCacheStateSet::currentState() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _current;
}

void TexMFCacheStateSet::setCurrentState(std::shared_ptr<TexMFCacheState const> state) {
  std::shared_ptr<TexMFCacheState const> previous;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    previous = std::move(_current);
    _current = std::move(state);
  }
  // The old map may be large: it is freed here, outside the lock, unless a reader still has it.
}

// The set is replaced, not emptied: whoever took the former one from stateSet() keeps it and sees
// no later scan, so this has to run before the set is handed out.
std::shared_ptr<hxc::BaseError<>> TexMFCacheManager::safeInit() {
  std::lock_guard<std::mutex> lock(_mutex);
  _stateSet = std::make_shared<TexMFCacheStateSet>();
  return nullptr;
}

std::shared_ptr<TexMFCacheStateSet> TexMFCacheManager::stateSet() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _stateSet;
}

std::vector<TexMFFolderEntry> TexMFCacheManager::folders() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _folders;
}

// For example "!!/a//:.:/b//:/c" gives /b, recursive, and /c, not recursive.
std::vector<TexMFFolderEntry> TexMFCacheManager::foldersFromKpseWhichString(hxc::String const& searchPaths) {
  std::vector<TexMFFolderEntry> folders;
  // Split by hand: every component counts, empty ones included (they name no folder).
  std::string const text = searchPaths.getStdString();
  std::size_t componentStart = 0;
  // The <= lets a trailing ":" yield its empty last component: for "a:" the second pass starts at
  // 2, the size of the text.
  while (componentStart <= text.size()) {
    std::size_t componentEnd = text.find(':', componentStart);
    if (componentEnd == std::string::npos) {
      componentEnd = text.size();
    }
    std::size_t start = componentStart;
    std::size_t end = componentEnd;
    while (start < end && text[start] == '!') {
      ++start;
    }
    std::size_t slashes = 0;
    while (end > start && text[end - 1] == '/') {
      --end;
      ++slashes;
    }
    bool const marked = start > componentStart;
    // The component is compared as written, so "./" is kept: it becomes the folder "." with one
    // slash counted, not recursive.
    bool const jobFolder = text.compare(componentStart, componentEnd - componentStart, ".") == 0;
    if (!marked && !jobFolder) {
      folders.push_back(TexMFFolderEntry{hxc::String(text.substr(start, end - start)), slashes >= 2});
    }
    componentStart = componentEnd + 1;
  }
  return folders;
}

void TexMFCacheManager::setKpseWhichString(hxc::String const& searchPaths) {
  std::lock_guard<std::mutex> lock(_mutex);
  _folders = foldersFromKpseWhichString(searchPaths);
  _updateCache();
}

// The caller must hold _mutex; it is not recursive, so it cannot be taken again here.
void TexMFCacheManager::_updateCache() {
  std::map<hxc::String, hxc::String> files;
  for (TexMFFolderEntry const& folder : _folders) {
    if (!hxc::folderExistsAtPath(folder.path)) {
      continue;
    }
    bool const recursive = folder.recursive;
    auto error = hxc::iterateOverFolder(folder.path, [&](hxc::String const& relativePath, bool isFolder) {
      if (isFolder) {
        return recursive ? hxc::IterationContinue : hxc::IterationSkip;
      }
      hxc::String const fullPath = folder.path.stringByAppendingPathComponent(relativePath);
      // A name met again replaces the path met before. Names gathered before an iteration failed
      // stay in the map.
      files[fullPath.lastPathComponent()] = fullPath;
      return hxc::IterationContinue;
    });
    if (error) {
      hxc::cerr << "addFilesInFolderToMap(): error in iteration: " << error << '\n';
    }
  }
  _stateSet->setCurrentState(std::make_shared<TexMFCacheState const>(std::move(files)));
}

} // namespace hxt
