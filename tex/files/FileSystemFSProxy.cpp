// hxt::FileSystemFSProxy: real files below one folder, or anywhere on the disk without one.
#include "tex/files/FileSystemFSProxy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include <utility>

#include "common/system/FileUtilities.h"
#include "tex/files/DiskNames.h"
#include "tex/files/FolderConfinement.h"
#include "tex/files/ProxyFile.h"

namespace hxt {

namespace {

// Whether joining the path below a folder that is already simple gives a simple path too: it
// has a component, and no empty, "." or ".." one (a leading "/" aside), and no trailing "/".
bool joinsSimply(std::string_view path) {
  std::size_t start = !path.empty() && path.front() == '/' ? 1 : 0;
  if (start >= path.size()) {
    return false;
  }
  while (true) {
    std::size_t const end = path.find('/', start);
    std::string_view const component =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (component.empty() || component == "." || component == "..") {
      return false;
    }
    if (end == std::string_view::npos) {
      return true;
    }
    start = end + 1;
  }
}

// The part of the path that joinsSimply once its leading "./" components are dropped (below a
// folder they name the folder itself), or npos when there is none.
std::size_t simpleStart(std::string_view path) {
  std::size_t start = 0;
  while (path.substr(start, 2) == "./") {
    start += 2;
  }
  if (start > 0 && start < path.size() && path[start] == '/') {
    return std::string_view::npos; // ".//": left to the general simplification
  }
  return joinsSimply(path.substr(start)) ? start : std::string_view::npos;
}

// A path whose part from start on joinsSimply, joined below the simple folder's prefix (which
// ends with "/").
std::string simplyJoined(std::string const& prefix, std::string const& path, std::size_t start) {
  if (path[start] == '/') {
    ++start;
  }
  std::string joined;
  joined.reserve(prefix.size() + path.size() - start);
  joined.append(prefix).append(path, start, std::string::npos);
  return joined;
}

// The folder part and the name of a path ("." for a bare name, "/" for a name at the root).
std::pair<std::string_view, std::string_view> splitFolderAndName(std::string_view path) {
  std::size_t const slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return {".", path};
  }
  return {slash == 0 ? std::string_view("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string joinedNative(std::string const& folder, std::string const& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The names in a folder (without "." and ".."), null when it cannot be read. With `subfolders`,
// also the names of the entries that are folders, each with whether it is a link.
std::shared_ptr<FileSystemFSProxy::Listing>
readListing(std::string const& folder, std::vector<std::pair<std::string, bool>>* subfolders) {
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) {
    return nullptr;
  }
  auto listing = std::make_shared<FileSystemFSProxy::Listing>();
  while (dirent* entry = ::readdir(stream)) {
    std::string name(entry->d_name);
    if (name == "." || name == "..") {
      continue;
    }
    if (subfolders != nullptr) {
      bool isLink = entry->d_type == DT_LNK;
      bool isFolder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN || isLink) {
        struct stat status {};
        std::string const path = joinedNative(folder, name);
        if (entry->d_type == DT_UNKNOWN && ::lstat(path.c_str(), &status) == 0) {
          isLink = S_ISLNK(status.st_mode);
          isFolder = S_ISDIR(status.st_mode);
        }
        if (isLink) {
          isFolder = ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
      }
      if (isFolder) {
        subfolders->emplace_back(name, isLink);
      }
    }
    listing->insert(std::move(name));
  }
  ::closedir(stream);
  return listing;
}

std::shared_ptr<ProxyRealFile> openRealFile(hxc::String const& path, EFileSystemProxyMode mode) {
  if (path.length() == 0) {
    return nullptr;
  }
  auto file = std::make_shared<ProxyRealFile>();
  if (file->init(path, mode)) {
    return nullptr; // the provider's answer is "not served", not an error
  }
  return file;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> FileSystemFSProxy::safeInit(hxc::String const& folder,
                                                             EListingPolicy policy) {
  _folder = folder;
  _folderPrefix = hxc::String();
  _simplePrefix.clear();
  if (folder.length() > 0) {
    _folderPrefix = folder.stringBySimplifyingPath();
    if (_folderPrefix.length() > 0 && !_folderPrefix.hasSuffix("/")) {
      _folderPrefix.appendCharacter(U'/');
    }
    // A folder that simplifying leaves as it is (but for the closing "/") lets a simple path
    // be joined to it by concatenation; a "~" folder depends on the home folder, so never.
    std::string const given = folder.getStdString();
    std::string const prefix = _folderPrefix.getStdString();
    if (!prefix.empty() && given.front() != '~' && (prefix == given || prefix == given + "/")) {
      _simplePrefix = prefix;
    }
  }
  _policy = policy;
  forgetListings();
  return nullptr;
}

void FileSystemFSProxy::forgetListings() {
  std::lock_guard<std::mutex> lock(_listingMutex);
  _listings.clear();
  _linkVerdicts.clear();
  _listingsGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void FileSystemFSProxy::resetForRun() {
  forgetListings();
}

std::shared_ptr<FileSystemFSProxy::Listing const>
FileSystemFSProxy::_listingLocked(std::string_view folder) {
  auto found = _listings.find(folder);
  if (found != _listings.end()) {
    return found->second;
  }
  std::shared_ptr<Listing const> listing;
  // A folder below the provider's own is there only when its parent lists it: the search paths
  // try many folders that do not exist, and each is then settled without asking the disk.
  std::string const& root = _simplePrefix; // ends with "/"
  if (!root.empty() && folder.size() > root.size() && folder.compare(0, root.size(), root) == 0) {
    auto const [parent, name] = splitFolderAndName(folder);
    std::shared_ptr<Listing const> const parentListing = _listingLocked(parent);
    if (parentListing && parentListing->find(name) != parentListing->end()) {
      listing = readListing(std::string(folder), nullptr);
    }
  } else {
    listing = readListing(std::string(folder), nullptr);
  }
  _listings.emplace(std::string(folder), listing);
  return listing;
}

bool FileSystemFSProxy::_mayExist(std::string_view fixed) {
  if (_policy != EListingPolicy::KeepListings) {
    return true;
  }
  auto const [folder, name] = splitFolderAndName(fixed);
  if (name.empty()) {
    return true; // a folder's own path: the disk decides
  }
  std::lock_guard<std::mutex> lock(_listingMutex);
  std::shared_ptr<Listing const> const listing = _listingLocked(folder);
  return listing != nullptr && listing->find(name) != listing->end();
}

void FileSystemFSProxy::_forgetListingOf(hxc::String const& fixed) {
  if (_policy != EListingPolicy::KeepListings) {
    return;
  }
  std::string const path = fixed.getStdString();
  std::string_view const folder = splitFolderAndName(path).first;
  std::lock_guard<std::mutex> lock(_listingMutex);
  _linkVerdicts.erase(path);
  if (auto found = _listings.find(folder); found != _listings.end()) {
    _listings.erase(found);
    _listingsGeneration.fetch_add(1, std::memory_order_acq_rel);
  }
}

std::string FileSystemFSProxy::_fixedText(hxc::String const& path) const {
  if (!_simplePrefix.empty()) {
    std::string text = path.getStdString();
    if (std::size_t const start = simpleStart(text); start != std::string_view::npos) {
      return simplyJoined(_simplePrefix, text, start);
    }
  }
  return fixPath(path).getStdString();
}

std::string FileSystemFSProxy::_diskText(hxc::String const& path) const {
  std::string const fixed = _fixedText(path);
  return fixed.empty() ? fixed : diskPath(fixed);
}

std::vector<std::string> FileSystemFSProxy::foldersBelow(std::string const& subtree) {
  std::vector<std::string> folders;
  if (_folder.length() == 0 || subtree.empty()) {
    return folders;
  }
  std::string const named = "/" + subtree;
  std::string const start = fixPath(hxc::String(named)).getStdString();
  struct stat status {};
  if (start.empty() || ::stat(start.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return folders;
  }
  folders.push_back(named);
  _walk(start, named, folders);
  return folders;
}

void FileSystemFSProxy::_walk(std::string const& path, std::string const& named,
                              std::vector<std::string>& folders) {
  // Depth first, each folder named before what lies below it and its subfolders in their
  // listing's order, as a recursion would name them; the subfolders still to visit are kept
  // here rather than on the stack, so that however deep the tree goes the walk takes no more of
  // the stack than one folder's. A link to a folder is named, never followed, so a link back up
  // the tree cannot make the walk go round.
  struct Pending {
    std::string path;  // on the disk
    std::string named; // below the root
    bool isLink = false;
  };
  std::vector<Pending> pending;
  pending.push_back(Pending{path, named, false});
  bool root = true;
  while (!pending.empty()) {
    Pending folder = std::move(pending.back());
    pending.pop_back();
    if (!root) {
      folders.push_back(folder.named);
    }
    root = false;
    if (folder.isLink) {
      continue;
    }
    std::vector<std::pair<std::string, bool>> subfolders;
    std::shared_ptr<Listing const> const listing = readListing(folder.path, &subfolders);
    if (_policy == EListingPolicy::KeepListings) {
      std::lock_guard<std::mutex> lock(_listingMutex);
      _listings[folder.path] = listing;
    }
    // Last first, so that the first subfolder is visited next.
    for (auto entry = subfolders.rbegin(); entry != subfolders.rend(); ++entry) {
      pending.push_back(Pending{joinedNative(folder.path, entry->first), folder.named + "/" + entry->first, entry->second});
    }
  }
}

std::shared_ptr<FileSystemFSProxy::Listing const> FileSystemFSProxy::listingOf(std::string const& named) {
  std::string const folder = fixPath(hxc::String(named)).getStdString();
  if (folder.empty()) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(_listingMutex);
  return _listingLocked(folder);
}

hxc::String FileSystemFSProxy::fixPath(hxc::String const& path) const {
  if (_folder.length() == 0) {
    return path;
  }
  if (!_simplePrefix.empty()) {
    std::string const text = path.getStdString();
    if (std::size_t const start = simpleStart(text); start != std::string_view::npos) {
      return hxc::String(simplyJoined(_simplePrefix, text, start));
    }
  }
  hxc::String const fixed = _folder.stringByAppendingPathComponent(path).stringBySimplifyingPath();
  // "../" components can climb out of the folder; what lies outside is not this provider's.
  if (_folderPrefix.length() == 0) {
    // The folder simplifies to the current folder ("." or "./"): only relative paths that do
    // not begin by climbing stay inside it.
    bool const climbs = fixed == ".." || fixed.hasPrefix("../");
    return fixed.pathIsAbsolute() || climbs ? hxc::String() : fixed;
  }
  bool const inside = fixed.hasPrefix(_folderPrefix) ||
                      fixed == _folderPrefix.substringToIndex(_folderPrefix.length() - 1);
  return inside ? fixed : hxc::String();
}

void FileSystemFSProxy::confineToFolder() {
  if (_folder.length() == 0) {
    return;
  }
  char resolved[PATH_MAX];
  std::string const folder = _folderPrefix.getStdString();
  if (::realpath(folder.c_str(), resolved) == nullptr) {
    // A folder that cannot be resolved has nothing inside it to serve.
    _realFolder = "/nonexistent-folder/";
    return;
  }
  _realFolder = resolved;
  if (_realFolder.empty() || _realFolder.back() != '/') {
    _realFolder.push_back('/');
  }
}

bool FileSystemFSProxy::_staysInside(std::string const& fixed) const {
  if (_realFolder.empty()) {
    return true;
  }
  char resolved[PATH_MAX];
  std::string real;
  if (::realpath(fixed.c_str(), resolved) != nullptr) {
    real = resolved;
  } else {
    // A file that is not there yet: where its folder really is decides (a dangling link's
    // target would be created outside, so a link itself is refused).
    struct stat status {};
    if (::lstat(fixed.c_str(), &status) == 0) {
      return false;
    }
    std::size_t const slash = fixed.rfind('/');
    std::string const folder = slash == std::string::npos ? std::string(".") : fixed.substr(0, slash);
    if (::realpath(folder.empty() ? "/" : folder.c_str(), resolved) == nullptr) {
      return false;
    }
    real = std::string(resolved) + "/" + fixed.substr(slash + 1);
  }
  return real.rfind(_realFolder, 0) == 0 || real + "/" == _realFolder;
}

EReadRefusal FileSystemFSProxy::_readRefusal(hxc::String const& requested, std::string const& fixed) {
  if (_realFolder.empty()) {
    return EReadRefusal::None;
  }
  // The name as the run wrote it: "./.git/../chap.tex" passes through a hidden folder, whatever
  // it comes to once simplified.
  if (namesHiddenComponent(requested.getStdString())) {
    return EReadRefusal::HiddenName;
  }
  {
    std::lock_guard<std::mutex> lock(_listingMutex);
    if (auto const found = _linkVerdicts.find(fixed); found != _linkVerdicts.end()) {
      return found->second;
    }
  }
  // The part below the folder, followed from the folder's real location.
  std::string const prefix = _folderPrefix.getStdString();
  std::string const below = fixed.rfind(prefix, 0) == 0 ? fixed.substr(prefix.size()) : std::string();
  std::string const folder = _realFolder.size() > 1 ? _realFolder.substr(0, _realFolder.size() - 1) : _realFolder;
  std::string resolved;
  EReadRefusal const verdict = hxt::readRefusal(folder, below.empty() ? std::string(".") : below, true, &resolved);
  // A path that leads nowhere is not kept: a file put there later is judged when it is asked for.
  if (verdict != EReadRefusal::None || !resolved.empty()) {
    std::lock_guard<std::mutex> lock(_listingMutex);
    _linkVerdicts.emplace(fixed, verdict);
  }
  return verdict;
}

EReadRefusal FileSystemFSProxy::readRefusal(hxc::String const& path) {
  if (_realFolder.empty() || path.pathIsAbsolute()) {
    return EReadRefusal::None;
  }
  std::string const fixed = _diskText(path);
  if (fixed.empty() || !_mayExist(fixed)) {
    return EReadRefusal::None;
  }
  return _readRefusal(path, fixed);
}

bool FileSystemFSProxy::mayServeBelow(std::string_view folder, std::string_view /*name*/) {
  // Asked about many folders for each lookup through an index: joined by concatenation where
  // the folder is simple, as _fixedText joins.
  std::string fixed;
  if (std::size_t const start = simpleStart(folder); !_simplePrefix.empty() && start != std::string_view::npos) {
    fixed = diskPath(simplyJoined(_simplePrefix, std::string(folder), start));
  } else {
    fixed = _diskText(hxc::String(std::string(folder)));
  }
  if (fixed.empty()) {
    return false; // outside the provider's folder
  }
  return _policy != EListingPolicy::KeepListings || _mayExist(fixed);
}

ProxyReadResult FileSystemFSProxy::readFileAtPath(hxc::String const& path) {
  std::string const fixed = _diskText(path);
  if (fixed.empty() || !_mayExist(fixed) || _readRefusal(path, fixed) != EReadRefusal::None) {
    return {};
  }
  auto file = openRealFile(diskPathString(fixed), EFileSystemProxyMode::Read);
  if (!file) {
    return {};
  }
  return ProxyReadResult{std::move(file), EDataCachePolicy::NoCache};
}

std::shared_ptr<ProxyWriteFile> FileSystemFSProxy::writeFileForPath(hxc::String const& path,
                                                                    bool /*truncate*/) {
  hxc::String const fixed = fixPath(path);
  if (fixed.length() == 0 || !_staysInside(fixed.getStdString())) {
    return nullptr;
  }
  auto file = openRealFile(fixed, EFileSystemProxyMode::Write);
  if (file) {
    _forgetListingOf(fixed); // the file may be new to its folder
  }
  return file;
}

std::shared_ptr<FSProxyMetadata> FileSystemFSProxy::metadataAtPath(hxc::String const& path) {
  std::string const fixed = _diskText(path);
  if (fixed.empty() || !_mayExist(fixed) || _readRefusal(path, fixed) != EReadRefusal::None) {
    return nullptr;
  }
  // One status query for all three: most queries are for paths that do not exist (the search
  // paths try every candidate folder). Asked of the bytes the name stands for on the disk.
  struct statx status {};
  if (::statx(AT_FDCWD, fixed.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME | STATX_CTIME, &status) != 0 ||
      (status.stx_mask & (STATX_SIZE | STATX_MTIME)) != (STATX_SIZE | STATX_MTIME)) {
    return nullptr;
  }
  int64_t const modified = status.stx_mtime.tv_sec;
  int64_t created = modified;
  if ((status.stx_mask & STATX_BTIME) != 0) {
    created = status.stx_btime.tv_sec;
  } else if ((status.stx_mask & STATX_CTIME) != 0 && status.stx_ctime.tv_sec < modified) {
    created = status.stx_ctime.tv_sec;
  }
  return std::make_shared<FSProxyMetadata>(FSProxyMetadata{modified, created, static_cast<uint64_t>(status.stx_size)});
}

std::shared_ptr<ProxyCallbackFileProvider>
FileSystemFSProxy::providerForId(ProxyCallbackFileRestorationId const& /*id*/) {
  return nullptr;
}

std::shared_ptr<hxc::BaseObservable<>> FileSystemFSProxy::contentUpdateObservable() {
  return nullptr;
}

} // namespace hxt
