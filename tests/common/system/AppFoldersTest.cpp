// Tests of the application's folders, resources, build number and machine descriptions.
#include "common/system/AppFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "common/core/Streams.h"
#include "common/platform/Bundle.h"
#include "common/system/BuildMode.h"
#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/common/TestSupport.h"

namespace hxc {
namespace {

namespace fs = std::filesystem;
using test::writeText;

using hxc::test::commandLine;

TEST(AppFolders, SupportFolderIsTheDisplayNameInTheDataFolderAndIsMade) {
  test::TestHomeFolder home;
  // Read at run time, so the expected paths follow whichever namespace the build uses.
  std::string const displayName = currentAppNamespace().displayName.getStdString();
  // Asking for the path also creates the folder, which the next checks rely on.
  String const path = applicationSupportDirectory();
  EXPECT_EQ(path, String(home.path(".local/share/" + displayName)));
  EXPECT_TRUE(fs::is_directory(path.getStdString()));
  EXPECT_EQ(baseWebappCacheDirectory(),
            String(home.path(".local/share/" + displayName + "/.Vaneth")));
  // Unlike the support folder, the cache folder is only named by the call, not created.
  EXPECT_FALSE(fs::exists(home.path(".local/share/" + displayName + "/.Vaneth")));

  // With the variable unset, the path falls back to .local/share under the home folder. A relative
  // value is ignored in the same way, so both calls give the path from the start of the test.
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(applicationSupportDirectory(), String(home.path(".local/share/" + displayName)));
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(applicationSupportDirectory(), String(home.path(".local/share/" + displayName)));
}

TEST(AppFolders, SupportFolderThatCannotBeMadeIsReportedAndStillAnswered) {
  test::TestHomeFolder home;
  // A plain file stands where the data folder should be, so creating a folder below it fails even
  // for root, which a permission bit would not ensure.
  writeText(home.path("blocker"), "");
  setenv("XDG_DATA_HOME", home.path("blocker").c_str(), 1);
  std::stringbuf captured;
  std::streambuf* const previous = cerr.rdbuf(&captured);
  String const path = applicationSupportDirectory();
  // The old buffer goes back before any check runs: captured is a local, and cerr must not point
  // to it once the test ends.
  cerr.rdbuf(previous);
  std::string const expectedPath =
      home.path("blocker/" + currentAppNamespace().displayName.getStdString());
  EXPECT_EQ(path, String(expectedPath));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // system's own error text, between this prefix and the ending checked below, is left open.
  EXPECT_EQ(captured.str().rfind("Failed to create a Application Support directory '" +
                                     expectedPath + "' (Error: ",
                                 0),
            0u)
      << captured.str();
  EXPECT_EQ(captured.str().substr(captured.str().size() - 3), ").\n");
}

TEST(AppFolders, ResourcesLieBesideTheExecutable) {
  // The link names the running binary itself, so the expected folder does not depend on the
  // working directory.
  fs::path const executable = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(primaryResourceFolderPath(), String((executable.parent_path() / "resources").string()));
  EXPECT_EQ(mainBundle().bundlePath(), String(executable.parent_path().string()));
  // A resource that does not exist gives an empty string, not the path where it would have been.
  EXPECT_EQ(pathForResourceFile(String("no-such-resource.txt")), String());
  EXPECT_EQ(pathForResourceFolder(String("no-such-folder")), String());
}

TEST(AppFolders, ResourceLocatorSearchesItsFoldersInOrder) {
  test::TestHomeFolder home;
  fs::create_directories(home.path("first/shared"));
  fs::create_directories(home.path("second/only-second"));
  writeText(home.path("first/file.txt"), "");
  writeText(home.path("second/file.txt"), "");
  writeText(home.path("second/plain"), "");
  // The order of this list decides: file.txt lies in both folders and the copy in first wins,
  // while only-second is found by going on to the next folder.
  ResourceLocator const locator({String(home.path("first")), String(home.path("second"))});
  struct Case {
    char const* name;
    std::string file;
    std::string folder;
  } const cases[] = {
      {"file.txt", home.path("first/file.txt"), ""},
      {"shared", home.path("first/shared"), home.path("first/shared")},
      {"only-second", home.path("second/only-second"), home.path("second/only-second")},
      {"plain", home.path("second/plain"), ""},
      {"missing", "", ""},
  };
  for (Case const& c : cases) {
    // The two lookups differ in strictness: pathForFile also answers for a folder, as with shared,
    // but pathForFolder gives an empty string for the regular file plain.
    EXPECT_EQ(locator.pathForFile(String(c.name)), String(c.file)) << c.name;
    EXPECT_EQ(locator.pathForFolder(String(c.name)), String(c.folder)) << c.name;
  }
}

// Was skipped in every real build, which carries an information dictionary: it runs on bundles
// of its own, with and without one.
TEST(AppFolders, BuildNumberIsZeroWithoutAnInformationEntry) {
  test::TestHomeFolder home;
  struct Case {
    char const* name;
    char const* info; // nullptr: no information dictionary
    int64_t number;
  } const cases[] = {
      {"none", nullptr, 0},
      {"no entry", R"({"CFBundleShortVersionString": "1.2"})", 0},
      {"not an object", R"(["CFBundleVersion", 7])", 0},
      {"a number", R"({"CFBundleVersion": 4120})", 4120},
      {"a text", R"({"CFBundleVersion": "512"})", 512},
      {"leading digits", R"({"CFBundleVersion": "77b"})", 77},
  };
  for (Case const& c : cases) {
    // Each case has a folder of its own, so no Info.json from an earlier case can be picked up.
    // For a null info the folder exists but stays empty.
    std::string const folder = home.path(c.name);
    fs::create_directories(folder);
    if (c.info != nullptr) {
      writeText(folder + "/Info.json", c.info);
    }
    // A number and a text are both accepted, and a text counts up to its first non-digit, so "77b"
    // gives 77. The array case holds the right key and a 7, yet gives 0 because its root is not an
    // object.
    EXPECT_EQ(zendriBuildNumber(Bundle(String(folder))), c.number) << c.name;
  }
  // The build number of the main bundle varies between builds, so the call without an argument is
  // compared with the explicit one, not with a constant.
  EXPECT_EQ(zendriBuildNumber(), zendriBuildNumber(mainBundle()));
}

TEST(AppFolders, MachineDescriptionsMatchUname) {
  EXPECT_EQ(deviceDescription(), String(commandLine("uname -m")));
  std::string const release = commandLine("uname -r");
  // The release need only occur somewhere in the description, since other text may surround it; -1
  // means not found.
  EXPECT_NE(osVersion().findSubstring(String(release)), -1) << osVersion().getStdString();
}

} // namespace
} // namespace hxc
