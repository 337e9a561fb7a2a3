// zd::BundleManager: bundles taken from a bundle server's folder on this machine. The missing
// indices and blobs are read from its blob store and handed to the same filing as a server's
// answer (a bundle stream of up to kMaximumHashesPerRequest blobs per round), so what the packed
// tree holds afterwards is what a download would have left. The application's packed tree reads
// that folder's blobs in place (LocalBundleBlobDB.h), so there only the indices are filed.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/platform/Bundle.h"
#include "common/system/AppFolders.h"
#include "common/system/FSBlobDB.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "core/libraries/BundleManager.h"

namespace zd {

namespace {

void appendLocalBundleRecord(std::string& stream, std::shared_ptr<hxc::Data> const& blob) {
  char header[16];
  std::snprintf(header, sizeof header, "%09llu\n", static_cast<unsigned long long>(blob->size()));
  stream += header;
  stream.append(reinterpret_cast<char const*>(blob->ptr()), blob->size());
  stream += '\n';
}

} // namespace

hxc::String BundleManager::localBundleFolderBesidePrograms() {
  hxc::String const programs = hxc::mainBundle().bundlePath();
  if (programs.length() == 0) {
    return hxc::String();
  }
  hxc::String const folder = programs.stringByAppendingPathComponent(hxc::String("bundle-server"));
  return hxc::folderExistsAtPath(folder.stringByAppendingPathComponent(hxc::String("Blobs"))) ? folder : hxc::String();
}

std::shared_ptr<hxc::BaseError<>> BundleManager::useLocalBundleFolder(hxc::String const& folder) {
  hxc::String const blobs = folder.stringByAppendingPathComponent(hxc::String("Blobs"));
  if (!hxc::folderExistsAtPath(blobs)) {
    return hxc::makeError("No bundle folder at " + folder + ".");
  }
  auto [store, error] = sharedFolderBlobs(folder);
  if (!store) {
    return error;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _localBlobs = store;
  }
  _dispatchLocalFetch();
  return nullptr;
}

std::pair<std::shared_ptr<hxc::FSBlobDB>, std::shared_ptr<hxc::BaseError<>>>
BundleManager::sharedFolderBlobs(hxc::String const& folder) {
  static std::mutex mutex;
  static std::map<hxc::String, std::weak_ptr<hxc::FSBlobDB>> stores;
  hxc::String const blobs = folder.stringByAppendingPathComponent(hxc::String("Blobs"));
  std::lock_guard<std::mutex> lock(mutex);
  if (auto kept = stores[blobs].lock()) {
    return {kept, nullptr};
  }
  auto store = std::make_shared<hxc::FSBlobDB>();
  if (auto error = store->init(blobs)) {
    return {nullptr, error};
  }
  stores[blobs] = store;
  return {store, nullptr};
}

void BundleManager::fetchLocallyNow() {
  std::lock_guard<std::mutex> lock(_mutex);
  _fetchLocally();
}

void BundleManager::_dispatchLocalFetch() {
  std::weak_ptr<BundleManager> weak = weak_from_this();
  _queue->dispatch([weak] {
    if (auto manager = weak.lock()) {
      std::lock_guard<std::mutex> lock(manager->_mutex);
      manager->_fetchLocally();
    }
  });
}

void BundleManager::_fetchLocally() {
  if (!_localBlobs) {
    return;
  }
  // Indices first, then their blobs, a request's worth at a time. A round that finds none of
  // what is wanted, or files nothing, ends the filing: the folder lacks what the choices need,
  // which shows as a failed download.
  auto fail = [this](std::size_t missing) {
    hxc::cerr << "BundleManager: the bundle folder lacks " << static_cast<uint64_t>(missing)
              << " blob(s) the chosen bundles need\n"
              << std::flush;
    if (!_downloadFailed) {
      _downloadFailed = true;
      issuesDidChange();
    }
  };
  std::set<std::string> previous;
  for (;;) {
    std::set<std::string> const wanted = _hashesForDownload();
    if (wanted.empty()) {
      if (_downloadFailed) {
        _downloadFailed = false;
        issuesDidChange();
      }
      break;
    }
    if (wanted == previous) {
      fail(wanted.size());
      break;
    }
    previous = wanted;
    std::string stream;
    std::size_t found = 0;
    for (std::string const& hash : wanted) {
      if (found == kMaximumHashesPerRequest) {
        break;
      }
      if (auto blob = _localBlobs->getBlob(hash)) {
        appendLocalBundleRecord(stream, blob);
        ++found;
      }
    }
    if (found == 0) {
      fail(wanted.size());
      break;
    }
    _handleCompletedDownload(std::make_shared<hxc::Data>(stream.data(), static_cast<uint64_t>(stream.size())));
  }
  _potentialStateChange();
  _dispatchGarbageCollectInBackground();
}

} // namespace zd
