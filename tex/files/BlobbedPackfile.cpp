// hxt::BlobbedPackfile: serving the packed TeX tree from blob stores, keeping the set of blobs
// still to download, and collecting blobs that no bundle index names.
#include "tex/files/BlobbedPackfile.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/BlobDB.h"
#include "tex/files/BlobbedPackfileIndex.h"

namespace hxt {

// Answers a read in two steps, path to hash through the ordered indices and hash to blob through
// the ordered stores, and moves on to the next index when a hash leads to no blob. init must come
// first, since it sets the prefix, the stores and the observable. Updates run from updateIndices,
// which replaces the bundle indices, to requiredBlobHashes, which tells what to fetch, to
// insertBlobs, which stores it and shrinks that set. The collection thread deletes unnamed blobs
// only once the set is empty. The underscored helpers expect the caller to hold _mutex, which is
// not recursive.
std::shared_ptr<hxc::BaseError<>> BlobbedPackfile::init(std::shared_ptr<hxc::BlobDB> mutableStore,
                                                       std::shared_ptr<hxc::BlobDB> builtInStore,
                                                       std::shared_ptr<BlobbedPackfileIndex> builtInIndex,
                                                       hxc::String const& prefix) {
  std::lock_guard<std::mutex> lock(_mutex);
  _prefix = prefix;
  // The slash lets _blobAtPath cut off exactly the prefix: with "/hxtpackfile/", the path
  // "/hxtpackfile/a/b.sty" gives the key "a/b.sty", without a leading slash, while
  // "/hxtpackfile2/b.sty" does not match at all.
  if (!_prefix.hasSuffix("/")) {
    _prefix = _prefix + hxc::String("/");
  }
  _mutableStore = std::move(mutableStore);
  _builtInStore = std::move(builtInStore);
  _builtInIndex = std::move(builtInIndex);
  _garbageCollecting = false;
  auto observable = std::make_shared<hxc::BaseObservable<>>();
  if (auto error = observable->safeInit()) {
    return hxc::makeError("BlobbedPackfile::init: error creating update observable", error);
  }
  // Published only after safeInit succeeded, so callers never get an observable whose setup
  // failed.
  _contentUpdateObservable = observable;

  // Captured weakly because the index and the store are shared with others: a strong capture in
  // their observers could keep this packfile alive after its last real owner has gone.
  std::weak_ptr<BlobbedPackfile> weakSelf = weak_from_this();
  auto onBuiltInChange = [weakSelf]() {
    if (auto self = weakSelf.lock()) {
      std::lock_guard<std::mutex> innerLock(self->_mutex);
      self->_notifyCacheReset();
    }
  };
  if (_builtInIndex) {
    if (auto indexObservable = _builtInIndex->contentUpdateObservable()) {
      _builtInIndexToken = indexObservable->addObserverBlock(onBuiltInChange);
    }
  }
  if (_builtInStore) {
    if (auto storeObservable = _builtInStore->contentUpdateObservable()) {
      _builtInStoreToken = storeObservable->addObserverBlock(onBuiltInChange);
    }
  }
  return nullptr;
}

// ---- Provider operations ----

ProxyReadResult BlobbedPackfile::readFileAtPath(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  ProxyReadResult result;
  // Set before the lookup, so a miss carries the same policy as a hit.
  result.cachePolicy = EDataCachePolicy::Recent;
  auto blob = _blobAtPath(path);
  if (!blob) {
    return result;
  }
  auto file = std::make_shared<ProxyDataFile>();
  if (auto error = file->safeInit(blob)) {
    hxc::cerr << "BlobbedPackfile::readFileAtPath: " << error << '\n';
    return result;
  }
  result.file = file;
  return result;
}

std::shared_ptr<ProxyWriteFile> BlobbedPackfile::writeFileForPath(hxc::String const&, bool) {
  return nullptr;
}

// The size comes from fetching the blob itself, so a path that an index knows but whose blob is
// not in a store yet counts as missing here, just as it does for readFileAtPath.
std::shared_ptr<FSProxyMetadata> BlobbedPackfile::metadataAtPath(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto blob = _blobAtPath(path);
  if (!blob) {
    return nullptr;
  }
  auto metadata = std::make_shared<FSProxyMetadata>();
  metadata->size = blob->size();
  return metadata;
}

std::shared_ptr<ProxyCallbackFileProvider> BlobbedPackfile::providerForId(ProxyCallbackFileRestorationId const&) {
  return nullptr;
}

bool BlobbedPackfile::mayServeBelow(std::string_view folder, std::string_view /*name*/) {
  std::lock_guard<std::mutex> lock(_mutex);
  std::string const prefix = _prefix.getStdString();
  // The second pathIsBelow call swaps the arguments to accept a folder above the prefix, such as
  // "/", from which a name can still lead into the tree. An empty folder has no leading slash and
  // so counts as relative.
  return !folder.starts_with('/') || pathIsBelow(folder, prefix) || pathIsBelow(prefix, folder);
}

std::shared_ptr<hxc::BaseObservable<>> BlobbedPackfile::contentUpdateObservable() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _contentUpdateObservable;
}

