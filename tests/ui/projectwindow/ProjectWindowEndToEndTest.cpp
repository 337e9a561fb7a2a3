// The application end to end on the bundled example project, with synthesised input: the
// project opens through the document controller into its project window; text typed into the
// source reaches the document; a typeset with our own engine puts the new text into the PDF
// the viewer shows; a Ctrl-click on a line of the page puts the caret on the source line that
// made it; a click on an outline entry moves the editor and the viewer to that section.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "core/display/SyncDatabase.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXDocumentController.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/viewer/ZDOSXDisplayablePageView.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

// The example project of the source tree (the tests run in the build folder).
std::filesystem::path endToEndExampleProject() {
  std::filesystem::path const here = std::filesystem::absolute(__FILE__).parent_path();
  return std::filesystem::weakly_canonical(here / ".." / ".." / ".." / "examples" / "project");
}

int64_t endToEndLineOf(QString const& text, QString const& needle) {
  int const at = text.indexOf(needle);
  return at < 0 ? -1 : text.left(at).count(QLatin1Char('\n')) + 1;
}

int64_t endToEndCaretLine(ZDOSXProjectWindowController& controller) {
  auto* view = controller.zdWindow()->editor()->textView();
  return view->toPlainText().left(view->textCursor().position()).count(QLatin1Char('\n')) + 1;
}

