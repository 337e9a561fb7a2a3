// The application end to end on the bundled example project, with synthesised input: the
// project opens through the document controller into its project window; text typed into the
// source reaches the document; a typeset with our own engine puts the new text into the PDF
// the viewer shows; a Ctrl-click on a line of the page puts the caret on the source line that
// made it; a click on an outline entry moves the editor and the viewer to that section. Typing
// with live typesetting on brings the new word onto the shown pages by itself; the distribution
// chosen in the configuration sheet (opened from the typeset bar) typesets with pdflatex.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "core/display/SyncDatabase.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/parser/SubfilePool.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "tests/common/TestSupport.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/projectwindow/ZDOSXTypesetConfigSheet.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/viewer/ZDOSXDisplayablePageView.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

int64_t endToEndLineOf(QString const& text, QString const& needle) {
  int const at = text.indexOf(needle);
  return at < 0 ? -1 : text.left(at).count(QLatin1Char('\n')) + 1;
}

int64_t endToEndCaretLine(ZDOSXProjectWindowController& controller) {
  auto* view = controller.zdWindow()->editor()->textView();
  return view->toPlainText().left(view->textCursor().position()).count(QLatin1Char('\n')) + 1;
}

// The example project copied into a scratch folder and opened through the document controller,
// as the File menu does, in its project window shown offscreen; closed again afterwards.
class ProjectWindowEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    auto const source = hxc::test::exampleProjectFolder();
    ASSERT_TRUE(std::filesystem::exists(source / "main.tex")) << source;
    ASSERT_TRUE(folder.isValid());
    std::filesystem::copy(source, std::filesystem::path(folder.path().toStdString()) / "project",
                          std::filesystem::copy_options::recursive);
    main = folder.filePath("project/main.tex");

    defaults = std::make_unique<hxc::UserDefaults>(hxc::String(folder.filePath("defaults.json").toStdString()));
    // A save that fails fails the case; it must not wait for an answer nobody gives.
    ZDOSXDocument::setSaveFailureQuestion([](QString const& name, QString const& problem) {
      ADD_FAILURE() << "saving " << name.toStdString() << " failed: " << problem.toStdString();
      return true;
    });
    ZDOSXAppDelegate::Options options;
    options.autosaveFolder = folder.filePath("Autosave");
    options.defaults = defaults.get();
    options.redirectLogs = false;
    options.backgroundTasks = false;
    options.installAlertRunner = false;
    options.showOrganiser = false;
    delegate = std::make_shared<ZDOSXAppDelegate>(options);
    delegate->init();
    application = std::make_unique<zdui::appkit::Application>();
    delegate->applicationDidFinishLaunching(*application);
    zd::Settings::sharedSettings()->setOsxUseSingleClickToSyncPDFToEditor(false);

    ZDOSXProjectWindowController::setWindowCreatedObserver(
        [this](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
    delegate->documentController()->openDocumentWithContentsOfPath(main, {});
    bool const opened = QTest::qWaitFor([&] { return controller != nullptr; }, 20000);
    ZDOSXProjectWindowController::setWindowCreatedObserver({});
    ASSERT_TRUE(opened);
    workspace = controller->workspaceController();
    window = controller->zdWindow();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 5000));
    text = window->editor()->textView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains("\\section{Conclusion}"); }, 10000));
  }

  void TearDown() override {
    if (controller && controller->workspaceController()) {
      controller->performClose();
      EXPECT_TRUE(QTest::qWaitFor([&] { return controller->workspaceController() == nullptr; }, 20000));
      EXPECT_FALSE(window->isVisible());
    }
    // Closing the window saves its documents on the write queue; the scratch folder goes with
    // the fixture, so the case ends only once they are written and closed.
    if (delegate && delegate->documentController()) {
      bool const closed =
          QTest::qWaitFor([&] { return delegate->documentController()->documents().empty(); }, 20000);
      EXPECT_TRUE(closed);
      if (closed) {
        ZDOSXDocument::setSaveFailureQuestion({});
      }
    }
    ZDOSXDocumentController::setSharedDocumentController(nullptr);
    zd::SubfilePool::setDocumentOpener(nullptr); // the opener over the document controller
    zd::AppController::thisApplication()->registerDisplay(nullptr);
  }

  // One grouped change of the project's typeset settings.
  void editTypesetSettings(std::function<void(zd::TypesetSettings&, zd::TypesetParams&)> const& edit) {
    auto settings = workspace->typesetSettings();
    settings->groupChanges([&] { edit(*settings, *settings->params()); });
  }

  // Synthesised keys typed into the source just after the anchor; false without the anchor.
  bool typeAfter(QString const& anchor, QString const& typed) {
    int const at = text->toPlainText().indexOf(anchor);
    if (at < 0) {
      return false;
    }
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(at + static_cast<int>(anchor.size()));
    text->setTextCursor(cursor);
    text->setFocus();
    QTest::keyClicks(text, typed);
    return true;
  }

  // A typeset from the Typeset menu, run to its end: the PDF written beside the root (empty
  // when none came).
  QString typesetToPDF() {
    auto* views = window->pdfViews();
    controller->typesetMenuItemSelected();
    if (!QTest::qWaitFor(
            [&] {
              auto typesetter = workspace->typesetController();
              return controller->shownLog() != nullptr && typesetter && !typesetter->typesetInProgress() &&
                     views->primaryPDFView()->displayingDocument();
            },
            120000)) {
      return {};
    }
    QString pdf;
    (void)QTest::qWaitFor(
        [&] {
          pdf = QString::fromStdString(workspace->associatedPDFPathIfExists().getStdString());
          return !pdf.isEmpty();
        },
        120000);
    return pdf;
  }

  // What a tool of the distribution prints about a file (pdftotext, pdfinfo).
  static QString endToEndToolOutput(QString const& tool, QStringList const& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000)) {
      return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  // The characters of the pages the main viewer shows, in page order, without spaces or
  // hyphens (so that a word broken across lines still reads whole).
  QString displayedCharacters() const {
    auto document = window->pdfViews()->primaryPDFView()->displayView()->displayedDocument();
    QString characters;
    if (!document) {
      return characters;
    }
    for (uint64_t index = 1; index <= document->numberOfPages(); ++index) {
      auto page = document->pageAtIndex(index);
      auto information = page ? page->characterInformation() : nullptr;
      for (uint64_t i = 0; information && i < information->numberOfCharacters(); ++i) {
        char32_t const code = information->characterAtIndex(i);
        if (code > 0x20 && code != U'-') {
          characters += QString::fromUcs4(&code, 1);
        }
      }
    }
    return characters;
  }

  QTemporaryDir folder;
  QString main;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXAppDelegate> delegate;
  std::unique_ptr<zdui::appkit::Application> application;
  std::shared_ptr<ZDOSXProjectWindowController> controller;
  std::shared_ptr<zd::WorkspaceController> workspace;
  ZDOSXProjectWindow* window = nullptr;
  zd::ZDOSXTextView* text = nullptr;
};

