// The project window's commands through its menus and their keys, in a window the application's
// start-up made: the pane shortcuts move the focus to the pane they show, Zoom In and Out change
// the PDF's scale (the hidden second keys too), the window commands (minimise, zoom, full screen,
// close) act on the window, Page Setup changes the shared print settings that printing the source
// starts from, printing the source uses the light theme's colours, the typeset button aborts a
// running typeset, a forced full typeset forgets the file hashes first, Close Tab closes the
// tab and then the window, the local build script is made and opened (in a window that never
// typesets it, shows no typesetting state nor asks for a typeset in its PDF pane, and says when
// its file is deleted), line endings are
// converted, the Organiser comes back from the File menu once closed and comes to the front from
// behind another window, a new project window opens
// off the last, a key that a text view would take for itself runs its menu command once, and a
// typeset that finds no TeX distribution opens the preferences on the distribution settings.
#include <QPageLayout>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/EditorTheme.h"
#include "core/workspace/Workspace.h"
#include "platform/appkit/PrintInfo.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/Window.h"
#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTypesetButton.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/editor/ZDTextFormatting.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/preferences/ZDOSXPreferencesTypesettingPane.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

using ShellWindowCommands = ShellProjectWindowFixture;

QKeySequence keys(char const* text) { return QKeySequence::fromString(QString::fromUtf8(text), QKeySequence::PortableText); }

TEST_F(ShellWindowCommands, PaneShortcutsMoveTheFocusAndZoomChangesThePDFsScale) {
  typesetByHandWithOurEngine();
  ASSERT_TRUE(typesetThroughTheMenu());
  auto* pdf = window->pdfViews()->primaryPDFView();
  QWidget* pages = pdf->displayView();

  // Editor Pane Only from the Workspace menu, then Ctrl+2: the editor alone, with the keys.
  for (bool const byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Ctrl+2" : "the menu");
    window->setCurrentMainViewLayout(1);
    focusOn(pages);
    if (byKey) {
      press(keys("Ctrl+2"));
    } else {
      ASSERT_TRUE(choose("editorPaneOnlyMenuItem"));
    }
    EXPECT_EQ(window->currentMainViewLayout(), 0);
    EXPECT_EQ(QApplication::focusWidget(), text);
  }
  // Ctrl+4: the output alone, with the keys; Ctrl+3 both again.
  press(keys("Ctrl+4"));
  EXPECT_EQ(window->currentMainViewLayout(), 2);
  EXPECT_EQ(QApplication::focusWidget(), pages);
  press(keys("Ctrl+3"));
  EXPECT_EQ(window->currentMainViewLayout(), 1);

  // Zoom In from the Window menu, then the keys: Ctrl++ (typed with Shift on most layouts),
  // the hidden Ctrl+=, and Ctrl+- back.
  focusOn(text);
  double scale = pdf->zoomScale();
  ASSERT_TRUE(choose("zoomInMenuItem"));
  EXPECT_GT(pdf->zoomScale(), scale);
  scale = pdf->zoomScale();
  QTest::keyClick(text, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_GT(pdf->zoomScale(), scale);
  scale = pdf->zoomScale();
  press(keys("Ctrl+="));
  EXPECT_GT(pdf->zoomScale(), scale);
  scale = pdf->zoomScale();
  press(keys("Ctrl+-"));
  EXPECT_LT(pdf->zoomScale(), scale);
}

TEST_F(ShellWindowCommands, WindowCommandsActOnTheWindow) {
  // The Window menu in the words of Linux desktops.
  EXPECT_EQ(menus->item("zoomMenuItem")->text(), "Maximize");
  EXPECT_EQ(menus->item("bringAllToFrontMenuItem")->text(), "Raise All Windows");
  focusOn(text);
  ASSERT_TRUE(choose("zoomMenuItem"));
  EXPECT_TRUE(window->isMaximized());
  ASSERT_TRUE(choose("zoomMenuItem"));
  EXPECT_FALSE(window->isMaximized());

  press(keys("F11"));
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_TRUE(window->isInFullScreenMode()) << "the style mask follows";
  ASSERT_TRUE(choose("toggleFullScreenMenuItem"));
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_FALSE(window->isInFullScreenMode());

  press(keys("Ctrl+M"));
  EXPECT_TRUE(window->isMinimized());
  window->showNormal();
  QApplication::setActiveWindow(window);

  // Bring All to Front keeps the front window in front.
  ASSERT_TRUE(choose("bringAllToFrontMenuItem"));
  EXPECT_EQ(QApplication::activeWindow(), window);

  // Close Window: the window closes and the project with it.
  focusOn(text);
  press(keys("Ctrl+Shift+W"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller->workspaceController() == nullptr; }, 20000));
  EXPECT_FALSE(window->isVisible());
}

