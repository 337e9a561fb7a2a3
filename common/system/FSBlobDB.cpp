// hxc::FSBlobDB: the folder blob store.
#include "common/system/FSBlobDB.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/core/Creation.h"
#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"

namespace hxc {

namespace {

constexpr std::size_t kHashLength = 40;

bool isUpperCaseHash(char const* name) {
  std::size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    char const c = name[length];
    bool const hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!hex || length >= kHashLength) {
      return false;
    }
  }
  return length == kHashLength;
}

// Only plain files count. The type byte of a directory entry is not a bit mask (a symbolic
// link's value 10 shares the regular file's bit 8), and some file systems leave it unknown,
// so those entries are asked about directly.
bool isRegularFile(std::string const& folder, dirent const* entry) {
  if (entry->d_type == DT_REG) {
    return true;
  }
  if (entry->d_type != DT_UNKNOWN) {
    return false;
  }
  struct stat status {};
  std::string const path = folder + "/" + entry->d_name;
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool pathIsMissing(String const& path) {
  struct stat status {};
  return ::lstat(path.getStdString().c_str(), &status) != 0 && errno == ENOENT;
}

} // namespace

std::shared_ptr<BaseError<>> FSBlobDB::init(String const& folder) {
  _folder = folder;
  // A folder that cannot be made is reported by the listing below, with its own message.
  (void)ensureFolderExists(folder);
  std::lock_guard<std::mutex> lock(_mutex);
  if (auto error = _fillIndex()) {
    return error;
  }
  _index.insert(emptyBlobHash());
  _observable = make<BaseObservable<>>();
  return nullptr;
}

std::shared_ptr<BaseError<>> FSBlobDB::_fillIndex() {
  std::string const folder = _folder.getStdString();
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    return makeError("FSBlobDB::fillIndex: Could not open directory");
  }
  while (dirent const* entry = ::readdir(listing)) {
    if (isUpperCaseHash(entry->d_name) && isRegularFile(folder, entry)) {
      _index.insert(entry->d_name);
    }
  }
  ::closedir(listing);
  return nullptr;
}

String FSBlobDB::_blobPath(std::string const& hash) const {
  return String(_folder.getStdString() + "/" + hash);
}

std::shared_ptr<Data> FSBlobDB::getBlob(std::string const& hash) {
  std::lock_guard<std::mutex> lock(_mutex);
  // Compared after upper-casing: a lower-case empty hash names the empty blob too, and no
  // file is ever needed for it.
  std::string const upper = blob_detail::upperCased(hash);
  if (upper == emptyBlobHash()) {
    return std::make_shared<Data>();
  }
  if (_index.count(upper) == 0) {
    return nullptr;
  }
  String const path = _blobPath(upper);
  if (auto data = readFromPath(path)) {
    return data;
  }
  cerr << "FSBlobDB::getBlob: unable to read from path '" << path << "'" << '\n';
  if (pathIsMissing(path)) {
    _index.erase(upper); // deleted behind our back: stop promising it
  }
  return nullptr;
}

void FSBlobDB::insertBlobs(std::vector<std::shared_ptr<Data>> blobs, std::set<String>& hashes) {
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto const& blob : blobs) {
    if (!blob) {
      cerr << "Failed to write blob: no data was given" << '\n';
      continue;
    }
    if (blob->size() == 0) {
      hashes.insert(String(emptyBlobHash()));
    }
    std::string const hash = hashBlob(blob);
    if (auto error = writeAtomicallyToPath(blob, _blobPath(hash))) {
      cerr << "Failed to write blob: " << error << '\n';
      continue;
    }
    _index.insert(hash);
    hashes.insert(String(hash));
  }
}

void FSBlobDB::removeBlobs(std::set<std::string> const& hashes) {
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto const& hash : hashes) {
    std::string const upper = blob_detail::upperCased(hash);
    if (upper == emptyBlobHash() || _index.count(upper) == 0) {
      continue;
    }
    String const path = _blobPath(upper);
    if (!deletePath(path) && !pathIsMissing(path)) {
      // Still on disk, so still held: the index stays true to the folder.
      cerr << "FSBlobDB::removeBlobs: unable to delete '" << path << "'" << '\n';
      continue;
    }
    _index.erase(upper);
  }
}

std::set<std::string> FSBlobDB::allHashes() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _index;
}

} // namespace hxc
