// Stand-ins for what the file-system manager takes from above the core: an account whose state
// the test sets, a factory of cloud-project file systems (in memory, with a chosen mount
// location), icons that can be told apart, and shared locations whose grants are a set of paths
// on the local disk, with a file system that answers for the granted paths only.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/InMemoryFileSystem.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/settings/Image.h"

namespace zd::test {

// An account driven by the test through change(). The flag is atomic and the user name is guarded
// by the mutex, so both may be read from other threads while the test changes them.
class FakeAccount : public FileSystemAccount {
public:
  bool signedIn() const override { return _signedIn.load(); }
  // Hands out the same observable on each call, so whoever subscribes here hears the notifications
  // sent by change().
  std::shared_ptr<hxc::BaseObservable<>> accountChangeObservable() const override {
    return _observable;
  }

  // Changes the state and notifies, as the account does after a sign-in or sign-out.
  void change(bool signedIn, std::string const& user) {
    {
      // The lock covers the assignment alone. The mutex is not recursive, so an observer that
      // calls user() during the notification would deadlock if it were still held.
      std::lock_guard<std::mutex> lock(_mutex);
      _user = user;
    }
    // The name is stored before the flag, so a reader that sees the sign-in finds the new user,
    // not the previous one. Observers are told after both are in place.
    _signedIn.store(signedIn);
    _observable->notify();
  }
  std::string user() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _user;
  }

private:
  std::atomic<bool> _signedIn{false};
  mutable std::mutex _mutex;
  std::string _user;
  std::shared_ptr<hxc::BaseObservable<>> _observable = std::make_shared<hxc::BaseObservable<>>();
};

// An in-memory file system with an identifier and mount location of the test's choosing.
class MountedMemoryFileSystem : public InMemoryFileSystem {
public:
  // Calls FileSystem::init directly and derives the title from the identifier, leaving the mount
  // location to the caller.
  FileSystem::Error init(std::string const& identifier, std::string const& mount) {
    return FileSystem::init(identifier, titleFromIdentifier(identifier), mount);
  }
};

// Makes one in-memory file system per successful call and records what it made and cleaned up. The
// public members steer it: failing turns makeFileSystem into an error, cleanupError is what a
// cleanup returns, and reenter runs a callback inside the calls.
class FakeCloudFactory : public CloudFileSystemFactory {
public:
  explicit FakeCloudFactory(std::string mountRoot) : _mountRoot(std::move(mountRoot)) {}

  hxc::String
  fileSystemIdentifierForAccount(std::shared_ptr<FileSystemAccount> const& account) override {
    // Runs before the factory takes its own lock, so the callback may come back into the factory
    // without deadlock.
    if (reenter) {
      reenter();
    }
    return hxc::String(userOf(account));
  }
  // Yields the user name of a signed-in FakeAccount. A null account, another account type and a
  // signed-out account all give an empty string.
  static std::string userOf(std::shared_ptr<FileSystemAccount> const& account) {
    auto const fake = std::dynamic_pointer_cast<FakeAccount>(account);
    return fake && fake->signedIn() ? fake->user() : std::string();
  }
  std::pair<std::shared_ptr<FileSystem>, FileSystem::Error>
  makeFileSystem(std::shared_ptr<FileSystemAccount> const& account) override {
    // Counted before the failure check, so failed attempts are included.
    ++makes;
    if (reenter) {
      reenter();
    }
    if (failing.load()) {
      return {nullptr, hxc::makeError("User not signed into Zendri Vaneth.")};
    }
    // The user name serves as the identifier and as the last part of the mount location: root
    // "/cloud" and user "ann" give "/cloud/ann".
    std::string const user = userOf(account);
    auto fileSystem = std::make_shared<MountedMemoryFileSystem>();
    (void)fileSystem->init(user, _mountRoot + "/" + user);
    std::lock_guard<std::mutex> lock(_mutex);
    // Stored as a weak reference, so the factory does not keep the file system alive and a test
    // can see when its other owners have let go.
    _made.push_back(fileSystem);
    return {fileSystem, nullptr};
  }
  // The identifier is recorded even when cleanupError is set, so a failing cleanup can still be
  // counted. The file system must not be null, as it is dereferenced here.
  FileSystem::Error cleanupAfterUnlinking(std::shared_ptr<FileSystem> const& fileSystem) override {
    if (reenter) {
      reenter();
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _cleaned.push_back(fileSystem->identifier().getStdString());
    return cleanupError;
  }

  // Weak references to every file system made, in order.
  std::vector<std::weak_ptr<FileSystem>> made() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _made;
  }
  std::vector<std::string> cleaned() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _cleaned;
  }

  std::atomic<int> makes{0};
  std::atomic<bool> failing{false};
  // Null, the initial value, reports a successful cleanup.
  FileSystem::Error cleanupError;
  // Called at the start of every call, as a file system that comes back to the manager would.
  std::function<void()> reenter;

private:
  std::string const _mountRoot;
  mutable std::mutex _mutex;
  std::vector<std::weak_ptr<FileSystem>> _made;
  std::vector<std::string> _cleaned;
};

// Each kind of icon is a separate Image object, so a test tells them apart by comparing pointers;
// the images need no content.
class FakeIcons : public FileSystemIcons {
public:
  std::shared_ptr<Image> unknownFileIcon() override { return unknown; }
  std::shared_ptr<Image> folderIcon() override { return folder; }
  // Returns the same image for each path and remembers the latest path asked for, so a test can
  // check which local path was passed.
  std::shared_ptr<Image> iconForFile(hxc::String const& localPath) override {
    std::lock_guard<std::mutex> lock(_mutex);
    lastFilePath = localPath.getStdString();
    return file;
  }

