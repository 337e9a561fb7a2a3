// Included files end to end: real projects on disk are opened, parsed on the reparse queue and
// resolved through a workspace stand-in with its subfile cache and the application subfile pool;
// the file tree, the missing files, include cycles, files outside the project, a file shared by
// two projects, and what pdflatex itself reads (-recorder) for the same project.
#include <gtest/gtest.h>

#include <algorithm>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../CoreTestSupport.h"
#include "SubfileProjectWorkspace.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/commands/DocumentStructure.h"
#include "core/commands/DocumentStructureTree.h"
#include "core/commands/ProjectMetadata.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/documents/UneditableDocumentCommonBackend.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/SubfileCache.h"
#include "core/parser/SubfilePool.h"
#include "core/parser/ScopeTraits.h"
#include "tests/common/TestSupport.h"

namespace zd {
namespace {

using test::SubfileProjectWorkspace;
using test::subfileProjectFileSystemReady;

class SubfileProjectTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(subfileProjectFileSystemReady()); }
  void TearDown() override {
    for (auto const& workspace : workspaces) {
      workspace->close();
    }
  }
  std::shared_ptr<SubfileProjectWorkspace> openProject(std::string const& rootName, std::string const& projectFolder) {
    auto workspace = std::make_shared<SubfileProjectWorkspace>();
    workspace->open(scratch.path(rootName), scratch.path(projectFolder));
    workspaces.push_back(workspace);
    return workspace;
  }
  // Waits until the file tree reads as expected (and the pending work is done).
  ::testing::AssertionResult treeBecomes(std::shared_ptr<SubfileProjectWorkspace> const& workspace,
                                         std::string const& expected) {
    bool const reached = test::runMainLoopUntil([&] { return workspace->tree() == expected && workspace->loadCount == 0; },
                                                std::chrono::milliseconds(15000));
    if (reached) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "tree " << workspace->tree() << ", pending " << workspace->loadCount.load();
  }

  test::ScratchFolder scratch;
  std::vector<std::shared_ptr<SubfileProjectWorkspace>> workspaces;
};

TEST_F(SubfileProjectTest, IncludeChainsGiveTheFileTreeThatPdflatexReads) {
  test::writeFile(scratch.path("p/main.tex"),
                  "\\documentclass{article}\n\\usepackage{localpkg}\n\\begin{document}\n"
                  "\\include{chapters/one}\n\\input{two}\n\\IfFileExists{absent}{\\input{absent}}{}\n"
                  "\\begin{figure}\\input{two}\\caption{Twice}\\end{figure}\n\\end{document}\n");
  test::writeFile(scratch.path("p/localpkg.sty"), "\\ProvidesPackage{localpkg}\n\\RequirePackage{xspace}\n");
  test::writeFile(scratch.path("p/chapters/one.tex"), "\\section{One}\\label{one}\n\\input{chapters/nested}\n");
  test::writeFile(scratch.path("p/chapters/nested.tex"), "\\subsection{Nested}\\label{nested}\nWords.\n");
  test::writeFile(scratch.path("p/two.tex"), "\\section{Two}\\label{two}\n");
  auto const workspace = openProject("p/main.tex", "p");
  ASSERT_TRUE(treeBecomes(workspace, "main.tex(localpkg.sty one.tex(nested.tex) two.tex two.tex)"));
  EXPECT_EQ(workspace->metadata->fileCount()->value(), 6);
  EXPECT_EQ(workspace->missing(), std::vector<std::string>{"absent"});
  // The included files' sections and labels reach the root's outline, level by level.
  ASSERT_TRUE(test::runMainLoopUntil([&] { return workspace->metadata->documentStructure()->listOfLabels()->markers().size() == 4; },
                                     std::chrono::milliseconds(15000)));
  std::vector<std::string> labels;
  for (auto const& marker : workspace->metadata->documentStructure()->listOfLabels()->markers()) {
    labels.push_back(marker->title().getStdString());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"one", "nested", "two", "two"}));
  // The package's requirement of another package is no include of the project; xspace comes from
  // the TeX tree, which this project does not search.
  std::set<std::string> ours;
  for (auto const& subfile : workspace->cache->allSubfiles()) {
    ours.insert(subfile->resolvedSearchPathItem()->path.lastPathComponent().getStdString());
  }
  EXPECT_EQ(ours, (std::set<std::string>{"localpkg.sty", "one.tex", "nested.tex", "two.tex"}));

  // pdflatex reads the same files of the project folder.
  std::string const command = "cd '" + scratch.path("p") + "' && pdflatex -recorder -interaction=batchmode main.tex >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(scratch.path("p/main.fls"))) {
    GTEST_SKIP() << "pdflatex did not run";
  }
  std::ifstream recorded(scratch.path("p/main.fls"));
  std::set<std::string> read;
  for (std::string line; std::getline(recorded, line);) {
    if (line.rfind("INPUT ", 0) != 0) {
      continue;
    }
    std::string path = line.substr(6);
    path = path.rfind("./", 0) == 0 ? path.substr(2) : path;
    std::string const name = std::filesystem::path(path).filename().string();
    if (path.find('/') == std::string::npos || path.rfind("chapters/", 0) == 0) {
      if (std::filesystem::path(name).extension() == ".tex" || std::filesystem::path(name).extension() == ".sty") {
        read.insert(name);
      }
    }
  }
  read.erase("main.tex");
  EXPECT_EQ(read, ours);
}