// The editor shows a dark theme from the start (chosen before the project opens).
class ShellPrinting : public ShellProjectWindowFixture {
protected:
  void prepareProject(QString const&) override { zd::Settings::sharedSettings()->setEditorThemeType(zd::EditorThemeDefaultDark); }
  void TearDown() override {
    ShellProjectWindowFixture::TearDown();
    zd::Settings::sharedSettings()->setEditorThemeType(zd::EditorThemeAutomatic);
  }
};

TEST_F(ShellPrinting, PageSetupChangesTheSettingsTheSourcePrintsWithInTheLightTheme) {
  // Given back at the end: an invalid layout left behind would be what the next print starts from.
  QPageLayout const layoutBefore = zdui::appkit::PrintInfo::sharedPageLayout();
  zdui::appkit::PrintInfo::setPageLayoutRunner([](QPageLayout& layout, QWidget*) {
    layout.setOrientation(QPageLayout::Landscape);
    return true;
  });
  QPageLayout printedLayout;
  QString printedText;
  QColor printedSectionColour;
  ZDOSXProjectWindowController::Services services;
  services.printText = [&](QTextDocument& document, QPageLayout const& layout) {
    printedLayout = layout;
    printedText = document.toPlainText();
    QTextCursor cursor(&document);
    cursor.setPosition(static_cast<int>(printedText.indexOf(QStringLiteral("\\section"))) + 1);
    printedSectionColour = cursor.charFormat().foreground().color();
    return true;
  };
  ZDOSXProjectWindowController::setServices(services);

  focusOn(text);
  ASSERT_TRUE(choose("pageSetupMenuItem"));
  EXPECT_EQ(zdui::appkit::PrintInfo::sharedPageLayout().orientation(), QPageLayout::Landscape);
  ASSERT_TRUE(choose("printLatexSourceMenuItem"));
  EXPECT_EQ(printedText, text->toPlainText());
  EXPECT_EQ(printedLayout.orientation(), QPageLayout::Landscape) << "the print starts from Page Setup's settings";
  QMarginsF const margins = printedLayout.margins(QPageLayout::Point);
  EXPECT_EQ(margins, QMarginsF(72, 72, 72, 90));
  EXPECT_EQ(zdui::appkit::PrintInfo::sharedPageLayout().margins(QPageLayout::Point), margins) << "and the margins stay";
  auto light = std::make_shared<zd::EditorTheme>();
  ASSERT_EQ(light->safeInit(zd::EditorThemeDefaultLight, zd::Settings::sharedSettings()->editorBaseFont()), nullptr);
  auto model = workspace->documentCommon()->model();
  auto const expected = zd::highlightStringWithTheme(printedText, static_cast<zd::ZDHighlighterEngine>(model->basisHighlight()), light);
  EXPECT_EQ(printedSectionColour, expected.formatAt(static_cast<int>(printedText.indexOf(QStringLiteral("\\section"))) + 1).foreground().color());

  ZDOSXProjectWindowController::setServices({});
  zdui::appkit::PrintInfo::setPageLayoutRunner({});
  zdui::appkit::PrintInfo::setSharedPageLayout(layoutBefore);
}

