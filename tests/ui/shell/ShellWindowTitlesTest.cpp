// The names of project windows and of the Recent Documents menu's entries, in the program its own
// start-up made: two projects whose roots share a name show their folders, and a window's title
// goes back to the bare name once the other project has closed.
//
// Regression: two projects' windows were both titled "main.tex", and Recent Documents showed two
// "main.tex" with nothing to tell them apart.
#include <filesystem>

#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"

namespace {

class ShellWindowTitles : public ShellProjectWindowFixture {
protected:
  [[nodiscard]] QStringList recentEntries() const {
    QMenu* recent = menus->item("openRecentMenuItem")->menu();
    emit recent->aboutToShow();
    QStringList names;
    for (QAction* each : recent->actions()) {
      if (!each->isSeparator() && !each->data().toString().isEmpty()) names << each->text();
    }
    emit recent->aboutToHide();
    return names;
  }
};

TEST_F(ShellWindowTitles, TwoRootsOfOneNameShowTheirFoldersInTitlesAndRecentDocuments) {
  EXPECT_EQ(window->windowTitle().toStdString(), "main.tex");
  std::filesystem::copy(folder.filePath("project").toStdString(), folder.filePath("second").toStdString(),
                        std::filesystem::copy_options::recursive);
  std::shared_ptr<ZDOSXProjectWindowController> second;
  ZDOSXProjectWindowController::setWindowCreatedObserver(
      [&](ZDOSXProjectWindowController& made) { second = made.shared_from_this(); });
  delegate->documentController()->openDocumentWithContentsOfPath(folder.filePath("second/main.tex"), {});
  bool const opened = QTest::qWaitFor([&] { return second != nullptr && second->zdWindow()->isVisible(); }, 20000);
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  ASSERT_TRUE(opened);

  EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == QStringLiteral("main.tex \u2014 project"); }, 5000))
      << window->windowTitle().toStdString();
  EXPECT_EQ(second->zdWindow()->windowTitle().toStdString(), "main.tex \u2014 second");
  QStringList const recent = recentEntries();
  EXPECT_TRUE(recent.contains(QStringLiteral("main.tex \u2014 project"))) << recent.join(" | ").toStdString();
  EXPECT_TRUE(recent.contains(QStringLiteral("main.tex \u2014 second"))) << recent.join(" | ").toStdString();

  second->performClose();
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->workspaceController() == nullptr; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == QStringLiteral("main.tex"); }, 5000))
      << "the clash has ended: " << window->windowTitle().toStdString();
}

// Regression: two new documents were both "Untitled", in their titles and the Window menu.
class ShellUntitledTitles : public ZendriApplicationFixture {};

TEST_F(ShellUntitledTitles, NewDocumentsAreNumberedAndANumberLetGoIsTakenAgain) {
  launch();
  auto* first = newDocument();
  ASSERT_NE(first, nullptr);
  auto* second = newDocument();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return first->zdWindow()->windowTitle() == QStringLiteral("Untitled"); }, 5000))
      << first->zdWindow()->windowTitle().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return second->zdWindow()->windowTitle() == QStringLiteral("Untitled 2"); }, 5000))
      << second->zdWindow()->windowTitle().toStdString();
  first->performClose();
  ASSERT_TRUE(QTest::qWaitFor([&] { return projectWindows().size() == 1; }, 20000));
  auto* third = newDocument();
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return third->zdWindow()->windowTitle() == QStringLiteral("Untitled"); }, 5000))
      << third->zdWindow()->windowTitle().toStdString();
  EXPECT_EQ(second->zdWindow()->windowTitle().toStdString(), "Untitled 2");
}

} // namespace