TEST(ProjectWindowEndToEnd, TypeTypesetAndJumpBothWaysInTheExampleProject) {
  auto const source = endToEndExampleProject();
  ASSERT_TRUE(std::filesystem::exists(source / "main.tex")) << source;
  QTemporaryDir folder;
  std::filesystem::copy(source, std::filesystem::path(folder.path().toStdString()) / "project",
                        std::filesystem::copy_options::recursive);
  QString const main = folder.filePath("project/main.tex");

  hxc::UserDefaults defaults(hxc::String(folder.filePath("defaults.json").toStdString()));
  ZDOSXAppDelegate::Options options;
  options.autosaveFolder = folder.filePath("Autosave");
  options.defaults = &defaults;
  options.redirectLogs = false;
  options.backgroundTasks = false;
  options.installAlertRunner = false;
  options.showOrganiser = false;
  auto delegate = std::make_shared<ZDOSXAppDelegate>(options);
  delegate->init();
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  zd::Settings::sharedSettings()->setOsxUseSingleClickToSyncPDFToEditor(false);

  // Open: through the document controller, as the File menu does.
  std::shared_ptr<ZDOSXProjectWindowController> controller;
  ZDOSXProjectWindowController::setWindowCreatedObserver(
      [&](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
  delegate->documentController()->openDocumentWithContentsOfPath(main, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller != nullptr; }, 20000));
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  auto workspace = controller->workspaceController();
  auto* window = controller->zdWindow();
  window->resize(1200, 800);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 5000));
  auto* editor = window->editor();
  auto* text = editor->textView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains("\\section{Conclusion}"); }, 10000));
  auto settings = workspace->typesetSettings();
  settings->groupChanges([&] {
    settings->setAutosenseRequirementsOn(false);
    auto params = settings->params();
    params->setBehaviour(zd::TypesetBehaviourManual);
    params->setLocation(zd::TypesetLocationLocal);
    params->setFormat(zd::TypesetFormatLatex);
    params->setTypesetEngine(zd::TypesetEngineZendriTeX);
  });

  // Type at the end of the conclusion's paragraph.
  QString const anchor = QStringLiteral("pages follow the source.");
  int const at = text->toPlainText().indexOf(anchor);
  ASSERT_GE(at, 0);
  QTextCursor cursor = text->textCursor();
  cursor.setPosition(at + anchor.size());
  text->setTextCursor(cursor);
  text->setFocus();
  QTest::keyClicks(text, QStringLiteral(" Typed in the window."));
  EXPECT_NE(workspace->rootDocumentModel()->contents().getStdString().find("source. Typed in the window."),
            std::string::npos);

  // Typeset with our engine: the viewer shows the PDF, which holds the typed text.
  auto* views = window->pdfViews();
  auto const typesetDone = [&] {
    auto typesetter = workspace->typesetController();
    return controller->shownLog() != nullptr && typesetter && !typesetter->typesetInProgress() &&
           views->primaryPDFView()->displayingDocument();
  };
  controller->typesetMenuItemSelected();
  ASSERT_TRUE(QTest::qWaitFor(typesetDone, 120000));
  QString pdf;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        pdf = QString::fromStdString(workspace->associatedPDFPathIfExists().getStdString());
        return !pdf.isEmpty();
      },
      120000))
      << "the PDF is written beside the root";
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_TRUE(pdftotext.waitForFinished(30000));
  QString const pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
  EXPECT_TRUE(pages.contains("Typed in the window.")) << pages.toStdString();

  // Ctrl-click where the page shows the conclusion's paragraph: the caret goes to its line.
  QString const shownSource = text->toPlainText();
  int64_t const paragraphLine = endToEndLineOf(shownSource, QStringLiteral("Edit any paragraph"));
  auto database = workspace->syncController() ? workspace->syncController()->syncDatabase() : nullptr;
  ASSERT_NE(database, nullptr);
  auto const found = database->getPDFSyncInformation(hxc::String(main.toStdString()), paragraphLine, 0);
  ASSERT_EQ(found.status, zd::ESyncLookupStatus::found);
  auto* display = views->primaryPDFView()->displayView();
  views->syncJump(found.position, false);
  ZDOSXDisplayablePageView* page = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto const& [key, view] : display->pageViews()) {
          if (view->page() && view->page()->pageNumber() == found.position.page + 1) {
            page = view;
          }
        }
        return page != nullptr;
      },
      10000));
  hxc::Rect const box = found.position.rect;
  QPointF const onView =
      page->pointToQt(page->pagePointOnView(hxc::Point(box.origin.x + 4, box.origin.y + box.size.height / 2)));
  // The caret starts elsewhere.
  cursor.setPosition(0);
  text->setTextCursor(cursor);
  QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, onView.toPoint());
  ASSERT_TRUE(QTest::qWaitFor([&] { return endToEndCaretLine(*controller) != 1; }, 5000));
  EXPECT_NEAR(static_cast<double>(endToEndCaretLine(*controller)), static_cast<double>(paragraphLine), 1.0);

  // A click on the outline's "Typesetting" entry: the editor's caret goes to its heading and the
  // viewer to its page place.
  window->setOutlineVisible(true);
  auto* structure = window->sidebar()->contentsView()->structureView();
  auto* outline = structure->table()->underlyingOutlineView();
  int64_t row = -1;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (size_t i = 0; i < outline->numberOfRows(); ++i) {
          if (outline->itemAtRow(i)->primaryCell()->title() == QStringLiteral("Typesetting")) {
            row = static_cast<int64_t>(i);
            return true;
          }
        }
        return false;
      },
      10000));
  // The viewer starts on the last page; the entry's section is on the first.
  display->jumpToPage(1);
  QTest::qWait(100);
  auto const viewerBefore = views->currentInterpolatedPagePosition();
  outline->scrollRowToVisible(static_cast<size_t>(row));
  QTest::mouseClick(outline, Qt::LeftButton, {},
                    QPoint(80, static_cast<int>(outline->topOfRow(static_cast<size_t>(row)) - outline->scrollOffset() + 8)));
  int64_t const typesettingLine = endToEndLineOf(text->toPlainText(), QStringLiteral("\\section{Typesetting}"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return endToEndCaretLine(*controller) == typesettingLine; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        auto const now = views->currentInterpolatedPagePosition();
        return now.page < viewerBefore.page ||
               (now.page == viewerBefore.page && now.rect.origin.y != viewerBefore.rect.origin.y);
      },
      5000))
      << "the viewer moves back to the section";

  // Close the project; the window goes with it.
  controller->performClose();
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->workspaceController() == nullptr; }, 20000));
  EXPECT_FALSE(window->isVisible());
  ZDOSXDocumentController::setSharedDocumentController(nullptr);
  zd::AppController::thisApplication()->registerDisplay(nullptr);
}

} // namespace
