// zd::BundleManager: the shared list and choices, and the manager that fetches the selected
// bundles through the download manager.
#include "core/libraries/BundleManager.h"

#include <mutex>

#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/BlobDB.h"
#include "common/system/DownloadManager.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "common/system/ServerTable.h"
#include "core/libraries/BundleListChoices.h"
#include "core/settings/Settings.h"
#include "tex/files/BlobbedPackfile.h"

namespace zd {

// The up-to-date state carries 0 of 0, so the zero check avoids dividing by zero and that state
// reports 0.0, not 1.0. With 3 of 10 done the result is 0.3.
double BundleManagerState::progress() const {
  return _total == 0 ? 0.0 : static_cast<double>(_done) / static_cast<double>(_total);
}

hxc::String BundleManagerState::progressText() const {
  return hxc::String(std::to_string(_done) + " / " + std::to_string(_total));
}

// The counts are compared as well as the status, so that _potentialStateChange fires for each step
// of progress and not only when the phase changes.
bool BundleManagerState::operator!=(BundleManagerState const& other) const {
  return _total != other._total || _done != other._done || _status != other._status;
}

BundleList const& BundleManager::sharedBundleList() {
  static std::once_flag once;
  static BundleList* list = nullptr;
  std::call_once(once, [] {
    // The list is allocated before anything can fail, so the dereference below is valid even
    // without the resource. It is never deleted, which keeps the returned reference usable until
    // the process ends.
    list = new BundleList();
    hxc::String const path = hxc::pathForResourceFile("BundleList.txt");
    std::shared_ptr<hxc::Data> data = path.length() != 0 ? hxc::readFromPath(path) : nullptr;
    if (!data) {
      return;
    }
    hxc::DataReader reader;
    reader.initWithData(data);
    if (!list->initWithReader(reader)) {
      hxc::cerr << "BundleManager::sharedBundleList: the bundle list at " << path
                << " is malformed; only the bundles before the fault are offered\n"
                << std::flush;
    }
  });
  return *list;
}

std::shared_ptr<BundleListChoices> BundleManager::sharedChoices() {
  return Settings::sharedSettings()->bundleChoices();
}

hxc::String BundleManager::reachableServerURL(hxc::String const& serverURL) {
  std::string const url = serverURL.getStdString();
  size_t const scheme = url.find("://");
  if (scheme == std::string::npos) {
    return hxc::String();
  }
  // With "http" as the scheme, "://" is found at 4 and the host would start at 7. A port colon
  // also at 7 leaves an empty host, so the empty text is returned; a URL that ends right after its
  // host is measured by its full size.
  size_t const hostStart = scheme + 3;
  size_t const hostEnd = url.find_first_of(":/?#", hostStart);
  bool const hasHost = (hostEnd == std::string::npos ? url.size() : hostEnd) > hostStart;
  return hasHost ? serverURL : hxc::String();
}

std::shared_ptr<BundleManager> BundleManager::sharedManager() {
  static std::once_flag once;
  static std::shared_ptr<BundleManager> manager;
  // A failure is final for the process: call_once does not run again after a normal return, so
  // later calls keep getting null.
  std::call_once(once, [] {
    std::shared_ptr<hxt::BlobbedPackfile> packfile = sharedPackfile();
    if (!packfile) {
      return;
    }
    auto made = std::make_shared<BundleManager>();
    // The deployment's bundle server when it sets one; else the bundle data the build made
    // beside the programs, read here; a server nobody set is never asked.
    // A server without a host (the test build mode's placeholder) is never asked either: a
    // download from it could only fail, and say so on every run.
    hxc::String const server = hxc::BundleServerURL();
    hxc::String const local = server.length() == 0 ? localBundleFolderBesidePrograms() : hxc::String();
    // An empty server text counts as unreachable too, so whenever the local folder is used the
    // download manager passed below is null and the two sources never compete.
    bool const reachable = reachableServerURL(server).length() > 0;
    if (made->init(packfile, sharedBundleList(), Settings::sharedSettings()->bundleChoices(),
                   reachable ? hxc::DownloadManager::sharedManager() : nullptr, texDBRootPath(), server)) {
      return;
    }
    if (local.length() > 0) {
      // This must follow init, because it dispatches onto the queue that init creates. An error
      // here is only logged; the manager is still published, without a local source.
      if (auto error = made->useLocalBundleFolder(local)) {
        hxc::cerr << "BundleManager: the bundles beside the programs cannot be read: " << error->message << "\n"
                  << std::flush;
      }
    }
    manager = made;
  });
  return manager;
}

std::shared_ptr<hxc::BaseError<>> BundleManager::init(std::shared_ptr<hxt::BlobbedPackfile> packfile,
                                                     BundleList const& list,
                                                     std::shared_ptr<BundleListChoices> choices,
                                                     std::shared_ptr<hxc::DownloadManager> downloadManager,
                                                     hxc::String const& bundlesFolder, hxc::String const& baseURL) {
  if (!packfile || !choices) {
    return hxc::makeError("BundleManager::init: no packfile or no choices");
  }
  _packfile = std::move(packfile);
  _list = list;
  _choices = std::move(choices);
  _downloadManager = downloadManager;
  _bundlesFolder = bundlesFolder;
  _baseURL = baseURL;
  _downloadFailed = false;
  _downloadsPaused = false;
  // This can fail, so it comes before the observer and the client are registered: a manager whose
  // init failed is not left attached to the choices or the download manager.
  if (auto error = hxc::IssueSource::init()) {
    return error;
  }
  _queue = hxc::QueueManager::createQueue();
  _changeObservable = std::make_shared<hxc::BaseObservable<>>();
  std::weak_ptr<BundleManager> weak = weak_from_this();
  // The block holds a weak pointer because the manager owns the choices; a strong one would form a
  // cycle and keep both alive.
  _choicesObserverToken = _choices->addObserverBlock([weak] {
    if (auto manager = weak.lock()) {
      std::lock_guard<std::mutex> lock(manager->_mutex);
      manager->_choicesChanged();
    }
  });
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _updateBundleIndices();
  }
  // Registration waits until the queue exists and the installed indices are loaded. A getDownloads
  // call may follow from another thread, and it needs the indices to tell what is missing and the
  // queue to dispatch garbage collection.
  if (downloadManager) {
    downloadManager->addClient(shared_from_this());
  }
  _dispatchGarbageCollectInBackground();
  return nullptr;
}

