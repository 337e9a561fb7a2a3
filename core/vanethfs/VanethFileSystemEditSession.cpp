#include "core/vanethfs/VanethFileSystemEditSession.h"

#include "core/vanethfs/VanethFileSystemSyncController.h"
#include "web/Folder.h"

namespace zd {

std::shared_ptr<hxc::BaseError<>>
VanethFileSystemEditSession::init(std::shared_ptr<VanethFileSystemSyncController> controller,
                                  std::shared_ptr<zdw::File> file, hxc::String const& projectPubId,
                                  hxc::String const& pathInProject, hxc::String const& temporaryFolder,
                                  EventHandler handler) {
  _projectPubId = projectPubId;
  _pathInProject = pathInProject;
  _temporaryFolder = temporaryFolder;
  if (!file) {
    return hxc::makeError("Cannot create a Vaneth edit session for null file.");
  }
  _assetHash = file->asset;
  _file = std::move(file);
  if (!controller) {
    return hxc::makeError("Cannot create a Vaneth edit session for null controller.");
  }
  _controller = std::move(controller);
  if (!handler) {
    return hxc::makeError("Cannot create a Vaneth edit session for null handler.");
  }
  _handler = std::move(handler);
  return nullptr;
}

hxc::String VanethFileSystemEditSession::assetHash() const {
  std::lock_guard<std::mutex> lock(_assetMutex);
  return _assetHash;
}

void VanethFileSystemEditSession::setAssetHash(hxc::String const& hash) {
  std::lock_guard<std::mutex> lock(_assetMutex);
  _assetHash = hash;
}

std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<EFileSystemReadResult>>>
VanethFileSystemEditSession::getContents() {
  return _controller->getContents(*this);
}

std::shared_ptr<hxc::BaseError<EFileSystemWriteResult>>
VanethFileSystemEditSession::writeContents(std::shared_ptr<hxc::Data> data) {
  return _controller->writeContents(data, *this);
}

} // namespace zd
