// zd::LocalSharedLocationServices of LocalSharedLocationServices.h.
#include "core/filesystems/LocalSharedLocationServices.h"

#include "core/filesystems/LocalSharedFileSystem.h"

namespace zd {

LocalSharedLocationServices::LocalSharedLocationServices(
    std::shared_ptr<LocalSharedFileSystemCache> cache)
    : _cache(std::move(cache)) {}

std::shared_ptr<hxc::BaseObservable<hxc::String>>
LocalSharedLocationServices::urlRegistrationObservable() {
  return LocalSharedFileSystem::urlRegistrationObservable();
}

hxc::String LocalSharedLocationServices::appGroupsURLPrefix() {
  return LocalSharedFileSystem::defaultAppGroupsURLPrefix();
}

hxc::String LocalSharedLocationServices::iCloudURLPrefix() {
  return LocalSharedFileSystem::defaultICloudURLPrefix();
}

std::shared_ptr<Image> LocalSharedLocationServices::sharedDocumentsIcon() {
  return LocalSharedFileSystem::sharedDocumentsIcon();
}

std::pair<std::shared_ptr<FileSystem>, std::shared_ptr<hxc::BaseError<>>>
LocalSharedLocationServices::makeFileSystem(SharedLocationFileSystemSetup const& setup) {
  auto fileSystem = std::make_shared<LocalSharedFileSystem>();
  std::shared_ptr<hxc::BaseError<>> error =
      _cache ? fileSystem->init(setup.identifier, setup.title, setup.description,
                                setup.mountLocation, setup.excludedPrefixes, setup.icon, _cache)
             : fileSystem->init(setup.identifier, setup.title, setup.description,
                                setup.mountLocation, setup.excludedPrefixes, setup.icon);
  if (error) {
    return {nullptr, error};
  }
  return {fileSystem, nullptr};
}

std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>>
LocalSharedLocationServices::registerSecurityScopedURLData(
    std::shared_ptr<hxc::Data> const& bookmarkData) {
  return _cache ? LocalSharedFileSystem::registerSecurityScopedURLData(bookmarkData, _cache)
                : LocalSharedFileSystem::registerSecurityScopedURLData(bookmarkData);
}

std::shared_ptr<hxc::BaseError<>>
LocalSharedLocationServices::unregisterVirtualPath(hxc::String const& virtualPath) {
  LocalSharedFileSystem::URL record;
  record.path = virtualPath;
  return _cache ? LocalSharedFileSystem::unregisterSecurityScopedURL(record, _cache)
                : LocalSharedFileSystem::unregisterSecurityScopedURL(record);
}

} // namespace zd
