// hxc::FSBlobDB: the folder blob store.
#include "common/system/FSBlobDB.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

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

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The key of an upper-case hash; false for any other text (which names no blob here).
bool keyOfHash(std::string const& hash, std::array<uint8_t, 20>& key) {
  if (hash.size() != kHashLength) {
    return false;
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    int const high = hexValue(hash[2 * i]);
    int const low = hexValue(hash[2 * i + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

std::string hashOfKey(std::array<uint8_t, 20> const& key) {
  static char const kDigits[] = "0123456789ABCDEF";
  std::string hash(kHashLength, '0');
  for (std::size_t i = 0; i < key.size(); ++i) {
    hash[2 * i] = kDigits[key[i] >> 4];
    hash[2 * i + 1] = kDigits[key[i] & 0xF];
  }
  return hash;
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
  Key empty{};
  (void)keyOfHash(emptyBlobHash(), empty);
  _indexAdd({empty});
  _observable = make<BaseObservable<>>();
  return nullptr;
}

std::shared_ptr<BaseError<>> FSBlobDB::_fillIndex() {
  std::string const folder = _folder.getStdString();
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    return makeError("FSBlobDB::fillIndex: Could not open directory");
  }
  std::vector<Key> found;
  while (dirent const* entry = ::readdir(listing)) {
    Key key{};
    if (isUpperCaseHash(entry->d_name) && isRegularFile(folder, entry) && keyOfHash(entry->d_name, key)) {
      found.push_back(key);
    }
  }
  ::closedir(listing);
  _indexAdd(std::move(found));
  return nullptr;
}

bool FSBlobDB::_indexHolds(Key const& key) const { return std::binary_search(_index.begin(), _index.end(), key); }

void FSBlobDB::_indexAdd(std::vector<Key> keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<Key> merged;
  merged.reserve(_index.size() + keys.size());
  std::set_union(_index.begin(), _index.end(), keys.begin(), keys.end(), std::back_inserter(merged));
  _index = std::move(merged);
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
  Key key{};
  if (!keyOfHash(upper, key) || !_indexHolds(key)) {
    return nullptr;
  }
  String const path = _blobPath(upper);
  if (auto data = readFromPath(path)) {
    return data;
  }
  cerr << "FSBlobDB::getBlob: unable to read from path '" << path << "'" << '\n';
  if (pathIsMissing(path)) {
    // Deleted behind our back: stop promising it.
    _index.erase(std::lower_bound(_index.begin(), _index.end(), key));
  }
  return nullptr;
}

void FSBlobDB::insertBlobs(std::vector<std::shared_ptr<Data>> blobs, std::set<String>& hashes) {
  std::lock_guard<std::mutex> lock(_mutex);
  std::vector<Key> written;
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
    Key key{};
    if (keyOfHash(hash, key)) {
      written.push_back(key);
    }
    hashes.insert(String(hash));
  }
  _indexAdd(std::move(written));
}

void FSBlobDB::removeBlobs(std::set<std::string> const& hashes) {
  std::lock_guard<std::mutex> lock(_mutex);
  std::vector<Key> removed;
  for (auto const& hash : hashes) {
    std::string const upper = blob_detail::upperCased(hash);
    Key key{};
    if (upper == emptyBlobHash() || !keyOfHash(upper, key) || !_indexHolds(key)) {
      continue;
    }
    String const path = _blobPath(upper);
    if (!deletePath(path) && !pathIsMissing(path)) {
      // Still on disk, so still held: the index stays true to the folder.
      cerr << "FSBlobDB::removeBlobs: unable to delete '" << path << "'" << '\n';
      continue;
    }
    removed.push_back(key);
  }
  std::sort(removed.begin(), removed.end());
  std::erase_if(_index, [&removed](Key const& key) { return std::binary_search(removed.begin(), removed.end(), key); });
}

std::set<std::string> FSBlobDB::allHashes() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::set<std::string> all;
  for (Key const& key : _index) {
    all.insert(all.end(), hashOfKey(key));
  }
  return all;
}

} // namespace hxc
