// Typesetting a document that was never saved, in windows made by the program's own start-up: a
// new Markdown document from the File menu's templates, typeset with Ctrl+T through the TeX
// distribution, shows its pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QStandardPaths>
#include <QTest>
#include <functional>

#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/TypesetVocabulary.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXMainMenuManager.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

class ZendriUntitledTypesetting : public ZendriApplicationFixture {
protected:
  // The File menu's New from Template item of that title, chosen; the new window.
  ZDOSXProjectWindowController* newFromTemplate(QString const& title) {
    auto* menus = app->delegate()->mainMenuManager();
    QAction* chosen = nullptr;
    for (QAction* item : menus->allItems()) {
      if (item->text() == title) {
        chosen = item;
      }
    }
    if (!chosen) {
      ADD_FAILURE() << "no template " << title.toStdString();
      return nullptr;
    }
    size_t const before = projectWindows().size();
    chosen->trigger();
    return waitForNewProjectWindow(before);
  }
};

// Regression: File > New and the Blank LaTeX template opened with "Emergency stop." in the
// issues and the notice of a fatal error over the pages: the live run typeset the empty text.
// An empty document shows no issue and no notice; once it has text, its run shows what it finds.
TEST_F(ZendriUntitledTypesetting, ANewOrBlankDocumentShowsNoErrorUntilItHasText) {
  launch();
  ASSERT_TRUE(app);
  struct Case {
    char const* what;
    std::function<ZDOSXProjectWindowController*()> open;
  };
  std::vector<Case> const cases = {
      {"File > New", [&] { return newDocument(); }},
      {"Blank LaTeX Document", [&] { return newFromTemplate(QStringLiteral("Blank LaTeX Document")); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    auto* window = each.open();
    ASSERT_NE(window, nullptr);
    auto* pane = window->zdWindow()->pdfViews()->primaryPDFView();
    // The opening's run (live with our engine) is answered with a log: it lists nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->shownLog() != nullptr; }, 60000)) << "no log shown";
    EXPECT_TRUE(window->shownLog()->errors().empty()) << window->shownLog()->errors().front()->text().getStdString();
    EXPECT_TRUE(window->shownLog()->nonErrors().empty());
    EXPECT_EQ(pane->noticeText(), QString());
    // Text that is not yet a document: its run reports it.
    auto const empty = window->shownLog();
    typeAtEnd(*window, QStringLiteral("Words."));
    pressKey(*window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->shownLog() != empty && !window->shownLog()->errors().empty(); }, 60000))
        << "the text's run shows its errors";
  }
}

// Ctrl+T on an untitled Markdown document did nothing: before a distribution's run the root's
// LaTeX translation was to be written beside the document, which has no folder yet, so the run
// was never started. The run typesets the copy in the project's temporary folder instead.
TEST_F(ZendriUntitledTypesetting, CtrlTOnAnUntitledMarkdownDocumentShowsItsPages) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdflatex")).isEmpty()) {
    GTEST_SKIP() << "no pdflatex";
  }
  launch();
  ASSERT_TRUE(app);
  auto* window = newFromTemplate(QStringLiteral("Blank Markdown Document"));
  ASSERT_NE(window, nullptr);
  auto workspace = window->workspaceController();
  ASSERT_NE(workspace, nullptr);
  // The distribution's route, whatever the machine's sensing would choose.
  auto params = workspace->typesetSettings()->params();
  params->setBehaviour(zd::TypesetBehaviourManual);
  params->setTypesetEngine(zd::TypesetEnginePdf);
  typeAtEnd(*window, QStringLiteral("Words from an untitled Markdown document."));
  pressKey(*window, Qt::Key_T, Qt::ControlModifier);
  auto* views = window->zdWindow()->pdfViews();
  EXPECT_TRUE(QTest::qWaitFor([&] { return views->primaryPDFView()->displayingDocument(); }, 60000))
      << "the run's pages are shown";
}

} // namespace
