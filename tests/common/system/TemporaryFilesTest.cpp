// Tests of temporary paths and items, and of the per-process temporary folder below the shared
// root: privacy of the root, purging only folders of processes that are gone, re-making a
// vanished folder, and two processes sharing one root.
#include "common/system/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/FileUtilities.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

// The process-wide folder, moved into this test's temporary folder: an earlier one (of another
// test, or under another TMPDIR) is removed so that it is made afresh here.
std::string processFolderInside(test::TestHomeFolder const& home) {
  std::string folder = processTemporaryFolderPath().getStdString();
  if (folder.rfind(home.root(), 0) != 0) {
    (void)deletePath(String(folder));
    folder = processTemporaryFolderPath().getStdString();
  }
  return folder;
}

bool lockIsHeld(std::string const& lockPath) {
  int const descriptor = ::open(lockPath.c_str(), O_RDWR);
  bool const held = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  return held;
}

TEST(TemporaryFiles, GeneratedPathsCarryTimeAndCountInThisProcessesFolder) {
  test::TestHomeFolder home;
  uint64_t const before = currentTimestamp();
  std::string const folderPath = generateTemporaryPath(String()).getStdString();
  std::string const filePath = generateTemporaryPath(String("pdf")).getStdString();
  uint64_t const after = currentTimestamp();
  std::string const processFolder = processTemporaryFolderPath().getStdString();
  EXPECT_EQ(fs::path(folderPath).parent_path(), fs::path(processFolder));
  EXPECT_EQ(fs::path(filePath).parent_path(), fs::path(processFolder));
  EXPECT_EQ(fs::path(processFolder).parent_path().filename(), "zendritemp");
  EXPECT_FALSE(fs::exists(folderPath));
  std::smatch folderMatch;
  std::smatch fileMatch;
  std::string const folderName = fs::path(folderPath).filename();
  std::string const fileName = fs::path(filePath).filename();
  ASSERT_TRUE(std::regex_match(folderName, folderMatch, std::regex("folder-([0-9]+)-([0-9]+)")))
      << folderName;
  ASSERT_TRUE(std::regex_match(fileName, fileMatch, std::regex("file-([0-9]+)-([0-9]+)\\.pdf")))
      << fileName;
  EXPECT_GE(std::stoull(folderMatch[1]), before);
  EXPECT_LE(std::stoull(fileMatch[1]), after);
  EXPECT_EQ(std::stoull(fileMatch[2]), std::stoull(folderMatch[2]) + 1);
}

TEST(TemporaryFiles, PathsOfConcurrentCallersNeverRepeat) {
  test::TestHomeFolder home;
  std::mutex mutex;
  std::set<std::string> paths;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::string const path = generateTemporaryPath(String("tmp")).getStdString();
        std::lock_guard<std::mutex> lock(mutex);
        paths.insert(path);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(paths.size(), 8u * 200u);
}

// Guards against temporary paths pointing into a folder that a cleaner (or a test) removed.
TEST(TemporaryFiles, VanishedProcessFolderIsMadeAgainInTheCurrentTemporaryFolder) {
  test::TestHomeFolder home;
  std::string const first = processFolderInside(home);
  ASSERT_TRUE(fs::is_directory(first));
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(home.path("tmp/zendritemp")));
  EXPECT_EQ(test::permissions(first), 0700u);
  EXPECT_EQ(test::permissions(home.path("tmp/zendritemp")), 0700u);
  fs::remove_all(first);
  std::string const path = generateTemporaryPath(String("txt")).getStdString();
  EXPECT_NE(fs::path(path).parent_path(), fs::path(first));
  EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
}