// Regression: a citation's preview beside the text stayed open while the menus were used.
TEST_F(ShellWindowCommands, OpeningAMenuOrTypingAMenusKeyClosesThePreviewPopover) {
  auto* editor = window->editor();
  ASSERT_NE(editor, nullptr);
  focusOn(text);
  auto preview = [&](char const* key) {
    auto item = std::make_shared<zd::AutocompleteItem>();
    item->setTitle(key);
    zd::AutocompleteDescription description;
    description.appendAsSegment("Knuth, The TeXbook", zd::AutocompleteDescriptionSegment::Plain);
    item->setDisplayedDescription(description);
    editor->displayInfoBoxItem(item, nullptr);
    return editor->infoPopover() != nullptr && editor->infoPopover()->isShown();
  };
  ASSERT_TRUE(preview("knuth84"));
  emit menus->item("editMenuRootITem")->menu()->aboutToShow();
  EXPECT_FALSE(editor->infoPopover()->isShown()) << "a menu opened";
  emit menus->item("editMenuRootITem")->menu()->aboutToHide();

  ASSERT_TRUE(preview("lamport94"));
  press(keys("Ctrl+1")); // Workspace ▸ Toggle Outline
  EXPECT_FALSE(editor->infoPopover()->isShown()) << "a menu's command was typed";
}

// Regression: a citation's preview asked for while the Workspace menu was open (the caret had
// just come to the citation) was drawn over the menu. It waits until the menu has closed.
TEST_F(ShellWindowCommands, APreviewAskedForWhileAMenuIsOpenWaitsUntilTheMenuCloses) {
  auto* editor = window->editor();
  ASSERT_NE(editor, nullptr);
  focusOn(text);
  QMenu* workspaceMenu = menus->item("workspaceMenuRootItem")->menu();
  ASSERT_NE(workspaceMenu, nullptr);
  workspaceMenu->popup(window->mapToGlobal(QPoint(200, 20)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspaceMenu->isVisible(); }, 5000));
  auto item = std::make_shared<zd::AutocompleteItem>();
  item->setTitle("knuth84");
  zd::AutocompleteDescription description;
  description.appendAsSegment("Knuth, The TeXbook", zd::AutocompleteDescriptionSegment::Plain);
  item->setDisplayedDescription(description);
  editor->displayInfoBoxItem(item, nullptr);
  ASSERT_NE(editor->infoPopover(), nullptr);
  EXPECT_FALSE(editor->infoPopover()->isShown()) << "not over the open menu";
  QTest::keyClick(workspaceMenu, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return editor->infoPopover()->isShown(); }, 5000))
      << "shown once the menu has closed";
}

// Regression: the completion list, with its card previewing a citation, stayed open while a
// menu was opened and used.
TEST_F(ShellWindowCommands, OpeningAMenuClosesTheCompletionListAsEscapeDoes) {
  focusOn(text);
  QTextCursor cursor = text->textCursor();
  cursor.movePosition(QTextCursor::End);
  text->setTextCursor(cursor);
  QString const before = text->toPlainText();
  QTest::keyClicks(text, QStringLiteral("\\cite{"));
  // The keys are offered once the bibliography has been read, which may come after the typing:
  // asked again as the next key would ask.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!text->autocompleteWindowShowing()) text->showCompletesAtStage(0);
        return text->autocompleteWindowShowing();
      },
      30000))
      << "the bibliography's keys are offered";
  emit menus->item("editMenuRootITem")->menu()->aboutToShow();
  EXPECT_FALSE(text->autocompleteWindowShowing());
  EXPECT_EQ(text->toPlainText(), before + "\\cite{") << "the previewed key is taken back";
  emit menus->item("editMenuRootITem")->menu()->aboutToHide();
}

TEST_F(ShellWindowCommands, AForcedFullTypesetForgetsTheFileHashesFirst) {
  // Hashes of an earlier run (as a run with a distribution records them).
  workspace->workspace()->updateFileHashes({{hxc::String(main.toStdString()), hxc::String("earlier")}});
  ASSERT_FALSE(workspace->workspace()->fileHashes().empty());
  focusOn(text);
  // Ctrl+Alt+Shift+T: the hashes are gone before the typeset starts (checked before the
  // loop comes round, so before the run can end).
  QTest::keyClick(text, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_TRUE(workspace->workspace()->fileHashes().empty());
  auto typesetter = workspace->typesetController();
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller->shownLog() != nullptr && !typesetter->typesetInProgress(); }, 120000))
      << "and the typeset runs";
}

