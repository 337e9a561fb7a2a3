// zdw::SyncContentManager, its uploads: the commits of a document that the server has not
// confirmed, sent by a controller without an editor until the server has them all.
//
// An upload's controller is an entry of the controllers map like an editor's, noted in
// _uploads. It works on the upload session queue; it is started, and given back once its
// session reports that every commit is confirmed (or that the server refused the document), on
// the upload queue, so that neither the application queue nor the manager's background pulls
// wait for the session pool. A session that cannot reach the server retries on its own, so an
// upload lasts through any outage, until the application ends or the manager retires.
#include <algorithm>
#include <filesystem>

#include "collab/SyncContentManager.h"
#include "common/core/Streams.h"
#include "common/system/Queue.h"

namespace zdw {

bool SyncContentManager::hasUnsentCommits(int64_t documentId) {
  auto store = _store();
  if (documentId <= 0 || !store) {
    return false;
  }
  auto [path, error] = store->pathOfLiveDocumentWithId(documentId);
  if (error || path.length() == 0) {
    return false;
  }
  std::filesystem::path const folder =
      std::filesystem::path(path.getStdString()) / zdc::DocumentStorage::Metadata::kUnsyncedDirectoryName;
  std::error_code failure;
  for (std::filesystem::directory_iterator walk(folder, failure), end; !failure && walk != end;
       walk.increment(failure)) {
    std::string const name = walk->path().filename().string();
    if (name.starts_with("commit-") && name.ends_with(".json")) {
      return true;
    }
  }
  return false;
}

size_t SyncContentManager::documentsWithUnsentCommits(hxc::String const& root) {
  std::error_code failure;
  std::filesystem::path const top(root.getStdString());
  size_t documents = 0;
  for (std::filesystem::recursive_directory_iterator
           walk(top, std::filesystem::directory_options::skip_permission_denied, failure),
       end;
       !failure && walk != end; walk.increment(failure)) {
    std::filesystem::path const& path = walk->path();
    if (path.filename() != zdc::DocumentStorage::Metadata::kUnsyncedDirectoryName) {
      continue;
    }
    std::error_code listFailure;
    for (std::filesystem::directory_iterator commit(path, listFailure), last; !listFailure && commit != last;
         commit.increment(listFailure)) {
      std::string const name = commit->path().filename().string();
      if (name.starts_with("commit-") && name.ends_with(".json")) {
        ++documents;
        break;
      }
    }
    if (listFailure) {
      ++documents;
    }
  }
  if (failure && std::filesystem::exists(top)) {
    documents = std::max<size_t>(documents, 1);
  }
  return documents;
}

bool SyncContentManager::isUploading(int64_t documentId) {
  std::lock_guard lock(_controllersLock);
  return _uploads.contains(documentId);
}

void SyncContentManager::sendUnsentCommits(int64_t documentId, hxc::String const& accessKey) {
  if (documentId <= 0 || accessKey.length() == 0 || !_uploadQueue) {
    return;
  }
  std::weak_ptr<SyncContentManager> weakSelf = weak_from_this();
  _uploadQueue->dispatch([weakSelf, documentId, accessKey] {
    auto self = weakSelf.lock();
    if (!self) {
      return;
    }
    std::lock_guard lock(self->_controllersLock);
    if (self->_retired || self->_controllers.contains(documentId) || !self->hasUnsentCommits(documentId)) {
      return;
    }
    self->_startUpload(documentId, accessKey);
  });
}

void SyncContentManager::_sendUnsentCommitsOfListedFiles(FileList const& files) {
  for (auto const& file : files) {
    // Only a file the service knows by its firm id and key: one made offline is sent once its
    // creation is confirmed (offlineFileDidGainFirmId).
    if (file && file->asset.length() == 0 && file->id > 0 && file->access_key.length() > 0 &&
        hasUnsentCommits(file->id)) {
      sendUnsentCommits(file->id, file->access_key);
    }
  }
}

void SyncContentManager::_startUpload(int64_t documentId, hxc::String const& accessKey) {
  auto mediator = std::make_shared<zdc::DocumentSyncController::Mediator>();
  mediator->setEditorStringBlock = [](hxc::String const&) {};
  mediator->uiMessageBlock = [](zdc::EUIMessageType, hxc::String const&) {};
  mediator->replaceCharactersBlock = [](hxc::Range, hxc::String const&) {};
  mediator->runBlock = [](std::function<void()> const&) {};
  auto [controller, error] = _makeController(documentId, accessKey, mediator, _uploadSessionQueue);
  if (error) {
    hxc::cerr << "SyncContentManager::sendUnsentCommits: " << error->message << std::endl;
    return;
  }
  _uploads.insert(documentId);
  std::weak_ptr<SyncContentManager> weakSelf = weak_from_this();
  std::weak_ptr<zdc::DocumentSyncController> weakController = controller;
  auto queue = _uploadQueue;
  mediator->sessionEventBlock = [weakSelf, weakController, queue, documentId](zdc::EClientSessionEvent event) {
    using Event = zdc::EClientSessionEvent;
    if (event != Event::AllCommitsConfirmed && event != Event::HandshakeRefused) {
      return; // a lost or missing connection is retried by the session itself
    }
    // Never from inside the session's own call, which the surrender would pull out from under it.
    queue->dispatch([weakSelf, weakController, documentId, event] {
      auto self = weakSelf.lock();
      auto controller = weakController.lock();
      if (self && controller) {
        self->_uploadEnded(documentId, controller, event);
      }
    });
  };
}

void SyncContentManager::_uploadEnded(int64_t documentId,
                                      std::shared_ptr<zdc::DocumentSyncController> const& controller,
                                      zdc::EClientSessionEvent event) {
  std::lock_guard lock(_controllersLock);
  auto entry = _controllers.find(documentId);
  if (entry == _controllers.end() || entry->second != controller || !_uploads.contains(documentId)) {
    return; // an editor took over meanwhile
  }
  if (event == zdc::EClientSessionEvent::HandshakeRefused) {
    hxc::cerr << "SyncContentManager: the server refused document " << documentId
              << "; its unsent commits stay stored until it is opened" << std::endl;
  }
  if (auto error = _stopUpload(documentId)) {
    hxc::cerr << "SyncContentManager: the upload of document " << documentId
              << " could not be given back: " << error->message << std::endl;
  }
}

std::shared_ptr<hxc::BaseError<>> SyncContentManager::_stopUpload(int64_t documentId) {
  auto entry = _controllers.find(documentId);
  if (entry == _controllers.end()) {
    _uploads.erase(documentId);
    return nullptr;
  }
  if (auto error = entry->second->surrenderSession()) {
    return hxc::makeError(hxc::String("Controller failed to surrender its client session controller: ") +
                          error->message);
  }
  _controllers.erase(entry);
  _uploads.erase(documentId);
  return nullptr;
}

void SyncContentManager::retire() {
  std::lock_guard lock(_controllersLock);
  _retired = true;
  for (int64_t const id : std::set<int64_t>(_uploads)) {
    if (auto error = _stopUpload(id)) {
      hxc::cerr << "SyncContentManager::retire: " << error->message << std::endl;
    }
  }
}

} // namespace zdw