TEST(TemporaryFiles, ItemDeletesWhateverIsAtItsPathWhenReleased) {
  test::TestHomeFolder home;
  std::shared_ptr<TemporaryFileSystemItem> file = getTemporaryFile(String("txt"));
  std::shared_ptr<TemporaryFileSystemItem> folder = getTemporaryFile(String());
  std::string const filePath = file->path().getStdString();
  std::string const folderPath = folder->path().getStdString();
  EXPECT_FALSE(fs::exists(filePath));
  writeText(filePath, "x");
  fs::create_directories(folderPath + "/inner");
  writeText(folderPath + "/inner/y", "y");
  std::shared_ptr<TemporaryFileSystemItem> const copy = file;
  file.reset();
  EXPECT_TRUE(fs::exists(filePath)) << "another owner still holds it";
  folder.reset();
  EXPECT_FALSE(fs::exists(folderPath));
}

// ---- The per-process folder below a shared root ----

TEST(ProcessTemporaryFolder, MakesAPrivateFolderAndHoldsItsLock) {
  test::TestHomeFolder home;
  std::string const root = home.path("shared/zendritemp");
  std::string folder;
  {
    ProcessTemporaryFolder own;
    ASSERT_EQ(own.safeInit(String(root)), nullptr);
    folder = own.path().getStdString();
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(root));
    EXPECT_EQ(
        fs::path(folder).filename().string().rfind("proc-" + std::to_string(::getpid()) + "-", 0),
        0u);
    EXPECT_EQ(test::permissions(root), 0700u);
    EXPECT_EQ(test::permissions(folder), 0700u);
    EXPECT_TRUE(lockIsHeld(folder + "/lock"));
  }
  EXPECT_FALSE(fs::exists(folder)) << "destruction removes the folder";
}

// Guards against the wholesale wipe of the shared root: a second instance (another process, a
// parallel test) must keep every folder whose owner is alive, and purge only the others.
TEST(ProcessTemporaryFolder, PurgesOnlyFoldersOfProcessesThatAreGone) {
  test::TestHomeFolder home;
  std::string const root = home.path("zendritemp");
  ProcessTemporaryFolder first;
  ASSERT_EQ(first.safeInit(String(root)), nullptr);
  std::string const firstFile = first.path().getStdString() + "/work.txt";
  writeText(firstFile, "in use");

  fs::create_directory(root + "/proc-1-gone");
  writeText(root + "/proc-1-gone/lock", "");
  fs::create_directory(root + "/proc-2-unlocked");
  fs::create_directory(root + "/proc-3-alive");
  writeText(root + "/proc-3-alive/lock", "");
  int const aliveLock = ::open((root + "/proc-3-alive/lock").c_str(), O_RDWR);
  ASSERT_EQ(::flock(aliveLock, LOCK_EX), 0);
  fs::create_directory(root + "/not-a-process-folder");

  ProcessTemporaryFolder second;
  ASSERT_EQ(second.safeInit(String(root)), nullptr);
  EXPECT_EQ(readText(firstFile), "in use");
  EXPECT_FALSE(fs::exists(root + "/proc-1-gone"));
  EXPECT_FALSE(fs::exists(root + "/proc-2-unlocked"));
  EXPECT_TRUE(fs::exists(root + "/proc-3-alive"));
  EXPECT_TRUE(fs::exists(root + "/not-a-process-folder"));
  ::close(aliveLock);
}

// Guards against a planted root: a link (to anywhere) or a folder of another user is refused.
TEST(ProcessTemporaryFolder, RefusesALinkedRoot) {
  test::TestHomeFolder home;
  fs::create_directory(home.path("elsewhere"));
  fs::create_directory_symlink(home.path("elsewhere"), home.path("zendritemp"));
  ProcessTemporaryFolder folder;
  std::shared_ptr<BaseError<>> const error = folder.safeInit(String(home.path("zendritemp")));
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->message.findSubstring(String("symbolic link")), -1)
      << error->message.getStdString();
  EXPECT_TRUE(fs::is_empty(home.path("elsewhere")));
  EXPECT_EQ(folder.path(), String());
}