TEST_F(ShellWindowCommands, CloseTabClosesTheTabAndThenTheWindow) {
  focusOn(text);
  ASSERT_EQ(workspace->tabs().size(), 1u);
  press(keys("Ctrl+Shift+T"));
  ASSERT_EQ(workspace->tabs().size(), 2u) << "New Tab copies the current one";
  focusOn(text);
  press(keys("Ctrl+W"));
  EXPECT_EQ(workspace->tabs().size(), 1u);
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(choose("closeTabMenuItem"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller->workspaceController() == nullptr; }, 20000))
      << "the last tab closes the window and the project";
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ShellWindowCommands, TheLocalBuildScriptIsMadeOnceAndOpenedHere) {
  QString const script = folder.filePath("project/main.zdbuild");
  ASSERT_FALSE(QFile::exists(script));
  std::shared_ptr<ZDOSXDocument> opened;
  auto const openedScript = [&] {
    for (auto const& document : delegate->documentController()->documents()) {
      if (document->filePath() == script) opened = std::dynamic_pointer_cast<ZDOSXDocument>(document);
    }
    return opened != nullptr;
  };
  std::vector<std::shared_ptr<ZDOSXProjectWindowController>> windows;
  // The observer holds `windows`: it goes before `windows` does, however the test ends.
  struct ObserverReset {
    ~ObserverReset() { ZDOSXProjectWindowController::setWindowCreatedObserver({}); }
  } const resetObserver;
  ZDOSXProjectWindowController::setWindowCreatedObserver(
      [&](ZDOSXProjectWindowController& made) { windows.push_back(made.shared_from_this()); });
  ASSERT_TRUE(choose("createOpenLocalBuildScriptTypesetItem"));
  ASSERT_TRUE(QFile::exists(script));
  EXPECT_EQ(QFileInfo(script).size(), 0);
  EXPECT_TRUE(QTest::qWaitFor(openedScript, 10000)) << "opened in this application";

  // An existing script opens unchanged (chosen in the project's window again).
  QTest::qWait(100);
  focusOn(text);
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pdflatex main\n");
  }
  ASSERT_TRUE(choose("createOpenLocalBuildScriptTypesetItem"));
  QFile kept(script);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("pdflatex main\n"));
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  // The script's own window closes with it.
  for (auto const& each : windows) {
    each->performClose();
    EXPECT_TRUE(QTest::qWaitFor([&] { return each->workspaceController() == nullptr; }, 20000));
  }
}

