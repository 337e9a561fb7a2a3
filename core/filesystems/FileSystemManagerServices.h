// What the file-system manager takes from the parts of the application that sit above the core:
// the web account (zd::FileSystemAccount), the cloud-project file system of a signed-in account
// (zd::CloudFileSystemFactory), the artwork and the platform's file icons (zd::FileSystemIcons),
// and the granted shared locations with their bookmark cache (zd::SharedLocationServices). Each
// is a small interface that its owner implements; the manager holds them by shared pointer.
//
// Threads: the manager calls them on whichever thread runs its own operation (the thread that
// creates it, the thread that fires an account or registration change, any caller of its
// lookups), never while it holds its registry lock. Implementations must allow that.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Observable.h"
#include "common/core/String.h"

namespace zd {

class FileSystem;
class Image;

// The signed-in state of the web account.
class FileSystemAccount {
public:
  virtual ~FileSystemAccount() = default;

  // True while an account is signed in (credentials are held).
  [[nodiscard]] virtual bool signedIn() const = 0;
  // Fires at the end of every change of the signed-in state (creation, sign-in, sign-out), on the
  // thread that made the change.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseObservable<>> accountChangeObservable() const = 0;
};

// Makes and retires the cloud-project file system of a signed-in account.
class CloudFileSystemFactory {
public:
  virtual ~CloudFileSystemFactory() = default;

  // The identifier that the file system of the account's signed-in user has (or would have),
  // without making one; empty when no user is signed in.
  [[nodiscard]] virtual hxc::String
  fileSystemIdentifierForAccount(std::shared_ptr<FileSystemAccount> const& account) = 0;
  // A new file system set up for the signed-in user, or the error of its set-up.
  [[nodiscard]] virtual std::pair<std::shared_ptr<FileSystem>, std::shared_ptr<hxc::BaseError<>>>
  makeFileSystem(std::shared_ptr<FileSystemAccount> const& account) = 0;
  // After sign-out: the file system's controller cleans up and its local mirror (the folder at
  // its mount location) is deleted. By default the virtualised file system's own clean-up; for
  // any other kind of file system nothing.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>>
  cleanupAfterUnlinking(std::shared_ptr<FileSystem> const& fileSystem);
};

// Icons for items and file systems.
class FileSystemIcons {
public:
  virtual ~FileSystemIcons() = default;

  // The artwork for files that are not recognised (also missing items).
  [[nodiscard]] virtual std::shared_ptr<Image> unknownFileIcon() = 0;
  // The platform's icon of the folder file type.
  [[nodiscard]] virtual std::shared_ptr<Image> folderIcon() = 0;
  // The platform's icon of the file at a local disk path.
  [[nodiscard]] virtual std::shared_ptr<Image> iconForFile(hxc::String const& localPath) = 0;
};

// How the generic shared-location file system is set up.
struct SharedLocationFileSystemSetup {
  hxc::String identifier;
  hxc::String title;
  hxc::String description;
  hxc::String mountLocation;
  std::vector<hxc::String> excludedPrefixes;
  std::shared_ptr<Image> icon;
};

// The granted locations: the shared-location file system, its bookmark cache and the
// process-wide registration observable.
class SharedLocationServices {
public:
  virtual ~SharedLocationServices() = default;

  // The process-wide observable of grants: the new virtual path after a registration, the empty
  // string after a removal; it fires on the thread that changed the grants, before that returns.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseObservable<hxc::String>>
  urlRegistrationObservable() = 0;
  // Where the generic shared-location file system is mounted ("/" here), and the prefix of the
  // iCloud locations it leaves out of its root listing ("/" here).
  [[nodiscard]] virtual hxc::String appGroupsURLPrefix() = 0;
  [[nodiscard]] virtual hxc::String iCloudURLPrefix() = 0;
  // The artwork of the shared-location file system.
  [[nodiscard]] virtual std::shared_ptr<Image> sharedDocumentsIcon() = 0;
  // A new shared-location file system set up with the values, or the error of its set-up.
  [[nodiscard]] virtual std::pair<std::shared_ptr<FileSystem>, std::shared_ptr<hxc::BaseError<>>>
  makeFileSystem(SharedLocationFileSystemSetup const& setup) = 0;
  // Resolves and checks the bookmark, registers the grant in the cache and fires the observable
  // with its virtual path; the virtual path, or an error (nothing registered).
  [[nodiscard]] virtual std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>>
  registerSecurityScopedURLData(std::shared_ptr<hxc::Data> const& bookmarkData) = 0;
  // Removes the grant registered under exactly that virtual path and fires the observable with
  // the empty string; an error when there is none or the cache cannot be saved.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>>
  unregisterVirtualPath(hxc::String const& virtualPath) = 0;
};

} // namespace zd