TEST(ProcessTemporaryFolder, RefusesARootOfAnotherUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only the superuser can give a folder to another user";
  }
  test::TestHomeFolder home;
  fs::create_directory(home.path("zendritemp"));
  ASSERT_EQ(::chown(home.path("zendritemp").c_str(), 65534, 65534), 0);
  ProcessTemporaryFolder folder;
  std::shared_ptr<BaseError<>> const error = folder.safeInit(String(home.path("zendritemp")));
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->message.findSubstring(String("another user")), -1)
      << error->message.getStdString();
  EXPECT_TRUE(fs::is_empty(home.path("zendritemp")));
}

TEST(ProcessTemporaryFolder, MakesAnOpenRootPrivate) {
  test::TestHomeFolder home;
  fs::create_directory(home.path("zendritemp"));
  ASSERT_EQ(::chmod(home.path("zendritemp").c_str(), 0777), 0);
  ProcessTemporaryFolder folder;
  ASSERT_EQ(folder.safeInit(String(home.path("zendritemp"))), nullptr);
  EXPECT_EQ(test::permissions(home.path("zendritemp")), 0700u);
}

TEST(TemporaryFiles, RefusedRootFallsBackToAPrivateFolderAndSaysWhy) {
  test::TestHomeFolder home;
  // The process's folder must vanish for the root to be looked at again.
  fs::remove_all(processTemporaryFolderPath().getStdString());
  fs::remove_all(home.path("tmp/zendritemp"));
  fs::create_directory(home.path("elsewhere"));
  fs::create_directory_symlink(home.path("elsewhere"), home.path("tmp/zendritemp"));
  std::stringbuf captured;
  std::streambuf* const previous = cerr.rdbuf(&captured);
  std::string const path = generateTemporaryPath(String("txt")).getStdString();
  cerr.rdbuf(previous);
  EXPECT_NE(captured.str().find("Failed to create the root folder for temporary files: "),
            std::string::npos)
      << captured.str();
  std::string const folder = fs::path(path).parent_path();
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(home.path("tmp")));
  EXPECT_EQ(fs::path(folder).filename().string().rfind("zendritemp-", 0), 0u);
  EXPECT_EQ(test::permissions(folder), 0700u);
  EXPECT_TRUE(fs::is_empty(home.path("elsewhere")));
}

// Child role: takes a temporary path of its own process, writes there and records the path.
int temporaryUserRole(std::string const& recordPath) {
  std::string const path = generateTemporaryPath(String("txt")).getStdString();
  writeText(path, "child");
  writeText(recordPath, path);
  return readText(path) == "child" ? 0 : 1;
}
HXC_TEST_CHILD_ROLE_REGISTER("temporary-user", temporaryUserRole);

// Guards against a second instance wiping the first one's files: another process started on the
// same temporary folder leaves this process's files alone, and its own folder is purged only
// once it has ended.
TEST(TemporaryFiles, AnotherProcessOnTheSameRootLeavesOurFilesAlone) {
  test::TestHomeFolder home;
  std::string const ours = processFolderInside(home);
  std::string const ourFile = generateTemporaryPath(String("txt")).getStdString();
  writeText(ourFile, "ours");
  test::ChildOutcome const outcome = test::runChildRole("temporary-user", home.path("record"));
  ASSERT_TRUE(outcome.exited);
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(readText(ourFile), "ours");
  std::string const childFile = readText(home.path("record"));
  std::string const childFolder = fs::path(childFile).parent_path();
  EXPECT_EQ(fs::path(childFolder).parent_path(), fs::path(ours).parent_path());
  EXPECT_NE(childFolder, ours);
  EXPECT_EQ(readText(childFile), "child") << "a process's folder outlives it until the next purge";

  ProcessTemporaryFolder next;
  ASSERT_EQ(next.safeInit(String(fs::path(ours).parent_path().string())), nullptr);
  EXPECT_FALSE(fs::exists(childFolder));
  EXPECT_EQ(readText(ourFile), "ours");
}

} // namespace
} // namespace hxc
