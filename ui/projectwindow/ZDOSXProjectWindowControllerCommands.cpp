// ZDOSXProjectWindowController: the window's commands (typesetting, navigation, tabs, snippets,
// printing the source, the local build script, line endings) and their routing by action name.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QTextDocument>
#include <map>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/editor/EditorController.h"
#include "core/editor/EditorTheme.h"
#include "core/libraries/SnippetManager.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/PrintInfo.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDTextFormatting.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"

namespace {

using ZDProjectWindowCommand = void (*)(ZDOSXProjectWindowController&, QObject*);

// The actions the controller answers, by name.
std::map<std::string, ZDProjectWindowCommand, std::less<>> const& zdProjectWindowCommands() {
  // Maps an action name, colon included, to a captureless lambda that calls the matching method.
  // respondsToAction and performAction both look names up here, so a new command needs its entry
  // in this table to be offered and run; a validation rule of its own goes in validateAction. The
  // transparent std::less<> lets a string_view be looked up without building a std::string first.
  // The table is built on the first call and shared by all the project windows.
  static std::map<std::string, ZDProjectWindowCommand, std::less<>> const commands = {
      {"typesetMenuItemSelected:", [](auto& c, QObject*) { c.typesetMenuItemSelected(); }},
      {"hardResetFileHashesAndTypesetMenuItemSelected:",
       [](auto& c, QObject*) { c.hardResetFileHashesAndTypesetMenuItemSelected(); }},
      {"pushedTypesetToolbarButton:", [](auto& c, QObject*) { c.pushedTypesetToolbarButton(); }},
      {"abortTypesetting:", [](auto& c, QObject*) { c.abortTypesetting(); }},
      {"cleanIntermediateFiles:", [](auto& c, QObject*) { c.cleanIntermediateFiles(); }},
      {"toggleAutoTypeset:", [](auto& c, QObject*) { c.toggleAutoTypeset(); }},
      {"openLocalBuildScript:", [](auto& c, QObject*) { c.openLocalBuildScript(); }},
      {"pushedBackwardArrow:", [](auto& c, QObject*) { c.pushedBackwardArrow(); }},
      {"pushedForwardArrow:", [](auto& c, QObject*) { c.pushedForwardArrow(); }},
      {"syncPDFWithEditor:", [](auto& c, QObject*) { c.syncPDFWithEditor(); }},
      {"syncEditorWithPDF:", [](auto& c, QObject*) { c.syncEditorWithPDF(); }},
      {"jumpTo:", [](auto& c, QObject*) { c.jumpTo(); }},
      {"bringGlobalSearchToFocus:", [](auto& c, QObject*) { c.bringGlobalSearchToFocus(); }},
      {"editorPreviewFocusToggle:", [](auto& c, QObject*) { c.editorPreviewFocusToggle(); }},
      {"createTab:", [](auto& c, QObject*) { c.createTab(); }},
      {"goToNextTab:", [](auto& c, QObject*) { c.goToNextTab(); }},
      {"goToPreviousTab:", [](auto& c, QObject*) { c.goToPreviousTab(); }},
      {"closeCurrentTab:", [](auto& c, QObject*) { c.closeCurrentTab(); }},
      {"snippetClicked:",
       [](auto& c, QObject* sender) {
         // The chosen snippet travels as a number in the menu item's data. A sender that is null
         // or no QAction gives a null item here, and then nothing is executed.
         auto* item = qobject_cast<QAction*>(sender);
         auto workspace = c.workspaceController();
         auto editor = workspace ? workspace->editorController() : nullptr;
         auto snippets = zd::SnippetManager::sharedManager();
         // The tag is looked up again at click time, so a snippet that has gone since the menu was
         // built is simply not run.
         auto snippet = item && snippets ? snippets->snippetWithTag(item->data().toLongLong()) : nullptr;
         if (editor && snippet) {
           editor->executeSnippet(snippet);
         }
       }},
      {"convertFromWindowsLineEndings:", [](auto& c, QObject*) { c.convertFromWindowsLineEndings(); }},
      {"printLatex:", [](auto& c, QObject*) { c.printLatex(); }},
      {"printPDF:", [](auto& c, QObject*) { c.printPDF(); }},
      {"exportPDF:", [](auto& c, QObject*) { c.exportPDF(); }},
      {"revealPDFInFinder:", [](auto& c, QObject*) { c.revealPDFInFinder(); }},
      {"emailProjectOutputPDF:", [](auto& c, QObject*) { c.emailProjectOutputPDF(); }},
      {"exportProjectAsZip:", [](auto& c, QObject*) { c.exportProjectAsZip(); }},
      {"exportProjectAsZipIncludingIntermediate:", [](auto& c, QObject*) { c.exportProjectAsZipIncludingIntermediate(); }},
      {"emailProjectAsZip:", [](auto& c, QObject*) { c.emailProjectAsZip(); }},
      {"exportProjectAsFolder:", [](auto& c, QObject*) { c.exportProjectAsFolder(); }},
      {"duplicateEntireProject:", [](auto& c, QObject*) { c.duplicateEntireProject(); }},
      {"exportTeXTranslation:", [](auto& c, QObject*) { c.exportTeXTranslation(); }},
  };
  return commands;
}

} // namespace

