// zdw::SyncContentHandler: what the project cache tells the store of live documents (the files
// open in an editor through live collaboration) when the service renames, moves or deletes
// files, and when a file created here gains its firm id. The live-collaboration layer
// implements it; without one the cache tells nobody.
//
// Calls come from the cache's work queue or with the cache mutex held; an implementation takes
// its own lock and never calls back into the cache.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zdw {

class SyncContentHandler {
public:
  struct RemoteFilePathUpdate {
    int64_t fileId = 0;
    hxc::String oldPath;
    hxc::String newPath;
  };

  virtual ~SyncContentHandler() = default;

  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>>
  handleRemoteFilePathUpdates(std::vector<RemoteFilePathUpdate> const& updates) = 0;
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>>
  handleRemotelyDeletedFiles(std::vector<int64_t> const& fileIds) = 0;
  // The document kept under the client-side id now belongs to the firm id.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>>
  offlineFileDidGainFirmId(hxc::String const& projectPubId, int64_t offlineId, int64_t firmId,
                           hxc::String const& accessKey, hxc::String const& path) = 0;

  // Writes a confirmed sync file's whole text (as its live document), or stores the text of a
  // file the service has not confirmed yet, to be sent once it has its firm id. Both return
  // once the write is over. A handler that keeps no live documents refuses.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>>
  writeSyncText(int64_t fileId, hxc::String const& accessKey, hxc::String const& text);
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> writeOfflineText(int64_t fileId,
                                                                          hxc::String const& text);

  // The account signs out: the handler lets go of its documents and erases the local copies it
  // keeps, and only its own. A handler that keeps none has nothing to erase.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> handleUserSignout();
};

inline std::shared_ptr<hxc::BaseError<>> SyncContentHandler::writeSyncText(int64_t, hxc::String const&,
                                                                          hxc::String const&) {
  return hxc::makeError("No live-document store to write to.");
}

inline std::shared_ptr<hxc::BaseError<>> SyncContentHandler::writeOfflineText(int64_t, hxc::String const&) {
  return hxc::makeError("No live-document store to write to.");
}

inline std::shared_ptr<hxc::BaseError<>> SyncContentHandler::handleUserSignout() { return nullptr; }

} // namespace zdw
