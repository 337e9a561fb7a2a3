// The workspace controller's documents: the order of linking and parse updates, the full
// reparse held back while a parse update runs, included documents, search paths and the lookup
// of images, files a run did not find, and the issues and folder-access requests it makes; files
// that appear where missing includes would be join the project.
#include <gtest/gtest.h>

#include "core/documents/DocumentLinks.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"

namespace zd::test {
namespace {

class WorkspaceLinking : public ::testing::Test {
protected:
  void SetUp() override {
    root = folder.path("main.tex");
    writeFile(root, "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");
    // The files the tests include are there before the project opens (the folder's listing is
    // read once and then follows the folder watcher).
    writeFile(folder.path("chapter.tex"), "A chapter.\n");
    writeFile(folder.path("figured.tex"), "\\graphicspath{{figures/}}\nA chapter with figures.\n");
    writeFile(folder.path("plot.tex"), "not an image\n");
    writeFile(folder.path("figures/plot.pdf"), "a stand-in image\n");
    writeFile(folder.path("a.tex"), "Found later.\n");
    controller = openWorkspaceTestController(root);
    ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
    display = std::make_shared<WorkspaceTestDisplay>();
    controller->setWorkspaceDisplay(display);
  }
  void TearDown() override { closeWorkspaceTestController(controller); }

  // Adds the command including a file of the folder to the root document (an edit outside the
  // editor) and waits until the subfile cache has linked its document.
  std::shared_ptr<DocumentCommon> include(std::string const& name, std::string const& command) {
    auto document = controller->rootDocumentCommon();
    auto model = document->model();
    hxc::String const text = model->contents();
    auto const at = text.getStdString().find("\\end{document}");
    EXPECT_NE(at, std::string::npos);
    document->internalReplaceCharactersInRangeWithString(hxc::Range(static_cast<int64_t>(hxc::String(text.getStdString().substr(0, at)).length()), 0),
                                                         hxc::String(command + "\n"));
    model->forceReparse();
    std::shared_ptr<DocumentCommon> found;
    EXPECT_TRUE(runMainLoopUntil([&] {
      for (auto const& linked : controller->allDocumentCommons()) {
        if (linked->filePath() == hxc::String(folder.path(name))) {
          found = linked;
        }
      }
      return found != nullptr;
    })) << name;
    return found;
  }

  ScratchFolder folder;
  std::string root;
  std::shared_ptr<WorkspaceTestController> controller;
  std::shared_ptr<WorkspaceTestDisplay> display;
};

TEST_F(WorkspaceLinking, AFullReparseAskedDuringAParseUpdateRunsOnceAfterIt) {
  auto model = controller->rootDocumentModel();
  uint64_t const before = model->parsesStarted();
  uint64_t during = 0;
  uint64_t heldAt = 0;
  bool fired = false;
  display->onConfiguration = [&] {
    if (fired) {
      return;
    }
    fired = true;
    heldAt = controller->reparseHoldCount();
    controller->didCreateNewFile();
    controller->didCreateNewFile();
    during = model->parsesStarted();
  };
  controller->parseDataHasChanged(model);
  display->onConfiguration = nullptr;
  EXPECT_EQ(heldAt, 1u);
  EXPECT_EQ(during, before); // held back while the update ran
  EXPECT_EQ(model->parsesStarted(), before + 1); // then one reparse for both requests
  EXPECT_EQ(controller->reparseHoldCount(), 0u);
  // Outside an update the request runs at once.
  ASSERT_TRUE(runMainLoopUntil([&] { return model->reparsesInFlight() == 0; }));
  uint64_t const idle = model->parsesStarted();
  controller->didCreateNewFile();
  EXPECT_EQ(model->parsesStarted(), idle + 1);
}

TEST_F(WorkspaceLinking, IncludedDocumentsJoinTheProjectAndTheirParseUpdatesRun) {
  uint64_t const edits = controller->editCount();
  auto chapter = include("figured.tex", "\\input{figured}");
  ASSERT_TRUE(chapter);
  EXPECT_TRUE(runMainLoopUntil([&] { return controller->editCount() >= edits + 1; })); // linking counts as an edit
  auto documents = controller->allDocumentCommons();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0], controller->rootDocumentCommon());
  EXPECT_EQ(documents[1], chapter);
  // Its first parse reaches the project through the link: the graphics folder is learnt and the
  // search paths are rebuilt.
  auto paths = controller->searchPaths();
  EXPECT_EQ(controller->searchPaths(), paths);
  ASSERT_TRUE(runMainLoopUntil([&] { return !controller->graphicsPathSuffixes().empty(); }));
  EXPECT_EQ(controller->graphicsPathSuffixes(), std::vector<hxc::String>{"figures/"});
  EXPECT_NE(controller->searchPaths(), paths);
  // The new search paths resolve every include again: the file joins the project once more.
  ASSERT_TRUE(runMainLoopUntil([&] {
    controller->rootDocumentModel()->forceReparse();
    return controller->allDocumentCommons().size() == 2;
  }));
  // A parse reporting only known folders changes nothing.
  auto rebuilt = controller->searchPaths();
  controller->unionGraphicsPathSuffixes({"figures/"});
  EXPECT_EQ(controller->searchPaths(), rebuilt);
  // Lookups by path: case is ignored; another folder's file of the same name is found second.
  EXPECT_EQ(controller->guessDocumentCommonForPath("Figured.TEX"), chapter);
  EXPECT_EQ(controller->guessDocumentCommonForPath("/elsewhere/figured.tex"), chapter);
  EXPECT_EQ(controller->guessDocumentCommonForPath("nothing.tex"), nullptr);
}

