// The default behaviours of the file-system manager's services (FileSystemManagerServices.h).
#include "core/filesystems/FileSystemManagerServices.h"

#include "core/filesystems/VirtualisedFileSystem.h"

namespace zd {

std::shared_ptr<hxc::BaseError<>>
CloudFileSystemFactory::cleanupAfterUnlinking(std::shared_ptr<FileSystem> const& fileSystem) {
  if (auto const virtualised = std::dynamic_pointer_cast<VirtualisedFileSystem>(fileSystem)) {
    return virtualised->cleanupAfterUnlinking();
  }
  return nullptr;
}

} // namespace zd