// Only _stateMutex is taken, so a caller does not wait for a long filing or collection that holds
// _mutex, and an observer may call this while the change is being announced.
BundleManagerState BundleManager::currentState() const {
  std::lock_guard<std::mutex> lock(_stateMutex);
  return _state;
}

// The public entry points lock _mutex and forward to the underscore methods, which expect it held.
// The mutex is not recursive, so an underscore method must not call back into these.
std::vector<hxc::Download> BundleManager::getDownloads() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _getDownloads();
}

void BundleManager::notifyNotDownloading() {
  std::lock_guard<std::mutex> lock(_mutex);
  _notifyNotDownloading();
}

void BundleManager::handleCompletedDownload(hxc::Download const&, std::shared_ptr<hxc::Data> const& data) {
  std::lock_guard<std::mutex> lock(_mutex);
  _handleCompletedDownload(data);
}

void BundleManager::notifyFailedDownload(hxc::Download const&) {
  std::lock_guard<std::mutex> lock(_mutex);
  // Issues are announced only on the change to failed, so repeated failures stay quiet. A
  // well-formed answer or a completed local fetch clears the flag.
  if (!_downloadFailed) {
    _downloadFailed = true;
    issuesDidChange();
  }
}

void BundleManager::calculateIssues(std::vector<std::shared_ptr<hxc::Issue>>& issues) const {
  char const* title = nullptr;
  char const* detail = nullptr;
  // Both flags are atomics and are read without _mutex, since issuesDidChange is called with that
  // mutex held. A pause hides a failure when both are set, so at most one issue is added.
  if (_downloadsPaused) {
    title = "Downloads Paused";
    detail = "Cannot download with this internet connection";
  } else if (_downloadFailed) {
    title = "Download Failed";
    detail = "Unable to download, will retry";
  } else {
    return;
  }
  auto issue = std::make_shared<hxc::Issue>();
  (void)issue->init(hxc::Issue::Severity::Error, title, detail);
  issues.push_back(issue);
}

void BundleManager::garbageCollectNow() {
  std::lock_guard<std::mutex> lock(_mutex);
  _garbageCollect();
}

void BundleManager::_potentialStateChange() {
  // The default value is the up-to-date state, and it stands when nothing is paused or pending.
  BundleManagerState next;
  if (_downloadsPaused) {
    next = BundleManagerState(BundleManagerState::Status::FetchingIndices, 0, 1);
  } else if (_pendingIndexCount != 0) {
    // If 3 indices were missing at the peak and 2 still are, this gives 1 of 3.
    next = BundleManagerState(BundleManagerState::Status::FetchingIndices, _maxPendingIndexCount - _pendingIndexCount,
                              _maxPendingIndexCount);
  } else if (_pendingBlobCount != 0) {
    next = BundleManagerState(BundleManagerState::Status::DownloadingFiles, _blobTotal - _pendingBlobCount, _blobTotal);
  }
  {
    // The inner lock ends before the notification, so observers can call currentState. They still
    // run with _mutex held and must not call a method that locks it.
    std::lock_guard<std::mutex> lock(_stateMutex);
    if (!(next != _state)) {
      return;
    }
    _state = next;
  }
  _changeObservable->notify();
}

std::set<std::string> BundleManager::_requiredIndexHashes() const {
  std::set<std::string> hashes;
  for (auto const& bundle : _list.bundles()) {
    // This takes the choices' own mutex while _mutex is held. The order is sound because the
    // choices release theirs before firing the observer that takes _mutex.
    if (_choices->bundleIsSelected(bundle)) {
      hashes.insert(bundle->indexHash.getStdString());
    }
  }
  return hashes;
}

