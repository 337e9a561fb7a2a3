// Tests of hxc::CoreFoundationLocalFileSystemWatcher: the init errors, what a folder and a file
// report, coalescing, and teardown, with the main loop run on the test's (main) thread.
//
// Every change is made before the loop runs, and the kernel queues its events within the
// system call, so a zero-timeout run afterwards sees every event the change produced: a change
// that must not be reported is checked that way, without waiting for anything.
#include "common/system/CoreFoundationLocalFileSystemWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "common/core/Creation.h"
#include "common/core/Streams.h"
#include "common/platform/MainLoop.h"
#include "tests/common/system/QueueTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace {

using Watcher = hxc::CoreFoundationLocalFileSystemWatcher;
using hxc::MainLoop;
using hxc::String;
using hxc::testing::kPatience;

void append(std::string const& path, std::string const& text) {
  std::ofstream(path, std::ios::app) << text;
}

// Runs what is ready now: every pending event of the watcher, and nothing else.
void runReadyEvents() { (void)MainLoop::shared().runUntil([] { return false; }, std::chrono::nanoseconds(0)); }

int openDescriptorCount() {
  int count = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (::readdir(folder) != nullptr) {
      ++count;
    }
    ::closedir(folder);
  }
  return count;
}

class CoreFoundationLocalFileSystemWatcher : public ::testing::Test {
protected:
  // A watcher counting its calls, each of which must come on the main thread.
  std::shared_ptr<Watcher> watch(std::string const& path) {
    std::shared_ptr<hxc::BaseError<>> error;
    auto watcher = hxc::makeShared<Watcher>(
        String(path),
        std::function<void()>([this] {
          offMainCalls += MainLoop::isMainThread() ? 0 : 1;
          ++calls;
        }),
        error);
    EXPECT_EQ(error, nullptr) << error;
    return watcher;
  }

  hxc::test::TestHomeFolder home;
  std::atomic<int> calls{0};
  std::atomic<int> offMainCalls{0};
};

TEST_F(CoreFoundationLocalFileSystemWatcher, InitRefusesWithTheDocumentedErrors) {
  std::function<void()> const handler = [] {};
  struct Case {
    std::string path;
    bool withHandler;
    char const* message;
  } const cases[] = {
      {"", false, "Cannot watch blank path."}, // the path is checked first
      {"", true, "Cannot watch blank path."},
      {home.root(), false, "Cannot watch a path when there is not change handler."},
      {home.path("missing"), true, "Cannot watch a path that does not exist."},
      {home.root() + std::string("\0x", 2), true, "Cannot watch a path that does not exist."},
  };
  int const descriptorsBefore = openDescriptorCount();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.message);
    Watcher watcher;
    auto error = watcher.init(String(c.path), c.withHandler ? handler : std::function<void()>());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, c.message);
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(watcher.path(), String(c.path)); // kept even on failure
  }
  EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST_F(CoreFoundationLocalFileSystemWatcher, FolderReportsEntriesButNotWritesInsideThem) {
  std::string const folder = home.path("watched");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::shared_ptr<Watcher> watcher;
  std::thread([&] { watcher = watch(folder); }).join(); // init may run on any thread
  ASSERT_NE(watcher, nullptr);

  append(folder + "/created.txt", "first");
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() >= 1; }, kPatience));
  runReadyEvents();
  EXPECT_EQ(calls.load(), 1) << "a created file is reported once";

  append(folder + "/created.txt", " and more");
  runReadyEvents();
  EXPECT_EQ(calls.load(), 1) << "the file inside is not watched";

  ASSERT_EQ(std::rename((folder + "/created.txt").c_str(), (folder + "/renamed.txt").c_str()), 0);
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() >= 2; }, kPatience));
  ASSERT_EQ(::unlink((folder + "/renamed.txt").c_str()), 0);
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() >= 3; }, kPatience));
  EXPECT_EQ(offMainCalls.load(), 0);
}