// Regressions: the local build script's own window typeset the script as TeX ("Emergency
// stop."), and said nothing once the file was deleted. A build script is edited, never typeset;
// a window whose file another program deleted says so in its title until the file is back.
TEST_F(ShellWindowCommands, TheLocalBuildScriptsWindowIsNeverTypesetAndSaysWhenItsFileIsDeleted) {
  QString const script = folder.filePath("project/main.zdbuild");
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pdflatex main\n");
  }
  std::shared_ptr<ZDOSXProjectWindowController> made;
  ZDOSXProjectWindowController::setWindowCreatedObserver(
      [&](ZDOSXProjectWindowController& each) { made = each.shared_from_this(); });
  focusOn(text);
  bool const chosen = choose("createOpenLocalBuildScriptTypesetItem");
  bool const opened =
      chosen && QTest::qWaitFor([&] { return made && made->zdWindow()->isVisible() && made->workspaceController(); }, 20000);
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(opened);
  auto* scriptText = made->zdWindow()->editor()->textView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scriptText->toPlainText().contains("pdflatex main"); }, 10000));
  auto scriptWorkspace = made->workspaceController();
  EXPECT_FALSE(scriptWorkspace->livePreviewMode());
  // Typeset is answered at once with no run, and the window lists no issue.
  bool answered = false;
  std::shared_ptr<zd::TypesetJob> ran;
  scriptWorkspace->typesetController()->initiateTypesetCompletion(zd::TypesetBehaviourManual,
                                                                  [&](std::shared_ptr<zd::TypesetJob> const& job) {
                                                                    ran = job;
                                                                    answered = true;
                                                                  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 60000));
  EXPECT_EQ(ran, nullptr) << "the script was typeset";
  EXPECT_EQ(made->shownLog(), nullptr);

  // Deleted by another program: the window says so; back again, it no longer does.
  QString const title = made->zdWindow()->windowTitle();
  ASSERT_TRUE(QFile::remove(script));
  EXPECT_TRUE(QTest::qWaitFor([&] { return made->zdWindow()->windowTitle().contains("Deleted"); }, 10000))
      << made->zdWindow()->windowTitle().toStdString();
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pdflatex main\n");
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return made->zdWindow()->windowTitle() == title; }, 10000))
      << made->zdWindow()->windowTitle().toStdString();
  made->performClose();
  EXPECT_TRUE(QTest::qWaitFor([&] { return made->workspaceController() == nullptr; }, 20000));
}

// Regression: the local build script's own window, which never typesets it, still showed a
// typesetting state ("LIVE", the chain, a green tick) and offered the typeset button and the
// typesetting settings. Its bar shows none of it and its typeset controls are disabled; the
// project's own window keeps them.
TEST_F(ShellWindowCommands, TheLocalBuildScriptsWindowShowsNoTypesettingState) {
  {
    QFile file(folder.filePath("project/main.zdbuild"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pdflatex main\n");
  }
  std::shared_ptr<ZDOSXProjectWindowController> made;
  ZDOSXProjectWindowController::setWindowCreatedObserver(
      [&](ZDOSXProjectWindowController& each) { made = each.shared_from_this(); });
  focusOn(text);
  bool const chosen = choose("createOpenLocalBuildScriptTypesetItem");
  bool const opened =
      chosen && QTest::qWaitFor([&] { return made && made->zdWindow()->isVisible() && made->workspaceController(); }, 20000);
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(opened);
  auto* toolbar = made->zdWindow()->projectToolbar();
  ASSERT_NE(toolbar, nullptr);
  auto* bar = toolbar->typesetBar();
  QWidget* const shown[] = {bar->typesetKindView(), bar->typesetChainsView(), bar->errorStatusView()};
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return std::none_of(std::begin(shown), std::end(shown), [](QWidget* each) { return each->isVisible(); }); },
      10000))
      << "the bar shows a typesetting state";
  EXPECT_FALSE(bar->settingsView()->isEnabled());
  EXPECT_FALSE(bar->overflowMenuItem()->isEnabled());
  EXPECT_FALSE(toolbar->typesetButton()->isEnabled());
  EXPECT_FALSE(toolbar->typesetButton()->overFlowItem()->isEnabled());
  EXPECT_LT(bar->currentWidth(), 60) << "the bar keeps only its settings button";
  // Its PDF pane is empty: no toolbar, no pages, no "Please typeset your document" notice.
  auto* pane = made->zdWindow()->pdfViews()->primaryPDFView();
  ASSERT_TRUE(pane->isVisible()) << "the window shows its PDF pane";
  EXPECT_FALSE(pane->placeholderView()->isVisible()) << "the pane asks for a typeset";
  EXPECT_FALSE(pane->toolbar()->isVisible());
  EXPECT_FALSE(pane->displayView()->isVisible());
  EXPECT_TRUE(pane->noticeText().isEmpty()) << pane->noticeText().toStdString();

  // The project's own window still shows how it is typeset.
  auto* ownBar = window->projectToolbar()->typesetBar();
  EXPECT_TRUE(ownBar->typesetKindView()->isVisible());
  EXPECT_TRUE(ownBar->settingsView()->isEnabled());
  EXPECT_TRUE(window->projectToolbar()->typesetButton()->isEnabled());
  auto* ownPane = window->pdfViews()->primaryPDFView();
  EXPECT_TRUE(ownPane->placeholderView()->isVisible()) << "the project, not typeset yet, asks for a typeset";
  EXPECT_TRUE(ownPane->toolbar()->isVisible());
  made->performClose();
  EXPECT_TRUE(QTest::qWaitFor([&] { return made->workspaceController() == nullptr; }, 20000));
}