  std::shared_ptr<Image> const unknown = std::make_shared<Image>();
  std::shared_ptr<Image> const folder = std::make_shared<Image>();
  std::shared_ptr<Image> const file = std::make_shared<Image>();
  std::string lastFilePath;

private:
  std::mutex _mutex;
};

// The two classes need each other: the file system asks the locations for grants, and the
// locations create the file system. The members that look into the grants are therefore defined
// after both classes, and marked inline because this is a header.
class FakeSharedLocations;

// The local disk, answering only for paths at or below a grant.
class GrantedFileSystem : public LocalFileSystem {
public:
  // The pointer does not own the grants, so the FakeSharedLocations object must outlive the file
  // systems it makes.
  explicit GrantedFileSystem(FakeSharedLocations* grants) : _grants(grants) {}
  bool isItemAccessible(Item const& item) override;
  std::pair<Item, Error> makeItemFromPath(hxc::String const& path) override;

  // A copy of the setup the file system was made from, kept for tests to inspect.
  SharedLocationFileSystemSetup setup;

private:
  FakeSharedLocations* const _grants;
};

// Holds the granted paths and announces changes through one observable. File systems made here
// look the grants up at the time of each question, so a grant added later also counts for one made
// earlier.
class FakeSharedLocations : public SharedLocationServices {
public:
  std::shared_ptr<hxc::BaseObservable<hxc::String>> urlRegistrationObservable() override {
    return _observable;
  }
  hxc::String appGroupsURLPrefix() override { return "/"; }
  hxc::String iCloudURLPrefix() override { return "/"; }
  std::shared_ptr<Image> sharedDocumentsIcon() override { return icon; }

  std::pair<std::shared_ptr<FileSystem>, FileSystem::Error>
  makeFileSystem(SharedLocationFileSystemSetup const& setup) override {
    ++makes;
    if (failing.load()) {
      return {
          nullptr,
          hxc::makeError("Local shared file system may only be mounted within the designated base "
                         "directory '/'.")};
    }
    auto fileSystem = std::make_shared<GrantedFileSystem>(this);
    fileSystem->setup = setup;
    (void)fileSystem->init(setup.identifier, setup.title, setup.mountLocation, "");
    return {fileSystem, nullptr};
  }

  // The bookmark data of the fake is the location's path; it must exist.
  std::pair<hxc::String, FileSystem::Error>
  registerSecurityScopedURLData(std::shared_ptr<hxc::Data> const& data) override {
    // The size is passed explicitly, so the bytes need no terminator.
    std::string const path(reinterpret_cast<char const*>(data->ptr()), data->size());
    // The empty check comes first because path[0] is read next. A refused path leaves before the
    // grant is stored and before observers are notified.
    if (path.empty() || path[0] != '/' || !std::filesystem::exists(path)) {
      return {hxc::String(), hxc::makeError("Failed to resolve the bookmark data.")};
    }
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _grants.insert(path);
    }
    // Sent after the lock is released, because an observer may ask covers(), which takes the same
    // mutex.
    _observable->notify(hxc::String(path));
    return {hxc::String(path), nullptr};
  }
  FileSystem::Error unregisterVirtualPath(hxc::String const& virtualPath) override {
    bool removed = false;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      // erase returns the number of removed entries, 0 or 1 for a set.
      removed = _grants.erase(virtualPath.getStdString()) > 0;
    }
    // Observers are notified even if nothing was removed, and receive an empty string in place of
    // the path.
    _observable->notify(hxc::String(""));
    return removed ? nullptr : hxc::makeError("URL not registered.");
  }

  // A path is covered if it equals a grant or continues it with a slash. The grant "/g/folder"
  // covers "/g/folder/main.tex" but not "/g/folder-not/x.tex". The length test comes first and
  // keeps the index of the following character in range.
  bool covers(std::string const& path) const {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto const& grant : _grants) {
      if (path == grant ||
          (path.size() > grant.size() && path.compare(0, grant.size(), grant) == 0 &&
           path[grant.size()] == '/')) {
        return true;
      }
    }
    return false;
  }
  // Returns a copy made under the lock, so the caller can read it while grants change.
  std::set<std::string> grants() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _grants;
  }

  std::atomic<int> makes{0};
  std::atomic<bool> failing{false};
  // Makes GrantedFileSystem::makeItemFromPath fail while the grants themselves keep working.
  std::atomic<bool> itemsFail{false};
  std::shared_ptr<Image> const icon = std::make_shared<Image>();

private:
  mutable std::mutex _mutex;
  std::set<std::string> _grants;
  std::shared_ptr<hxc::BaseObservable<hxc::String>> _observable =
      std::make_shared<hxc::BaseObservable<hxc::String>>();
};

// A null item is not accessible. Others are turned into a local disk path first, since that is the
// form the grants are stored in.
inline bool GrantedFileSystem::isItemAccessible(Item const& item) {
  return item && _grants->covers(localDiskPathForItem(item).getStdString());
}

inline std::pair<FileSystem::Item, FileSystem::Error>
GrantedFileSystem::makeItemFromPath(hxc::String const& path) {
  // Checked at each call, so the switch also affects file systems that already exist.
  if (_grants->itemsFail.load()) {
    return {nullptr, hxc::makeError("URL not registered.")};
  }
  return LocalFileSystem::makeItemFromPath(path);
}

// The counterpart of registerSecurityScopedURLData above: the data is the bytes of the path,
// without a terminator.
inline std::shared_ptr<hxc::Data> bookmark(std::string const& path) {
  return std::make_shared<hxc::Data>(path.data(), path.size());
}

} // namespace zd::test
