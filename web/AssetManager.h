// zdw::AssetManager: the program's only access to the asset server and to the local cache of
// assets. An asset is named by its hash: the SHA-512 of its bytes as 128 lower-case hexadecimal
// digits, which is also its file name in the cache.
//
// Cache layout, all below the storage root given to init:
//   <root>/<hash>            a synced asset: bytes the server sent or confirmed under that hash
//   <root>/_unsynced/<hash>  the upload area: a copy parked until its upload is confirmed
// Invariants:
//   1. A file under a hash holds exactly the bytes of that hash: bytes are checked against the
//      name before they enter the cache (after a download, and before a parked copy is moved
//      in), and every file is written atomically, so a failed write leaves no short file.
//   2. Only names of 128 lower-case hexadecimal digits are ever joined to the root, so no name
//      can reach outside it.
// Asset lifecycle: absent -> parked: uploadData; parked -> cached: the server confirmed the
// hash; absent -> cached: a download. Nothing is evicted; tearDown removes the root.
//
// Threads: each call ends in exactly one call of its completion: on the caller's thread for
// everything known at once (cached bytes, bad names, local failures), on the manager's queue for
// refused submissions, and on the URL session's thread for every transfer that reached the
// server. Always owned by shared pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {
class ConnectivityProvider;
class Data;
class HTTPClient;
class Queue;
} // namespace hxc

namespace zdw {

class AssetServerRequest;

class AssetManager : public std::enable_shared_from_this<AssetManager> {
public:
  enum EFileCacheStatus : int32_t {
    kCacheStatusNone = 0,     // the hash is blank (or no asset name)
    kCacheStatusAbsent = 1,   // neither the cache nor the upload area holds it
    kCacheStatusCached = 2,   // the cache holds it
    kCacheStatusUnsynced = 3, // only the upload area holds it
  };
  enum EDownloadErrorCode : int32_t {
    kDownloadErrorGeneral = 0,
    kDownloadErrorRequestFailed = 1,
    kDownloadErrorSendFailed = 2,
  };
  enum EUploadErrorCode : int32_t {
    kUploadErrorGeneral = 0,
    kUploadErrorRequestFailed = 1,
    kUploadErrorSendFailed = 2,
    kUploadErrorBadHash = 4,
  };
  struct FileCacheStatus {
    EFileCacheStatus status = kCacheStatusNone;
    hxc::String path;
  };
  using DownloadError = std::shared_ptr<hxc::BaseError<EDownloadErrorCode>>;
  using UploadError = std::shared_ptr<hxc::BaseError<EUploadErrorCode>>;
  using FileCompletion = std::function<void(std::shared_ptr<hxc::Data>, DownloadError)>;
  using DownloadCompletion = std::function<void(DownloadError)>;
  using UploadCompletion = std::function<void(hxc::String, UploadError)>;

  // Makes the root and the upload area and a client on "<server>/api/v1". Errors: "Blank URL
  // given for asset server.", "Blank storage given for asset server.", "Failed create the root
  // directory for the asset server cache '<root>': ", "Failed create the unsynced directory in
  // the root of the asset server cache '<root>': ", "Failed create a HTTP client to talk to the
  // asset server: '" + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& serverURL, hxc::String const& storageRoot,
                                                      std::shared_ptr<hxc::ConnectivityProvider> connectivity);
  // The cache alone, for a deployment that sets no asset server: cached assets are served, and
  // every transfer is refused with "No asset server is set for this installation.". Errors as
  // init's for the storage.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithoutServer(hxc::String const& storageRoot);
  // Deletes the root: "Failed to delete the local storage directory of the asset client.".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> tearDown();

  // Whether the hash is an asset name: 128 lower-case hexadecimal digits.
  [[nodiscard]] static bool isAssetName(hxc::String const& hash);

  [[nodiscard]] bool fileForHashExistsInLocalCache(hxc::String const& hash);
  [[nodiscard]] FileCacheStatus fileCacheStatusForHash(hxc::String const& hash) const;
  [[nodiscard]] hxc::String unsyncedFilePathInCacheForHash(hxc::String const& hash) const;
  [[nodiscard]] static std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> hashFromData(
      std::shared_ptr<hxc::Data> const& data);

  // The asset's bytes, from the cache or else downloaded (a parked copy is never served).
  void fileForHash(hxc::String const& hash, FileCompletion completion);
  // Downloads the asset unless cached; the completion may be empty (a fetch ahead of use).
  void downloadFileForHashIfNecessary(hxc::String const& hash, DownloadCompletion completion);
  void uploadFileFromPath(hxc::String const& path, UploadCompletion completion);
  void uploadData(std::shared_ptr<hxc::Data> const& data, UploadCompletion completion);
  void uploadDataIfNecessary(std::shared_ptr<hxc::Data> const& data, UploadCompletion completion);

  [[nodiscard]] hxc::String serverURL() const { return _serverURL; }
  [[nodiscard]] hxc::String storageRoot() const { return _storageRoot; }
  [[nodiscard]] std::shared_ptr<hxc::HTTPClient> client() const { return _client; }

private:
  [[nodiscard]] hxc::String _cachePath(hxc::String const& hash) const;
  [[nodiscard]] static std::pair<std::shared_ptr<hxc::Data>, DownloadError> _readCachedFile(hxc::String const& path);
  void _submit(std::shared_ptr<AssetServerRequest> const& request, std::function<void(hxc::String)> refused);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _initStorage(hxc::String const& storageRoot);

  hxc::String _serverURL;
  hxc::String _storageRoot;
  std::shared_ptr<hxc::HTTPClient> _client; // null without a server
  std::shared_ptr<hxc::Queue> _queue;
  std::mutex _mutex; // the cache probe of fileForHashExistsInLocalCache and every submission
};

} // namespace zdw
