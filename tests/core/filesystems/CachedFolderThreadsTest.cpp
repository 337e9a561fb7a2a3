// A cached folder refreshed from one thread while others read it: every read sees one complete
// listing, never a list in the middle of its refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/filesystems/InMemoryFileSystem.h"

namespace zd {
namespace {

class FiredWatcher : public FileSystem::FolderWatcher {
public:
  void fire() { observable()->notify(); }
};

TEST(CachedFolderThreads, ReadersSeeWholeListingsWhileTheWatcherFires) {
  auto fileSystem = std::make_shared<InMemoryFileSystem>();
  ASSERT_EQ(fileSystem->init("memory"), nullptr);
  for (int n = 0; n < 50; ++n) {
    fileSystem->writeData(std::make_shared<hxc::Data>(), ("p/f" + std::to_string(n)).c_str(), false, nullptr);
  }
  auto watcher = std::make_shared<FiredWatcher>();
  ASSERT_EQ(watcher->init(makeFileSystemItem("p", "memory")), nullptr);
  auto cached = std::make_shared<FileSystem::CachedFolder>();
  ASSERT_EQ(cached->init(watcher, fileSystem), nullptr);

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        size_t const size = cached->files().size();
        // The writer toggles one file: 50 or 51 entries, nothing in between.
        if (size != 50 && size != 51) {
          ++torn;
        }
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    if (round % 2 == 0) {
      fileSystem->writeData(std::make_shared<hxc::Data>(), "p/extra", false, nullptr);
    } else {
      (void)fileSystem->removeItem(makeFileSystemItem("p/extra", "memory"));
    }
    watcher->fire();
  }
  done = true;
  for (auto& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(cached->files().size(), 50u);
}

} // namespace
} // namespace zd