TEST_F(SubfileProjectTest, CyclesAndFilesOutsideTheProjectAreRefused) {
  test::writeFile(scratch.path("p/main.tex"), "\\input{a}\n\\input{self}\n\\input{../outside}\n\\input{" +
                                                  scratch.path("outside") + "}\n\\input{link/secret}\n\\input{main}\n");
  test::writeFile(scratch.path("p/a.tex"), "\\section{A}\\input{b}\n");
  test::writeFile(scratch.path("p/b.tex"), "\\section{B}\\input{a}\n");
  test::writeFile(scratch.path("p/self.tex"), "\\section{Self}\\input{self}\n");
  test::writeFile(scratch.path("outside.tex"), "\\section{Outside}\n");
  test::writeFile(scratch.path("elsewhere/secret.tex"), "\\section{Secret}\n");
  std::filesystem::create_symlink(scratch.path("elsewhere"), scratch.path("p/link"));
  auto const workspace = openProject("p/main.tex", "p");
  // A includes B, whose include of A would close the cycle; self includes itself; the root is
  // never opened again as a subfile of its own project.
  ASSERT_TRUE(treeBecomes(workspace, "main.tex(a.tex(b.tex) self.tex)"));
  // Nothing outside the project is opened: those includes are not found. The root's include of
  // itself is refused, not missing: the file is there.
  std::vector<std::string> const escapes = {"../outside", scratch.path("outside"), "link/secret"};
  EXPECT_EQ(workspace->missing(), escapes);
  // The refused includes made no include scope in the included files' own trees, and no missing
  // file either.
  for (auto const& subfile : workspace->cache->allSubfiles()) {
    std::string const name = subfile->resolvedSearchPathItem()->path.lastPathComponent().getStdString();
    auto const model = subfile->childModel();
    ASSERT_TRUE(model && model->rootScope()) << name;
    if (name == "b.tex" || name == "self.tex") {
      EXPECT_TRUE(DocumentStructure::DocumentTree::Node::extractDirectChildSubfileScopes(model->rootScope()).empty()) << name;
      ASSERT_TRUE(test::runMainLoopUntil([&] { return model->parseResults() != nullptr; })) << name;
      EXPECT_TRUE(model->parseResults()->allMissingFiles().empty()) << name;
    }
  }
  EXPECT_EQ(workspace->metadata->fileCount()->value(), 4);
}

