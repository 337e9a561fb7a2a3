// Every item of the menu bar, in a project window the program's own start-up made, with the
// focus in turn in the editor, the outline, the file browser and the PDF view: each visible item
// is answered by the real object the table names (the editor's text view, the project window,
// its controller, its document, the application, its delegate, the document controller, the
// menu manager for its own items) and is enabled exactly as that object validates it now, or is
// disabled for the reason the table gives. A menu is walked as a person opens it: its items are
// validated when it is about to show.
//
// The state during the walk: the project typeset by hand and its PDF shown, a word typed at the end of the editor's text (so there is something
// to undo and nothing to redo), no selection anywhere, text on the clipboard, one tab, the
// project among the recent documents, no typeset running.
//
// No row is excused: an item whose object stops answering (the document's, while its queue is
// busy) fails the walk.
#include <QClipboard>
#include <QMenuBar>
#include <QTextCursor>
#include <map>
#include <set>
#include <string>

#include "platform/appkit/DesktopServices.h"
#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

// Who answers an item.
enum class Who {
  textView,       // the editor's text view
  editorPane,     // the editor pane around it
  focusedList,    // the focused outline (the sidebar's structure outline or file browser)
  pdfView,        // the viewer's pages
  window,         // the project window
  controller,     // its window controller
  document,       // the window's document
  application,    // the application
  delegate,       // the application's delegate
  documents,      // the document controller
  manager,        // the menu manager (items that name it as their target)
  typesetManager, // the typeset menu manager (its own item)
  none,           // nothing in the chain answers
};

struct Answer {
  Who who;
  bool enabled;
  char const* why = ""; // why the item is disabled
};

constexpr Answer on(Who who) { return {who, true, ""}; }
constexpr Answer off(Who who, char const* why) { return {who, false, why}; }
constexpr char const* kNoTextHere = "nothing with the focus edits text (the platform's text views answer these)";

// The focus places, in the order of the columns.
enum Focus { kEditor, kOutline, kFiles, kPDF, kFocusCount };
char const* const kFocusNames[kFocusCount] = {"editor", "outline", "file browser", "PDF view"};

struct Row {
  char const* item; // the item's name, or the action of the items a submenu makes from data
  Answer at[kFocusCount];
};

constexpr Row same(char const* item, Answer answer) { return {item, {answer, answer, answer, answer}}; }
constexpr Row perFocus(char const* item, Answer editor, Answer elsewhere) {
  return {item, {editor, elsewhere, elsewhere, elsewhere}};
}

using enum Who;

