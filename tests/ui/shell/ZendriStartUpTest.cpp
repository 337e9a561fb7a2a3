// The program's own start-up (ZendriApplication, what `zendri` runs), offscreen: what the
// command line opens, and what a launch with a path that names nothing answers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <cstring>

#include "common/platform/MemoryAllocator.h"
#include "common/system/AppFolders.h"
#include "platform/appkit/DocumentController.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/settings/Settings.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/organiser/ZDOSXOrganiserAccountPane.h"
#include "ui/organiser/ZDOSXOrganiserPanes.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/shell/ZDOSXMainMenuManager.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace {

class ZendriStartUp : public ZendriApplicationFixture {};

// Regressions: a relative path on the command line opened only the Organiser (it was dropped as
// not absolute), and a path that does not exist did nothing and ended with status 0.
TEST_F(ZendriStartUp, TheCommandLineOpensWhatItNamesAndRefusesWhatDoesNotExist) {
  QString const main = copyExampleProject();
  QString const previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  struct Case {
    char const* name;
    QStringList arguments;
    ZendriApplication::Launch expected;
  };
  Case const refused[] = {
      {"a missing absolute path", {folder.filePath("nothing-here.tex")}, ZendriApplication::Launch::nothingToOpen},
      {"a missing relative path", {"project/nothing-here.tex"}, ZendriApplication::Launch::nothingToOpen},
      {"a link of another scheme", {"mailto:someone@example.org"}, ZendriApplication::Launch::nothingToOpen},
  };
  for (auto const& c : refused) {
    SCOPED_TRACE(c.name);
    ZendriApplication refusing(ZendriApplication::testOptions(folder.path(), defaults.get()));
    EXPECT_EQ(refusing.launch(c.arguments), c.expected);
    EXPECT_EQ(refusing.delegate(), nullptr); // nothing was started
  }
  auto const read = ZendriApplication::readArguments({"project/main.tex", "gone.tex", "zendri://newdocument/x"},
                                                     folder.path());
  EXPECT_EQ(read.paths, QStringList{main});
  EXPECT_EQ(read.missing, QStringList{"gone.tex"});
  EXPECT_EQ(read.links, QStringList{"zendri://newdocument/x"});

  // A relative path and a missing one: the project opens, the Organiser does not show.
  launch({"project/main.tex", "gone.tex"});
  QDir::setCurrent(previous);
  ASSERT_TRUE(QTest::qWaitFor([&] { return projectWindowFor(main) != nullptr; }, 20000));
  auto* organiser = app->delegate()->organiserManager()->organiser();
  EXPECT_TRUE(organiser == nullptr || !organiser->window()->isVisible());
}

// Opening a file that an open project holds goes to that project (whose window is asked to
// come forward; the offscreen platform does not move the activation, the desktop does): its
// editor shows the file when it showed another of the project's files, and no window is made.
TEST_F(ZendriStartUp, OpeningAFileAProjectHoldsShowsItInThatProject) {
  QString const main = copyExampleProject();
  auto* project = openProject(main);
  ASSERT_NE(project, nullptr);
  QString const chapter = folder.filePath("project/chapters/typesetting.tex");
  QByteArray const chapterText = readFile(chapter);
  auto* other = openProject(writeFile("notes/other.tex", "\\documentclass{article}\n\\begin{document}\nOther.\n\\end{document}\n"));
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(projectWindows().size(), 2u);

  // The chapter, read by the project but not shown.
  app->delegate()->openURLs({QUrl::fromLocalFile(chapter)});
  EXPECT_TRUE(QTest::qWaitFor([&] { return textView(*project)->toPlainText().toUtf8() == chapterText; }, 10000));
  EXPECT_EQ(projectWindows().size(), 2u);
  EXPECT_TRUE(textView(*other)->toPlainText().contains("Other."));

  // Shown already: nothing new is made, the project keeps showing it.
  app->delegate()->openURLs({QUrl::fromLocalFile(chapter)});
  QTest::qWait(300);
  EXPECT_EQ(projectWindows().size(), 2u);
  EXPECT_EQ(textView(*project)->toPlainText().toUtf8(), chapterText);
}