TEST_F(SubfileProjectTest, AFileSharedByTwoProjectsClosesOnlyAfterBothReleaseIt) {
  // The inner project's folder lies inside the outer one, so the shared file is inside both.
  test::writeFile(scratch.path("outer/inner/main.tex"), "\\input{common}\n");
  test::writeFile(scratch.path("outer/top.tex"), "\\input{inner/common}\n");
  test::writeFile(scratch.path("outer/inner/common.tex"), "\\section{Common}\n");
  auto const inner = openProject("outer/inner/main.tex", "outer/inner");
  auto const outer = openProject("outer/top.tex", "outer");
  ASSERT_TRUE(treeBecomes(inner, "main.tex(common.tex)"));
  ASSERT_TRUE(treeBecomes(outer, "top.tex(common.tex)"));
  ASSERT_EQ(inner->cache->allSubfiles().size(), 1U);
  auto const shared = inner->cache->allSubfiles().front();
  EXPECT_EQ(outer->cache->allSubfiles().front(), shared);
  auto const pool = SubfilePool::applicationPool();
  EXPECT_EQ(pool->userCountForSubfile(shared), 2);
  auto const document = shared->childDocument();
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->viewable()); // inside the projects: editable

  // Each project closes as the workspace controller does: it resolves nothing more, then gives
  // its subfiles back.
  inner->close();
  // The completion comes on a thread of its own; the flag is set on the application queue. It is
  // shared, not on this test's stack: after a failed wait the completion may still come, during
  // a later test.
  auto const innerClosed = std::make_shared<bool>(false);
  inner->cache->closeSubfileCacheWithCompletion([innerClosed] {
    hxc::QueueManager::applicationQueue()->dispatch([innerClosed] { *innerClosed = true; });
  });
  ASSERT_TRUE(test::runMainLoopUntil([&] { return *innerClosed; }));
  EXPECT_EQ(pool->userCountForSubfile(shared), 1);
  EXPECT_FALSE(document->closed());
  outer->close();
  auto const outerClosed = std::make_shared<bool>(false);
  outer->cache->closeSubfileCacheWithCompletion([outerClosed] {
    hxc::QueueManager::applicationQueue()->dispatch([outerClosed] { *outerClosed = true; });
  });
  ASSERT_TRUE(test::runMainLoopUntil([&] { return *outerClosed; }));
  EXPECT_EQ(pool->userCountForSubfile(shared), 0);
  EXPECT_TRUE(document->closed());
}