TEST_F(ProjectWindowEndToEnd, TypeTypesetAndJumpBothWaysInTheExampleProject) {
  editTypesetSettings([](zd::TypesetSettings& settings, zd::TypesetParams& params) {
    settings.setAutosenseRequirementsOn(false);
    params.setBehaviour(zd::TypesetBehaviourManual);
    params.setLocation(zd::TypesetLocationLocal);
    params.setFormat(zd::TypesetFormatLatex);
    params.setTypesetEngine(zd::TypesetEngineZendriTeX);
  });

  // Type at the end of the conclusion's paragraph.
  ASSERT_TRUE(typeAfter(QStringLiteral("pages follow the source."), QStringLiteral(" Typed in the window.")));
  EXPECT_NE(workspace->rootDocumentModel()->contents().getStdString().find("source. Typed in the window."),
            std::string::npos);

  // Typeset with our engine: the viewer shows the PDF, which holds the typed text.
  auto* views = window->pdfViews();
  QString const pdf = typesetToPDF();
  ASSERT_FALSE(pdf.isEmpty()) << "the PDF is written beside the root";
  QString const pages = endToEndToolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
  EXPECT_TRUE(pages.contains("Typed in the window.")) << pages.toStdString();
  // The typeset saved first: the keys typed in the window are in the file on the disk.
  QFile saved(main);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("source. Typed in the window.")));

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
  QTextCursor cursor = text->textCursor();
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
}

