// The workspace controller's documents: the order of linking and parse updates, the full
// reparse held back while a parse update runs, included documents, search paths and the lookup
// of images, files a run did not find, and the issues and folder-access requests it makes.
#include <gtest/gtest.h>

#include "core/documents/DocumentLinks.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"

namespace zd::test {
namespace {

class LinkingTestSubfile : public DocumentSubfileLink {
public:
  explicit LinkingTestSubfile(int32_t kind) : _kind(kind) {}
  [[nodiscard]] int32_t type() const override { return _kind; }

private:
  int32_t _kind;
};

class WorkspaceLinking : public ::testing::Test {
protected:
  void SetUp() override {
    root = folder.path("main.tex");
    writeFile(root, "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");
    controller = openWorkspaceTestController(root);
    ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
    display = std::make_shared<WorkspaceTestDisplay>();
    controller->setWorkspaceDisplay(display);
  }
  void TearDown() override { closeWorkspaceTestController(controller); }

  // Opens a file of the folder as an included document and links it.
  std::shared_ptr<DocumentCommon> linkIncluded(std::string const& name, std::string const& text,
                                               std::shared_ptr<DocumentSubfileLink> const& subfile = nullptr) {
    writeFile(folder.path(name), text);
    auto [document, error] = FileDocumentBackend::open(hxc::String(folder.path(name)));
    EXPECT_EQ(error, nullptr);
    if (subfile) {
      document->setParserSubfile(subfile);
    }
    bool linked = false;
    controller->linkIncludedDocument(document, [&linked] { linked = true; });
    EXPECT_FALSE(linked); // linking is a step of the application queue
    EXPECT_TRUE(runMainLoopUntil([&] { return linked; }));
    return document;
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
  auto chapter = linkIncluded("chapter.tex", "\\graphicspath{{figures/}}\nA chapter.\n");
  EXPECT_EQ(controller->editCount(), edits + 1);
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
  // A parse reporting only known folders changes nothing.
  auto rebuilt = controller->searchPaths();
  controller->unionGraphicsPathSuffixes({"figures/"});
  EXPECT_EQ(controller->searchPaths(), rebuilt);
  // Lookups by path: case is ignored; another folder's file of the same name is found second.
  EXPECT_EQ(controller->guessDocumentCommonForPath("Chapter.TEX"), chapter);
  EXPECT_EQ(controller->guessDocumentCommonForPath("/elsewhere/chapter.tex"), chapter);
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
  auto image = std::make_shared<LinkingTestSubfile>(EZDDocumentIncludeFileTypeImage);
  auto text = std::make_shared<LinkingTestSubfile>(EZDDocumentIncludeFileTypeTex);
  (void)linkIncluded("plot.tex", "not an image\n", text);
  auto plot = linkIncluded("figures/plot.pdf", "a stand-in image\n", image);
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
  auto chapter = linkIncluded("chapter.tex", "A chapter.\n");
  hxc::String const key = chapter->model()->modelPath();
  EXPECT_EQ(controller->missingFileIssuesByPath().count(key), 1u);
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
  controller->requestLinkingForMissingTypesetPaths({"b.tex", "a.tex"});
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->pendingLinkRequests().size() == 2; }));
  EXPECT_EQ(controller->pendingLinkRequests()[0], hxc::String("a.tex"));
}

} // namespace
} // namespace zd::test