TEST_F(ShellWindowCommands, TheOrganiserComesBackFromTheFileMenuOnceClosed) {
  // A regression test: once closed, the Organiser could not be shown again (its item was greyed:
  // nothing in the chain answered it).
  auto* organisers = delegate->organiserManager();
  ASSERT_NE(organisers, nullptr);
  menus->showOrganiser();
  ASSERT_NE(organisers->organiser(), nullptr);
  organisers->closeOrganiser();
  ASSERT_TRUE(QTest::qWaitFor([&] { return organisers->organiser() == nullptr || !organisers->organiser()->window()->isVisible(); }, 5000));
  // The user clicks into the project window again.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));
  focusOn(text);
  ASSERT_TRUE(choose("openOrganiserMenuItem")) << "the item is enabled";
  ASSERT_NE(organisers->organiser(), nullptr);
  EXPECT_TRUE(organisers->organiser()->window()->isVisible());
  organisers->closeOrganiser();
}

// Regression: File > Open Organiser (Ctrl+Shift+O) did nothing once the Organiser was behind
// another window, since an Organiser that existed was left where it was. It comes to the front
// with the keys, from behind the project window and from being minimised, and stays the one.
TEST_F(ShellWindowCommands, OpenOrganiserBringsAHiddenOrganiserToTheFront) {
  auto* organisers = delegate->organiserManager();
  ASSERT_NE(organisers, nullptr);
  focusOn(text);
  ASSERT_TRUE(choose("openOrganiserMenuItem"));
  ZDOSXOrganiser* const organiser = organisers->organiser();
  ASSERT_NE(organiser, nullptr);
  QPointer<QWidget> const shown(organiser->window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(shown, 5000));
  for (bool const minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "minimised" : "behind the project window");
    if (minimised) shown->showMinimized();
    // The user clicks into the project window: the Organiser goes behind it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));
    focusOn(text);
    ASSERT_TRUE(choose("openOrganiserMenuItem"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->isActiveWindow(); }, 5000))
        << "the active window is "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
    EXPECT_FALSE(shown->isMinimized());
    EXPECT_EQ(organisers->organiser(), organiser) << "one Organiser at a time";
  }
  organisers->closeOrganiser();
}

// The program's alerts are shown, as the program shows them.
class ShellMissingDistribution : public ShellProjectWindowFixture {
protected:
  void adjustOptions(ZendriApplication::Options& options) override { options.delegate.installAlertRunner = true; }
};

// A regression test: when a typeset found no TeX distribution, the alert told the user to set one
// up in the preferences, but the preferences stayed shut.
TEST_F(ShellMissingDistribution, TheAlertComesWithThePreferencesOnTheDistributionSettings) {
  ZDOSXPreferences& preferences = ZDOSXPreferences::sharedPreferences();
  if (auto* shown = preferences.window()) {
    shown->close();
  }
  pressInNextAlert(QStringLiteral("OK"));
  // What the typeset controller asks of the project when its typesetter has no distribution.
  workspace->warnNoTexLive();
  ASSERT_TRUE(waitForAnswers());
  ASSERT_FALSE(shownDialogs.empty());
  EXPECT_TRUE(shownDialogs.back().contains("No TeX distribution found!")) << shownDialogs.back().toStdString();
  ASSERT_NE(preferences.window(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return preferences.window()->isVisible(); }, 5000));
  EXPECT_EQ(preferences.lastPreferencesPaneIdentifier(), "ZDOSXPreferencesTypesettingPane");
  EXPECT_EQ(preferences.typesettingPane()->tabView()->tabs().at(
                static_cast<size_t>(preferences.typesettingPane()->tabView()->currentTabIndex()))->title(),
            "External Typesetter");
  preferences.window()->close();
}

