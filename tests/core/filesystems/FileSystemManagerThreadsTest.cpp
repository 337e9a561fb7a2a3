// The file-system manager under threads: lookups from several threads while one thread signs
// accounts in and out and another grants and removes locations; and many first callers of the
// special folders at once. Every lookup sees a whole registry, and every file system it hands out
// stays usable for as long as it is held.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/filesystems/FileSystemManager.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/filesystems/FileSystemManagerFakes.h"

namespace zd {
namespace {

using test::bookmark;
using test::FakeAccount;
using test::FakeCloudFactory;
using test::FakeIcons;
using test::FakeSharedLocations;

class FileSystemManagerThreads : public ::testing::Test {
protected:
  std::shared_ptr<FileSystemManager> makeManager() {
    FileSystemManager::Services services;
    services.account = [account = _account] { return account; };
    services.cloudFileSystems = _factory;
    services.icons = std::make_shared<FakeIcons>();
    services.sharedLocations = _shared;
    services.sandboxEnabled = [] { return true; };
    auto manager = std::make_shared<FileSystemManager>();
    EXPECT_EQ(manager->init(services), nullptr);
    return manager;
  }

  hxc::test::TestHomeFolder _home;
  std::shared_ptr<FakeAccount> _account = std::make_shared<FakeAccount>();
  std::shared_ptr<FakeCloudFactory> _factory =
      std::make_shared<FakeCloudFactory>(_home.path("mirrors"));
  std::shared_ptr<FakeSharedLocations> _shared = std::make_shared<FakeSharedLocations>();
};

TEST_F(FileSystemManagerThreads, LookupsWhileAccountsAndGrantsChange) {
  test::writeFile(_home.path("granted/a/main.tex"), "x");
  auto manager = makeManager();
  std::string const granted = _home.path("granted/a");
  std::string const cloudPath = _home.path("mirrors/user_1/paper/main.tex");
  std::atomic<int> writersRunning{2};
  std::atomic<int> failures{0};

  std::thread account([&] {
    for (int round = 0; round < 150; ++round) {
      _account->change(true, round % 3 == 0 ? "user_2" : "user_1");
      if (round % 5 == 4) {
        _account->change(false, "");
      }
    }
    _account->change(false, "");
    --writersRunning;
  });
  std::thread grants([&] {
    for (int round = 0; round < 150; ++round) {
      auto [item, isDirectory, error] = manager->registerSecurityScopedURLData(bookmark(granted));
      if (error || !item || !isDirectory) {
        ++failures;
      }
      (void)_shared->unregisterVirtualPath(hxc::String(granted));
    }
    --writersRunning;
  });
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 4; ++reader) {
    readers.emplace_back([&] {
      // Bounded: the writers finish long before this many rounds.
      for (int round = 0; round < 200000 && writersRunning.load() > 0; ++round) {
        auto local = manager->fileSystemByIdentifier("local");
        if (!local || local->identifier() != hxc::String("local")) {
          ++failures;
        }
        auto [byPath, error] = manager->fileSystemByLocalPath(hxc::String(cloudPath));
        if (!byPath || error) {
          ++failures;
        } else if (byPath != local && byPath->identifier() != hxc::String("user_1")) {
          ++failures;
        }
        if (auto cloud = manager->vanethFileSystem()) {
          (void)manager->isItemVanethItem(makeFileSystemItem("main.tex", cloud->identifier()));
        }
        auto [granting, grantError] =
            manager->fileSystemByLocalPath(hxc::String(granted + "/main.tex"));
        if (!granting || grantError) {
          ++failures;
        }
        if (auto shared = manager->nonICloudFileSystem()) {
          (void)shared->title();
        }
        if (std::get<2>(manager->customTexIncludeDirectory())) {
          ++failures;
        }
      }
    });
  }
  account.join();
  grants.join();
  for (auto& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(manager->vanethFileSystem(), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("user_1"), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("user_2"), nullptr);
  for (auto const& made : _factory->made()) {
    EXPECT_TRUE(made.expired());
  }
  EXPECT_TRUE(_shared->grants().empty());
}

TEST_F(FileSystemManagerThreads, ManyFirstCallersOfTheSpecialFoldersAllSucceed) {
  auto manager = makeManager();
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < 8; ++n) {
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < 8) {
        std::this_thread::yield();
      }
      for (auto const& [item, path, error] :
           {manager->customBibtexIncludeDirectory(), manager->customTexIncludeDirectory(),
            manager->recentDocumentsArchiveDirectory()}) {
        if (error || !item || !std::filesystem::is_directory(path.getStdString())) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  auto const first = std::get<0>(manager->customTexIncludeDirectory());
  EXPECT_EQ(std::get<0>(manager->customTexIncludeDirectory()), first);
}

} // namespace
} // namespace zd