// Every visible item of the menu bar and what answers it.
Row const kMenuRows[] = {
    // File
    same("NewDocumentMenuItem", on(documents)),
    same("newTemplate:", on(manager)),
    same("createTabMenuItem", on(controller)),
    same("openMenuItem", on(documents)),
    same("openRecentDocument:", on(manager)),
    same("clearRecentDocumentsListMenuItem", on(documents)),
    same("openOrganiserMenuItem", on(manager)),
    same("closeTabMenuItem", on(controller)),
    same("closeWindowMenuItem", on(window)),
    same("saveMenuItem", on(document)),
    same("saveAsMenuItem", on(document)),
    same("duplicateDocumentMenuItem", on(document)),
    same("duplicateEntireProjectMenuItem", on(controller)),
    same("renameMenuItem", on(document)),
    same("moveToMenuItem", on(document)),
    // " walk" was typed after the typeset saved the document: there is something to revert.
    same("revertToMenuItem", on(document)),
    same("setDocumentEncoding:", on(manager)),
    same("revealPDFInFinderMenuItem", on(controller)),
    same("emailPdfMenuItem", on(controller)),
    same("emailProjectAsZipMenuItem", on(controller)),
    same("exportProjectAsZipMenuItem", on(controller)),
    same("exportProjectAsFolderMenuItem", on(controller)),
    same("pageSetupMenuItem", on(application)),
    same("printPdfMenuItem", on(controller)),
    same("printLatexSourceMenuItem", on(controller)),
    same("quitZendriMenuItem", on(application)),
    // Edit
    perFocus("undoMenuItem", on(textView), on(window)), // elsewhere the window undoes its editor's typing
    perFocus("redoMenuItem", off(textView, "nothing to redo"), off(window, "nothing to redo")),
    perFocus("cutMenuItem", off(textView, "no selection"), off(none, kNoTextHere)),
    {"CopyMenuItem",
     {off(textView, "no selection"), off(none, kNoTextHere), off(none, kNoTextHere), off(pdfView, "no text selected on the pages")}},
    perFocus("pasteMenuItem", on(textView), off(none, kNoTextHere)),
    perFocus("deleteMenuItem", off(textView, "no selection"), off(none, kNoTextHere)),
    {"selectAllMenuItem",
     {on(textView), on(focusedList), off(focusedList, "the file browser allows one selected row"), off(none, kNoTextHere)}},
    perFocus("findEllipsisMenuItem", on(editorPane), off(none, kNoTextHere)),
    perFocus("findAndReplaceMenuItem", on(editorPane), off(none, kNoTextHere)),
    perFocus("findNextMenuItem", on(editorPane), off(none, kNoTextHere)),
    perFocus("findPreviousMenuItem", on(editorPane), off(none, kNoTextHere)),
    perFocus("useSelectionForFindMenuItem", on(editorPane), off(none, kNoTextHere)),
    perFocus("jumpToSelectionMenuItem", on(textView), off(none, kNoTextHere)),
    same("globalSearchMenuItem", on(window)),
    same("jumpToMenuItem", on(controller)),
    perFocus("showSpellingAndGrammarMenuItem", on(textView), off(none, kNoTextHere)),
    perFocus("checkDocumentNowForSpellingMenuItem", on(textView), off(none, kNoTextHere)),
    same("continuousSpellCheckItem", on(manager)),
    same("convertToNativeLineEndingsMenuItem", on(controller)),
    perFocus("makeUpperCaseMenuItem", on(textView), off(none, kNoTextHere)),
    perFocus("makeLowerCaseMenuItem", on(textView), off(none, kNoTextHere)),
    perFocus("capitalizeMenuItem", on(textView), off(none, kNoTextHere)),
    perFocus("toggleBlockCommentMenuItem", on(editorPane), off(none, kNoTextHere)),
    perFocus("blockIndentMenuItem", on(editorPane), off(none, kNoTextHere)),
    perFocus("blockUnindentMenuItem", on(editorPane), off(none, kNoTextHere)),
    perFocus("autocompleteMenuItem", on(textView), off(none, kNoTextHere)),
    same("addEditSnippets:", on(manager)),
    same("snippetClicked:", on(controller)),
    // The editor's symbol palette; elsewhere the desktop's character map (none in the tests).
    perFocus("specialCharactersMenuItem", on(editorPane), off(application, "no character map program is installed")),
    same("addEditAutocompletedCommandsMenuItem", on(manager)),
    same("addEditTemplatesMenuItem", on(manager)),
    same("preferencesMenuItem", on(manager)),
    // Typeset
    same("typesetTypesetItem", on(controller)),
    same("forceFullTypesetTypesetItem", on(controller)),
    same("manageGlobalBuildScriptsTypesetItem", on(typesetManager)),
    same("createOpenLocalBuildScriptTypesetItem", on(controller)),
    same("toggleAutoTypesetTypesetItem", on(controller)),
    same("removeIntermediateFilesTypesetItem", on(controller)),
    same("abortTypesettingTypesetItem", off(controller, "nothing typesets")),
    // Workspace
    same("toggleOutlineMenuItem", on(window)),
    same("editorPaneOnlyMenuItem", on(window)),
    same("editorAndOutputPanesMenuItem", on(window)),
    same("outputPaneOnlyMenuItem", on(window)),
    same("showTypesetIssuesMenuItem", on(window)),
    same("showTypesetLogMenuItem", on(window)),
    same("projectMetadataShowContentsPane", on(window)),
    same("projectMetadataShowTODOsPane", on(window)),
    same("projectMetadataShowVanethPane", on(window)),
    same("projectMetadataShowFileBrowser", on(window)),
    same("projectMetadataShowTypesetErrorsPane", on(window)),
    same("projectMetadataShowSearchPane", on(window)),
    same("nextTabMenuItem", on(controller)),
    same("previousTabMenuItem", on(controller)),
    same("nextEditorLocationMenuItem", on(controller)),
    same("previousEditorLocationMenuItem", on(controller)),
    same("syncPDFWithCurrentEditorLocationMenuItem", on(controller)),
    same("syncEditorWithCurrentPDFLocationMenuItem", on(controller)),
    same("editorPreviewSwitchMenuItem", on(controller)),
    // Window
    same("minimizeMenuItem", on(window)),
    same("zoomMenuItem", on(window)),
    same("toggleFullScreenMenuItem", on(window)),
    same("zoomInMenuItem", on(window)),
    same("zoomOutMenuItem", on(window)),
    same("bringAllToFrontMenuItem", on(application)),
    // Help
    same("zendriHelpMenuItem", on(manager)),
    same("guideMenuItem", on(delegate)),
    same("releaseNotesMenuItem", on(manager)),
    same("contactUsMenuItem", on(manager)),
    same("zendriForIOSMenuItem", on(manager)),
    same("checkForUpdatesMenuItem", on(manager)),
    same("aboutZendriMenuItem", on(manager)),
};