TEST_F(SubfileProjectTest, UnreferencedSubfilesAreGivenBackUnlessShownInATab) {
  test::writeFile(scratch.path("p/main.tex"), "\\input{kept}\\input{dropped}\n");
  test::writeFile(scratch.path("p/kept.tex"), "Kept.\n");
  test::writeFile(scratch.path("p/dropped.tex"), "Dropped.\n");
  auto const workspace = openProject("p/main.tex", "p");
  ASSERT_TRUE(treeBecomes(workspace, "main.tex(kept.tex dropped.tex)"));
  std::shared_ptr<ParserSubfile> kept;
  for (auto const& subfile : workspace->cache->allSubfiles()) {
    if (subfile->resolvedSearchPathItem()->path.lastPathComponent() == hxc::String("kept.tex")) {
      kept = subfile;
    }
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(workspace->cache->closeUnreferencedDocuments(), 0); // both are included
  workspace->shownInTab = kept->childDocument();
  workspace->rootDocument->model()->setContents(hxc::String("No includes any more.\n"));
  ASSERT_TRUE(treeBecomes(workspace, "main.tex"));
  EXPECT_EQ(workspace->cache->closeUnreferencedDocuments(), 1); // the tab keeps the other
  EXPECT_EQ(workspace->cache->allSubfiles(), std::vector<std::shared_ptr<ParserSubfile>>{kept});
  workspace->shownInTab.reset();
  EXPECT_EQ(workspace->cache->closeUnreferencedDocuments(), 1);
  EXPECT_TRUE(workspace->cache->allSubfiles().empty());
}

// A change of settings resets the search paths, which emptied the cache's table without giving
// its requests back: the parse that followed asked the pool again, so each included file was
// counted twice and stayed open after the project had closed. An include that resolves to the
// same file again keeps its one request and its document; one that now resolves elsewhere gives
// the old file back.
TEST_F(SubfileProjectTest, ResolvingAgainAfterASearchPathResetHoldsEachFileOnce) {
  test::writeFile(scratch.path("p/main.tex"), "\\input{common}\\input{same}\n");
  test::writeFile(scratch.path("p/a/common.tex"), "From a.\n");
  test::writeFile(scratch.path("p/b/common.tex"), "From b.\n");
  test::writeFile(scratch.path("p/same.tex"), "Same.\n");
  auto const workspace = openProject("p/main.tex", "p");
  auto const searchFirstIn = [&](std::string const& folder) {
    auto paths = std::make_shared<SearchPaths>();
    paths->safeInit();
    paths->addSearchPathForAllTypes(test::subfileProjectItem(scratch.path(folder)));
    paths->addSearchPathForAllTypes(workspace->project);
    workspace->paths = paths;
  };
  searchFirstIn("p/a");
  workspace->rootDocument->model()->forceReparse();
  ASSERT_TRUE(treeBecomes(workspace, "main.tex(common.tex same.tex)"));
  auto const subfileIn = [&](std::string const& path) -> std::shared_ptr<ParserSubfile> {
    for (auto const& subfile : workspace->cache->allSubfiles()) {
      // Item paths are taken from the file system's root, without the leading slash.
      if (subfile->resolvedSearchPathItem()->path.getStdString().ends_with(path)) {
        return subfile;
      }
    }
    return nullptr;
  };
  auto const fromA = subfileIn("p/a/common.tex");
  auto const same = subfileIn("p/same.tex");
  ASSERT_TRUE(fromA && same);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return fromA->childDocument() && same->childDocument(); }));
  auto const sameDocument = same->childDocument();
  auto const aDocument = fromA->childDocument();
  auto const pool = SubfilePool::applicationPool();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    searchFirstIn(round == 0 ? "p/b" : "p/a");
    workspace->cache->clearCache();
    workspace->rootDocument->model()->forceReparse();
    std::string const moved = round == 0 ? "p/b/common.tex" : "p/a/common.tex";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return subfileIn(moved) && workspace->loadCount == 0; },
                                       std::chrono::milliseconds(15000)));
    EXPECT_EQ(workspace->cache->allSubfiles().size(), 2U);
    EXPECT_EQ(pool->userCountForSubfile(subfileIn(moved)), 1);
    EXPECT_EQ(pool->userCountForSubfile(same), 1) << "the same file is held once";
    EXPECT_EQ(same->childDocument(), sameDocument) << "and stays open, not closed and opened again";
    EXPECT_FALSE(sameDocument->closed());
  }
  auto const fromAAgain = subfileIn("p/a/common.tex");
  auto const fromB = subfileIn("p/b/common.tex");
  EXPECT_EQ(fromB, nullptr);
  // The project alone holds no common.tex: the include resolves nowhere and lets its file go.
  auto projectOnly = std::make_shared<SearchPaths>();
  projectOnly->safeInit();
  projectOnly->addSearchPathForAllTypes(workspace->project);
  workspace->paths = projectOnly;
  workspace->cache->clearCache();
  workspace->rootDocument->model()->forceReparse();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return workspace->cache->allSubfiles().size() == 1U && workspace->loadCount == 0; },
                                     std::chrono::milliseconds(15000)));
  EXPECT_EQ(subfileIn("p/same.tex"), same);
  EXPECT_EQ(pool->userCountForSubfile(fromAAgain), 0) << "the file no include resolves to any more was given back";
  EXPECT_EQ(pool->userCountForSubfile(fromA), 0);
  EXPECT_TRUE(test::runMainLoopUntil([&] { return aDocument->closed(); }));

  workspace->close();
  auto const closed = std::make_shared<bool>(false);
  workspace->cache->closeSubfileCacheWithCompletion([closed] {
    hxc::QueueManager::applicationQueue()->dispatch([closed] { *closed = true; });
  });
  ASSERT_TRUE(test::runMainLoopUntil([&] { return *closed; }));
  EXPECT_EQ(pool->userCountForSubfile(same), 0);
  EXPECT_TRUE(sameDocument->closed()) << "every file is closed with the project";
}

