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
};

} // namespace zdw