class ShellMenuWalk : public ShellProjectWindowFixture {
protected:
  // The real objects each answer stands for, with the focus on the view given.
  [[nodiscard]] std::set<zdui::appkit::Responder const*> objectsFor(Who who, QWidget* focus) const {
    auto const& chain = zdui::appkit::ResponderChain::shared();
    auto ofView = [&](QWidget* view) {
      auto const responders = chain.respondersOfView(view);
      return std::set<zdui::appkit::Responder const*>(responders.begin(), responders.end());
    };
    switch (who) {
    case Who::textView: return ofView(text);
    case Who::editorPane: return ofView(window->editor());
    case Who::focusedList: return ofView(focus);
    case Who::pdfView: return ofView(window->pdfViews()->primaryPDFView()->displayView());
    case Who::window: return ofView(this->window);
    case Who::controller: return {this->controller.get()};
    case Who::document: {
      auto const* answering = dynamic_cast<zdui::appkit::Responder const*>(this->controller->document().get());
      return answering ? std::set<zdui::appkit::Responder const*>{answering} : std::set<zdui::appkit::Responder const*>{};
    }
    case Who::application: return {this->application->responder().get()};
    case Who::delegate: return {this->delegate.get()};
    case Who::documents: return {this->delegate->documentControllerResponder().get()};
    case Who::manager: return {menus->commands().get()};
    case Who::typesetManager: return {menus->typesetMenuManager().commands().get()};
    case Who::none: return {};
    }
    return {};
  }

  // The row of an item: by its name (a Typeset item's carries the menu's suffix), or by its
  // action for the items a submenu makes from data.
  [[nodiscard]] static Row const* rowFor(QAction* item) {
    std::string const name = item->objectName().toStdString();
    std::string const action = zdui::appkit::itemAction(item);
    for (auto const& row : kMenuRows) {
      if (name == row.item || name + "TypesetItem" == row.item || (name.empty() && action == row.item)) return &row;
    }
    return nullptr;
  }