// The name has to match a table key exactly: with a project open, "jumpTo:" is answered and
// "jumpTo" is not.
bool ZDOSXProjectWindowController::respondsToAction(std::string_view action) const {
  // Without a project (a lightweight window, or once the project has closed) every command would
  // do nothing: the controller answers none, so that they are disabled, and Close Tab reaches the
  // application delegate, which closes the window.
  return _workspaceController && zdProjectWindowCommands().count(action) > 0;
}

// Says whether a command can be used at this moment, where respondsToAction says whether it is
// handled at all. Ask respondsToAction first: the snippet and abort branches use
// _workspaceController without testing it, relying on that answer having been true. Names without
// a branch of their own count as enabled.
bool ZDOSXProjectWindowController::validateAction(std::string_view action) const {
  if (action == "toggleAutoTypeset:") {
    // Live typesetting is switched off only in the typeset settings, not by this toggle.
    auto settings = _workspaceController ? _workspaceController->typesetSettings() : nullptr;
    auto params = settings ? settings->params() : nullptr;
    // These two behaviours are the ones toggleAutoTypeset switches between. Under any other value
    // the toggle would change nothing, so it is shown disabled; keep the two places in step.
    return params && (params->behaviour() == zd::TypesetBehaviourManual || params->behaviour() == zd::TypesetBehaviourAutomatic);
  }
  if (action == "snippetClicked:") {
    return _workspaceController->editorController() != nullptr;
  }
  if (action == "abortTypesetting:") {
    // Any run under way can be aborted: a full one, and the live runs and catch-ups that start
    // by themselves (as the project opens, as the user types).
    auto typeset = _workspaceController->typesetController();
    return typeset && typeset->runUnderway();
  }
  return true;
}

// Adds the check that depends on the menu item itself. A snippet item is enabled if its tag still
// leads to a snippet; with a null item, the general answer from validateAction stands.
bool ZDOSXProjectWindowController::validateItem(std::string_view action, QObject const* item) const {
  if (!validateAction(action)) {
    return false;
  }
  if (action == "snippetClicked:" && item != nullptr) {
    auto const* menuItem = qobject_cast<QAction const*>(item);
    auto snippets = zd::SnippetManager::sharedManager();
    return menuItem && snippets && snippets->snippetWithTag(menuItem->data().toLongLong()) != nullptr;
  }
  return true;
}

// Runs the command without consulting validateAction, so each command method repeats its own null
// checks. An unknown name is ignored.
void ZDOSXProjectWindowController::performAction(std::string_view action, QObject* sender) {
  auto const found = zdProjectWindowCommands().find(action);
  if (found != zdProjectWindowCommands().end()) {
    // shared_from_this needs the controller to be owned by a shared_ptr already. The local copy
    // holds it until the command has returned, so *this stays valid for the whole call.
    auto self = shared_from_this(); // a command may close the window and release us
    found->second(*this, sender);
  }
}

// ---- Typesetting ----

void ZDOSXProjectWindowController::typesetMenuItemSelected() {
  // The run is requested as a manual one whatever behaviour the typeset settings hold, so this
  // works in automatic mode too. The toolbar button and the hard reset both end up here.
  if (auto typeset = _workspaceController ? _workspaceController->typesetController() : nullptr) {
    typeset->initiateTypesetCompletion(zd::TypesetBehaviourManual, {});
  }
}

