// The workspace controller as the tag search's provider and as the zip export's source, on a
// real two-file project opened through the headless controller; archives are checked with
// zipinfo and unzip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "core/documents/DocumentModelLocation.h"
#include "core/workspace/GlobalSearchResult.h"
#include "core/workspace/TagSearch.h"
#include "core/workspace/WorkspaceZipExport.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "tests/core/WholeDiskTestFileSystem.h"

namespace zd::test {
namespace {

// Runs a command given as arguments (no shell) and returns its standard output.
std::string wsSearchCommandOutput(std::vector<std::string> const& arguments) {
  std::string line;
  for (auto const& argument : arguments) {
    line += "'" + argument + "' "; // test paths hold no quotes
  }
  std::string output;
  if (FILE* pipe = popen(line.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
      output.append(buffer.data(), got);
    }
    pclose(pipe);
  }
  return output;
}

class WorkspaceControllerSearch : public ::testing::Test {
protected:
  void SetUp() override {
    root = folder.path("main.tex");
    writeFile(root, "\\documentclass{article}\n\\begin{document}\n\\section{Intro}\\label{sec:intro}\n"
                    "\\begin{figure}\\caption{A plot}\\end{figure}\n\\input{chapters/chapter}\n\\end{document}\n");
    writeFile(folder.path("chapters/chapter.tex"), "\\section{Methods}\nSome text.\n\\section{Results}\n");
    controller = openWorkspaceTestController(root);
    ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->allDocumentCommons().size() == 2; }));
  }
  void TearDown() override { closeWorkspaceTestController(controller); }

  ScratchFolder folder;
  std::string root;
  std::shared_ptr<WorkspaceTestController> controller;
};

TEST_F(WorkspaceControllerSearch, TheTagDatabaseListsFilesThenOutlineThenLabelsOfTheWholeProject) {
  std::vector<std::pair<ETagSearchResultType, std::string>> entries;
  ASSERT_TRUE(runMainLoopUntil([&] {
    entries.clear();
    auto const fresh = controller->tagSearchDatabase();
    for (auto const& item : fresh->items()) {
      entries.emplace_back(item->type(), item->title().getStdString());
    }
    return std::find(entries.begin(), entries.end(), std::make_pair(ETagSearchResultTypeSection, std::string("Results"))) !=
           entries.end();
  })) << entries.size();
  std::vector<std::pair<ETagSearchResultType, std::string>> const expected = {
      {ETagSearchResultTypeFile, "main.tex"},       {ETagSearchResultTypeFile, "chapter.tex"},
      {ETagSearchResultTypeSection, "Begin Document"}, {ETagSearchResultTypeSection, "Intro"},       {ETagSearchResultTypeSection, "Methods"},
      {ETagSearchResultTypeSection, "Results"},
      {ETagSearchResultTypeSection, "End Document"}, {ETagSearchResultTypeFigure, "A plot"},
      {ETagSearchResultTypeLabel, "sec:intro"},
  };
  EXPECT_EQ(entries, expected);

  // Each call builds a new database from the project as it stands; the line item refers to the
  // document in the editor.
  auto database = controller->tagSearchDatabase();
  EXPECT_NE(database, controller->tagSearchDatabase());
  EXPECT_EQ(database->model(), controller->rootDocumentModel());
  auto const answers = database->itemsForString(" 3 ");
  ASSERT_FALSE(answers.empty());
  EXPECT_EQ(answers.front()->title(), hxc::String("Line 3"));
  EXPECT_TRUE(database->itemsForString("methods").size() == 1 &&
              database->itemsForString("methods").front()->type() == ETagSearchResultTypeSection);
}

TEST_F(WorkspaceControllerSearch, NoSearchControllerIsMadeWithoutASearchPane) {
  EXPECT_EQ(controller->searchController(), nullptr);
  controller->initiateGlobalSearch(GlobalSearchInput{}); // nothing happens, nothing fails
  auto display = std::make_shared<WorkspaceTestDisplay>();
  controller->setWorkspaceDisplay(display);
  EXPECT_EQ(controller->searchController(), nullptr); // this window has no search pane
}

