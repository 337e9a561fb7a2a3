// zd::LocalSharedLocationServices: the shared-location services of the file-system manager over
// zd::LocalSharedFileSystem and a bookmark cache (the process-wide one unless another is given).
// The registration observable is always the process-wide one of LocalSharedFileSystem.
//
// Threads: holds only the cache pointer, fixed at construction; any thread.
#pragma once

#include <memory>

#include "core/filesystems/FileSystemManagerServices.h"

namespace zd {

class LocalSharedFileSystemCache;

class LocalSharedLocationServices : public SharedLocationServices {
public:
  // Null: the process-wide cache.
  explicit LocalSharedLocationServices(std::shared_ptr<LocalSharedFileSystemCache> cache = nullptr);

  std::shared_ptr<hxc::BaseObservable<hxc::String>> urlRegistrationObservable() override;
  hxc::String appGroupsURLPrefix() override;
  hxc::String iCloudURLPrefix() override;
  std::shared_ptr<Image> sharedDocumentsIcon() override;
  std::pair<std::shared_ptr<FileSystem>, std::shared_ptr<hxc::BaseError<>>>
  makeFileSystem(SharedLocationFileSystemSetup const& setup) override;
  std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>>
  registerSecurityScopedURLData(std::shared_ptr<hxc::Data> const& bookmarkData) override;
  std::shared_ptr<hxc::BaseError<>> unregisterVirtualPath(hxc::String const& virtualPath) override;

private:
  std::shared_ptr<LocalSharedFileSystemCache> const _cache;
};

} // namespace zd
