// The project's images and subfiles folders as the file manager lists them after each notice
// of the workspace controller.
#include <gtest/gtest.h>

#include "core/filesystems/FileSystemItem.h"
#include "core/workspace/WorkspaceFileManager.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"

namespace zd::test {
namespace {

// Checks which files the manager lists, how often it notifies, and which extensions it counts as
// intermediate. The first test opens a real project, lets the notices of the open pass, and only
// then counts those of its own refreshes. This helper reduces a listing to file names in the
// manager's order, so that it compares directly with an expected vector.
std::vector<std::string> wsFileManagerNames(WorkspaceFileManager::Items const& items) {
  std::vector<std::string> names;
  for (auto const& item : items) {
    names.push_back(item->path.lastPathComponent().getStdString());
  }
  return names;
}

TEST(WorkspaceFileManagerTest, ListsTheSubfilesFolderWithoutIntermediateFilesAndFiresOncePerRefresh) {
  ScratchFolder folder;
  std::string const root = folder.path("main.tex");
  writeFile(root, "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n");
  writeFile(folder.path("subfiles/part.tex"), "Part.\n");
  writeFile(folder.path("subfiles/part.aux"), "\\relax\n");
  // Upper case on purpose: the listing itself must ignore case too.
  writeFile(folder.path("subfiles/part.LOG"), "log\n");
  auto controller = openWorkspaceTestController(root);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  auto manager = controller->fileManager();
  ASSERT_NE(manager, nullptr);
  // The controller's own notices of the open come first.
  ASSERT_TRUE(runMainLoopUntil([&] { return !manager->subfiles().empty(); }));
  // Lets late notices of the open run out before the observer is added, or they would be counted
  // below.
  runMainLoopFor(std::chrono::milliseconds(50));
  int fired = 0;
  auto token = manager->observable()->addObserverBlock([&fired] { ++fired; });

  // Two calls back to back must give two notices, not one merged notice.
  manager->updatePathCache();
  manager->updatePathCache();
  ASSERT_TRUE(runMainLoopUntil([&] { return fired >= 2; }));
  // The wait above ends at the second notice; this pause gives a surplus third one time to arrive
  // and fail the exact count.
  runMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(wsFileManagerNames(manager->subfiles()), std::vector<std::string>{"part.tex"});
  EXPECT_TRUE(manager->images().empty()); // no images folder: empty, and still notified
  // Ends the observation before the close, as the block refers to the local counter.
  token.reset();
  closeWorkspaceTestController(controller);
}

TEST(WorkspaceFileManagerTest, IntermediateExtensionsIgnoreCase) {
  for (char const* extension : {"aux", "AUX", "gnuplot", "table", "bb", "nav"}) {
    EXPECT_TRUE(WorkspaceFileManager::isIntermediateExtension(extension)) << extension;
  }
  for (char const* extension : {"tex", "bib", "png", "", "synctex"}) {
    EXPECT_FALSE(WorkspaceFileManager::isIntermediateExtension(extension)) << extension;
  }
}

} // namespace
} // namespace zd::test