// Hands the workspace record an empty set of file hashes before asking for the run. The order
// matters: the run must start after the old hashes have been replaced. With no record the reset is
// skipped, and typesetMenuItemSelected does its own checks.
void ZDOSXProjectWindowController::hardResetFileHashesAndTypesetMenuItemSelected() {
  if (auto record = _workspaceController ? _workspaceController->workspace() : nullptr) {
    record->updateFileHashes({});
  }
  typesetMenuItemSelected();
}

// One button does two jobs: while a typeset is in progress a push aborts it, otherwise it starts a
// manual run. The early return keeps a push from aborting and starting again at once.
void ZDOSXProjectWindowController::pushedTypesetToolbarButton() {
  auto typeset = _workspaceController ? _workspaceController->typesetController() : nullptr;
  if (typeset && typeset->typesetInProgress()) {
    typeset->abortTypesetting();
    return;
  }
  typesetMenuItemSelected();
}

void ZDOSXProjectWindowController::abortTypesetting() {
  if (auto typeset = _workspaceController ? _workspaceController->typesetController() : nullptr) {
    typeset->abortTypesetting();
  }
}

void ZDOSXProjectWindowController::cleanIntermediateFiles() {
  if (auto typeset = _workspaceController ? _workspaceController->typesetController() : nullptr) {
    typeset->cleanIntermediateFiles({});
  }
}

// Manual becomes automatic and automatic becomes manual. Any other behaviour falls through both
// tests and is left as it was, which protects the live setting if this is called without
// validation.
void ZDOSXProjectWindowController::toggleAutoTypeset() {
  auto settings = _workspaceController ? _workspaceController->typesetSettings() : nullptr;
  auto params = settings ? settings->params() : nullptr;
  if (!params) {
    return;
  }
  if (params->behaviour() == zd::TypesetBehaviourManual) {
    params->setBehaviour(zd::TypesetBehaviourAutomatic);
  } else if (params->behaviour() == zd::TypesetBehaviourAutomatic) {
    params->setBehaviour(zd::TypesetBehaviourManual);
  }
}

// Not in the command table: it passes a change of the pause state straight to the typeset
// controller, and is dropped when there is none.
void ZDOSXProjectWindowController::liveTypesetPauseStateChanged(bool paused) {
  if (auto typeset = _workspaceController ? _workspaceController->typesetController() : nullptr) {
    typeset->setPauseLiveTypeset(paused);
  }
}

// Opens the build script that lies beside the root document, creating an empty one if needed. A
// root that has never been saved has no path, hence no folder to look in, and nothing happens.
void ZDOSXProjectWindowController::openLocalBuildScript() {
  auto root = rootDocument();
  if (!root || root->filePath().isEmpty()) {
    return;
  }
  QFileInfo const info(root->filePath());
  // completeBaseName drops just the last suffix: for /work/thesis.v2.tex the script is
  // /work/thesis.v2.zdbuild.
  QString const path = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".zdbuild");
  QFileInfo const existing(path);
  // A folder of that name can be neither created as a file nor opened as a script, so the command
  // stops here.
  if (existing.isDir()) {
    return;
  }
  // The existence test protects the user's script, since opening a file with WriteOnly truncates
  // it. For a new script the open call alone creates the empty file, and the QFile closes it at
  // the end of this block, before the document is opened below.
  if (!existing.exists()) {
    QFile file(path);
    (void)file.open(QIODevice::WriteOnly);
  }
  // Opened in this application, like any document the user opens.
  if (auto shared = _documentController()) {
    shared->openDocumentWithContentsOfPath(path, {});
  }
}

// ---- Navigation, search and focus ----

void ZDOSXProjectWindowController::pushedBackwardArrow() {
  if (_workspaceController) {
    _workspaceController->pushedEditorBackwardArrow();
  }
}

void ZDOSXProjectWindowController::pushedForwardArrow() {
  if (_workspaceController) {
    _workspaceController->pushedEditorForwardArrow();
  }
}

void ZDOSXProjectWindowController::syncPDFWithEditor() {
  if (_workspaceController) {
    _workspaceController->syncPDFWithEditor();
  }
}

void ZDOSXProjectWindowController::syncEditorWithPDF() {
  if (_workspaceController) {
    _workspaceController->syncEditorWithPDF();
  }
}