hxc::String BlobbedPackfile::prefix() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _prefix;
}

// ---- Finding files ----

std::vector<std::shared_ptr<BlobbedPackfileIndex>> BlobbedPackfile::_indicesInSearchOrder() const {
  std::vector<std::shared_ptr<BlobbedPackfileIndex>> indices;
  for (auto const& index : _bundleIndices) {
    if (index) {
      indices.push_back(index);
    }
  }
  if (_builtInIndex) {
    indices.push_back(_builtInIndex);
  }
  return indices;
}

std::vector<std::shared_ptr<hxc::BlobDB>> BlobbedPackfile::_storesInSearchOrder() const {
  std::vector<std::shared_ptr<hxc::BlobDB>> stores;
  if (_mutableStore) {
    stores.push_back(_mutableStore);
  }
  if (_builtInStore) {
    stores.push_back(_builtInStore);
  }
  return stores;
}

std::shared_ptr<hxc::Data> BlobbedPackfile::_blobAtPath(hxc::String const& path) {
  // A path without the prefix is used as the key unchanged, which is how relative paths reach the
  // indices.
  hxc::String const key = path.hasPrefix(_prefix) ? path.substringFromIndex(_prefix.length()) : path;
  std::string hash;
  for (auto const& index : _indicesInSearchOrder()) {
    if (!index->lookupHashForPath(key, hash)) {
      continue;
    }
    // A blob that no store holds (yet) does not end the search: an older copy of the file in
    // a later index may still be readable.
    if (auto blob = _blobForHash(hash)) {
      return blob;
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::Data> BlobbedPackfile::_blobForHash(std::string const& hash) {
  for (auto const& store : _storesInSearchOrder()) {
    if (auto blob = store->getBlob(hash)) {
      return blob;
    }
  }
  return nullptr;
}

// ---- Bundles and required blobs ----

void BlobbedPackfile::insertBlobs(std::vector<std::shared_ptr<hxc::Data>> const& blobs,
                                  std::set<hxc::String>& hashes) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_mutableStore) {
    return; // nowhere to keep them
  }
  // From here on `hashes` drives the bookkeeping below; when it stays empty, nothing changed and
  // observers are not woken.
  _mutableStore->insertBlobs(blobs, hashes);
  if (hashes.empty()) {
    return;
  }
  // Two cases meet here. If the set was already cached, the loop below removes the new hashes
  // without rescanning indices and stores. If it was null, it is computed now, after the
  // insertion, so the new blobs already count as held.
  _ensureRequiredHashes();
  for (auto const& hash : hashes) {
    _requiredHashes->erase(hash.getStdString());
  }
  _notifyCacheReset();
}

void BlobbedPackfile::updateIndices(
    std::vector<std::pair<std::shared_ptr<BlobbedPackfileIndex>, std::string>> const& indices) {
  std::lock_guard<std::mutex> lock(_mutex);
  _bundleIndices.clear();
  _containedIndexHashes.clear();
  for (auto const& [index, hash] : indices) {
    _bundleIndices.push_back(index);
    _containedIndexHashes.insert(hash);
  }
  // The cached set belonged to the old indices. Null makes the next _ensureRequiredHashes compute
  // it afresh, which postpones the scan of tables and stores until somebody asks.
  _requiredHashes.reset();
}

std::set<std::string> BlobbedPackfile::containedIndexHashes() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _containedIndexHashes;
}

std::set<std::string> BlobbedPackfile::requiredBlobHashes() {
  std::lock_guard<std::mutex> lock(_mutex);
  _ensureRequiredHashes();
  return *_requiredHashes;
}

void BlobbedPackfile::_ensureRequiredHashes() {
  if (!_requiredHashes) {
    auto hashes = std::make_shared<std::set<std::string>>();
    _calculateRequiredHashes(*hashes);
    _requiredHashes = hashes;
  }
}

