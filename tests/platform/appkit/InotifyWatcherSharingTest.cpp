#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/InotifyWatcher.h"
#include "common/platform/MainLoop.h"
#include "common/system/TemporaryFiles.h"

// More folders than the per-user limit of inotify instances (128 by default) are watched at
// once through the one shared instance; each change reaches the watchers of its folder only,
// and watchers of one folder share the kernel's watch until the last of them stops.
TEST(InotifyWatcherSharing, ManyFoldersOneInstance) {
  auto const root = hxc::generateTemporaryPath("");
  ASSERT_EQ(::mkdir(root.getStdString().c_str(), 0700), 0);
  hxc::TemporaryFileSystemItem cleanup(root);
  size_t const before = hxc::InotifyWatcher::sharedWatchCount();
  constexpr int kFolders = 200;
  std::vector<std::unique_ptr<hxc::InotifyWatcher>> watchers;
  std::vector<int> changes(kFolders + 1, 0);
  for (int i = 0; i < kFolders; ++i) {
    std::string const folder = root.getStdString() + "/f" + std::to_string(i);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    watchers.push_back(std::make_unique<hxc::InotifyWatcher>());
    ASSERT_EQ(watchers.back()->start(folder.c_str(), [&changes, i] { ++changes[static_cast<size_t>(i)]; }),
              hxc::InotifyWatcher::Step::Done)
        << i;
  }
  // A second watcher of folder 150.
  hxc::InotifyWatcher twin;
  ASSERT_EQ(twin.start((root.getStdString() + "/f150").c_str(), [&changes] { ++changes[kFolders]; }),
            hxc::InotifyWatcher::Step::Done);
  EXPECT_EQ(hxc::InotifyWatcher::sharedWatchCount(), before + kFolders);

  std::ofstream(root.getStdString() + "/f150/new.tex") << "x";
  auto const patience = std::chrono::seconds(10);
  ASSERT_TRUE(hxc::MainLoop::shared().runUntil([&] { return changes[150] > 0 && changes[kFolders] > 0; }, patience));
  for (int i = 0; i < kFolders; ++i) {
    if (i != 150) {
      EXPECT_EQ(changes[static_cast<size_t>(i)], 0) << i;
    }
  }
  // The twin keeps reporting once the first watcher of the folder has stopped.
  watchers[150]->stop();
  int const twinBefore = changes[kFolders];
  int const firstBefore = changes[150];
  std::ofstream(root.getStdString() + "/f150/second.tex") << "y";
  ASSERT_TRUE(hxc::MainLoop::shared().runUntil([&] { return changes[kFolders] > twinBefore; }, patience));
  EXPECT_EQ(changes[150], firstBefore);
  twin.stop();
  watchers.clear();
  EXPECT_EQ(hxc::InotifyWatcher::sharedWatchCount(), before);
}
