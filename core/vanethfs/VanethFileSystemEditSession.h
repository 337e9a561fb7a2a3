// zd::VanethFileSystemEditSession: one open file of a cloud project, handed out by the
// cloud-project controller's openFile. It keeps what the open found (the file record, the
// project's published id, the file's path in the project and the project's temporary-files
// folder) and the opener's event handler; reading and writing go to the controller, which asks
// the store of the file's kind every time (nothing is cached here).
//
// An asset's hash is the one exception to "nothing is cached": after the session wrote new
// bytes, it reads (and compares against) the hash of what it wrote, not the one the open found.
//
// Holds its controller strongly; the controller holds the session in its list of open sessions
// until closeFile. Immutable after init but for the asset hash (under a mutex), so any thread
// may use it.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/String.h"
#include "core/filesystems/VirtualisedFileSystemController.h"
#include "core/filesystems/VirtualisedFileSystemEditSession.h"

namespace zdw {
class File;
}

namespace zd {

class VanethFileSystemSyncController;

class VanethFileSystemEditSession final : public VirtualisedFileSystemEditSession {
public:
  using EventHandler = VirtualisedFileSystemController::EventHandler;

  VanethFileSystemEditSession() = default;
  ~VanethFileSystemEditSession() = default;

  // Errors: "Cannot create a Vaneth edit session for null file.", "... for null controller.",
  // "... for null handler.".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  init(std::shared_ptr<VanethFileSystemSyncController> controller, std::shared_ptr<zdw::File> file,
       hxc::String const& projectPubId, hxc::String const& pathInProject, hxc::String const& temporaryFolder,
       EventHandler handler);

  [[nodiscard]] std::shared_ptr<zdw::File> file() const { return _file; }
  [[nodiscard]] hxc::String projectPubId() const { return _projectPubId; }
  [[nodiscard]] hxc::String pathInProject() const { return _pathInProject; }
  [[nodiscard]] hxc::String temporaryFolder() const { return _temporaryFolder; }
  // The asset's current hash: the record's until the session writes new bytes.
  [[nodiscard]] hxc::String assetHash() const;
  void setAssetHash(hxc::String const& hash);

  std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<EFileSystemReadResult>>>
  getContents() override;
  std::shared_ptr<hxc::BaseError<EFileSystemWriteResult>> writeContents(std::shared_ptr<hxc::Data> data) override;

private:
  std::shared_ptr<VanethFileSystemSyncController> _controller;
  std::shared_ptr<zdw::File> _file;
  EventHandler _handler;
  hxc::String _projectPubId;
  hxc::String _pathInProject;
  hxc::String _temporaryFolder;
  mutable std::mutex _assetMutex;
  hxc::String _assetHash; // guarded by _assetMutex
};

} // namespace zd