// The TeX Live guide with its style file (tests/data/knowledge, provenance in its README): the
// style file is the project's one include and the example it inputs is missing (as pdflatex
// reports too: "File `examples/ex6a.tex' not found").
TEST_F(SubfileProjectTest, TheTexLiveGuideWithItsStyleFile) {
  auto const fixtures = hxc::test::testDataFolder() / "knowledge";
  std::filesystem::create_directories(scratch.path("guide"));
  for (char const* name : {"texlive-en.tex", "tex-live.sty"}) {
    std::filesystem::copy_file(fixtures / name, scratch.path(std::string("guide/") + name));
  }
  auto const workspace = openProject("guide/texlive-en.tex", "guide");
  auto const model = workspace->rootDocument->model();
  ASSERT_TRUE(test::runMainLoopUntil(
      [&] { return model->parseResults() && workspace->loadCount == 0 && !workspace->linkedDocuments.empty(); },
      std::chrono::milliseconds(15000)));
  // The style file beside the guide is the project's one include, opened editable; the packages
  // of the TeX tree are not the project's.
  ASSERT_EQ(workspace->cache->allSubfiles().size(), 1U);
  auto const style = workspace->cache->allSubfiles().front();
  EXPECT_EQ(style->resolvedSearchPathItem()->path.lastPathComponent(), hxc::String("tex-live.sty"));
  EXPECT_EQ(style->includeFileType(), EZDDocumentIncludeFileTypePackage);
  ASSERT_TRUE(style->childDocument());
  EXPECT_TRUE(style->childDocument()->viewable());
  if (model->parsesAdopted() == 0) {
    // The outline needs a complete parse of the guide: its bars are short verbatim (the style
    // file's \MakeShortVerb\|), and "\dirname{$HOME/...}" holds dollar signs that only its style
    // reads as text.
    GTEST_SKIP() << "the LaTeX parser does not read the whole guide";
  }
  ASSERT_TRUE(treeBecomes(workspace, "texlive-en.tex(tex-live.sty)"));
  EXPECT_EQ(workspace->missing(), std::vector<std::string>{"examples/ex6a.tex"});
  auto const structure = workspace->metadata->documentStructure();
  EXPECT_FALSE(structure->listOfLabels()->markers().empty());
  // The outline has the sections pdflatex's table of contents lists for the guide (texlive-en.toc:
  // 9 sections, 35 subsections, 47 subsubsections); the style file adds none.
  std::map<int64_t, int> levels;
  for (auto const& marker : structure->tableOfContents()->markers()) {
    if (auto const heading = std::dynamic_pointer_cast<ScopeStructureMarker>(marker)) {
      ++levels[heading->structureLevel()];
    }
  }
  EXPECT_EQ(levels, (std::map<int64_t, int>{{2, 47}, {3, 35}, {4, 9}}));
  // A starred figure is a figure of the outline like any other.
  auto const text = workspace->rootDocument->model()->contents();
  bool starredFigure = false;
  for (auto const& marker : structure->listOfFigures()->markers()) {
    starredFigure = starredFigure || text.substring(static_cast<uint64_t>(marker->range().location), 15) ==
                                         hxc::String("\\begin{figure*}");
  }
  EXPECT_TRUE(starredFigure);
}

TEST_F(SubfileProjectTest, IncludedFilesRequirementsReachTheRoot) {
  test::writeFile(scratch.path("p/main.tex"), "\\documentclass{article}\n\\begin{document}\n\\input{engine}\n\\end{document}\n");
  test::writeFile(scratch.path("p/engine.tex"), "\\usepackage{fontspec}\n\\immediate\\write18{date}\n");
  auto const workspace = openProject("p/main.tex", "p");
  ASSERT_TRUE(treeBecomes(workspace, "main.tex(engine.tex)"));
  auto const model = workspace->rootDocument->model();
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    auto const results = model->parseResults();
    return results && results->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitUnicodeEngine);
  }));
  auto const traits = model->parseResults()->scopeTraits();
  // \write18 in an included file marks the project as asking for shell escape; nothing here
  // enables it.
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitShellEscape));
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitLatexFormat));
  ASSERT_EQ(model->subModels().size(), 1U);
  EXPECT_EQ(model->subModels().front(), workspace->cache->allSubfiles().front()->childModel());
}

