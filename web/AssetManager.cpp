// zdw::AssetManager of AssetManager.h: the local cache, downloads and uploads.
#include "web/AssetManager.h"

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "common/system/HTTPClient.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "common/system/SHA512.h"
#include "web/AssetServerRequest.h"

namespace zdw {

namespace {

constexpr size_t kAssetNameLength = 128;

void assetLogLine(hxc::String const& text) {
  hxc::cerr << text << '\n';
  hxc::cerr.flush();
}

AssetManager::DownloadError downloadError(hxc::String const& message, AssetManager::EDownloadErrorCode code) {
  return hxc::makeError(message, code);
}

AssetManager::UploadError uploadError(hxc::String const& message, AssetManager::EUploadErrorCode code) {
  return hxc::makeError(message, code);
}

// The error for a name that no asset can have, or null for an asset name.
AssetManager::DownloadError nameError(hxc::String const& hash) {
  if (hash.length() == 0) {
    return downloadError(hxc::String("Hash is blank."), AssetManager::kDownloadErrorGeneral);
  }
  if (!AssetManager::isAssetName(hash)) {
    return downloadError(hxc::String("Hash is not a valid asset name."), AssetManager::kDownloadErrorGeneral);
  }
  return nullptr;
}

bool dataMatchesHash(std::shared_ptr<hxc::Data> const& data, hxc::String const& hash) {
  auto [digest, error] = hxc::sha512FromData(data);
  return !error && digest == hash;
}

// What a download reply does: bytes that match their name go to the cache, atomically.
AssetServerRequest::Handler downloadHandler(hxc::String const& hash, hxc::String const& cached,
                                            AssetManager::DownloadCompletion const& completion) {
  return [hash, cached, completion](std::shared_ptr<AssetServerResponse> response,
                                    std::shared_ptr<hxc::HTTPError> error) {
    auto report = [&completion](AssetManager::DownloadError outcome) {
      if (completion) {
        completion(std::move(outcome));
      }
    };
    if (error) {
      report(downloadError("Request failed: " + hxc::String(static_cast<int>(error->statusCode)) + " -- " +
                               error->message,
                           AssetManager::kDownloadErrorRequestFailed));
      return;
    }
    if (!response || !response->data || response->data->size() == 0) {
      report(downloadError(hxc::String("Request does not contain any data."), AssetManager::kDownloadErrorRequestFailed));
      return;
    }
    if (!dataMatchesHash(response->data, hash)) {
      report(downloadError(hxc::String("Downloaded asset does not match its hash; it was not cached."),
                           AssetManager::kDownloadErrorRequestFailed));
      return;
    }
    if (hxc::writeAtomicallyToPath(response->data, cached)) {
      report(downloadError(hxc::String("Failed to write the downloaded asset to local cache (1)."),
                           AssetManager::kDownloadErrorGeneral));
      return;
    }
    report(nullptr);
  };
}

// What an upload reply does: once the server names the same hash, the parked copy moves into
// the cache if it still matches its name.
AssetServerRequest::Handler uploadHandler(hxc::String const& hash, hxc::String const& parked, hxc::String const& cached,
                                          AssetManager::UploadCompletion const& completion) {
  return [hash, parked, cached, completion](std::shared_ptr<AssetServerResponse> response,
                                            std::shared_ptr<hxc::HTTPError> error) {
    if (error) {
      completion(hxc::String(), uploadError("Request failed: " + hxc::String(static_cast<int>(error->statusCode)) +
                                                " -- " + error->message,
                                            AssetManager::kUploadErrorRequestFailed));
      return;
    }
    auto [returned, returnedError] = response->hash();
    if (returnedError) {
      assetLogLine("Bad hash returned after the asset upload (1): " + returnedError->message);
      completion(hxc::String(), uploadError(hxc::String("Bad hash returned after the asset upload (1)."),
                                            AssetManager::kUploadErrorBadHash));
      return;
    }
    if (!(returned == hash)) {
      assetLogLine("Bad hash returned after the asset upload (2): " + returned + " vs expected " + hash);
      completion(hxc::String(), uploadError(hxc::String("Bad hash returned after the asset upload (2)."),
                                            AssetManager::kUploadErrorBadHash));
      return;
    }
    // The parked copy may have been damaged since it was written: only bytes that still match
    // their name enter the cache; a damaged copy is removed so that the next upload parks afresh.
    auto [parkedDigest, digestError] = hxc::sha512FromPath(parked);
    if (digestError || !(parkedDigest == hash)) {
      (void)hxc::deletePath(parked);
      assetLogLine("Parked asset '" + hash + "' does not match its hash; it was not moved into the cache.");
      completion(hxc::String(), uploadError(hxc::String("The parked copy of the asset does not match its hash; it "
                                                        "was not cached."),
                                            AssetManager::kUploadErrorBadHash));
      return;
    }
    if (auto moveError = hxc::movePath(parked, cached, true)) {
      if (!hxc::fileExistsAtPath(cached)) {
        assetLogLine("Failed to move uploaded file '" + hash + "' from unsynced folder to cache proper: " +
                moveError->message);
      }
    }
    completion(hash, nullptr);
  };
}

} // namespace

bool AssetManager::isAssetName(hxc::String const& hash) {
  std::string const text = hash.getStdString();
  if (text.size() != kAssetNameLength) {
    return false;
  }
  for (char const byte : text) {
    bool const digit = byte >= '0' && byte <= '9';
    bool const letter = byte >= 'a' && byte <= 'f';
    if (!digit && !letter) {
      return false;
    }
  }
  return true;
}

std::shared_ptr<hxc::BaseError<>> AssetManager::init(hxc::String const& serverURL, hxc::String const& storageRoot,
                                                     std::shared_ptr<hxc::ConnectivityProvider>) {
  if (serverURL.length() == 0) {
    return hxc::makeError("Blank URL given for asset server.");
  }
  _serverURL = serverURL;
  if (auto error = _initStorage(storageRoot)) {
    return error;
  }
  auto client = std::make_shared<hxc::HTTPClient>();
  if (auto error = client->init(serverURL.stringByAppendingPathComponent(hxc::String("api/v1")))) {
    return hxc::makeError("Failed create a HTTP client to talk to the asset server: '" + error->message);
  }
  _client = client;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> AssetManager::initWithoutServer(hxc::String const& storageRoot) {
  return _initStorage(storageRoot);
}

std::shared_ptr<hxc::BaseError<>> AssetManager::_initStorage(hxc::String const& storageRoot) {
  if (storageRoot.length() == 0) {
    return hxc::makeError("Blank storage given for asset server.");
  }
  _storageRoot = storageRoot;
  if (auto error = hxc::ensureFolderExists(storageRoot)) {
    return hxc::makeError("Failed create the root directory for the asset server cache '" + storageRoot +
                          "': " + error->message);
  }
  if (auto error = hxc::ensureFolderExists(storageRoot.stringByAppendingPathComponent(hxc::String("_unsynced")))) {
    return hxc::makeError("Failed create the unsynced directory in the root of the asset server cache '" + storageRoot +
                          "': " + error->message);
  }
  _queue = hxc::QueueManager::createQueue();
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> AssetManager::tearDown() {
  if (!hxc::deletePath(_storageRoot)) {
    return hxc::makeError("Failed to delete the local storage directory of the asset client.");
  }
  return nullptr;
}

hxc::String AssetManager::_cachePath(hxc::String const& hash) const {
  return _storageRoot.stringByAppendingPathComponent(hash);
}

bool AssetManager::fileForHashExistsInLocalCache(hxc::String const& hash) {
  std::lock_guard<std::mutex> lock(_mutex);
  return isAssetName(hash) && hxc::fileExistsAtPath(_cachePath(hash));
}

hxc::String AssetManager::unsyncedFilePathInCacheForHash(hxc::String const& hash) const {
  if (!isAssetName(hash)) {
    return hxc::String();
  }
  return _storageRoot.stringByAppendingPathComponent(hxc::String("_unsynced")).stringByAppendingPathComponent(hash);
}

AssetManager::FileCacheStatus AssetManager::fileCacheStatusForHash(hxc::String const& hash) const {
  if (!isAssetName(hash)) {
    return {kCacheStatusNone, hxc::String()};
  }
  hxc::String const cached = _cachePath(hash);
  if (hxc::fileExistsAtPath(cached)) {
    return {kCacheStatusCached, cached};
  }
  hxc::String const parked = unsyncedFilePathInCacheForHash(hash);
  if (hxc::fileExistsAtPath(parked)) {
    return {kCacheStatusUnsynced, parked};
  }
  return {kCacheStatusAbsent, hxc::String()};
}

std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> AssetManager::hashFromData(
    std::shared_ptr<hxc::Data> const& data) {
  auto [digest, error] = hxc::sha512FromData(data);
  if (error) {
    return {hxc::String(), error};
  }
  return {digest.lowercase(), nullptr};
}

std::pair<std::shared_ptr<hxc::Data>, AssetManager::DownloadError> AssetManager::_readCachedFile(
    hxc::String const& path) {
  auto data = hxc::readFromPath(path);
  if (!data) {
    return {nullptr, downloadError(hxc::String("Failed to read file from its cache path (1)."), kDownloadErrorGeneral)};
  }
  return {data, nullptr};
}

void AssetManager::_submit(std::shared_ptr<AssetServerRequest> const& request,
                           std::function<void(hxc::String)> refused) {
  auto self = shared_from_this();
  _queue->dispatch([self, request, refused] {
    std::lock_guard<std::mutex> lock(self->_mutex);
    if (!self->_client) {
      refused(hxc::String("No asset server is set for this installation."));
      return;
    }
    if (auto error = self->_client->submitRequest(request)) {
      refused(error->message);
    }
  });
}

void AssetManager::fileForHash(hxc::String const& hash, FileCompletion completion) {
  if (auto error = nameError(hash)) {
    completion(nullptr, error);
    return;
  }
  FileCacheStatus const status = fileCacheStatusForHash(hash);
  if (status.status == kCacheStatusCached) {
    auto [data, error] = _readCachedFile(status.path);
    completion(data, error);
    return;
  }
  hxc::String const cached = _cachePath(hash);
  downloadFileForHashIfNecessary(hash, [cached, completion](DownloadError error) {
    if (error) {
      completion(nullptr, error);
      return;
    }
    if (!hxc::fileExistsAtPath(cached)) {
      completion(nullptr, downloadError(hxc::String("Downloaded file does not appear to be in cache."),
                                        kDownloadErrorGeneral));
      return;
    }
    auto [data, readError] = _readCachedFile(cached);
    completion(data, readError);
  });
}

void AssetManager::downloadFileForHashIfNecessary(hxc::String const& hash, DownloadCompletion completion) {
  if (auto error = nameError(hash)) {
    if (completion) {
      completion(error);
    }
    return;
  }
  if (fileForHashExistsInLocalCache(hash)) {
    if (completion) {
      completion(nullptr);
    }
    return;
  }
  auto request = std::make_shared<AssetServerRequest>();
  if (auto error = request->safeInit(hxc::HTTPMethodGET, AssetServerRequest::kTypeFile, hash)) {
    if (completion) {
      completion(downloadError("Failed to create a [GET]/file request for the asset server: " + error->message,
                               kDownloadErrorGeneral));
    }
    return;
  }
  request->addResponseHandler(downloadHandler(hash, _cachePath(hash), completion));
  _submit(request, [completion](hxc::String const& cause) {
    if (completion) {
      completion(downloadError("Failed to send request to the server (" + cause + ").", kDownloadErrorSendFailed));
    }
  });
}

void AssetManager::uploadFileFromPath(hxc::String const& path, UploadCompletion completion) {
  auto data = hxc::readFromPath(path);
  if (!data) {
    completion(hxc::String(), uploadError("Failed to create a reader for the asset file: " + path, kUploadErrorGeneral));
    return;
  }
  uploadData(data, std::move(completion));
}

void AssetManager::uploadData(std::shared_ptr<hxc::Data> const& data, UploadCompletion completion) {
  uploadDataIfNecessary(data, std::move(completion));
}

void AssetManager::uploadDataIfNecessary(std::shared_ptr<hxc::Data> const& data, UploadCompletion completion) {
  if (!data || data->size() == 0) {
    completion(hxc::String(), uploadError(hxc::String("Data is empty."), kUploadErrorGeneral));
    return;
  }
  auto [hash, hashError] = hashFromData(data);
  if (hashError) {
    completion(hxc::String(),
               uploadError("Failed to create an SHA512 hash of the data: " + hashError->message, kUploadErrorGeneral));
    return;
  }
  FileCacheStatus const status = fileCacheStatusForHash(hash);
  if (status.status == kCacheStatusCached) {
    completion(hash, nullptr);
    return;
  }
  hxc::String const parked = unsyncedFilePathInCacheForHash(hash);
  if (status.status == kCacheStatusAbsent && hxc::writeAtomicallyToPath(data, parked)) {
    completion(hxc::String(),
               uploadError(hxc::String("Failed to write the asset to local cache before uploading (1)."),
                           kUploadErrorGeneral));
    return;
  }
  auto request = std::make_shared<AssetServerRequest>();
  if (auto error = request->safeInit(hxc::HTTPMethodPOST, AssetServerRequest::kTypeFile, hxc::String())) {
    completion(hxc::String(), uploadError("Failed to create a [POST]/file request for the asset server: " +
                                              error->message,
                                          kUploadErrorGeneral));
    return;
  }
  request->body(data);
  request->addResponseHandler(uploadHandler(hash, parked, _cachePath(hash), completion));
  _submit(request, [completion](hxc::String const& cause) {
    completion(hxc::String(), uploadError("Failed to send request to the server (" + cause + ").", kUploadErrorSendFailed));
  });
}

} // namespace zdw