// Regression: a zip export that had to leave out a file it could not read said nothing; the
// archive lacked the file without a word. The user is told which files are missing.
TEST_F(ShellMissingDistribution, AZipExportWithAnUnreadableFileSaysWhichIsMissing) {
  QString const chapter = folder.filePath("project/chapters/typesetting.tex");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto const paths = workspace->archiveDocumentPaths();
        return std::find(paths.begin(), paths.end(), hxc::String(chapter.toStdString())) != paths.end();
      },
      20000))
      << "the chapter is among the project's files";
  // The chapter goes from the disk while the project holds it (saved, so nothing writes it back).
  ASSERT_TRUE(QFile::remove(chapter));
  QString const archive = folder.filePath("export.zip");
  chooseInNextFilePanel(archive);
  pressInNextAlert(QStringLiteral("OK"));
  focusOn(text);
  ASSERT_TRUE(choose("exportProjectAsZipMenuItem"));
  ASSERT_TRUE(waitForAnswers(30000));
  EXPECT_TRUE(QFile::exists(archive)) << "the rest is exported";
  ASSERT_FALSE(shownDialogs.empty());
  QString const said = shownDialogs.back();
  EXPECT_TRUE(said.contains(QStringLiteral("missing from the zip archive"))) << said.toStdString();
  EXPECT_TRUE(said.contains(chapter)) << said.toStdString();
}

// A regression test: a second project opened exactly over the first.
TEST_F(ShellWindowCommands, ASecondProjectWindowOpensOffTheFirst) {
  std::filesystem::copy(folder.filePath("project").toStdString(), folder.filePath("second").toStdString(),
                        std::filesystem::copy_options::recursive);
  std::shared_ptr<ZDOSXProjectWindowController> second;
  ZDOSXProjectWindowController::setWindowCreatedObserver(
      [&](ZDOSXProjectWindowController& made) { second = made.shared_from_this(); });
  delegate->documentController()->openDocumentWithContentsOfPath(folder.filePath("second/main.tex"), {});
  bool const opened = QTest::qWaitFor([&] { return second != nullptr && second->zdWindow()->isVisible(); }, 20000);
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  ASSERT_TRUE(opened);
  hxc::Rect const first = window->frame();
  hxc::Rect const next = second->zdWindow()->frame();
  EXPECT_FALSE(std::abs(next.origin.x - first.origin.x) < 4 &&
               std::abs(next.origin.y + next.size.height - first.origin.y - first.size.height) < 4)
      << "the second window's top-left corner is off the first's";
  second->performClose();
  EXPECT_TRUE(QTest::qWaitFor([&] { return second->workspaceController() == nullptr; }, 20000));
}

TEST(ShellWindowCascade, WindowsStepRightAndDownAndStartAgainAtTheTopLeft) {
  hxc::Rect const area(0, 0, 1200, 800);
  hxc::Rect const frame(100, 100, 600, 500); // top-left corner at (100, 600)
  EXPECT_EQ(ZDOSXProjectWindow::cascadedFrame(frame, {}, area).origin, frame.origin);
  EXPECT_EQ(ZDOSXProjectWindow::cascadedFrame(frame, {hxc::Rect(400, 50, 300, 200)}, area).origin, frame.origin)
      << "another window elsewhere moves nothing";
  EXPECT_EQ(ZDOSXProjectWindow::cascadedFrame(frame, {frame}, area).origin, hxc::Point(122, 78));
  EXPECT_EQ(ZDOSXProjectWindow::cascadedFrame(frame, {frame, hxc::Rect(122, 78, 600, 500)}, area).origin, hxc::Point(144, 56));
  // A step off the visible area starts again at its top-left corner.
  hxc::Rect const low(590, 10, 600, 500);
  EXPECT_EQ(ZDOSXProjectWindow::cascadedFrame(low, {low}, area).origin, hxc::Point(0, 300));
}