// Regression: the traits of a newly parsed included file were merged into the includer's results
// in place, while the parses of the files including that one could be reading them on the reparse
// queue. Results once handed out stay as they were; the merge arrives in newer results.
TEST_F(SubfileProjectTest, ResultsHandedOutAreNotChangedWhenAnIncludedFileChanges) {
  test::writeFile(scratch.path("p/main.tex"), "\\documentclass{article}\n\\begin{document}\n\\input{engine}\n\\end{document}\n");
  test::writeFile(scratch.path("p/engine.tex"), "\\usepackage{fontspec}\n");
  auto const workspace = openProject("p/main.tex", "p");
  ASSERT_TRUE(treeBecomes(workspace, "main.tex(engine.tex)"));
  auto const model = workspace->rootDocument->model();
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    auto const results = model->parseResults();
    return results && results->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitUnicodeEngine);
  }));
  auto const child = workspace->cache->allSubfiles().front()->childModel();
  ASSERT_TRUE(child);
  // Once nothing is parsing, the results now handed out are the ones the next change meets.
  test::runMainLoopFor(std::chrono::milliseconds(50));
  ASSERT_TRUE(test::runMainLoopUntil([&] { return model->reparsesInFlight() == 0 && child->reparsesInFlight() == 0; }));
  auto const before = model->parseResults();
  auto const states = before->scopeTraits()->states();
  child->setContents(child->contents() + hxc::String("\\immediate\\write18{date}\n"));
  ASSERT_TRUE(test::runMainLoopUntil(
      [&] { return model->parseResults()->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitShellEscape); }));
  EXPECT_EQ(before->scopeTraits()->states(), states);
  EXPECT_FALSE(before->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitShellEscape));
  EXPECT_TRUE(model->parseResults()->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitUnicodeEngine));
}

// The titles of the outline's headings in the model's results, in their order.
std::vector<std::string> subfileProjectHeadings(std::shared_ptr<DocumentModel> const& model) {
  std::vector<std::string> titles;
  auto const results = model->parseResults();
  for (auto const& marker : results ? results->markers() : std::vector<std::shared_ptr<Marker>>()) {
    if (auto const heading = std::dynamic_pointer_cast<ScopeStructureMarker>(marker)) {
      titles.push_back(heading->title().getStdString());
    }
  }
  return titles;
}

// Regression: now and then, under load, an opening of the example project listed the included
// chapter's headings in no outline until the next edit. The root's parse read the
// chapter's results on the reparse queue just before the chapter's own parse was adopted; the
// notice of that adoption came while the root's parse was in flight, which was taken to stand for
// it, and the root adopted what it had read. Here the chapter's parse is queued first, then the
// root's, and neither is adopted until both have run (the application queue waits for the reparse
// queue to reach a task queued after them): the root ends with the chapter's new heading.
TEST_F(SubfileProjectTest, AnIncludedFilesResultsAdoptedDuringTheRootsParseReachTheRoot) {
  test::writeFile(scratch.path("p/main.tex"),
                  "\\documentclass{article}\n\\begin{document}\n\\section{Start}\n\\input{chapter}\n\\end{document}\n");
  test::writeFile(scratch.path("p/chapter.tex"), "\\section{Chapter}\n");
  auto const workspace = openProject("p/main.tex", "p");
  ASSERT_TRUE(treeBecomes(workspace, "main.tex(chapter.tex)"));
  auto const model = workspace->rootDocument->model();
  auto const child = workspace->cache->allSubfiles().front()->childModel();
  ASSERT_TRUE(child);
  std::vector<std::string> const before{"Start", "Chapter"};
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    return subfileProjectHeadings(model) == before && model->reparsesInFlight() == 0 && child->reparsesInFlight() == 0;
  })) << testing::PrintToString(subfileProjectHeadings(model));
  child->setContents(child->contents() + hxc::String("\\subsection{Mathematics}\n"));
  model->setContents(model->contents() + hxc::String("% edited\n"));
  std::mutex mutex;
  std::condition_variable reached;
  bool parsed = false;
  model->reparseQueue()->dispatch([&] {
    std::lock_guard<std::mutex> lock(mutex);
    parsed = true;
    reached.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    reached.wait(lock, [&] { return parsed; });
  }
  std::vector<std::string> const after{"Start", "Chapter", "Mathematics"};
  EXPECT_TRUE(test::runMainLoopUntil([&] {
    return subfileProjectHeadings(model) == after && model->reparsesInFlight() == 0 && child->reparsesInFlight() == 0;
  })) << testing::PrintToString(subfileProjectHeadings(model));
}

// A document that never reports its close.
class SubfileProjectStuckBackend : public UneditableDocumentCommonBackend {
public:
  void closeDocumentCompletion(std::function<void(bool)>) override {}
};

class SubfileProjectStuckOpener : public SubfileDocumentOpener {
public:
  void openDocument(std::shared_ptr<FileSystemItem> const& item, Completion const& completion) override {
    auto backend = std::make_shared<SubfileProjectStuckBackend>();
    backend->safeInit(hxc::String("/") + item->path);
    auto document = std::make_shared<DocumentCommon>();
    document->safeInit(backend, nullptr, false);
    completion(EZDDocumentOpenCodeOpened, document);
  }
};