// Computes names minus holdings: the hashes of the bundle indices, less the union of what both
// stores hold. The built-in index is left out, so its blobs are never reported as awaited. Hashes
// are compared as exact strings, so both sides must use the same letter case.
void BlobbedPackfile::_calculateRequiredHashes(std::set<std::string>& target) {
  target.clear();
  std::set<std::string> held;
  for (auto const& store : _storesInSearchOrder()) {
    held.merge(store->allHashes());
  }
  for (auto const& index : _bundleIndices) {
    if (!index) {
      continue;
    }
    for (auto const& hash : index->allRequiredHashes()) {
      if (held.count(hash) == 0) {
        target.insert(hash);
      }
    }
  }
}

// ---- Garbage collection ----

std::set<std::string> BlobbedPackfile::_hashesForGarbageCollection() {
  std::set<std::string> candidates;
  if (!_mutableStore) {
    return candidates;
  }
  // Only bundle indices protect a blob here; one named by the built-in index alone is still a
  // candidate in the mutable store. With no bundle indices, the whole mutable store except the
  // empty blob is up for collection.
  std::set<std::string> named;
  for (auto const& index : _bundleIndices) {
    if (index) {
      named.merge(index->allRequiredHashes());
    }
  }
  for (auto const& hash : _mutableStore->allHashes()) {
    if (named.count(hash) == 0) {
      candidates.insert(hash);
    }
  }
  // The empty blob is exempt even when no index names it.
  candidates.erase(hxc::BlobDB::emptyBlobHash());
  return candidates;
}

bool BlobbedPackfile::backgroundGcTick(unsigned long maximum) {
  std::lock_guard<std::mutex> lock(_mutex);
  // Worked out anew at each step, because the mutex is free between steps: an index installed
  // during the pause protects its blobs from the next batch on.
  std::set<std::string> const candidates = _hashesForGarbageCollection();
  if (candidates.empty()) {
    _garbageCollecting = false;
    return false;
  }
  _ensureRequiredHashes();
  if (!_requiredHashes->empty()) {
    // Blobs are still awaited: an index may be half installed, so nothing is deleted yet.
    _garbageCollecting = false;
    return false;
  }
  std::set<std::string> batch;
  for (auto it = candidates.begin(); it != candidates.end() && batch.size() < maximum; ++it) {
    batch.insert(*it);
  }
  _mutableStore->removeBlobs(batch);
  // With 1200 candidates and a maximum of 500, the steps delete 500, 500 and 200; the first two
  // answer true and the third, where 200 < 200 fails, answers false. Exactly 500 candidates finish
  // in one step. A maximum of 0 would delete nothing and keep answering true, so the loop in
  // backgroundGarbageCollect needs a positive one.
  _garbageCollecting = batch.size() < candidates.size();
  _notifyCacheReset();
  return _garbageCollecting;
}

void BlobbedPackfile::backgroundGarbageCollect() {
  {
    // Test and set share one lock, so two simultaneous requests cannot both start a thread. The
    // scope ends before the thread is started, because the catch block below locks the same mutex
    // again.
    std::lock_guard<std::mutex> lock(_mutex);
    if (_garbageCollecting) {
      return;
    }
    _garbageCollecting = true;
  }
  std::shared_ptr<BlobbedPackfile> self = shared_from_this();
  try {
    std::thread([self]() {
      // The pause falls outside backgroundGcTick and thus outside the mutex, which is when waiting
      // readers get in. The last tick clears the flag under the lock, so a later request starts a
      // new thread.
      while (self->backgroundGcTick(kGarbageCollectionBatch)) {
        hxc::usleep(kGarbageCollectionPauseMicroseconds);
      }
    }).detach();
  } catch (std::system_error const& error) {
    // Without a thread nothing will ever clear the flag: clear it here, so that a later
    // request can try again.
    hxc::cerr << "BlobbedPackfile::backgroundGarbageCollect: cannot start thread: " << error.what() << '\n';
    std::lock_guard<std::mutex> lock(_mutex);
    _garbageCollecting = false;
  }
}

void BlobbedPackfile::_notifyCacheReset() {
  // The proxy's observer takes the proxy's mutex, which is taken before ours: notifying here,
  // with our mutex held, could deadlock against a reader. Hence the fresh thread.
  std::shared_ptr<BlobbedPackfile> self = shared_from_this();
  // Copied while the caller still holds the mutex, so the new thread can notify without touching
  // the packfile's members or its lock.
  std::shared_ptr<hxc::BaseObservable<>> observable = _contentUpdateObservable;
  try {
    std::thread([self, observable]() {
      if (observable) {
        observable->notify();
      }
    }).detach();
  } catch (std::system_error const& error) {
    hxc::cerr << "BlobbedPackfile::_notifyCacheReset: cannot start thread: " << error.what() << '\n';
  }
}

} // namespace hxt