// Regression: a window's place and size reached the project's record only when the window was
// closed, so after quitting (or a kill) a reopened project came back at the default frame.
TEST_F(ZendriStartUp, AnOpenWindowsFrameIsKeptInItsProjectRecordWhileItIsOpen) {
  QString const main = copyExampleProject();
  auto* project = openProject(main);
  ASSERT_NE(project, nullptr);
  auto* window = project->zdWindow();
  hxc::Rect const moved(hxc::Point(70, 90), hxc::Size(980, 640));
  window->setWindowFrame(moved);
  hxc::Rect const frame = window->frame();
  auto const record = project->workspaceController()->workspace();
  ASSERT_NE(record, nullptr);
  // Within the session's beat, and on disk: a killed process leaves it there.
  EXPECT_TRUE(QTest::qWaitFor([&] { return record->osxWindowRect() == frame; }, 5000));
  QString const recordPath = QString::fromStdString(record->cachePath().getStdString());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        auto const stored = QJsonDocument::fromJson(readFile(recordPath)).object().value("osx_window_rect").toObject();
        return stored.value("w").toDouble() == frame.size.width && stored.value("x").toDouble() == frame.origin.x;
      },
      5000))
      << readFile(recordPath).left(400).toStdString();
}

// A cloud project's working copy as an earlier version left it: its root's file in the account
// cache's working files, and the project cache's index naming the project "Shared Paper". Gone
// once the test ends.
class ZendriCloudWorkingCopy : public ZendriApplicationFixture {
protected:
  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    account = QString::fromStdString(hxc::baseWebappCacheDirectory().getStdString()) + "/u42zdtest";
    QDir(account).removeRecursively();
    root = account + "/projects/temporary_files/p1003/root.tex";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(root).path()));
    QFile file(root);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\\documentclass{article}\n\\begin{document}\nA working copy.\n\\end{document}\n");
    file.close();
    QFile index(account + "/projects/index.json");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(R"({"projects": [{"pub_id": "p1002", "title": "Other"}, {"pub_id": "p1003", "title": "Shared Paper"}]})");
  }
  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    QDir(account).removeRecursively();
  }
  // The Organiser's account pane's text over the sign-in fields, once it shows ("" otherwise).
  [[nodiscard]] QString accountPaneText() const {
    auto* organisers = app->delegate()->organiserManager();
    auto* organiser = organisers ? organisers->organiser() : nullptr;
    if (!organiser || !organiser->window()->isVisible() || !organiser->window()->leftPane()->accountPane()) {
      return QString();
    }
    return organiser->window()->leftPane()->accountPane()->introText();
  }

  QString account;
  QString root;
};

// Regression: a session stored by an earlier version names a cloud project by its working copy's
// root, and the next launch opened that copy as a local file, whose edits nothing sends. It is
// the cloud project: the Organiser says it waits for the sign-in, no window shows the copy, and
// the session keeps it as the cloud project from then on.
TEST_F(ZendriCloudWorkingCopy, ASessionKeptByAnEarlierVersionWaitsForTheSignInAsTheCloudProject) {
  defaults->setString(ZDOSXAppDelegate::kOpenProjectsKey, hxc::String(root.toStdString()));
  launch();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return accountPaneText().contains("\u201CShared Paper\u201D was open when Zendri last ended. Sign in to open it again."); },
      10000))
      << accountPaneText().toStdString();
  EXPECT_TRUE(projectWindows().empty()) << "the working copy opened as a local file";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return defaults->stringForKey(ZDOSXAppDelegate::kOpenCloudProjectsKey) == hxc::String("u42zdtest\tp1003\tShared Paper") &&
               defaults->stringForKey(ZDOSXAppDelegate::kOpenProjectsKey).length() == 0;
      },
      10000))
      << defaults->stringForKey(ZDOSXAppDelegate::kOpenProjectsKey).getStdString();
}