TEST_F(WorkspaceLinking, SearchPathsAndImages) {
  auto folderItem = controller->rootSearchItem();
  ASSERT_TRUE(folderItem);
  EXPECT_EQ(workspaceTestDiskPath(folderItem), hxc::String(folder.root()));
  controller->unionGraphicsPathSuffixes({"figures/", "plots/"});
  auto images = controller->searchPaths()->searchPathsForType(EZDDocumentIncludeFileTypeImage);
  std::vector<hxc::String> imagePaths;
  for (auto const& item : images) {
    imagePaths.push_back(workspaceTestDiskPath(item));
  }
  // The project folder, then the folder under each graphics path.
  ASSERT_GE(imagePaths.size(), 3u);
  EXPECT_NE(std::find(imagePaths.begin(), imagePaths.end(), hxc::String(folder.root())), imagePaths.end());
  auto const has = [&](std::string const& suffix) {
    for (auto const& path : imagePaths) {
      if (path.getStdString().find(suffix) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has("figures"));
  EXPECT_TRUE(has("plots"));
  auto item = controller->searchPathForPath("sub/part.tex");
  ASSERT_TRUE(item);
  EXPECT_EQ(workspaceTestDiskPath(item), hxc::String(folder.path("sub/part.tex")));

  // Images are found among the loaded image documents, by file name or by name without extension.
  ASSERT_TRUE(include("plot.tex", "\\input{plot}"));
  auto plot = include("figures/plot.pdf", "\\includegraphics{figures/plot.pdf}");
  ASSERT_TRUE(plot);
  auto found = controller->fullItemForImage("figures/plot.pdf");
  ASSERT_TRUE(found);
  EXPECT_EQ(workspaceTestDiskPath(found), hxc::String(folder.path("figures/plot.pdf")));
  auto byStem = controller->fullItemForImage("plot");
  ASSERT_TRUE(byStem);
  EXPECT_EQ(byStem->path, found->path); // the TeX file of that name is no image
  EXPECT_EQ(controller->fullItemForImage("other.png"), nullptr);
}

TEST_F(WorkspaceLinking, CreatedIssuesJoinTheLogAndLeaveWithTheirDocument) {
  // Before any log: the display is told there is none.
  controller->parseDataHasChanged(controller->rootDocumentModel());
  ASSERT_FALSE(display->logs.empty());
  EXPECT_EQ(display->logs.back(), nullptr);
  auto log = std::make_shared<TypesetLog>();
  log->safeInit();
  log->addZendriCreatedTypesetIssues(
      {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, "Undefined control sequence.", 3, 10,
                                                                   "main.tex")});
  controller->pushLogToDisplay(log, "bibtex says hi");
  ASSERT_TRUE(display->logs.back());
  EXPECT_NE(display->logs.back(), log); // a copy is shown; the stored log stays as it came
  EXPECT_EQ(display->logs.back()->allIssues().size(), 1u);
  EXPECT_EQ(controller->lastTypesetLog(), log);
  // Missing files of a project whose folder is accessible are offered for creation, not issues.
  std::vector<std::shared_ptr<ZendriTypesetIssue>> issues;
  controller->handleMissingParserFile(MissingParserFile{nullptr, "absent", 0}, issues);
  EXPECT_TRUE(issues.empty());
  ASSERT_EQ(controller->autocreateRequests().size(), 1u);
  EXPECT_EQ(controller->autocreateRequests().back().path, hxc::String("absent"));
  // Each linked document has its entry of created issues, which leaves with the document.
  auto chapter = include("chapter.tex", "\\input{chapter}");
  ASSERT_TRUE(chapter);
  hxc::String const key = chapter->model()->modelPath();
  // The entry appears when the cache's link step has linked the document.
  EXPECT_TRUE(runMainLoopUntil([&] { return controller->missingFileIssuesByPath().count(key) == 1; }));
  chapter->removeWorkspaceController(controller);
  EXPECT_EQ(controller->missingFileIssuesByPath().count(key), 0u);
}

TEST_F(WorkspaceLinking, AFolderAccessRequestIsMadeOnceUntilTheUserGrants) {
  controller->pushSSBDialogue("/granted");
  controller->pushSSBDialogue("/granted"); // before the answer: no second request
  ASSERT_TRUE(runMainLoopUntil([&] { return display->accessRequests.size() == 1; }));
  runMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_EQ(display->accessRequests.size(), 1u);
  display->accessCompletion(kSSBSolicitationUserChoiceGrant);
  EXPECT_TRUE(controller->mayRequestFolderAccess());
  controller->pushSSBDialogue("/again");
  ASSERT_TRUE(runMainLoopUntil([&] { return display->accessRequests.size() == 2; }));
  display->accessCompletion(kSSBSolicitationUserChoiceCancel);
  controller->pushSSBDialogue("/never");
  runMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_EQ(display->accessRequests.size(), 2u);
  // A local folder is accessible; files a run did not find wait for the subfile machinery.
  EXPECT_FALSE(controller->parentFolderIsInaccessible());
  // Of two files a run did not find, the one that exists joins the project through the cache.
  controller->requestLinkingForMissingTypesetPaths({"b.tex", "a.tex"});
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->pendingLinkRequests().size() == 1; }));
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->allDocumentCommons().size() == 2; }));
  EXPECT_EQ(controller->allDocumentCommons()[1]->filePath(), hxc::String(folder.path("a.tex")));
}

