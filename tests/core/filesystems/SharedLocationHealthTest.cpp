// The checks a new shared location passes before it is kept, and the background downloads of
// cloud-drive items: a readable folder and a plain file pass with their kind, a missing path is
// refused with its error, resource values answer by key (nothing for a key the item has no
// value for), and, with no cloud-drive items on this system, both downloads succeed at once
// without starting any access.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "platform/sandbox/SecurityScopedBookmarks.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

sandbox::URLRef healthTestURL(std::string const& path) { return sandbox::URL::fileURLWithPath(hxc::String(path)); }

TEST(SharedLocationHealth, AnswersByKindAndRefusesWhatIsNotThere) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("grant/chapter.tex"), "x");
  struct Case {
    char const* name;
    std::string path;
    bool isFolder;
    std::string error; // "" for none
  };
  std::vector<Case> const cases = {
      {"a readable folder", folder.path("grant"), true, ""},
      {"a plain file", folder.path("grant/chapter.tex"), false, ""},
      {"a missing path", folder.path("gone"), false, "URL does not seem to exist on disk according to iOS file manager."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const [isFolder, error] = LocalSharedFileSystemCache::conductHealthCheckOnURL(healthTestURL(c.path));
    EXPECT_EQ(isFolder, c.isFolder);
    EXPECT_EQ(error ? error->message.getStdString() : std::string(), c.error);
  }
  EXPECT_NE(LocalSharedFileSystemCache::conductHealthCheckOnURL(nullptr).second, nullptr);

  // A folder that cannot be listed (not for root, whom no permission stops).
  if (::geteuid() != 0) {
    std::filesystem::create_directories(folder.path("closed"));
    std::filesystem::permissions(folder.path("closed"), std::filesystem::perms::none);
    auto const [isFolder, error] = LocalSharedFileSystemCache::conductHealthCheckOnURL(healthTestURL(folder.path("closed")));
    std::filesystem::permissions(folder.path("closed"), std::filesystem::perms::owner_all);
    EXPECT_FALSE(isFolder);
    ASSERT_NE(error, nullptr);
  }
}

TEST(SharedLocationHealth, ResourceValuesByKey) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("file.tex"), "12345");
  auto const url = healthTestURL(folder.path("file.tex"));
  auto [directory, directoryError] =
      LocalSharedFileSystemCache::valueForAttributeOfURL(url, hxc::String(sandbox::kURLIsDirectoryKey));
  ASSERT_EQ(directoryError, nullptr);
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(directory->number, 0);
  auto [size, sizeError] = LocalSharedFileSystemCache::valueForAttributeOfURL(url, hxc::String(sandbox::kURLFileSizeKey));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->number, 5);
  // A key the item has no value for: nothing, and no error.
  auto [status, statusError] = LocalSharedFileSystemCache::valueForAttributeOfURL(
      url, hxc::String(sandbox::kURLUbiquitousItemDownloadingStatusKey));
  EXPECT_EQ(status, nullptr);
  EXPECT_EQ(statusError, nullptr);
  EXPECT_EQ(LocalSharedFileSystemCache::valueForAttributeOfURL(nullptr, "x").second->message.getStdString(),
            "Cannot lookup attributes of a nil URL.");
  EXPECT_EQ(LocalSharedFileSystemCache::valueForAttributeOfURL(url, "").second->message.getStdString(),
            "Cannot lookup blank attribute of a URL.");
  auto [missing, missingError] = LocalSharedFileSystemCache::valueForAttributeOfURL(
      healthTestURL(folder.path("gone.tex")), hxc::String(sandbox::kURLIsDirectoryKey));
  EXPECT_EQ(missing, nullptr);
  ASSERT_NE(missingError, nullptr);
  EXPECT_EQ(missingError->message.getStdString().rfind("Failed to find value for attribute 'NSURLIsDirectoryKey': "
                                                       "[Error 1] = '(null)', [Error 2] = '",
                                                       0),
            0u)
      << missingError->message.getStdString();
}

TEST(SharedLocationHealth, DownloadsOfItemsNotOnACloudDriveSucceedAtOnceWithoutAccess) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("grant/sub/file.tex"), "x");
  auto cache = LocalSharedFileSystemCache::globalCache();
  uint64_t const started = sandbox::accessStartCount();
  for (std::string const& path : {folder.path("grant"), folder.path("grant/sub/file.tex"), folder.path("gone")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(LocalSharedFileSystemCache::isURLUbiquitous(healthTestURL(path)));
    EXPECT_EQ(cache->startBackgroundDownloadForFolderAtURL(healthTestURL(path), false), nullptr);
    EXPECT_EQ(cache->startBackgroundDownloadForFileAtURL(healthTestURL(path), false), nullptr);
  }
  EXPECT_FALSE(LocalSharedFileSystemCache::isURLUbiquitous(nullptr));
  EXPECT_EQ(sandbox::accessStartCount(), started) << "no access was started";
}

} // namespace
} // namespace zd
