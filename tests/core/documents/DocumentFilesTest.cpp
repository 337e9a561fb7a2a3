// Paths of a document, moves and renames, changes on disk and the LaTeX translation beside
// Markdown, plain-text and R files, each in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/settings/AlertInstanceManager.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/documents/DocumentTestDoubles.h"
#include "tests/core/settings/RecordingAlertPresenter.h"

namespace zd {
namespace {

std::shared_ptr<DocumentCommon> openDocumentFile(std::string const& path, std::string const& text) {
  test::writeFile(path, text);
  auto [document, error] = FileDocumentBackend::open(path);
  EXPECT_EQ(error, nullptr);
  return document;
}

std::shared_ptr<FileDocumentBackend> fileBackendOf(std::shared_ptr<DocumentCommon> const& document) {
  return std::dynamic_pointer_cast<FileDocumentBackend>(document->backend());
}

// Moves the file's modification time forward, as an outside write would.
void touchDocumentFileLater(std::string const& path, int seconds) {
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
}

TEST(DocumentFilesTest, TypesetPathsAndRelativePaths) {
  test::ScratchFolder folder;
  struct Case {
    char const* name;
    char const* typeset;
  };
  for (Case const& c : {Case{"notes.md", "notes.tex"}, Case{"NOTES.MD", "NOTES.tex"}, Case{"chapter.tex", "chapter.tex"},
                        Case{"read.txt", "read.tex"}, Case{"analysis.Rnw", "analysis.tex"}, Case{"script.R", "script.R"}}) {
    auto document = openDocumentFile(folder.path(c.name), "x");
    EXPECT_EQ(document->typesetPath(), hxc::String(folder.path(c.typeset))) << c.name;
  }
  EXPECT_EQ(FileDocumentBackend::makeUntitled("md")->typesetPath(), "");

  auto backend = std::make_shared<FileDocumentBackend>();
  backend->safeInit("/a/b/main.tex", nullptr);
  auto document = std::make_shared<DocumentCommon>();
  document->safeInit(backend, nullptr, false);
  EXPECT_EQ(document->pathRelativeToMyDirectory("/a/b/img/x.png"), "img/x.png");
  EXPECT_EQ(document->pathRelativeToMyDirectory("/a/c/y.tex"), "../c/y.tex");
  EXPECT_EQ(document->pathRelativeToMyDirectory("x/z"), "x/z");
}

TEST(DocumentFilesTest, RenameMovesTheFileAndSwitchesTheModel) {
  test::ScratchFolder folder;
  auto document = openDocumentFile(folder.path("a.tex"), "# Title\n");
  auto workspace = std::make_shared<test::RecordingDocumentWorkspace>();
  workspace->root = document;
  workspace->item = makeFileSystemItem(hxc::String(folder.path("a.tex")), "local");
  document->addWorkspaceController(workspace);
  int fired = 0;
  auto token = document->documentPathChangedObservable()->addObserverBlock([&fired] { ++fired; });

  document->moveDocumentToPath(hxc::String(folder.path("sub/../b.md")));
  EXPECT_EQ(document->filePath(), hxc::String(folder.path("b.md")));
  EXPECT_FALSE(std::filesystem::exists(folder.path("a.tex")));
  EXPECT_EQ(test::readFile(folder.path("b.md")), "# Title\n");
  EXPECT_NE(std::dynamic_pointer_cast<DocumentModelMarkdown>(document->model()), nullptr);
  EXPECT_EQ(document->model()->contents(), "# Title\n");
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(workspace->pathChanges, 1);
  ASSERT_NE(workspace->item, nullptr);
  EXPECT_EQ(workspace->item->path, hxc::String(folder.path("b.md")));
  EXPECT_EQ(workspace->item->fileSystemIdentifier, "local");

  // The same path: nothing moves, everything else is told.
  document->moveDocumentToPath(document->filePath());
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(workspace->pathChanges, 2);
}

TEST(DocumentFilesTest, AMoveNeverReplacesAnotherFile) {
  test::ScratchFolder folder;
  auto document = openDocumentFile(folder.path("mine.tex"), "mine");
  test::writeFile(folder.path("theirs.tex"), "theirs");
  int fired = 0;
  auto token = document->documentPathChangedObservable()->addObserverBlock([&fired] { ++fired; });
  testing::internal::CaptureStderr();
  auto error = document->moveDocumentFromPathDestinationPath(document->filePath(), hxc::String(folder.path("theirs.tex")));
  std::string const logged = testing::internal::GetCapturedStderr();
  ASSERT_NE(error, nullptr);
  EXPECT_NE(logged.find("Failed to move file"), std::string::npos);
  EXPECT_EQ(test::readFile(folder.path("theirs.tex")), "theirs");
  EXPECT_EQ(test::readFile(folder.path("mine.tex")), "mine");
  EXPECT_EQ(document->filePath(), hxc::String(folder.path("mine.tex")));
  EXPECT_EQ(fired, 0);
}

TEST(DocumentFilesTest, SaveAsNeverOverwritesAndFollowsTheNewPath) {
  test::ScratchFolder folder;
  auto untitled = FileDocumentBackend::makeUntitled("tex");
  auto backend = fileBackendOf(untitled);
  auto workspace = std::make_shared<test::RecordingDocumentWorkspace>();
  workspace->root = untitled;
  untitled->addWorkspaceController(workspace);
  backend->editText(hxc::Range(0, 0), "draft");
  test::writeFile(folder.path("taken.tex"), "taken");
  EXPECT_NE(backend->saveAs(hxc::String(folder.path("taken.tex"))), nullptr);
  EXPECT_EQ(test::readFile(folder.path("taken.tex")), "taken");
  ASSERT_EQ(backend->saveAs(hxc::String(folder.path("draft.md"))), nullptr);
  EXPECT_EQ(test::readFile(folder.path("draft.md")), "draft");
  EXPECT_EQ(untitled->filePath(), hxc::String(folder.path("draft.md")));
  EXPECT_TRUE(untitled->initialLoadIsComplete());
  // The project of a new root document gets its item with the first save.
  ASSERT_NE(workspace->item, nullptr);
  // The local file system's items hold their path below its mount location, "/".
  EXPECT_EQ(hxc::String("/") + workspace->item->path, hxc::String(folder.path("draft.md")));
  EXPECT_FALSE(backend->hasUnsavedChanges());
  EXPECT_NE(std::dynamic_pointer_cast<DocumentModelMarkdown>(untitled->model()), nullptr);
}

TEST(DocumentFilesTest, ExternalChangesReloadWhenCleanAndAskWhenEdited) {
  test::ScratchFolder folder;
  test::InstalledPresenter presenter;
  std::string const path = folder.path("watched.tex");
  auto document = openDocumentFile(path, "first");

  // Clean: the new text is loaded silently.
  test::writeFile(path, "second");
  touchDocumentFileLater(path, 5);
  document->possibleExternalChangesNotificationReceived();
  EXPECT_EQ(document->model()->contents(), "second");
  EXPECT_EQ(presenter.presenter->shownCount(), 0u);

  // Only the date moved: nothing is asked, the date is recorded.
  touchDocumentFileLater(path, 10);
  EXPECT_EQ(document->requiresReloadFromDisk(), 0);
  EXPECT_EQ(document->requiresReloadFromDisk(), 0);

  // Edited here and changed there: one question, whatever more notices arrive.
  fileBackendOf(document)->editText(hxc::Range(0, 0), "my ");
  test::writeFile(path, "third");
  touchDocumentFileLater(path, 20);
  document->possibleExternalChangesNotificationReceived();
  EXPECT_TRUE(document->externalChangeAlertPending());
  touchDocumentFileLater(path, 30);
  document->possibleExternalChangesNotificationReceived();
  // The presenter answers with the first button ("Version in editor"): the edit is written.
  EXPECT_TRUE(test::runMainLoopUntil([&] { return !document->externalChangeAlertPending(); }));
  ASSERT_EQ(presenter.presenter->shownCount(), 1u);
  EXPECT_EQ(presenter.presenter->shown[0].title, "File changed outside of Zendri");
  EXPECT_TRUE(presenter.presenter->shown[0].text.hasPrefix("The copy of watched.tex on disk"));
  EXPECT_EQ(test::readFile(path), "my second");
}

// Regression: the disk was compared by whole-second dates, so another program's file renamed
// over ours within the second of our last write (or keeping its own older date) was never
// noticed, and the next save overwrote it. Each case is edited here first.
TEST(DocumentFilesTest, AnotherProgramsVersionIsNoticedWhateverItsDate) {
  test::ScratchFolder folder;
  test::InstalledPresenter presenter;
  struct Case {
    char const* what;
    std::chrono::seconds shift; // of the new file's date against the one it replaces
  };
  for (Case const& c : {Case{"the same date, to the nanosecond", std::chrono::seconds(0)},
                        Case{"an older date", std::chrono::seconds(-30)}}) {
    SCOPED_TRACE(c.what);
    std::string const path = folder.path("renamed.tex");
    auto document = openDocumentFile(path, "ours");
    fileBackendOf(document)->editText(hxc::Range(4, 0), " typed");
    std::string const theirs = folder.path(".renamed.tex.new");
    test::writeFile(theirs, "their text");
    std::filesystem::last_write_time(theirs, std::filesystem::last_write_time(path) + c.shift);
    std::filesystem::rename(theirs, path);
    document->possibleExternalChangesNotificationReceived();
    EXPECT_TRUE(document->externalChangeAlertPending());
    EXPECT_EQ(document->model()->contents(), "ours typed");
    EXPECT_EQ(test::readFile(path), "their text");
    // The presenter answers with the first button, "Version in editor": ours is written.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !document->externalChangeAlertPending(); }));
    EXPECT_EQ(test::readFile(path), "ours typed");
  }
}

TEST(DocumentFilesTest, TranslationsAreWrittenOnlyOverOurOwnFiles) {
  test::ScratchFolder folder;
  test::InstalledPresenter presenter;

  // Markdown: written beside the source, under the header.
  auto markdown = openDocumentFile(folder.path("notes.md"), "# Hello\n");
  ASSERT_TRUE(markdown->createTexTranslation());
  std::string const written = test::readFile(folder.path("notes.tex"));
  EXPECT_EQ(written.rfind("% Autogenerated translation of notes.md by Zendri\n"
                          "% To stop this file being overwritten during the typeset process, please move or remove this header\n\n",
                          0),
            0u);
  EXPECT_NE(written.find("\\chapter*{Hello}"), std::string::npos);

  // Ours: rewritten.
  fileBackendOf(markdown)->editText(hxc::Range(2, 5), "Again");
  ASSERT_TRUE(markdown->createTexTranslation());
  EXPECT_NE(test::readFile(folder.path("notes.tex")).find("\\chapter*{Again}"), std::string::npos);

  // A hand-written Latin-1 file of the same name is kept, byte for byte.
  std::string const handWritten = "\\documentclass{article}\\begin{document}Caf\xE9\\end{document}\n";
  test::writeFile(folder.path("notes.tex"), handWritten);
  EXPECT_FALSE(markdown->createTexTranslation());
  EXPECT_EQ(test::readFile(folder.path("notes.tex")), handWritten);
  EXPECT_TRUE(test::runMainLoopUntil([&] { return presenter.presenter->shownCount() == 1; }));
  EXPECT_EQ(presenter.presenter->shown[0].title, "Zendri");
  EXPECT_EQ(presenter.presenter->shown[0].text,
            "Can't typeset notes.md. The autogenerated notes.tex already exists, and cannot be overwritten.");

  // LaTeX needs no translation; plain text gets its article. An R script's typeset path is the
  // script itself, which its translation must never replace.
  EXPECT_TRUE(openDocumentFile(folder.path("main.tex"), "x")->createTexTranslation());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(openDocumentFile(folder.path("script.R"), "x <- 1")->createTexTranslation());
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::readFile(folder.path("script.R")), "x <- 1");
  ASSERT_TRUE(openDocumentFile(folder.path("read.txt"), "")->createTexTranslation());
  EXPECT_NE(test::readFile(folder.path("read.tex"))
                .find("\\documentclass{article}\n\\usepackage[utf8]{inputenc}\n\\begin{document}\n\n\\end{document}"),
            std::string::npos);

  // A write that fails is reported, not taken for done.
  std::filesystem::create_directories(folder.path("blocked.tex"));
  auto blocked = openDocumentFile(folder.path("blocked.md"), "text");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(blocked->createTexTranslation());
  (void)testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace zd
