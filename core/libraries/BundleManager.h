// zd::BundleManager: keeps the own engine's packed TeX tree supplied with the bundles the user
// selected. It works out which bundle indices and content blobs are missing, asks the download
// manager for them one request of up to 100 hashes at a time, files the answers (index files in
// the bundles folder, content blobs in the mutable blob store), deletes the index files of
// bundles no longer selected and collects their blobs, publishes a state with progress and
// reports "Downloads Paused" and "Download Failed". Also: the shared bundle list and choices.
// Without a bundle server the bundles come from a bundle server's folder on this machine (the
// one the build makes beside the programs), filed the same way on the manager's queue
// (BundleManagerLocal.cpp); with neither, nothing is fetched.
//
// Bundle stream (the answer to one request): records of nine ASCII bytes giving a length N in
// decimal (padded with zeros or blanks), a line feed, N bytes and a line feed; every record is a blob filed under the SHA-1
// of its own bytes. Only blobs that were asked for are kept: an index of a selected bundle, or
// a blob that an installed index names and no store holds.
//
// Threads: the download manager calls getDownloads, notifyNotDownloading,
// handleCompletedDownload and notifyFailedDownload from its threads with its own lock held;
// the choices observer runs on the thread that changed the choices; garbage collection runs on
// the manager's serial queue. Each of these holds _mutex for its whole run (lock order: the
// download manager's lock, then _mutex); the manager never waits for the download manager
// while holding it. currentState, calculateIssues, bundleList and fileProvider take no lock.
//
// Invariants (under _mutex):
//   1. _state is what _potentialStateChange last computed from the three counts and
//      _downloadsPaused; changeObservable fired on each change of it.
//   2. The packfile's bundle indices are the installed index files that could be opened.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Issue.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "common/system/DownloadClient.h"
#include "core/libraries/BundleList.h"

namespace hxc {
class BlobDB;
class Data;
class Deferred;
class FSBlobDB;
class DownloadManager;
class Queue;
class Reader;
} // namespace hxc

namespace hxt {
class BlobbedPackfile;
}

namespace zd {

class BundleListChoices;

class BundleManagerState {
public:
  enum class Status : int32_t { UpToDate = 0, FetchingIndices = 1, DownloadingFiles = 2 };

  BundleManagerState() = default;
  BundleManagerState(Status status, int64_t done, int64_t total) : _status(status), _done(done), _total(total) {}

  [[nodiscard]] Status status() const { return _status; }
  [[nodiscard]] int64_t done() const { return _done; }
  [[nodiscard]] int64_t total() const { return _total; }
  // Done over total; meaningful only while downloading files.
  [[nodiscard]] double progress() const;
  // "3 / 10".
  [[nodiscard]] hxc::String progressText() const;
  bool operator!=(BundleManagerState const& other) const;
  bool operator==(BundleManagerState const& other) const { return !(*this != other); }

private:
  Status _status = Status::UpToDate;
  int64_t _done = 0;
  int64_t _total = 0;
};

class BundleManager : public hxc::DownloadClient,
                      public hxc::IssueSource,
                      public std::enable_shared_from_this<BundleManager> {
public:
  // Hashes named by one request at most.
  static constexpr std::size_t kMaximumHashesPerRequest = 100;

  BundleManager() = default;
  ~BundleManager() override = default;

  // The process-wide manager, made on first use over the shared packfile, list, choices and
  // download manager; null when it could not be made.
  [[nodiscard]] static std::shared_ptr<BundleManager> sharedManager();
  // The list read from the resource "BundleList.txt" on first use; empty when it is missing,
  // and as far as it read when it is malformed (logged once).
  [[nodiscard]] static BundleList const& sharedBundleList();
  // The choices object held by the shared settings.
  [[nodiscard]] static std::shared_ptr<BundleListChoices> sharedChoices();
  // The server URL when a download could reach it; the empty text when it names no host (the
  // test build mode's placeholder, "http://:5000/").
  [[nodiscard]] static hxc::String reachableServerURL(hxc::String const& serverURL);

  // "Bundles" in the application-support folder, made when missing.
  [[nodiscard]] static hxc::String texDBRootPath();
  // The file-system blob store "Blobs" in the bundles folder (once per process); null when it
  // cannot be opened.
  [[nodiscard]] static std::shared_ptr<hxc::BlobDB> mutableTexBlobDB();
  // The engine's packfile over the mutable store and the built-in index and blobs (once per
  // process); null when it could not be made.
  [[nodiscard]] static std::shared_ptr<hxt::BlobbedPackfile> sharedPackfile();
  // The blobs of a bundle stream, in stream order, up to the first malformed record (logged).
  [[nodiscard]] static std::vector<std::shared_ptr<hxc::Data>> splitIntoBlobs(std::shared_ptr<hxc::Reader> const& reader);
  // As above; `wellFormed` (when given) says whether the whole stream was well formed.
  [[nodiscard]] static std::vector<std::shared_ptr<hxc::Data>> splitIntoBlobs(std::shared_ptr<hxc::Reader> const& reader,
                                                                              bool* wellFormed);
  // The request for these hashes: the first 100 in ascending order after "<base>/blob/".
  [[nodiscard]] static hxc::String requestURL(hxc::String const& baseURL, std::set<std::string> const& hashes);

  // Needs a shared owner. The download manager may be null (nothing is then fetched); the
  // base URL is the bundle server's. Errors come from the issue source and the observable.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<hxt::BlobbedPackfile> packfile,
                                                      BundleList const& list,
                                                      std::shared_ptr<BundleListChoices> choices,
                                                      std::shared_ptr<hxc::DownloadManager> downloadManager,
                                                      hxc::String const& bundlesFolder, hxc::String const& baseURL);