  // Opens each menu (validating it) and checks its visible items, then its submenus.
  void walk(QMenu* menu, Focus focus, QWidget* focusView, std::map<std::string, int>& seen) {
    emit menu->aboutToShow();
    for (QAction* item : menu->actions()) {
      if (item->isSeparator() || !item->isVisible()) continue;
      if (item->menu() != nullptr) {
        walk(item->menu(), focus, focusView, seen);
        continue;
      }
      std::string const label = item->text().toStdString();
      SCOPED_TRACE(std::string(kFocusNames[focus]) + ": " + label);
      if (item->objectName() == QLatin1String("snippetGroupHeader")) {
        EXPECT_FALSE(item->isEnabled()) << "a snippet group's header is shown disabled";
        continue;
      }
      Row const* row = rowFor(item);
      ASSERT_NE(row, nullptr) << "no row for the item " << item->objectName().toStdString() << " ("
                              << zdui::appkit::itemAction(item) << ")";
      ++seen[row->item];
      Answer const& expected = row->at[focus];
      zdui::appkit::Responder const* target = zdui::appkit::targetForItem(item, focusView);
      auto const objects = objectsFor(expected.who, focusView);
      if (expected.who == Who::none) {
        EXPECT_EQ(target, nullptr) << "nothing should answer it: " << expected.why;
        EXPECT_FALSE(item->isEnabled()) << expected.why;
        continue;
      }
      EXPECT_TRUE(objects.count(target) != 0) << "answered by another object than the table's";
      EXPECT_EQ(item->isEnabled(), expected.enabled) << expected.why;
    }
    emit menu->aboutToHide();
  }

  // A word typed at the end of the text, no selection, text on the clipboard.
  void TearDown() override {
    zdui::appkit::setCharacterPalettePrograms({});
    ShellProjectWindowFixture::TearDown();
  }

  void setUpState() {
    // No character map, whatever this machine has installed.
    zdui::appkit::setCharacterPalettePrograms({QStringLiteral("zendri-test-no-character-map")});
    typesetByHandWithOurEngine();
    ASSERT_TRUE(typesetThroughTheMenu());
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::End);
    text->setTextCursor(cursor);
    focusOn(text);
    QTest::keyClicks(text, QStringLiteral(" walk"));
    cursor = text->textCursor();
    cursor.clearSelection();
    text->setTextCursor(cursor);
    QApplication::clipboard()->setText(QStringLiteral("clipped"));
  }
};

TEST_F(ShellMenuWalk, EveryVisibleItemIsAnsweredByItsObjectOrDisabledForItsReason) {
  setUpState();
  window->setOutlineVisible(true);
  auto* sidebar = window->sidebar();
  ASSERT_NE(sidebar, nullptr);
  sidebar->showContentsPane();
  QWidget* outline = sidebar->contentsView()->structureView()->table()->underlyingOutlineView();
  sidebar->showFileBrowserPane();
  QWidget* files = sidebar->fileBrowserView()->table()->underlyingOutlineView();
  QWidget* pages = window->pdfViews()->primaryPDFView()->displayView();

  for (auto const& [focus, view] : std::vector<std::pair<Focus, QWidget*>>{
           {kEditor, text}, {kOutline, outline}, {kFiles, files}, {kPDF, pages}}) {
    if (focus == kOutline) sidebar->showContentsPane();
    if (focus == kFiles) sidebar->showFileBrowserPane();
    focusOn(view);
    std::map<std::string, int> seen;
    for (QAction* top : menus->rootMenu()->actions()) {
      ASSERT_NE(top->menu(), nullptr);
      walk(top->menu(), focus, view, seen);
    }
    // Every named row was found among the visible items (Special Characters only with a
    // character map installed).
    for (auto const& row : kMenuRows) {
      std::string const name = row.item;
      bool const optional = name == "saveAsMenuItem" || name == "snippetClicked:" ||
                            name == "releaseNotesMenuItem" || // shown only with a web site
                            name == "zendriForIOSMenuItem" ||  // so is the iOS edition's page
                            name == "contactUsMenuItem";      // shown only with a support address
      if (!optional) {
        EXPECT_GT(seen[name], 0) << kFocusNames[focus] << ": the item " << name << " was not shown";
      }
    }
  }
  // The output pane shows only the PDF: nothing chooses a PDF or a log in it, and Ctrl+5 and
  // Ctrl+6 reach no item.
  EXPECT_EQ(menus->item("choosePdfInOutputPaneMenuItem"), nullptr);
  EXPECT_EQ(menus->item("chooseLogInOutputPaneMenuItem"), nullptr);
  for (QAction* each : menus->allItems()) {
    for (char const* keys : {"Ctrl+5", "Ctrl+6"}) {
      EXPECT_FALSE(each->shortcuts().contains(QKeySequence(keys))) << each->objectName().toStdString();
    }
  }
}

} // namespace