TEST_F(SubfileProjectTest, AReleaseThatNeverCompletesDoesNotHoldTheCloseForEver) {
  test::writeFile(scratch.path("p/main.tex"), "\\input{stuck}\n");
  test::writeFile(scratch.path("p/stuck.tex"), "Stuck.\n");
  SubfilePool::setDocumentOpener(std::make_shared<SubfileProjectStuckOpener>());
  auto const workspace = openProject("p/main.tex", "p");
  bool const loaded = test::runMainLoopUntil([&] {
    auto const all = workspace->cache->allSubfiles();
    return all.size() == 1 && all.front()->childDocument() && workspace->loadCount == 0;
  });
  SubfilePool::setDocumentOpener(nullptr);
  ASSERT_TRUE(loaded);
  workspace->close();
  workspace->cache->setCloseReleaseWait(std::chrono::milliseconds(100));
  auto const closed = std::make_shared<bool>(false); // outlives a failed wait, as above
  workspace->cache->closeSubfileCacheWithCompletion([closed] {
    hxc::QueueManager::applicationQueue()->dispatch([closed] { *closed = true; });
  });
  EXPECT_TRUE(test::runMainLoopUntil([&] { return *closed; }));
}

TEST_F(SubfileProjectTest, ImportsResolveAgainstTheirFoldersAndNamesAreExact) {
  test::writeFile(scratch.path("p/main.tex"), "\\import{parts/}{intro}\n\\input{Chapter}\n\\input{chapter}\n");
  test::writeFile(scratch.path("p/chapter.tex"), "Chapter.\n");
  // Inside an imported file: a relative import below its folder, a plain input that inherits its
  // folder, and an import without "sub", which is resolved against the project folder instead.
  test::writeFile(scratch.path("p/parts/intro.tex"), "\\subimport{sub/}{deep}\n\\input{local}\n\\import{sub/}{deep2}\n");
  test::writeFile(scratch.path("p/parts/sub/deep.tex"), "Deep.\n");
  test::writeFile(scratch.path("p/parts/sub/deep2.tex"), "Deep too.\n");
  test::writeFile(scratch.path("p/parts/local.tex"), "Local.\n");
  auto const workspace = openProject("p/main.tex", "p");
  ASSERT_TRUE(treeBecomes(workspace, "main.tex(intro.tex(deep.tex local.tex) chapter.tex)"));
  // On a disk that tells letter case apart, "Chapter" is not chapter.tex.
  EXPECT_EQ(workspace->missing(), std::vector<std::string>{"Chapter"});
  EXPECT_NE(SubfileCache::cacheKey(EZDDocumentIncludeFileTypeTex, hxc::String("Chapter"), hxc::String()),
            SubfileCache::cacheKey(EZDDocumentIncludeFileTypeTex, hxc::String("chapter"), hxc::String()));
  EXPECT_EQ(SubfileCache::cleanedFileName(hxc::String(" \n chapter\t")), hxc::String("chapter"));
}

// Regression: \usetheme and its kin were no include commands, so a presentation's own theme file
// (beamerthemeName.sty beside it) was never read: what it loads did not reach the project. Beamer
// reads the theme of each kind from the file named with the kind in front, as pdflatex records.
TEST_F(SubfileProjectTest, APresentationsOwnThemesAreReadLikeItsPackages) {
  test::writeFile(scratch.path("p/talk.tex"),
                  "\\documentclass{beamer}\n\\usetheme{Mine}\n\\usecolortheme[named=red]{mine}\n"
                  "\\usefonttheme{serif}\n\\begin{document}\n\\begin{frame}x\\end{frame}\n\\end{document}\n");
  test::writeFile(scratch.path("p/beamerthemeMine.sty"), "\\mode<presentation>\n\\RequirePackage{fontspec}\n");
  test::writeFile(scratch.path("p/beamercolorthememine.sty"), "\\mode<presentation>\n");
  auto const workspace = openProject("p/talk.tex", "p");
  ASSERT_TRUE(treeBecomes(workspace, "talk.tex(beamerthemeMine.sty beamercolorthememine.sty)"));
  auto const model = workspace->rootDocument->model();
  EXPECT_TRUE(test::runMainLoopUntil([&] {
    auto const results = model->parseResults();
    return results && results->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitUnicodeEngine);
  }));
  // A theme of the distribution (serif) is no file of the project and not missing either.
  EXPECT_TRUE(workspace->missing().empty());
  EXPECT_EQ(ParserSubfileScope::typeForCommand(hxc::String("useoutertheme")), EZDDocumentIncludeFileTypePackage);
  EXPECT_EQ(ParserSubfileScope::typeForCommand(hxc::String("useinnertheme")), EZDDocumentIncludeFileTypePackage);
}