// Fault guarded: a file made for a missing include by someone else (another program, a
// collaborator) was not linked until the project was edited. The folders where the missing
// files would be are watched, a folder not there yet through the nearest one that is, and the
// files join the project as they appear.
TEST_F(WorkspaceLinking, FilesMadeWhereMissingIncludesWouldBeJoinTheProject) {
  auto document = controller->rootDocumentCommon();
  hxc::String const text = document->model()->contents();
  auto const at = text.getStdString().find("\\end{document}");
  ASSERT_NE(at, std::string::npos);
  document->internalReplaceCharactersInRangeWithString(
      hxc::Range(static_cast<int64_t>(hxc::String(text.getStdString().substr(0, at)).length()), 0),
      hxc::String("\\input{later}\n\\input{parts/deeper}\n"));
  document->model()->forceReparse();
  // Both are missing once the parse's update has run, which also set the watches up.
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->autocreateRequests().size() == 2; }));
  EXPECT_EQ(controller->allDocumentCommons().size(), 1u);
  auto const linked = [&](std::string const& name) {
    for (auto const& each : controller->allDocumentCommons()) {
      if (each->filePath() == hxc::String(folder.path(name))) {
        return true;
      }
    }
    return false;
  };
  writeFile(folder.path("later.tex"), "Made later.\n");
  EXPECT_TRUE(runMainLoopUntil([&] { return linked("later.tex"); }));
  writeFile(folder.path("parts/deeper.tex"), "Made later in a new folder.\n");
  EXPECT_TRUE(runMainLoopUntil([&] { return linked("parts/deeper.tex"); }));
  // A file that comes while a parse is under way: the look again that it sets off makes that
  // parse out of date, or its result (the file missing) would be taken as current and nothing
  // would look again. (A cloud project's second window never showed its chapter.)
  auto const model = document->model();
  uint64_t const key = model->reparseKey();
  controller->resetSearchPaths();
  EXPECT_NE(model->reparseKey(), key);
}

} // namespace
} // namespace zd::test