std::set<std::string> BundleManager::_hashesForDownload() {
  std::set<std::string> wanted = _requiredIndexHashes();
  std::set<std::string> held = _packfile->containedIndexHashes();
  // The index of "base" counts as held whether or not the packfile reports it, so it is never
  // requested.
  if (auto base = _list.bundleById("base")) {
    held.insert(base->indexHash.getStdString());
  }
  for (std::string const& hash : held) {
    wanted.erase(hash);
  }
  // Missing indices are returned alone, because the blobs needed are known only once the indices
  // naming them are installed. The blob counts are reset so that the following blob phase measures
  // a new total.
  if (!wanted.empty()) {
    auto const n = static_cast<int64_t>(wanted.size());
    _blobTotal = 0;
    _pendingBlobCount = 0;
    _pendingIndexCount = n;
    _maxPendingIndexCount = std::max(_maxPendingIndexCount, n);
  } else {
    wanted = _packfile->requiredBlobHashes();
    auto const d = static_cast<int64_t>(wanted.size());
    _pendingIndexCount = 0;
    _maxPendingIndexCount = 0;
    _pendingBlobCount = d;
    // The total is fixed at the first blob count after an index round, so progress grows as blobs
    // arrive: with 250 missing at first and 150 left, the state shows 100 of 250.
    if (d > 0 && _blobTotal == 0) {
      _blobTotal = d;
    }
  }
  _potentialStateChange();
  return wanted;
}

std::vector<hxc::Download> BundleManager::_getDownloads() {
  // Being asked for downloads means that fetching is possible again, so the pause is lifted before
  // the hashes are worked out.
  if (_downloadsPaused) {
    _downloadsPaused = false;
    issuesDidChange();
    _potentialStateChange();
  }
  std::set<std::string> const hashes = _hashesForDownload();
  if (hashes.empty()) {
    _dispatchGarbageCollectInBackground();
    return {};
  }
  // One request names at most 100 hashes, so 250 missing blobs take three calls, each working out
  // anew what is still missing.
  return {hxc::Download(requestURL(_baseURL, hashes))};
}

void BundleManager::_notifyNotDownloading() {
  bool const somethingToFetch = !_hashesForDownload().empty();
  // The hashes were computed under the old flag, so after a flip the state has to be worked out
  // again.
  if (somethingToFetch != _downloadsPaused) {
    _downloadsPaused = somethingToFetch;
    issuesDidChange();
    _potentialStateChange();
  }
}

void BundleManager::_handleCompletedDownload(std::shared_ptr<hxc::Data> const& data) {
  auto reader = std::make_shared<hxc::DataReader>();
  reader->initWithData(data);
  bool const filed = _absorbObjects(reader);
  // A malformed answer counts as a failed download, not as a success.
  if (filed == _downloadFailed) {
    // Equality means the flag is out of date: filed and failed both true clears it, both false
    // sets it. Otherwise nothing is announced.
    _downloadFailed = !filed;
    issuesDidChange();
  }
}

void BundleManager::_choicesChanged() {
  // The local fetch is queued, not run here, because this runs on the thread that changed the
  // choices with _mutex already held.
  if (_localBlobs) {
    _dispatchLocalFetch();
  }
  if (!_downloadManager.expired()) {
    if (auto manager = _downloadManager.lock()) {
      manager->update();
    }
  }
  _dispatchGarbageCollectInBackground();
}

void BundleManager::_dispatchGarbageCollectInBackground() {
  std::weak_ptr<BundleManager> weak = weak_from_this();
  // The weak pointer keeps a queued job from prolonging the manager's life; if the manager is
  // gone, the job does nothing.
  _queue->dispatch([weak] {
    if (auto manager = weak.lock()) {
      std::lock_guard<std::mutex> lock(manager->_mutex);
      manager->_garbageCollect();
    }
  });
}

void BundleManager::_garbageCollect() {
  std::set<std::string> const required = _requiredIndexHashes();
  bool deleted = false;
  for (hxc::String const& path : installedIndexPaths(_bundlesFolder)) {
    // Required hashes are matched exactly, so the file name is upper-cased first, as it is when
    // the indices are loaded.
    if (required.count(hxc::blob_detail::upperCased(path.lastPathComponent().getStdString())) == 0 &&
        hxc::deletePath(path)) {
      deleted = true;
    }
  }
  if (deleted) {
    // The packfile must drop the deleted indices before the blob collection below, or their blobs
    // would still count as named.
    _updateBundleIndices();
    _changeObservable->notify();
  }
  // The blobs of a deleted index go too, whatever else stays selected; with nothing selected
  // everything the indices no longer name goes.
  if (deleted || _requiredIndexHashes().empty()) {
    _packfile->backgroundGarbageCollect();
  }
}

} // namespace zd