// Regression: File > Recent Documents lists a cloud project by its working copy's root, and
// choosing it before signing in opened the copy as a local file. Nothing opens; the Organiser
// says it is a cloud project to sign in for.
TEST_F(ZendriCloudWorkingCopy, ARecentCloudDocumentChosenBeforeTheSignInSaysWhyItDoesNotOpen) {
  defaults->setString(zdui::appkit::DocumentController::kRecentDocumentsKey, hxc::String(root.toStdString()));
  auto* window = openProject(copyExampleProject());
  ASSERT_NE(window, nullptr);
  QMenu* recent = app->delegate()->mainMenuManager()->item("openRecentMenuItem")->menu();
  ASSERT_NE(recent, nullptr);
  emit recent->aboutToShow(); // the menu lists the recent documents as it opens
  QAction* cloud = nullptr;
  for (QAction* each : recent->actions()) {
    if (each->data().toString() == root) cloud = each;
  }
  ASSERT_NE(cloud, nullptr) << "the recent documents: "
                            << app->delegate()->documentController()->recentDocumentPaths().join(", ").toStdString();
  cloud->trigger();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return accountPaneText().contains("\u201CShared Paper\u201D is a cloud project. Sign in to open it."); }, 10000))
      << accountPaneText().toStdString();
  QTest::qWait(0);
  EXPECT_EQ(projectWindowFor(root), nullptr) << "the working copy opened as a local file";
  EXPECT_EQ(projectWindows().size(), 1u);
}

// Regression: a cloud project's file, which its session writes in UTF-8, was read and written in
// the encoding the user prefers: with ISO Latin 1, "é" read as "Ã©", and a newly typed "é" was
// written in Latin 1. It is read and written in UTF-8 whatever the preference; a file of the
// disk still follows the preference.
TEST_F(ZendriCloudWorkingCopy, ACloudFileIsReadAndWrittenInUTF8WhateverTheEncodingPreferred) {
  launch();
  auto const settings = zd::Settings::sharedSettings();
  ASSERT_NE(settings, nullptr);
  hxc::PlatformEncoding const before = settings->extendedEncoding();
  settings->setExtendedEncoding(0x0201); // ISO Latin 1
  struct Case {
    QString path;
    QByteArray bytes; // "Café" as the file holds it
    QByteArray typed; // the same file once "Crème" is added
  };
  QString const local = writeFile("local.tex", "Caf\xE9");
  for (Case const& each : {Case{root, "Caf\xC3\xA9", "Caf\xC3\xA9 Cr\xC3\xA8me"}, Case{local, "Caf\xE9", "Caf\xE9 Cr\xE8me"}}) {
    SCOPED_TRACE(each.path.toStdString());
    QFile file(each.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(each.bytes);
    file.close();
    // Opened as a project opens its files (a cloud project's, once signed in).
    std::shared_ptr<ZDOSXDocument> document;
    app->delegate()->documentController()->openDocument(ZDOSXDocumentController::localItemForPath(each.path), std::nullopt,
                                                        [&](auto, auto opened) { document = opened; });
    ASSERT_NE(document, nullptr);
    auto const model = document->documentCommon()->model();
    EXPECT_EQ(model->contents(), hxc::String("Caf\u00E9"));
    model->setContents(hxc::String("Caf\u00E9 Cr\u00E8me"));
    QByteArray written;
    EXPECT_EQ(document->dataOfType(written), nullptr);
    EXPECT_EQ(written, each.typed);
    document->close();
  }
  settings->setExtendedEncoding(before);
}

// Regression: typing into a 2 MB document grew the process by tens of megabytes that no object
// held. The text encoded for each live run and the autosaves are blocks of megabytes made and
// freed on several threads; once the first of them had been freed, glibc took the next ones
// from the threads' arenas instead of mappings of their own, and kept them there when freed.
TEST_F(ZendriStartUp, TheProgramGivesAFreedBlockOfMegabytesBackAtOnce) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitiser's allocator is not glibc's";
#endif
#endif
  launch();
  constexpr uint64_t kBlock = 8 * hxc::kOwnMappingBlockBytes;
  for (int round = 0; round < 3; ++round) {
    hxc::AllocatorFigures const before = hxc::allocatorFigures();
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
    // Half the block: room for what the program's own threads free meanwhile.
    EXPECT_LT(hxc::allocatorFigures().freeHeldBytes, before.freeHeldBytes + kBlock / 2) << "round " << round;
  }
}

} // namespace
