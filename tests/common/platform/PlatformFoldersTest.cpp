// Tests of the freedesktop.org folder look-ups: which variables count and what stands in for
// the ones that do not.
#include "common/platform/PlatformFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/core/StringPath.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

TEST(PlatformFolders, AbsoluteVariablesWinAndOthersFallBack) {
  test::TestHomeFolder home;
  EXPECT_EQ(platformHomeFolder(), String(home.root()));
  ASSERT_EQ(platformUserDataFolders().size(), 1u);
  EXPECT_EQ(platformUserDataFolders().front(), String(home.path(".local/share")));
  EXPECT_EQ(platformUserCachesFolder(), String(home.path(".cache")));
  EXPECT_EQ(platformTemporaryFolder(), String(home.path("tmp")));

  setenv("XDG_DATA_HOME", "relative", 1);
  setenv("XDG_CACHE_HOME", "", 1);
  setenv("TMPDIR", (home.path("tmp") + "//").c_str(), 1);
  EXPECT_EQ(platformUserDataFolders().front(), String(home.path(".local/share")));
  EXPECT_EQ(platformUserCachesFolder(), String(home.path(".cache")));
  EXPECT_EQ(platformTemporaryFolder(), String(home.path("tmp")));

  unsetenv("TMPDIR");
  EXPECT_EQ(platformTemporaryFolder(), String("/tmp"));
  setenv("TMPDIR", "/", 1);
  EXPECT_EQ(platformTemporaryFolder(), String("/"));
  // A relative HOME does not count; the password database answers instead (only read here).
  setenv("HOME", "relative-home", 1);
  EXPECT_EQ(platformHomeFolder(), homeFolderPath());
}

TEST(PlatformFolders, ExecutablePathIsThisTestProgram) {
  EXPECT_EQ(platformExecutablePath(),
            String(std::filesystem::read_symlink("/proc/self/exe").string()));
}

} // namespace
} // namespace hxc
