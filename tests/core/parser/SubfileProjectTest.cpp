// Included files end to end: real projects on disk are opened, parsed on the reparse queue and
// resolved through a workspace stand-in with its subfile cache and the application subfile pool;
// the file tree, the missing files, include cycles, files outside the project, a file shared by
// two projects, and what pdflatex itself reads (-recorder) for the same project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../CoreTestSupport.h"
#include "../documents/DocumentTestDoubles.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/commands/DocumentStructure.h"
#include "core/commands/DocumentStructureTree.h"
#include "core/commands/ProjectMetadata.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/SubfileCache.h"
#include "core/parser/SubfilePool.h"

namespace zd {
namespace {

char const* const kSubfileProjectFileSystem = "subfile-project-test";

void subfileProjectRegisterFileSystem() {
  static bool const registered = [] {
    auto fileSystem = std::make_shared<LocalFileSystem>();
    EXPECT_EQ(fileSystem->init(kSubfileProjectFileSystem, "Subfiles", "/", ""), nullptr);
    EXPECT_EQ(FileSystemManager::globalManager()->registerFileSystem(fileSystem), nullptr);
    return true;
  }();
  (void)registered;
}

std::shared_ptr<FileSystemItem> subfileProjectItem(std::string const& diskPath) {
  // The local file system names its items from its mount point "/", without the leading slash.
  return makeFileSystemItem(hxc::String(diskPath.substr(1)), hxc::String(kSubfileProjectFileSystem));
}

// What the workspace controller is to its documents and its subfile cache.
class SubfileProjectWorkspace : public test::RecordingDocumentWorkspace,
                                public SubfileProvider,
                                public SubfileCacheDelegate,
                                public std::enable_shared_from_this<SubfileProjectWorkspace> {
public:
  std::shared_ptr<DocumentCommon> rootDocumentCommon() override { return root.lock(); }
  std::shared_ptr<ParserSubfileScope> tryCreateSubfileScope(hxc::String const& name, hxc::String const& path,
                                                            bool append, std::shared_ptr<DocumentModelLocation> const& location,
                                                            EZDDocumentIncludeFileType type,
                                                            std::shared_ptr<ParserSubfile> const& origin) override {
    // A closed project resolves nothing, even for a parse that was already under way.
    return cache && !closed ? cache->tryCreateSubfileScope(name, path, append, location, type, origin) : nullptr;
  }
  std::shared_ptr<SearchPaths> searchPaths() override { return paths; }
  std::shared_ptr<FileSystemItem> projectFolder() override { return project; }
  std::shared_ptr<FileSystemItem> searchPathForPath(hxc::String const& path) override {
    return makeFileSystemItem(project->path.stringByAppendingPathComponent(path), project->fileSystemIdentifier);
  }
  bool documentInUse(std::shared_ptr<DocumentCommon> const& document) override { return shownInTab == document; }
  void subfileNeedsLinking(std::shared_ptr<ParserSubfile> const& subfile, std::function<void()> completion) override {
    std::weak_ptr<SubfileProjectWorkspace> const weakSelf = shared_from_this();
    hxc::QueueManager::applicationQueue()->dispatch([weakSelf, subfile, completion] {
      auto const self = weakSelf.lock();
      if (self && subfile->childDocument()) {
        self->linkedDocuments.push_back(subfile->childDocument());
        subfile->childDocument()->addWorkspaceController(self);
      }
      completion();
    });
  }
  void didCreateNewFile() override {}
  void incrementLoadCount() override { ++loadCount; }
  void decrementLoadCount() override { --loadCount; }

  // Opens the root, registers it with the pool, makes the cache and joins the root to this
  // workspace, whose metadata follows the root's parses.
  void open(std::string const& rootPath, std::string const& projectPath) {
    project = subfileProjectItem(projectPath);
    paths = std::make_shared<SearchPaths>();
    paths->safeInit();
    paths->addSearchPathForAllTypes(project);
    auto [document, error] = FileDocumentBackend::open(hxc::String(rootPath));
    ASSERT_EQ(error, nullptr);
    rootDocument = document;
    root = document;
    SubfilePool::applicationPool()->registerRootDocument(document);
    cache = std::make_shared<SubfileCache>();
    cache->safeInit(shared_from_this());
    cache->setBadEncodingHandler([this](std::shared_ptr<DocumentCommon> const& bad) { badEncodings.push_back(bad); });
    metadata = std::make_shared<ProjectMetadata>();
    ASSERT_EQ(metadata->init(hxc::String("Project"), project), nullptr);
    std::weak_ptr<SubfileProjectWorkspace> const weakSelf = shared_from_this();
    parseToken = document->documentParseDataChangedObservable()->addObserverBlock([weakSelf] {
      if (auto const self = weakSelf.lock()) {
        self->metadata->updateParseResults(self->rootDocument);
      }
    });
    document->addWorkspaceController(shared_from_this());
  }

  // Lets go of every document (documents and workspaces hold each other strongly).
  void close() {
    closed = true;
    parseToken.reset();
    for (auto const& document : linkedDocuments) {
      document->removeWorkspaceController(shared_from_this());
    }
    if (rootDocument) {
      rootDocument->removeWorkspaceController(shared_from_this());
      SubfilePool::applicationPool()->unregisterRootDocument(rootDocument);
    }
  }

  // The file tree as "name(children...)".
  [[nodiscard]] std::string tree() const {
    auto const structure = metadata ? metadata->documentStructure() : nullptr;
    auto const built = structure ? structure->documentTree() : nullptr;
    return built ? describe(*built->root()) : std::string();
  }
  static std::string describe(DocumentStructure::DocumentTree::Node const& node) {
    std::string text = node.marker()->title().getStdString();
    if (!node.children().empty()) {
      text += "(";
      for (size_t index = 0; index < node.children().size(); ++index) {
        text += (index == 0 ? "" : " ") + describe(*node.children()[index]);
      }
      text += ")";
    }
    return text;
  }
  [[nodiscard]] std::vector<std::string> missing() const {
    std::vector<std::string> names;
    auto const results = rootDocument && rootDocument->model() ? rootDocument->model()->parseResults() : nullptr;
    for (auto const& file : results ? results->allMissingFiles() : std::vector<MissingParserFile>()) {
      names.push_back(file.path.getStdString());
    }
    return names;
  }

  std::weak_ptr<DocumentCommon> root; // hides the recording double's
  std::shared_ptr<DocumentCommon> rootDocument;
  std::shared_ptr<DocumentCommon> shownInTab;
  std::shared_ptr<FileSystemItem> project;
  std::shared_ptr<SearchPaths> paths;
  std::shared_ptr<SubfileCache> cache;
  std::shared_ptr<ProjectMetadata> metadata;
  std::shared_ptr<hxc::Deferred> parseToken;
  std::vector<std::shared_ptr<DocumentCommon>> linkedDocuments;
  std::vector<std::shared_ptr<DocumentCommon>> badEncodings;
  int loadCount = 0;
  bool closed = false;
};

class SubfileProjectTest : public ::testing::Test {
protected:
  void SetUp() override { subfileProjectRegisterFileSystem(); }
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
    return ::testing::AssertionFailure() << "tree " << workspace->tree() << ", pending " << workspace->loadCount;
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
  // Nothing outside the project is opened: those includes are not found. (The root's include
  // of itself is not followed either; the parser counts it among the missing files.)
  std::vector<std::string> const escapes = {"../outside", scratch.path("outside"), "link/secret", "main"};
  EXPECT_EQ(workspace->missing(), escapes);
  // The refused includes made no include scope in the included files' own trees.
  for (auto const& subfile : workspace->cache->allSubfiles()) {
    std::string const name = subfile->resolvedSearchPathItem()->path.lastPathComponent().getStdString();
    auto const model = subfile->childModel();
    ASSERT_TRUE(model && model->rootScope()) << name;
    if (name == "b.tex" || name == "self.tex") {
      EXPECT_TRUE(DocumentStructure::DocumentTree::Node::extractDirectChildSubfileScopes(model->rootScope()).empty()) << name;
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
  bool innerClosed = false;
  inner->cache->closeSubfileCacheWithCompletion([&innerClosed] { innerClosed = true; });
  ASSERT_TRUE(test::runMainLoopUntil([&] { return innerClosed; }));
  EXPECT_EQ(pool->userCountForSubfile(shared), 1);
  EXPECT_FALSE(document->closed());
  outer->close();
  bool outerClosed = false;
  outer->cache->closeSubfileCacheWithCompletion([&outerClosed] { outerClosed = true; });
  ASSERT_TRUE(test::runMainLoopUntil([&] { return outerClosed; }));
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

} // namespace
} // namespace zd