// Live typesetting with our engine: a word typed into a paragraph reaches the pages the viewer
// shows with no typeset command.
TEST_F(ProjectWindowEndToEnd, LiveTypesettingShowsTypedWordOnThePage) {
  editTypesetSettings([](zd::TypesetSettings& settings, zd::TypesetParams& params) {
    settings.setAutosenseRequirementsOn(false);
    params.setBehaviour(zd::TypesetBehaviourLive);
    params.setLocation(zd::TypesetLocationLocal);
    params.setFormat(zd::TypesetFormatLatex);
    params.setTypesetEngine(zd::TypesetEngineZendriTeX);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
  // The first live pages come by themselves.
  ASSERT_TRUE(QTest::qWaitFor([&] { return displayedCharacters().contains(QStringLiteral("AWalkThroughZendri")); }, 60000))
      << displayedCharacters().toStdString();
  EXPECT_FALSE(displayedCharacters().contains(QStringLiteral("Quokkaberries")));

  // A word typed into the introduction's first paragraph, on the page in view.
  ASSERT_TRUE(typeAfter(QStringLiteral("scrolls both sides."), QStringLiteral(" Quokkaberries ripen here.")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return displayedCharacters().contains(QStringLiteral("Quokkaberriesripenhere.")); }, 60000))
      << displayedCharacters().toStdString();
  EXPECT_EQ(workspace->typesetSettings()->params()->behaviour(), zd::TypesetBehaviourLive) << "still live";
}

// The traditional route chosen in the configuration sheet, opened from the typeset bar: the
// project, typesetting live, is typeset by pdflatex of the installed distribution.
TEST_F(ProjectWindowEndToEnd, ExternalDistributionChosenInTheSheetTypesetsWithPdflatex) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdflatex")).isEmpty()) {
    GTEST_SKIP() << "pdflatex is not installed";
  }
  editTypesetSettings([](zd::TypesetSettings& settings, zd::TypesetParams& params) {
    settings.setAutosenseRequirementsOn(true);
    params.setBehaviour(zd::TypesetBehaviourLive);
    params.setLocation(zd::TypesetLocationLocal);
  });

  // The bar's settings button begins the sheet on the window.
  auto* bar = window->projectToolbar()->typesetBar();
  ASSERT_NE(bar, nullptr);
  auto presenter = controller->typesetConfigSheetPresenter();
  ASSERT_NE(presenter, nullptr);
  QTest::mouseClick(bar->settingsView()->button(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->currentlyShowing(); }, 5000));
  auto* sheet = presenter->sheet();
  EXPECT_EQ(sheet->sheetParent(), window->window());
  EXPECT_TRUE(sheet->live());

  // A click on the radio button's indicator chooses the distribution; the sensed engine becomes pdfLaTeX.
  auto* external = sheet->externalTypesetterRadioButton()->button();
  QTest::mouseClick(external, Qt::LeftButton, {}, QPoint(8, external->height() / 2));
  EXPECT_TRUE(sheet->externalTypesetterRadioButton()->state());
  EXPECT_EQ(workspace->typesetSettings()->params()->behaviour(), zd::TypesetBehaviourManual);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto configuration = workspace->currentTypesetConfiguration();
        return configuration && configuration->params()->typesetEngine() == zd::TypesetEnginePdf;
      },
      10000));
  QTest::mouseClick(sheet->closeButton()->button(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter->currentlyShowing(); }, 5000));

  ASSERT_TRUE(typeAfter(QStringLiteral("pages follow the source."), QStringLiteral(" Made by the distribution.")));
  QString const pdf = typesetToPDF();
  ASSERT_FALSE(pdf.isEmpty()) << "the PDF is written beside the root";
  QString const info = endToEndToolOutput(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QStringLiteral("pdfTeX"))) << info.toStdString();
  QString const pages = endToEndToolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
  EXPECT_TRUE(pages.contains("Made by the distribution.")) << pages.toStdString();
  EXPECT_TRUE(pages.contains("A Walk Through Zendri")) << pages.toStdString();
}

} // namespace