class ShellLineEndings : public ShellProjectWindowFixture {
protected:
  void prepareProject(QString const& projectFolder) override {
    QFile file(projectFolder + "/main.tex");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    bytes.replace("\n", "\r\n");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
};

TEST_F(ShellLineEndings, ConvertToNativeLineEndingsLeavesNoCarriageReturn) {
  auto model = workspace->rootDocumentModel();
  ASSERT_NE(model->contents().getStdString().find("\r\n"), std::string::npos) << "the file was read with its CR LF";
  focusOn(text);
  ASSERT_TRUE(choose("convertToNativeLineEndingsMenuItem"));
  EXPECT_EQ(model->contents().getStdString().find('\r'), std::string::npos);
  EXPECT_NE(model->contents().getStdString().find("\\section{Conclusion}\n"), std::string::npos);
}

class ShellTypesetButton : public ShellProjectWindowFixture {
protected:
  // A document whose typeset does not end within the test: a loop that never ends by itself (a
  // macro that expands to itself the engine finds out and stops), ended by the runs' bound on
  // steps without progress, which the engine honours, should an abort not reach it.
  void prepareProject(QString const& projectFolder) override {
    QFile file(projectFolder + "/main.tex");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\\documentclass{article}\n\\begin{document}\n\\section{Endless}\n"
               "\\count255=0 \\loop\\advance\\count255 by 1 \\iftrue\\repeat\n\\end{document}\n");
  }
  [[nodiscard]] QString loadedText() const override { return QStringLiteral("\\section{Endless}"); }
};

TEST_F(ShellTypesetButton, TheTypesetButtonAbortsARunningTypesetAndStartsOneWhenIdle) {
  typesetByHandWithOurEngine();
  auto typesetter = workspace->typesetController();
  // Some minutes of the loop, the sanitised build's pace included.
  typesetter->setFullRunStallStepLimit(300'000'000);
  auto* button = window->projectToolbar()->typesetButton();
  ASSERT_NE(button, nullptr);
  ASSERT_FALSE(typesetter->typesetInProgress());
  // Typeset ▸ Abort Typesetting is offered only while a typeset runs (regression: it was enabled
  // while nothing typeset).
  QAction* abort = menus->item("abortTypesettingTypesetItem");
  ASSERT_NE(abort, nullptr);
  EXPECT_FALSE(zdui::appkit::validateItem(abort, text)) << "nothing typesets";
  // Idle: the button typesets.
  button->pushButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return typesetter->typesetInProgress(); }, 10000));
  QTest::qWait(300);
  ASSERT_TRUE(typesetter->typesetInProgress()) << "the document typesets for longer than the test";
  EXPECT_TRUE(zdui::appkit::validateItem(abort, text)) << "a typeset runs";
  // Running: the button aborts.
  button->pushButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !typesetter->typesetInProgress(); }, 20000));
  // And again; Abort Typesetting (Ctrl+.) ends it too.
  button->pushButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return typesetter->typesetInProgress(); }, 10000));
  QTest::qWait(300);
  ASSERT_TRUE(typesetter->typesetInProgress());
  focusOn(text);
  press(keys("Ctrl+."));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !typesetter->typesetInProgress(); }, 20000));
  EXPECT_FALSE(zdui::appkit::validateItem(abort, text));
}

// A regression test: the text view answered Ctrl+Z by itself while the menu's Undo had the same
// key, so one press could undo twice (or the menu never saw it).
TEST_F(ShellWindowCommands, AKeyTheTextViewWouldTakeRunsItsMenuCommandOnce) {
  QTextCursor cursor = text->textCursor();
  cursor.movePosition(QTextCursor::End);
  text->setTextCursor(cursor);
  focusOn(text);
  QTest::keyClicks(text, QStringLiteral(" one"));
  text->breakUndoCoalescing();
  QTest::keyClicks(text, QStringLiteral(" two"));
  press(keys("Ctrl+Z"));
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral(" one"))) << "one step undone, not two";
  press(keys("Ctrl+Shift+Z"));
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral(" one two")));
}

} // namespace