TEST_F(WorkspaceControllerSearch, TheZipExportPacksTheSavedProjectAndThePdf) {
  // Unsaved text in the included file: the export saves it first.
  auto chapter = controller->allDocumentCommons().at(1);
  chapter->internalReplaceCharactersInRangeWithString(hxc::Range(0, 0), hxc::String("% edited\n"));
  chapter->backend()->stackUndo(std::make_shared<DocumentCommonUndo>()); // as the editor records it
  writeFile(folder.path("main.pdf"), "%PDF-1.4 stand-in\n");

  std::string const archive = folder.path("export/project.zip");
  std::filesystem::create_directories(folder.path("export"));
  auto const result = writeWorkspaceControllerAsZipArchive(controller, hxc::String(archive), true);
  ASSERT_TRUE(result.written);
  EXPECT_TRUE(result.unreadableFiles.empty());
  EXPECT_EQ(wsSearchCommandOutput({"zipinfo", "-1", archive}),
            "main/main.tex\nmain/chapters/chapter.tex\nmain/main.pdf\n");
  EXPECT_EQ(wsSearchCommandOutput({"unzip", "-p", archive, "main/chapters/chapter.tex"}).rfind("% edited\n", 0), 0u);
  EXPECT_EQ(readFile(folder.path("chapters/chapter.tex")).rfind("% edited\n", 0), 0u);
}

TEST_F(WorkspaceControllerSearch, ReplacementsAlwaysAnswer) {
  auto chapter = controller->allDocumentCommons().at(1);
  hxc::String const text = chapter->model()->contents();
  int64_t const at = static_cast<int64_t>(text.getStdString().find("Some")); // ASCII text
  auto result = std::make_shared<GlobalSearchResult>();
  result->safeInit(chapter->model(), hxc::Range(at, 4), GlobalSearchConfiguration{}, {});
  auto const replace = [&](std::string const& replacement) {
    int answer = -1;
    controller->implementReplace(result, hxc::String(replacement), [&answer](bool done) { answer = done ? 1 : 0; });
    return answer;
  };
  // No window: the document cannot be shown, so the replacement is refused at once instead of
  // leaving the queue waiting.
  EXPECT_EQ(replace("More"), 0);
  EXPECT_EQ(chapter->model()->contents(), text);

  auto display = std::make_shared<WorkspaceTestDisplay>();
  controller->setWorkspaceDisplay(display);
  EXPECT_EQ(replace("More"), 1);
  EXPECT_NE(chapter->model()->contents().getStdString().find("More text."), std::string::npos);
  // The match has changed since the search: refused, the text left alone.
  hxc::String const now = chapter->model()->contents();
  EXPECT_EQ(replace("Again"), 0);
  EXPECT_EQ(chapter->model()->contents(), now);
}

// A project in the folder of another storage provider: its included file is an item of that file
// system, relative to the provider's root, and opens through the file system. Regression: the
// document was named by that relative path, so the zip export read it relative to the working
// folder and left it out ("could not read ...chapters/chapter.tex"), and so did every reader of
// the document's path.
TEST(WorkspaceZipExport, AProjectOfAnotherStorageProviderIsPackedWhole) {
  ScratchFolder folder;
  std::string const root = folder.path("main.tex");
  writeFile(root, "\\documentclass{article}\n\\begin{document}\n\\input{chapters/chapter}\n\\end{document}\n");
  writeFile(folder.path("chapters/chapter.tex"), "\\section{Methods}\n");
  auto provider = std::make_shared<LocalFileSystem>();
  ASSERT_EQ(provider->init("zip-export-provider", "Provider", hxc::String(folder.root()), ""), nullptr);
  ASSERT_EQ(FileSystemManager::globalManager()->registerFileSystem(provider), nullptr);
  struct Retire {
    ~Retire() { retireWholeDiskTestFileSystem("zip-export-provider"); }
  } const retire;

  auto controller = openWorkspaceTestController(root);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->allDocumentCommons().size() == 2; }));
  auto chapter = controller->allDocumentCommons().at(1);
  EXPECT_EQ(chapter->filePath(), hxc::String(folder.path("chapters/chapter.tex")));
  auto const item = chapter->fileSystemItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->fileSystemIdentifier, hxc::String("zip-export-provider"));
  // An unsaved edit is saved through the provider into the same file before it is packed.
  chapter->internalReplaceCharactersInRangeWithString(hxc::Range(0, 0), hxc::String("% edited\n"));
  chapter->backend()->stackUndo(std::make_shared<DocumentCommonUndo>());

  std::string const archive = folder.path("project.zip");
  auto const result = writeWorkspaceControllerAsZipArchive(controller, hxc::String(archive), false);
  ASSERT_TRUE(result.written);
  EXPECT_TRUE(result.unreadableFiles.empty());
  EXPECT_EQ(wsSearchCommandOutput({"zipinfo", "-1", archive}), "main/main.tex\nmain/chapters/chapter.tex\n");
  EXPECT_EQ(readFile(folder.path("chapters/chapter.tex")), "% edited\n\\section{Methods}\n");
  closeWorkspaceTestController(controller);
}

} // namespace
} // namespace zd::test