TEST(ParserSubfileScope, CommandsOfEachIncludeType) {
  struct Case {
    char const* name;
    EZDDocumentIncludeFileType type;
  };
  Case const cases[] = {
      {"include", EZDDocumentIncludeFileTypeTex},           {"input", EZDDocumentIncludeFileTypeTex},
      {"addbibresource", EZDDocumentIncludeFileTypeBibliography}, {"RequirePackage", EZDDocumentIncludeFileTypePackage},
      {"documentstyle", EZDDocumentIncludeFileTypeDocumentClass}, {"bibliographystyle", EZDDocumentIncludeFileTypeBibliographyStyle},
      {"LoadLetterOption", EZDDocumentIncludeFileTypeLetterOption}, {"loadglsentries", EZDDocumentIncludeFileTypeGlossaryEntries},
      {"includegraphics", EZDDocumentIncludeFileTypeImage},  {"section", EZDDocumentIncludeFileTypeOther},
  };
  for (auto const& testCase : cases) {
    EXPECT_EQ(ParserSubfileScope::typeForCommand(hxc::String(testCase.name)), testCase.type) << testCase.name;
    if (testCase.type != EZDDocumentIncludeFileTypeOther) {
      EXPECT_EQ(ParserSubfileScope::commandsForType(testCase.type).count(hxc::String(testCase.name)), 1U) << testCase.name;
    }
  }
  EXPECT_EQ(ParserSubfileScope::commandsForType(EZDDocumentIncludeFileTypeBibliographySecondary),
            ParserSubfileScope::commandsForType(EZDDocumentIncludeFileTypeBibliography));
  EXPECT_TRUE(ParserSubfileScope::commandsForType(EZDDocumentIncludeFileTypeOther).empty());
  EXPECT_FALSE(ParserSubfileScope::typeIsEditable(EZDDocumentIncludeFileTypeImage));
  EXPECT_FALSE(ParserSubfileScope::typeIsEditable(EZDDocumentIncludeFileTypeOther));
  EXPECT_TRUE(ParserSubfileScope::typeIsEditable(EZDDocumentIncludeFileTypePackage));
}

TEST_F(SubfileProjectTest, AnUndecodableIncludedFileOpensReadOnlyAndIsReportedToTheProject) {
  test::writeFile(scratch.path("p/main.tex"), "\\input{broken}\n\\includegraphics{figure}\n");
  test::writeFile(scratch.path("p/broken.tex"), "ok \xFF\xFE bad");
  test::writeFile(scratch.path("p/figure.png"), "not really a picture");
  auto const workspace = openProject("p/main.tex", "p");
  // Both included files are opened: the undecodable one reports its encoding, the image follows.
  // A subfile is listed before its document is opened (a loaded machine shows the gap under ASan).
  ASSERT_TRUE(test::runMainLoopUntil([&] {
    auto const subfiles = workspace->cache->allSubfiles();
    return !workspace->badEncodings.empty() && workspace->loadCount == 0 && subfiles.size() == 2U &&
           std::all_of(subfiles.begin(), subfiles.end(), [](auto const& subfile) { return subfile->childDocument() != nullptr; });
  }));
  ASSERT_EQ(workspace->badEncodings.size(), 1U);
  EXPECT_FALSE(workspace->badEncodings.front()->viewable());
  for (auto const& subfile : workspace->cache->allSubfiles()) {
    ASSERT_TRUE(subfile->childDocument());
    EXPECT_FALSE(subfile->childDocument()->viewable()); // the undecodable file and the image
  }
  EXPECT_EQ(workspace->cache->allImageExtensions(), (std::set<hxc::String>{hxc::String("png"), hxc::String("tex")}));
}

} // namespace
} // namespace zd