  [[nodiscard]] BundleManagerState currentState() const;
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> bundleManagerChangeObservable() const { return _changeObservable; }
  [[nodiscard]] BundleList const& bundleList() const { return _list; }
  [[nodiscard]] std::shared_ptr<hxt::BlobbedPackfile> fileProvider() const { return _packfile; }

  [[nodiscard]] std::vector<hxc::Download> getDownloads() override;
  void notifyNotDownloading() override;
  void handleCompletedDownload(hxc::Download const& download, std::shared_ptr<hxc::Data> const& data) override;
  void notifyFailedDownload(hxc::Download const& download) override;
  void calculateIssues(std::vector<std::shared_ptr<hxc::Issue>>& issues) const override;

  // The index files lying in the bundles folder, in listing order: entries whose upper-cased
  // name is 40 hexadecimal digits.
  [[nodiscard]] static std::vector<hxc::String> installedIndexPaths(hxc::String const& folder);
  // Runs one garbage collection at once on the calling thread (the queue does the same).
  void garbageCollectNow();

  // Takes what is missing from the blob store ("Blobs") of a bundle server's folder on this
  // machine instead of a server: now, and after every change of the choices, on the manager's
  // queue. Errors: "No bundle folder at <path>.", the store's.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> useLocalBundleFolder(hxc::String const& folder);
  // The bundle server's folder the build leaves beside the programs ("bundle-server"), or empty
  // when there is none.
  [[nodiscard]] static hxc::String localBundleFolderBesidePrograms();
  // Runs the local filing at once on the calling thread (the queue does the same).
  void fetchLocallyNow();
  // The store of a bundle folder's blobs ("<folder>/Blobs"), one for the process while any
  // holder keeps it: the local filing and the packed tree's reading in place (sharedPackfile)
  // read the same folder, and each store indexes every blob in it. Null with the store's error
  // when it cannot be made; a later call tries again.
  [[nodiscard]] static std::pair<std::shared_ptr<hxc::FSBlobDB>, std::shared_ptr<hxc::BaseError<>>>
  sharedFolderBlobs(hxc::String const& folder);

private:
  // Each of these runs with _mutex held.
  void _potentialStateChange();
  [[nodiscard]] std::set<std::string> _hashesForDownload();
  [[nodiscard]] std::set<std::string> _requiredIndexHashes() const;
  [[nodiscard]] std::vector<hxc::Download> _getDownloads();
  void _notifyNotDownloading();
  void _handleCompletedDownload(std::shared_ptr<hxc::Data> const& data);
  void _choicesChanged();
  void _dispatchGarbageCollectInBackground();
  void _garbageCollect();
  // Files a stream's records; false when it is malformed (the records before the fault are filed).
  [[nodiscard]] bool _absorbObjects(std::shared_ptr<hxc::Reader> const& reader);
  void _updateBundleIndices();
  void _dispatchLocalFetch();
  void _fetchLocally();

  std::shared_ptr<hxt::BlobbedPackfile> _packfile;
  BundleList _list;
  std::shared_ptr<BundleListChoices> _choices;
  std::weak_ptr<hxc::DownloadManager> _downloadManager;
  hxc::String _bundlesFolder;
  hxc::String _baseURL;
  std::shared_ptr<hxc::BlobDB> _localBlobs; // set once, before any local fetch
  std::shared_ptr<hxc::Queue> _queue;
  std::shared_ptr<hxc::BaseObservable<>> _changeObservable;
  mutable std::mutex _stateMutex; // guards _state for lock-free readers of currentState
  BundleManagerState _state;      // written under _mutex and _stateMutex
  std::atomic<bool> _downloadFailed{false};
  std::atomic<bool> _downloadsPaused{false};
  int64_t _blobTotal = 0;            // guarded by _mutex
  int64_t _pendingBlobCount = 0;     // guarded by _mutex
  int64_t _pendingIndexCount = 0;    // guarded by _mutex
  int64_t _maxPendingIndexCount = 0; // guarded by _mutex
  std::mutex _mutex;
  // Declared last so that it goes first: no choices change reaches a manager being destroyed.
  std::shared_ptr<hxc::Deferred> _choicesObserverToken;
};

} // namespace zd
