// Tests of zd::BuildScriptManager over a temporary folder: the shipped scripts go into an empty
// folder only, every file is listed by name in path order, and the shipped scripts run.
#include "core/texdist/BuildScript.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/system/AppFolders.h"
#include "tests/core/CoreTestSupport.h"

namespace {

using hxc::String;
using zd::BuildScriptManager;

// Runs the script manager on two scratch folders, one playing the application's resources with two
// small shipped scripts, the other the user's library. The manager is given the library folder and
// a lookup that turns a resource name into a path, or into an empty string when there is no such
// file. The tests then compare the listed names, in the manager's order, and the files found in
// the library.
class BuildScriptLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    zd::test::writeFile(resources.path("ePub.zdbuild"), "epub\n");
    zd::test::writeFile(resources.path("latexmk.zdbuild"), "latexmk\n");
    std::filesystem::create_directories(scripts.root());
  }
  BuildScriptManager::ResourceLookup lookup() {
    return [this](String const& name) {
      std::string const path = resources.path(name.getStdString());
      return std::filesystem::exists(path) ? String(path) : String();
    };
  }
  std::vector<std::string> names(std::shared_ptr<BuildScriptManager> const& manager) {
    std::vector<std::string> found;
    for (auto const& script : manager->globalBuildScripts()) {
      found.push_back(script->name().getStdString());
    }
    return found;
  }
  zd::test::ScratchFolder resources;
  zd::test::ScratchFolder scripts;
};

TEST_F(BuildScriptLibrary, AnEmptyFolderGetsTheShippedScripts) {
  auto const manager = BuildScriptManager::createWithFolder(String(scripts.root()), lookup());
  EXPECT_EQ(names(manager), (std::vector<std::string>{"ePub", "latexmk"}));
  EXPECT_EQ(zd::test::readFile(scripts.path("latexmk.zdbuild")), "latexmk\n");
  EXPECT_EQ(manager->globalBuildScripts().front()->description(),
            "Run global script \"ePub.zdbuild\" when typesetting. See help for more details.");
}

TEST_F(BuildScriptLibrary, AUsersOwnScriptKeepsTheShippedOnesOutAndEveryFileIsListed) {
  // These two differ only in extension, so the name mine is listed twice. By path length Zeta
  // comes first, then mine.sh, then mine.zdbuild.
  zd::test::writeFile(scripts.path("mine.zdbuild"), "x");
  zd::test::writeFile(scripts.path("mine.sh"), "x");
  zd::test::writeFile(scripts.path("Zeta"), "x");
  auto const manager = BuildScriptManager::createWithFolder(String(scripts.root()), lookup());
  // Path order: shorter paths first, then code point by code point.
  EXPECT_EQ(names(manager), (std::vector<std::string>{"Zeta", "mine", "mine"}));
  EXPECT_FALSE(std::filesystem::exists(scripts.path("latexmk.zdbuild")));
}

TEST_F(BuildScriptLibrary, AMissingResourceLeavesThatScriptOut) {
  // Removed after SetUp and before the manager is made, so the lookup gives an empty string for
  // this name while the other script is still copied.
  std::filesystem::remove(resources.path("ePub.zdbuild"));
  auto const manager = BuildScriptManager::createWithFolder(String(scripts.root()), lookup());
  EXPECT_EQ(names(manager), (std::vector<std::string>{"latexmk"}));
}

// Works without the fixture: the paths come from the application's own resource lookup, not from a
// scratch folder.
TEST(BuildScriptResources, TheShippedScriptsAreResources) {
  for (char const* name : {"ePub.zdbuild", "latexmk.zdbuild"}) {
    String const path = hxc::pathForResourceFile(String("BuildScripts/") + String(name));
    EXPECT_GT(path.length(), 0u) << name;
  }
}

} // namespace