TEST_F(CoreFoundationLocalFileSystemWatcher, FileReportsWritesCoalescedButNotRenames) {
  std::string const file = home.path("watched.txt");
  append(file, "start");
  auto watcher = watch(file);
  ASSERT_NE(watcher, nullptr);

  append(file, " one");
  append(file, " two"); // both before the loop runs: one call
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() >= 1; }, kPatience));
  runReadyEvents();
  EXPECT_EQ(calls.load(), 1);

  std::string const moved = home.path("moved.txt");
  ASSERT_EQ(std::rename(file.c_str(), moved.c_str()), 0);
  runReadyEvents();
  EXPECT_EQ(calls.load(), 1) << "renaming the watched file is not reported";

  append(moved, " three"); // the watch follows the item, as the platform's does
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() >= 2; }, kPatience));
  EXPECT_EQ(offMainCalls.load(), 0);
}

// Guards against the kernel's "watch removed" notice being taken for a change.
TEST_F(CoreFoundationLocalFileSystemWatcher, RemovingTheWatchedFolderItselfIsNotReported) {
  std::string const folder = home.path("doomed");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  auto watcher = watch(folder);
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  runReadyEvents();
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(CoreFoundationLocalFileSystemWatcher, DestroyedWatcherIsSilentAndClosesItsDescriptors) {
  std::string const folder = home.path("watched");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // A first watcher opens what lives for the whole process (the main loop's descriptors), so
  // the count below sees only what one watcher owns, also when this test runs alone.
  watch(folder).reset();
  runReadyEvents();
  int const descriptorsBefore = openDescriptorCount();
  auto watcher = watch(folder);
  EXPECT_TRUE(watcher->isWatching());
  watcher.reset();
  EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
  append(folder + "/after.txt", "x");
  runReadyEvents();
  EXPECT_EQ(calls.load(), 0);
  // A watcher that never watched has nothing to close.
  { Watcher idle; }
  EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

// Guards against a use after free when the handler drops the last owner of its own watcher.
TEST_F(CoreFoundationLocalFileSystemWatcher, HandlerMayDestroyItsOwnWatcher) {
  std::string const folder = home.path("watched");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::shared_ptr<Watcher> watcher;
  std::shared_ptr<hxc::BaseError<>> error;
  watcher = hxc::makeShared<Watcher>(
      String(folder), std::function<void()>([&] {
        ++calls;
        watcher.reset();
      }),
      error);
  ASSERT_EQ(error, nullptr);
  append(folder + "/one.txt", "x");
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() >= 1; }, kPatience));
  EXPECT_EQ(watcher, nullptr);
  append(folder + "/two.txt", "x");
  runReadyEvents();
  EXPECT_EQ(calls.load(), 1);
}

// Guards against a handler still running after its watcher was destroyed on another thread.
// (A broken wait shows only when the destroyer wins the race, so a failure is likely rather
// than certain; a pass never depends on timing.)
TEST_F(CoreFoundationLocalFileSystemWatcher, DestroyingOffTheMainThreadWaitsForARunningHandler) {
  std::string const folder = home.path("watched");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::atomic<bool> entered{false};
  std::atomic<bool> destroying{false};
  std::atomic<bool> left{false};
  std::shared_ptr<hxc::BaseError<>> error;
  auto watcher = hxc::makeShared<Watcher>(
      String(folder), std::function<void()>([&] {
        entered = true;
        (void)hxc::testing::waitUntil([&] { return destroying.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = true;
      }),
      error);
  ASSERT_EQ(error, nullptr);
  std::atomic<bool> leftWhenDestroyed{false};
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    (void)hxc::testing::waitUntil([&] { return entered.load(); });
    destroying = true;
    watcher.reset();
    leftWhenDestroyed = left.load();
    destroyed = true;
    MainLoop::shared().wake();
  });
  append(folder + "/one.txt", "x");
  bool const done = MainLoop::shared().runUntil([&] { return destroyed.load(); }, kPatience);
  destroyer.join();
  ASSERT_TRUE(done);
  EXPECT_TRUE(leftWhenDestroyed.load());
}

} // namespace