// Shows the sidebar's tag search pane; the true argument puts the keyboard in its search field,
// ready for typing.
void ZDOSXProjectWindowController::jumpTo() {
  if (auto* sidebar = _window ? _window->sidebar() : nullptr) {
    sidebar->showTagSearchPaneFocusingSearchField(true);
  }
}

void ZDOSXProjectWindowController::bringGlobalSearchToFocus() {
  if (_window) {
    _window->bringGlobalSearchToFocus();
  }
}

// ---- Tabs ----

void ZDOSXProjectWindowController::createTab() {
  if (_workspaceController) {
    _workspaceController->duplicateTab(nullptr);
  }
}

void ZDOSXProjectWindowController::goToNextTab() {
  if (_workspaceController) {
    _workspaceController->goToNextTab();
  }
}

void ZDOSXProjectWindowController::goToPreviousTab() {
  if (_workspaceController) {
    _workspaceController->goToPreviousTab();
  }
}

// With two or more tabs the current one is closed. With one or none the command closes the whole
// window through performClose, so the window is not left without a tab. That may release the
// controller, which is why performAction holds a reference while it runs.
void ZDOSXProjectWindowController::closeCurrentTab() {
  if (!_workspaceController) {
    return;
  }
  if (_workspaceController->tabs().size() < 2) {
    performClose();
    return;
  }
  _workspaceController->closeTab(nullptr);
}

// ---- Editing and printing ----

void ZDOSXProjectWindowController::setTemplate(QString const& text) {
  if (auto editor = _workspaceController ? _workspaceController->editorController() : nullptr) {
    // The range has position 0 and length 0, so the text goes in at the very start and replaces no
    // characters.
    editor->enterCharactersInRange(hxc::String(text.toStdString()), hxc::Range(0, 0));
  }
}

// Covers the project's whole set of document models, not just the one in the editor. Null entries
// in the list are skipped.
void ZDOSXProjectWindowController::convertFromWindowsLineEndings() {
  if (!_workspaceController) {
    return;
  }
  for (auto const& model : _workspaceController->allDocumentModels()) {
    if (model) {
      model->convertModelToStandardEndings();
    }
  }
}

// Prints the editor's source text with highlighting. The text is coloured afresh into a temporary
// QTextDocument, so neither the editor's own document nor its theme is touched.
void ZDOSXProjectWindowController::printLatex() {
  auto* editor = _window ? _window->editor() : nullptr;
  if (!editor || !_workspaceController) {
    return;
  }
  // The light theme's colours with the editor's font, whatever theme the editor shows.
  auto settings = zd::Settings::sharedSettings();
  // A theme made for this print alone; without shared settings it falls back to a
  // default-constructed font.
  auto theme = std::make_shared<zd::EditorTheme>();
  (void)theme->safeInit(static_cast<zd::ZDEditorThemeType>(7), settings ? settings->editorBaseFont() : zd::Font());
  auto document = _workspaceController->documentCommon();
  auto model = document ? document->model() : nullptr;
  // The highlighter is chosen by the document model, so the print follows the same language rules;
  // without a model the value 0 is used.
  auto const engine = static_cast<zd::ZDHighlighterEngine>(model ? model->basisHighlight() : 0);
  QTextDocument printable;
  // (All of a long text, also while it is still coming into the editor.)
  editor->textView()->ensureMirroredTo(editor->textView()->textStorage().length());
  // toPlainText reads what the view holds, so the mirroring call above has to come first or the
  // end of a long text would be absent from the print.
  zd::highlightStringWithTheme(editor->textView()->toPlainText(), engine, theme).applyToDocument(&printable);
  // The shared print settings take the source's margins, and keep them for later prints.
  QPageLayout layout = zdui::appkit::PrintInfo::sharedPageLayout();
  // Units are set before the margins because QPageLayout reads margin numbers in its current
  // units. At 72 points to the inch, the left, top and right margins are 1 inch and the bottom
  // one, 90 points, is 1.25 inches.
  layout.setUnits(QPageLayout::Point);
  layout.setMargins(QMarginsF(72, 72, 72, 90));
  zdui::appkit::PrintInfo::setSharedPageLayout(layout);
  (void)_services().printText(printable, layout);
}
