// hxt::BlobbedPackfile: the packed TeX tree, a read-only provider of the engine's file system
// serving paths under "/hxtpackfile/" from content-addressed blobs: a path is looked up in the
// bundle indices and then the built-in index, and its blob fetched from the mutable blob store
// and then the built-in one.
//
// Owns its list of bundle indices and shares the blob stores and the built-in index with the
// bundle manager. Every public operation holds the packfile's mutex for its whole run, except
// backgroundGarbageCollect (only to test and set the flag). Lock order: the file-system
// proxy's mutex, then the packfile's, then an index's, then a blob store's; nothing calls back
// into the packfile with an index mutex held. Always owned by a shared pointer before init:
// the collection and notification threads it starts are detached and each keeps it alive with
// a strong reference while it runs; its subscriptions hold it weakly.
//
// Invariants (under _mutex):
//   1. _prefix ends in "/".
//   2. _requiredHashes is null, or holds the hashes that the bundle indices name and no blob
//      store held when it was computed, less those stored through insertBlobs since.
//   3. _garbageCollecting is set from backgroundGarbageCollect until a collection step answers
//      false (or the collection thread could not be started).
// Garbage collection: idle -> running: backgroundGarbageCollect (starts the thread) -> idle:
// backgroundGcTick finds nothing (more) to delete or blobs still awaited.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace hxc {
class BlobDB;
class Data;
} // namespace hxc

namespace hxt {

class BlobbedPackfileIndex;

class BlobbedPackfile final : public FileSystemProxyProvider, public std::enable_shared_from_this<BlobbedPackfile> {
public:
  // Blobs deleted by one step of the collection thread, which pauses between steps so that
  // file reads interleave with a long collection.
  static constexpr unsigned long kGarbageCollectionBatch = 500;
  static constexpr uint64_t kGarbageCollectionPauseMicroseconds = 100;

  BlobbedPackfile() = default;
  BlobbedPackfile(BlobbedPackfile const&) = delete;
  BlobbedPackfile& operator=(BlobbedPackfile const&) = delete;
  ~BlobbedPackfile() = default;

  // Any of the three may be null. A "/" is appended to the prefix when missing. Error:
  // "BlobbedPackfile::init: error creating update observable". Needs a shared owner.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<hxc::BlobDB> mutableStore,
                                                      std::shared_ptr<hxc::BlobDB> builtInStore,
                                                      std::shared_ptr<BlobbedPackfileIndex> builtInIndex,
                                                      hxc::String const& prefix);

  // A data file over the blob, to be cached as a recent entry; a null file when no index leads
  // to a blob. A path without the prefix is looked up unchanged.
  [[nodiscard]] ProxyReadResult readFileAtPath(hxc::String const& path) override;
  // Always null: the packed tree is read only.
  [[nodiscard]] std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override;
  // Dates 0 and the blob's size; null when not found.
  [[nodiscard]] std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override;
  // Always null: the packed tree makes no callback files.
  [[nodiscard]] std::shared_ptr<ProxyCallbackFileProvider> providerForId(
      ProxyCallbackFileRestorationId const& id) override;
  // Fires on a fresh detached thread after blobs were stored or collected, and whenever the
  // built-in index or store announces new contents.
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override;
  // Paths below the prefix, and relative ones (which the indexes' keys are); no other
  // absolute path.
  [[nodiscard]] bool mayServeBelow(std::string_view folder, std::string_view name) override;

  // Stores the blobs in the mutable store; `hashes` receives the hash of each blob stored.
  void insertBlobs(std::vector<std::shared_ptr<hxc::Data>> const& blobs, std::set<hxc::String>& hashes);
  // Replaces the bundle indices by these (opened index, its hash) pairs, in this order, and
  // drops the cached required hashes. Sends no notification.
  void updateIndices(std::vector<std::pair<std::shared_ptr<BlobbedPackfileIndex>, std::string>> const& indices);
  [[nodiscard]] std::set<std::string> containedIndexHashes();
  // The blobs that the bundle indices need and no store holds (those still to download).
  [[nodiscard]] std::set<std::string> requiredBlobHashes();

  // Starts the collection thread unless one runs.
  void backgroundGarbageCollect();
  // One collection step for the collection thread: deletes at most `maximum` blobs of the
  // mutable store that no bundle index names (none while blobs are still awaited); true when
  // more remain. A true answer leaves the collection flag set for the next step.
  bool backgroundGcTick(unsigned long maximum);

  [[nodiscard]] hxc::String prefix();

private:
  [[nodiscard]] std::shared_ptr<hxc::Data> _blobAtPath(hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::Data> _blobForHash(std::string const& hash);
  void _calculateRequiredHashes(std::set<std::string>& target);
  [[nodiscard]] std::set<std::string> _hashesForGarbageCollection();
  void _ensureRequiredHashes();
  void _notifyCacheReset();
  [[nodiscard]] std::vector<std::shared_ptr<BlobbedPackfileIndex>> _indicesInSearchOrder() const;
  [[nodiscard]] std::vector<std::shared_ptr<hxc::BlobDB>> _storesInSearchOrder() const;

  std::vector<std::shared_ptr<BlobbedPackfileIndex>> _bundleIndices; // guarded by _mutex
  std::shared_ptr<std::set<std::string>> _requiredHashes;             // guarded by _mutex
  std::shared_ptr<hxc::BlobDB> _mutableStore;
  std::shared_ptr<hxc::BlobDB> _builtInStore;
  std::shared_ptr<BlobbedPackfileIndex> _builtInIndex;
  std::mutex _mutex;
  std::set<std::string> _containedIndexHashes; // guarded by _mutex
  hxc::String _prefix;
  bool _garbageCollecting = false; // guarded by _mutex
  std::shared_ptr<hxc::BaseObservable<>> _contentUpdateObservable;
  // Declared last so that they go first: no notification reaches a packfile being destroyed.
  std::shared_ptr<hxc::Deferred> _builtInIndexToken;
  std::shared_ptr<hxc::Deferred> _builtInStoreToken;
};

} // namespace hxt
