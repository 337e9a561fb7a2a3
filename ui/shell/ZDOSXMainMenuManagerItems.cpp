// ZDOSXMainMenuManager: the one table of the menu bar's commands and the menus built from it.
//
// A row registers one command: its item's name, its title (a catalogue key with its English
// text, "..." appended for a command that opens a window or a panel), the action it sends, whether
// the action goes to the manager or down the responder chain, the item's tag, and its shortcuts
// beyond the fixed key equivalent of KeyEquivalents.h (portable key texts separated by ";", or a
// standard key of the desktop, "std:Undo"). Who answers an action down the chain is the
// responder's business: the project window, its controller, its document, the editor, the
// application, its delegate or the document controller.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <array>
#include <map>

#include "common/system/ServerTable.h"
#include "core/settings/LocalisationManager.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/KeyEquivalentDispatcher.h"
#include "platform/appkit/KeyEquivalents.h"
#include "platform/appkit/MenuStyle.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/Responder.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/kit/utilities/ZDStringExtensions.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace {

// Turns a static table of commands into the live menu bar. The build methods name the rows in the
// order they appear on screen; _add makes an item from a row and _addMenu a submenu, and both
// record the resulting action in _items under the row's name, which is how later steps find it
// again. createMenuItems drives this once: it registers the manager's commands, builds the fixed
// menus, fills the submenus that depend on data, and only then applies the settings and strips
// items. makeWindowMenuBar afterwards shares the same menus with further bars instead of building
// them again.
enum class ZDMenuTarget { chain, manager, none };

// Rows are filled by position, so adding or moving a field means touching each row of the table.
// The texts are string literals, so the pointers stay valid for the whole process and a row can be
// handed out by pointer.
struct ZDMenuCommand {
  // The name is the lookup key, the Qt object name and the key in _items. It must be unique:
  // zdMenuCommand returns the first match, so a second row of the same name would never be found.
  char const* item;
  char const* key;     // catalogue key of the title, or null for a fixed title
  char const* english; // the title's English text
  // Applied to the translated title, not stored in it. That lets two rows share one catalogue key:
  // findMenuItem and findEllipsisMenuItem both use "find", and only the second shows the dots.
  bool ellipsis;
  // A row without an action cannot go through _add, which returns null for it; it has to be built
  // with _addMenu or addSection.
  char const* action;  // null for a submenu or a section
  // _add tests for the manager only. A row marked none has a null action as well, so _add turns it
  // away before the target matters.
  ZDMenuTarget target;
  // Tells apart items that send the same action: the "paneHotkey:" rows carry 1, 2, 3, 4, 8 and 9,
  // matching the digit of their Ctrl shortcut. 0 means the item gets no data.
  int tag;
  // Holds either one "std:" name or a list, not a mixture: after "std:" the whole rest is taken as
  // the name, so "std:Undo;Ctrl+Y" would look up "Undo;Ctrl+Y" and give no shortcuts.
  char const* keys;    // further shortcuts, or null
};

using zdui::appkit::kFindPanelActionNext;
using zdui::appkit::kFindPanelActionPrevious;
using zdui::appkit::kFindPanelActionSetFindString;
using zdui::appkit::kFindPanelActionShowFindPanel;
using zdui::appkit::kFindPanelActionShowReplacePanel;

constexpr ZDMenuTarget kChain = ZDMenuTarget::chain;
constexpr ZDMenuTarget kManager = ZDMenuTarget::manager;
constexpr ZDMenuTarget kNone = ZDMenuTarget::none;

// Every command of the menu bar. Submenus and sections have no action.
constexpr std::array kZDMenuCommands = {
    // File
    ZDMenuCommand{"fileMenuRootItem", "fileMenuTitle", "File", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"NewMenuItem", "New", "New", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"NewDocumentMenuItem", "newDocument", "New Document", false, "newDocument:", kChain, 0, "std:New"},
    ZDMenuCommand{"templateMenuRootItem", "newFromTemplate", "New from Template", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"createTabMenuItem", "newTab", "New Tab", false, "createTab:", kChain, 0, nullptr},
    ZDMenuCommand{"openMenuItem", "open", "Open", true, "openDocument:", kChain, 0, "std:Open"},
    ZDMenuCommand{"openRecentMenuItem", "recentDocuments", "Recent Documents", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"clearRecentDocumentsListMenuItem", "clearMenu", "Clear Menu", false, "clearRecentDocuments:", kChain, 0, nullptr},
    ZDMenuCommand{"openOrganiserMenuItem", nullptr, "Open Organiser", false, "showOrganiser:", kManager, 0, nullptr},
    ZDMenuCommand{"closeTabMenuItem", "closeTab", "Close Tab", false, "closeCurrentTab:", kChain, 0, "Ctrl+W"},
    ZDMenuCommand{"closeWindowMenuItem", "closeWindow", "Close Window", false, "performClose:", kChain, 0, "Ctrl+Shift+W"},
    ZDMenuCommand{"saveMenuItem", "save", "Save", false, "saveDocument:", kChain, 0, "std:Save"},
    ZDMenuCommand{"saveAsMenuItem", nullptr, "Save As", true, "saveDocumentAs:", kChain, 0, nullptr},
    ZDMenuCommand{"duplicateDocumentMenuItem", "duplicate", "Duplicate", false, "duplicateDocument:", kChain, 0, nullptr},
    ZDMenuCommand{"duplicateEntireProjectMenuItem", nullptr, "Duplicate Entire Project", true, "duplicateEntireProject:", kChain, 0, nullptr},
    ZDMenuCommand{"renameMenuItem", "rename", "Rename", true, "renameDocument:", kChain, 0, nullptr},
    ZDMenuCommand{"moveToMenuItem", "moveTo", "Move to", true, "moveDocument:", kChain, 0, nullptr},
    ZDMenuCommand{"revertToMenuItem", nullptr, "Revert to Saved", false, "revertDocumentToSaved:", kChain, 0, nullptr},
    ZDMenuCommand{"encodingMenuRootItem", "fileEncoding", "File Encoding", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"revealPDFInFinderMenuItem", nullptr, "Show PDF in File Manager", true, "revealPDFInFinder:", kChain, 0, nullptr},
    ZDMenuCommand{"emailPdfMenuItem", "emailPdf", "Email PDF", true, "emailProjectOutputPDF:", kChain, 0, nullptr},
    ZDMenuCommand{"emailProjectAsZipMenuItem", "emailProjectAsZip", "Email Project as Zip", true, "emailProjectAsZip:", kChain, 0, nullptr},
    ZDMenuCommand{"exportProjectAsZipMenuItem", "exportProjectAsZip", "Export Project as Zip", true, "exportProjectAsZip:", kChain, 0, nullptr},
    ZDMenuCommand{"exportProjectAsFolderMenuItem", "exportProjectAsFolder", "Export Project as Folder", true, "exportProjectAsFolder:", kChain, 0, nullptr},
    ZDMenuCommand{"pageSetupMenuItem", "pageSetup", "Page Setup", true, "runPageLayout:", kChain, 0, nullptr},
    ZDMenuCommand{"printPdfMenuItem", "printPdf", "Print PDF", true, "printPDF:", kChain, 0, "std:Print"},
    ZDMenuCommand{"printLatexSourceMenuItem", "printLatexSource", "Print LaTeX Source", true, "printLatex:", kChain, 0, nullptr},
    ZDMenuCommand{"quitZendriMenuItem", "quitZendri", "Quit Zendri", false, "terminate:", kChain, 0, "Ctrl+Q"},
    // Edit
    ZDMenuCommand{"editMenuRootITem", "edit", "Edit", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"undoMenuItem", "undo", "Undo", false, "undo:", kChain, 0, "std:Undo"},
    // Spelt out: the desktop's standard Redo puts Ctrl+Y first on some platforms and Ctrl+Shift+Z
    // on others, and the menu shows the first.
    ZDMenuCommand{"redoMenuItem", "redo", "Redo", false, "redo:", kChain, 0, "Ctrl+Shift+Z;Ctrl+Y"},
    ZDMenuCommand{"cutMenuItem", "cut", "Cut", false, "cut:", kChain, 0, "std:Cut"},
    ZDMenuCommand{"CopyMenuItem", "Copy", "Copy", false, "copy:", kChain, 0, "std:Copy"},
    ZDMenuCommand{"pasteMenuItem", "paste", "Paste", false, "paste:", kChain, 0, "std:Paste"},
    ZDMenuCommand{"deleteMenuItem", "Delete", "Delete", false, "delete:", kChain, 0, nullptr},
    ZDMenuCommand{"selectAllMenuItem", "selectAll", "Select All", false, "selectAll:", kChain, 0, "std:SelectAll"},
    ZDMenuCommand{"findMenuItem", "find", "Find", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"findEllipsisMenuItem", "find", "Find", true, "performFindPanelAction:", kChain, kFindPanelActionShowFindPanel, "Ctrl+F"},
    ZDMenuCommand{"findAndReplaceMenuItem", "findAndReplace", "Find and Replace", true, "performFindPanelAction:", kChain, kFindPanelActionShowReplacePanel, "Ctrl+H"},
    ZDMenuCommand{"findNextMenuItem", "findNext", "Find Next", false, "performFindPanelAction:", kChain, kFindPanelActionNext, "Ctrl+G;F3"},
    ZDMenuCommand{"findPreviousMenuItem", "findPrevious", "Find Previous", false, "performFindPanelAction:", kChain, kFindPanelActionPrevious, "Ctrl+Shift+G;Shift+F3"},
    ZDMenuCommand{"useSelectionForFindMenuItem", "useSelectionForFind", "Use Selection for Find", false, "performFindPanelAction:", kChain, kFindPanelActionSetFindString, "Ctrl+E"},
    ZDMenuCommand{"jumpToSelectionMenuItem", "jumpToSelection", "Jump to Selection", false, "centerSelectionInVisibleArea:", kChain, 0, "Ctrl+J"},
    ZDMenuCommand{"globalSearchMenuItem", "globalSearch", "Global Search", false, "bringGlobalSearchToFocus:", kChain, 0, "Ctrl+Shift+F"},
    ZDMenuCommand{"jumpToMenuItem", "jumpTo", "Jump to", true, "jumpTo:", kChain, 0, "Ctrl+Shift+J"},
    ZDMenuCommand{"spellingAndGrammarMenuItem", "spellingAndGrammar", "Spelling and Grammar", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"showSpellingAndGrammarMenuItem", "showSpellingAndGrammar", "Show Spelling and Grammar", false, "showGuessPanel:", kChain, 0, "Ctrl+:"},
    ZDMenuCommand{"checkDocumentNowForSpellingMenuItem", "checkDocumentNow", "Check Document Now", false, "checkSpelling:", kChain, 0, "Ctrl+;"},
    ZDMenuCommand{"continuousSpellCheckItem", "checkSpellingWhileTyping", "Check Spelling While Typing", false, "toggleSpellCheck:", kManager, 0, nullptr},
    ZDMenuCommand{"transformationsMenuItem", "transformations", "Transformations", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"convertToNativeLineEndingsMenuItem", "convertToNativeLineEndings", "Convert to native line endings", false, "convertFromWindowsLineEndings:", kChain, 0, nullptr},
    ZDMenuCommand{"makeUpperCaseMenuItem", "makeUpperCase", "Make Upper Case", false, "uppercaseWord:", kChain, 0, nullptr},
    ZDMenuCommand{"makeLowerCaseMenuItem", "makeLowerCase", "Make Lower Case", false, "lowercaseWord:", kChain, 0, nullptr},
    ZDMenuCommand{"capitalizeMenuItem", "capitalize", "Capitalize", false, "capitalizeWord:", kChain, 0, nullptr},
    ZDMenuCommand{"toggleBlockCommentMenuItem", "toggleBlockComment", "Comment/Uncomment Block", false, "toggleBlockComment:", kChain, 0, nullptr},
    ZDMenuCommand{"blockIndentMenuItem", "indentBlock", "Indent Block", false, "blockIndent:", kChain, 0, nullptr},
    ZDMenuCommand{"blockUnindentMenuItem", "unindentBlock", "Unindent Block", false, "blockUnindent:", kChain, 0, nullptr},
    ZDMenuCommand{"autocompleteMenuItem", "autocomplete", "Autocomplete", false, "complete:", kChain, 0, "Ctrl+Space"},
    ZDMenuCommand{"snippetsMenuRootItem", "snippets", "Snippets", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"specialCharactersMenuItem", "specialCharacters", "Special Characters", true, "orderFrontCharacterPalette:", kChain, 0, nullptr},
    ZDMenuCommand{"addEditAutocompletedCommandsMenuItem", "addEditAutocompletedCommands", "Add/Edit Autocompleted Commands", true, "editAutocompletedCommandsFile:", kManager, 0, nullptr},
    ZDMenuCommand{"addEditTemplatesMenuItem", "addEditTemplates", "Add/Edit Templates", true, "revealTemplateDirectory:", kManager, 0, nullptr},
    ZDMenuCommand{"preferencesMenuItem", "preferences", "Preferences", false, "showPreferencesWindow:", kManager, 0, "Ctrl+,"},
    // Typeset: its items come from the typeset menu manager.
    ZDMenuCommand{"typesetMenuRootItem", "typeset", "Typeset", false, nullptr, kNone, 0, nullptr},
    // Workspace
    ZDMenuCommand{"workspaceMenuRootItem", nullptr, "Workspace", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"toggleOutlineMenuItem", "toggleOutline", "Toggle Outline", false, "paneHotkey:", kChain, 1, "Ctrl+1"},
    ZDMenuCommand{"editorPaneOnlyMenuItem", "editorPaneOnly", "Editor Pane Only", false, "paneHotkey:", kChain, 2, "Ctrl+2"},
    ZDMenuCommand{"editorAndOutputPanesMenuItem", "editorAndOutputPanes", "Editor and Output Panes", false, "paneHotkey:", kChain, 3, "Ctrl+3"},
    ZDMenuCommand{"outputPaneOnlyMenuItem", "outputPaneOnly", "Output Pane Only", false, "paneHotkey:", kChain, 4, "Ctrl+4"},
    ZDMenuCommand{"typesetResultSectionMenuItem", nullptr, "Typeset Result", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"showTypesetIssuesMenuItem", "showTypesetIssues", "Show Typeset Issues", false, "paneHotkey:", kChain, 8, "Ctrl+8"},
    ZDMenuCommand{"showTypesetLogMenuItem", "showTypesetLog", "Show Typeset Log", false, "paneHotkey:", kChain, 9, "Ctrl+9"},
    ZDMenuCommand{"projectMetadataPaneOptions", nullptr, "Open a Project Metadata Pane...", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"projectMetadataShowContentsPane", nullptr, "Contents", false, "selectProjectMetadataPane:", kChain, 1, nullptr},
    ZDMenuCommand{"projectMetadataShowTODOsPane", nullptr, "TODOs", false, "selectProjectMetadataPane:", kChain, 2, nullptr},
    ZDMenuCommand{"projectMetadataShowVanethPane", nullptr, "Vaneth", false, "selectProjectMetadataPane:", kChain, 3, nullptr},
    ZDMenuCommand{"projectMetadataShowFileBrowser", nullptr, "File Browser", false, "selectProjectMetadataPane:", kChain, 4, nullptr},
    ZDMenuCommand{"projectMetadataShowTypesetErrorsPane", nullptr, "Typeset Errors", false, "selectProjectMetadataPane:", kChain, 5, nullptr},
    ZDMenuCommand{"projectMetadataShowSearchPane", "search", "Search", false, "selectProjectMetadataPane:", kChain, 6, nullptr},
    ZDMenuCommand{"nextTabMenuItem", "goToNextTab", "Go to next tab", false, "goToNextTab:", kChain, 0, nullptr},
    ZDMenuCommand{"previousTabMenuItem", "goToPreviousTab", "Go to previous tab", false, "goToPreviousTab:", kChain, 0, nullptr},
    ZDMenuCommand{"nextEditorLocationMenuItem", "goToNextEditorLocation", "Go to the next location in editor", false, "pushedForwardArrow:", kChain, 0, nullptr},
    ZDMenuCommand{"previousEditorLocationMenuItem", "goToPreviousEditorLocation", "Go to the previous location in editor", false, "pushedBackwardArrow:", kChain, 0, nullptr},
    ZDMenuCommand{"syncPDFWithCurrentEditorLocationMenuItem", "syncPDFWithCurrentEditorLocation", "Sync PDF with current editor location", false, "syncPDFWithEditor:", kChain, 0, nullptr},
    ZDMenuCommand{"syncEditorWithCurrentPDFLocationMenuItem", "syncEditorWithCurrentPDFLocation", "Sync Editor with current PDF location", false, "syncEditorWithPDF:", kChain, 0, nullptr},
    ZDMenuCommand{"editorPreviewSwitchMenuItem", nullptr, "", false, "editorPreviewFocusToggle:", kChain, 0, "Ctrl+Alt+E"},
    // Window
    ZDMenuCommand{"windowMenuRootItem", "window", "Window", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"minimizeMenuItem", "minimize", "Minimize", false, "performMiniaturize:", kChain, 0, "Ctrl+M"},
    // The window commands in the words of Linux desktops.
    ZDMenuCommand{"zoomMenuItem", nullptr, "Maximize", false, "performZoom:", kChain, 0, nullptr},
    ZDMenuCommand{"toggleFullScreenMenuItem", "toggleFullScreen", "Toggle Full Screen", false, "toggleFullScreen:", kChain, 0, "F11"},
    ZDMenuCommand{"pdfViewerSectionMenuItem", "pdfViewer", "PDF Viewer", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"zoomInMenuItem", "zoomIn", "Zoom In", false, "performPDFZoomIn:", kChain, 0, "Ctrl++"},
    ZDMenuCommand{"zoomInAltMenuItem", "zoomIn", "Zoom In", false, "performPDFZoomIn:", kChain, 0, "Ctrl+="},
    ZDMenuCommand{"zoomOutMenuItem", "zoomOut", "Zoom Out", false, "performPDFZoomOut:", kChain, 0, "Ctrl+-"},
    ZDMenuCommand{"zoomOutAltMenuItem", "zoomOut", "Zoom Out", false, "performPDFZoomOut:", kChain, 0, "Ctrl+_"},
    ZDMenuCommand{"bringAllToFrontMenuItem", nullptr, "Raise All Windows", false, "arrangeInFront:", kChain, 0, nullptr},
    // Help
    ZDMenuCommand{"helpMenuRootItem", "help", "Help", false, nullptr, kNone, 0, nullptr},
    ZDMenuCommand{"zendriHelpMenuItem", "zendriHelp", "Zendri Help", false, "showHelp:", kManager, 0, "F1"},
    ZDMenuCommand{"guideMenuItem", "guide", "Guide", false, "showAppGuide:", kChain, 0, nullptr},
    ZDMenuCommand{"releaseNotesMenuItem", nullptr, "Release Notes", false, "releaseNotesMenuItemPressed:", kManager, 0, nullptr},
    ZDMenuCommand{"contactUsMenuItem", nullptr, "Contact Us", true, "contactUsPressed:", kManager, 0, nullptr},
    ZDMenuCommand{"zendriForIOSMenuItem", "zendriForIOS", "Zendri for iOS", true, "visitIOSAdvert:", kManager, 0, nullptr},
    ZDMenuCommand{"checkForUpdatesMenuItem", "checkForUpdates", "Check for Updates", true, "checkForUpdates:", kManager, 0, nullptr},
    ZDMenuCommand{"aboutZendriMenuItem", "aboutZendri", "About Zendri", false, "showAboutPanel:", kManager, 0, nullptr},
};

// Linear search by name, which is enough for a table read while menus are built. The pointer leads
// into the constant table and never expires. An unknown name gives null; the section titles in the
// Workspace and Window menus dereference the result directly, so their rows must stay in the table
// under those names.
ZDMenuCommand const* zdMenuCommand(std::string const& name) {
  for (auto const& command : kZDMenuCommands) {
    if (name == command.item) {
      return &command;
    }
  }
  return nullptr;
}

// The English text is both the starting value and the default passed to the catalogue, so a title
// exists even before there is a localisation manager. A row with a null key, such as
// saveAsMenuItem, skips the catalogue and keeps its English text here.
QString zdMenuTitle(ZDMenuCommand const& command) {
  QString title = QString::fromUtf8(command.english);
  if (command.key != nullptr) {
    if (auto* manager = zd::LocalisationManager::global()) {
      title = QString::fromStdString(manager->getLocalisedStringForKey(command.key, command.english).getStdString());
    }
  }
  // The dots go on last, after translation, so catalogue entries need not carry them.
  return command.ellipsis ? zd::ui::stringByEnsuringEllipsised(title) : title;
}

// Reads the row's keys text in one of two forms: a desktop standard key, which can expand to
// several sequences, or a list spelt out in the table. Null, an empty text and an unknown "std:"
// name all give an empty list.
QList<QKeySequence> zdMenuFurtherShortcuts(ZDMenuCommand const& command) {
  // Built on the first call and kept. The names are what follows "std:" in the table, so a row
  // using another standard key needs an entry here first; without one its item gets no further
  // shortcuts.
  static std::map<std::string, QKeySequence::StandardKey> const standard = {
      {"New", QKeySequence::New},   {"Open", QKeySequence::Open}, {"Save", QKeySequence::Save},
      {"Print", QKeySequence::Print}, {"Undo", QKeySequence::Undo}, {"Redo", QKeySequence::Redo},
      {"Cut", QKeySequence::Cut},   {"Copy", QKeySequence::Copy}, {"Paste", QKeySequence::Paste},
      {"SelectAll", QKeySequence::SelectAll},
  };
  QList<QKeySequence> shortcuts;
  if (command.keys == nullptr) {
    return shortcuts;
  }
  QString const keys = QString::fromUtf8(command.keys);
  if (keys.startsWith(QLatin1String("std:"))) {
    // mid(4) drops the four characters of "std:", so "std:SelectAll" is looked up as "SelectAll".
    auto const found = standard.find(keys.mid(4).toStdString());
    if (found != standard.end()) {
      // The desktop decides how many sequences this gives, and it can be none. Qt puts the
      // platform's primary binding first, and that order is kept.
      shortcuts = QKeySequence::keyBindings(found->second);
    }
    return shortcuts;
  }
  // Keys are separated by ';', which is also a key: one right after a '+' is the key itself
  // ("Ctrl+;").
  QString one;
  // Collects characters into one key until a separator ends it. "Ctrl+G;F3" gives Ctrl+G at the
  // ';' and F3 after the loop, two shortcuts in that order.
  for (qsizetype at = 0; at < keys.size(); ++at) {
    QChar const c = keys[at];
    // In "Ctrl+;" the text collected before the ';' is "Ctrl+", which ends in '+', so the ';' is
    // appended and the key stays whole. The same test means that a key which itself ends in '+',
    // such as "Ctrl++", has to be the last of its list, because a ';' after it would be joined to
    // it. A ';' with nothing collected yet also counts as a key.
    if (c == QLatin1Char(';') && !one.isEmpty() && !one.endsWith(QLatin1Char('+'))) {
      // Portable text keeps the table independent of the user's language: "Ctrl" is understood
      // even where the desktop shows another name for that key.
      shortcuts.append(QKeySequence::fromString(one, QKeySequence::PortableText));
      one.clear();
    } else {
      one.append(c);
    }
  }
  // The last key has no separator after it, so it is added here. The test keeps an empty text, or
  // a list ending in ';', from adding an empty shortcut.
  if (!one.isEmpty()) {
    shortcuts.append(QKeySequence::fromString(one, QKeySequence::PortableText));
  }
  return shortcuts;
}

} // namespace

// Works from the name and the static tables alone, so no menu has to exist. The order of the list
// matters, since Qt shows the first shortcut beside the item and treats the rest as alternatives.
// A name that neither table knows gives an empty list.
QList<QKeySequence> ZDOSXMainMenuManager::shortcutsForItem(std::string const& name) {
  QList<QKeySequence> shortcuts;
  if (auto const fixed = zdui::appkit::keyEquivalentForItem(name)) {
    shortcuts.append(zdui::appkit::shortcutForKeyEquivalent(*fixed));
  }
  // The full-screen item is also the platform's enter-full-screen item of the fixed table.
  if (name == "toggleFullScreenMenuItem") {
    // Added before the row's own F11, so the fixed equivalents stay at the front of the list.
    if (auto const fixed = zdui::appkit::keyEquivalentForItem("enterFullScreenMenuItem")) {
      shortcuts.append(zdui::appkit::shortcutForKeyEquivalent(*fixed));
    }
  }
  if (auto const* command = zdMenuCommand(name)) {
    for (QKeySequence const& each : zdMenuFurtherShortcuts(*command)) {
      // A standard key can be the same combination as the fixed equivalent. It is then listed
      // once, at its earlier place, so the shortcut shown in the menu does not change.
      if (!shortcuts.contains(each)) {
        shortcuts.append(each);
      }
    }
  }
  return shortcuts;
}

// Makes one item from its row and appends it to the menu, so the order of calls is the order on
// screen. An unknown name or a row without an action adds nothing and returns null; callers that
// chain on the result, such as setCheckable or setVisible, therefore rely on the row being there
// with an action.
QAction* ZDOSXMainMenuManager::_add(QMenu* menu, std::string const& name) {
  auto const* command = zdMenuCommand(name);
  if (command == nullptr || command->action == nullptr) {
    return nullptr;
  }
  // The menu owns the new action. _items keeps a plain pointer to it, valid only as long as the
  // action lives.
  QAction* item = menu->addAction(zdMenuTitle(*command));
  item->setObjectName(QString::fromStdString(name));
  // With this context the shortcut applies whichever of the application's windows is active; Qt's
  // default would tie it to the windows that hold the action.
  item->setShortcutContext(Qt::ApplicationShortcut);
  item->setShortcuts(shortcutsForItem(name));
  // An item with tag 0 keeps an invalid QVariant as its data. Its toInt() is 0, so reading the tag
  // as a number gives the same answer either way.
  if (command->tag != 0) {
    item->setData(command->tag);
  }
  // continuousSpellCheckItem, for example, is bound to _commands, the object commands() hands out,
  // while undoMenuItem takes the other branch and carries only the name of its action.
  if (command->target == kManager) {
    zdui::appkit::bindItemTarget(item, command->action, _commands);
  } else {
    zdui::appkit::bindItemAction(item, command->action);
  }
  // Adding a name a second time makes the map point at the newer item, while the older one stays
  // in its menu.
  _items[name] = item;
  return item;
}

// A null parent puts the menu on the root menu bar, any other parent makes it a submenu. Unlike
// _add, this never returns null: a name missing from the table gives a menu with an empty title,
// so the result can be used without a check.
QMenu* ZDOSXMainMenuManager::_addMenu(QMenu* parent, std::string const& name) {
  auto const* command = zdMenuCommand(name);
  QString const title = command != nullptr ? zdMenuTitle(*command) : QString();
  QMenu* menu = parent != nullptr ? parent->addMenu(title) : _rootMenu->addMenu(title);
  menu->menuAction()->setObjectName(QString::fromStdString(name));
  // The menu's own action is its entry in the parent and carries its title. Storing it keeps
  // _items a map of actions only; QAction::menu() leads back to the menu.
  _items[name] = menu->menuAction();
  // A submenu made with QMenu::addMenu directly would miss the validation, the style and both
  // connections below, so menus with commands should be made through this method.
  zdui::appkit::attachMenuValidation(menu);
  zdui::appkit::applyMenuStyle(*menu);
  // A popover (a citation's preview) is transient: opening a menu or choosing a command, by click
  // or key, closes it first. Opening a menu also closes the editor's completion list with its
  // description, as Escape does (its previewed text taken back); a command leaves it, since
  // Autocomplete is one.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [] {
    zdui::appkit::Popover::dismiss();
    // The editor is looked up at each opening because focus moves between windows. The cast gives
    // null when nothing has the focus or another kind of widget has it, and then there is no
    // completion list to close.
    if (auto* editor = dynamic_cast<zd::ZDOSXTextView*>(QApplication::focusWidget());
        editor && editor->autocompleteWindowShowing()) {
      editor->cancelAutocomplete();
      editor->hideAutocompleteWindow();
    }
  });
  // The menu is both sender and context of this connection, so it ends with the menu and needs no
  // clean-up.
  QObject::connect(menu, &QMenu::triggered, menu, [](QAction*) { zdui::appkit::Popover::dismiss(); });
  return menu;
}

// Builds the File menu and remembers the three submenus whose contents are not fixed. The template
// and encoding submenus stay empty here and are filled by createTemplateMenu and
// createEncodingMenu once all menus exist; the recent list is refilled at each opening.
void ZDOSXMainMenuManager::_buildFileMenu() {
  QMenu* file = _addMenu(nullptr, "fileMenuRootItem");
  QMenu* newMenu = _addMenu(file, "NewMenuItem");
  _add(newMenu, "NewDocumentMenuItem");
  _templateMenu = _addMenu(newMenu, "templateMenuRootItem");
  _add(file, "createTabMenuItem");
  _add(file, "openMenuItem");
  _recentMenu = _addMenu(file, "openRecentMenuItem");
  // The clear item is made once and the handler below keeps its pointer, so refilling the list
  // must not delete it. The handler also captures the manager, which works because the manager
  // owns the root menu bar and with it this submenu.
  QAction* clearRecent = _add(_recentMenu, "clearRecentDocumentsListMenuItem");
  // The list is read again whenever the menu opens: the projects' root documents, newest first.
  QObject::connect(_recentMenu, &QMenu::aboutToShow, _recentMenu,
                   [this, clearRecent] { updateRecentDocumentsMenu(_recentMenu, clearRecent); });
  _add(file, "openOrganiserMenuItem");
  file->addSeparator();
  // The order of the names is the order on screen. The result of _add is not used, so a name
  // without a row leaves its item out without any message.
  for (char const* name : {"closeTabMenuItem", "closeWindowMenuItem", "saveMenuItem", "saveAsMenuItem",
                           "duplicateDocumentMenuItem", "duplicateEntireProjectMenuItem", "renameMenuItem",
                           "moveToMenuItem", "revertToMenuItem"}) {
    _add(file, name);
  }
  _encodingMenu = _addMenu(file, "encodingMenuRootItem");
  file->addSeparator();
  for (char const* name : {"revealPDFInFinderMenuItem", "emailPdfMenuItem", "emailProjectAsZipMenuItem",
                           "exportProjectAsZipMenuItem", "exportProjectAsFolderMenuItem"}) {
    _add(file, name);
  }
  file->addSeparator();
  _add(file, "pageSetupMenuItem");
  _add(file, "printPdfMenuItem");
  _add(file, "printLatexSourceMenuItem");
  file->addSeparator();
  _add(file, "quitZendriMenuItem");
}

// Builds Edit and then Typeset, which takes the place after it on the menu bar. The snippet
// submenu is only created here; createSnippetMenu fills it later.
void ZDOSXMainMenuManager::_buildEditMenu() {
  QMenu* edit = _addMenu(nullptr, "editMenuRootITem");
  _add(edit, "undoMenuItem");
  _add(edit, "redoMenuItem");
  edit->addSeparator();
  for (char const* name : {"cutMenuItem", "CopyMenuItem", "pasteMenuItem", "deleteMenuItem", "selectAllMenuItem"}) {
    _add(edit, name);
  }
  edit->addSeparator();
  // Five of the six items send "performFindPanelAction:" and differ only in their tag, so the
  // responder has to read the tag to know what is asked. Jump to Selection has an action of its
  // own.
  QMenu* find = _addMenu(edit, "findMenuItem");
  for (char const* name : {"findEllipsisMenuItem", "findAndReplaceMenuItem", "findNextMenuItem", "findPreviousMenuItem",
                           "useSelectionForFindMenuItem", "jumpToSelectionMenuItem"}) {
    _add(find, name);
  }
  _add(edit, "globalSearchMenuItem");
  _add(edit, "jumpToMenuItem");
  QMenu* spelling = _addMenu(edit, "spellingAndGrammarMenuItem");
  _add(spelling, "showSpellingAndGrammarMenuItem");
  _add(spelling, "checkDocumentNowForSpellingMenuItem");
  // Qt flips the check mark of a checkable item as it is activated, before the command runs. The
  // starting state comes from updateMenuItemSelectionsFromSettings at the end of createMenuItems.
  _add(spelling, "continuousSpellCheckItem")->setCheckable(true);
  QMenu* transformations = _addMenu(edit, "transformationsMenuItem");
  for (char const* name : {"convertToNativeLineEndingsMenuItem", "makeUpperCaseMenuItem", "makeLowerCaseMenuItem",
                           "capitalizeMenuItem"}) {
    _add(transformations, name);
  }
  edit->addSeparator();
  for (char const* name : {"toggleBlockCommentMenuItem", "blockIndentMenuItem", "blockUnindentMenuItem",
                           "autocompleteMenuItem"}) {
    _add(edit, name);
  }
  _snippetMenu = _addMenu(edit, "snippetsMenuRootItem");
  // Special Characters: the editor's symbol palette, else the desktop's character map.
  edit->addSeparator();
  _add(edit, "specialCharactersMenuItem");
  edit->addSeparator();
  _add(edit, "addEditAutocompletedCommandsMenuItem");
  _add(edit, "addEditTemplatesMenuItem");
  _add(edit, "preferencesMenuItem");

  _typesetMenu = _addMenu(nullptr, "typesetMenuRootItem");
  // The typeset menu manager adds its items without going through _add, so they reach _items only
  // through the loop below, which has to come after this call.
  _typesetMenuManager.setupTypesetMenu(_typesetMenu);
  // Visits the direct entries of the menu only; items inside a submenu are not recorded.
  for (QAction* each : _typesetMenu->actions()) {
    // Separators and other entries without an object name are skipped, since they would all end up
    // under the one key "TypesetItem".
    if (!each->objectName().isEmpty()) {
      // The suffix keeps these names apart from those of the table: an item whose object name is
      // "x" is found as "xTypesetItem".
      _items[each->objectName().toStdString() + "TypesetItem"] = each;
    }
  }
}

// Builds the Workspace menu. The pane items share "paneHotkey:" and the metadata items share
// "selectProjectMetadataPane:", with tags 1 to 6 in the order of the submenu, so a tag must stay
// in step with what the responder makes of it.
void ZDOSXMainMenuManager::_buildWorkspaceMenu() {
  QMenu* workspace = _addMenu(nullptr, "workspaceMenuRootItem");
  // The output pane shows only the PDF (the log is the sidebar's, Ctrl+9): there is no PDF or log
  // to choose in it, so the menu offers no such items and Ctrl+5 and Ctrl+6 stay free.
  for (char const* name : {"toggleOutlineMenuItem", "editorPaneOnlyMenuItem", "editorAndOutputPanesMenuItem",
                           "outputPaneOnlyMenuItem"}) {
    _add(workspace, name);
  }
  // A section is a separator with a title, so it is added directly: its row has no action and _add
  // would refuse it. Some desktop styles draw only the line and leave the title out.
  QAction* section = workspace->addSection(zdMenuTitle(*zdMenuCommand("typesetResultSectionMenuItem")));
  _items["typesetResultSectionMenuItem"] = section;
  _add(workspace, "showTypesetIssuesMenuItem");
  _add(workspace, "showTypesetLogMenuItem");
  workspace->addSeparator();
  QMenu* metadata = _addMenu(workspace, "projectMetadataPaneOptions");
  for (char const* name : {"projectMetadataShowContentsPane", "projectMetadataShowTODOsPane",
                           "projectMetadataShowVanethPane", "projectMetadataShowFileBrowser",
                           "projectMetadataShowTypesetErrorsPane", "projectMetadataShowSearchPane"}) {
    _add(metadata, name);
  }
  workspace->addSeparator();
  // editorPreviewSwitchMenuItem has neither a catalogue key nor an English text in its row, so it
  // starts with an empty title.
  for (char const* name : {"nextTabMenuItem", "previousTabMenuItem", "nextEditorLocationMenuItem",
                           "previousEditorLocationMenuItem", "syncPDFWithCurrentEditorLocationMenuItem",
                           "syncEditorWithCurrentPDFLocationMenuItem", "editorPreviewSwitchMenuItem"}) {
    _add(workspace, name);
  }
}

// Builds Window and Help as the last two menus of the bar. Items that depend on the deployment are
// made in any case and then hidden, so looking them up by name still works.
void ZDOSXMainMenuManager::_buildWindowAndHelpMenus() {
  QMenu* window = _addMenu(nullptr, "windowMenuRootItem");
  _add(window, "minimizeMenuItem");
  _add(window, "zoomMenuItem");
  // One item is both the full-screen toggle and the platform's enter-full-screen item.
  _items["enterFullScreenMenuItem"] = _add(window, "toggleFullScreenMenuItem");
  _items["pdfViewerSectionMenuItem"] = window->addSection(zdMenuTitle(*zdMenuCommand("pdfViewerSectionMenuItem")));
  _add(window, "zoomInMenuItem");
  _add(window, "zoomOutMenuItem");
  // Second key equivalents of zoom in and out on items that are not shown; their keys still
  // reach them (Ctrl+= types without Shift on most layouts).
  _add(window, "zoomInAltMenuItem")->setVisible(false);
  // On a US layout '_' is Shift and '-', so this item catches zoom out when Shift is held, just as
  // the one above catches zoom in when it is not.
  _add(window, "zoomOutAltMenuItem")->setVisible(false);
  window->addSeparator();
  _add(window, "bringAllToFrontMenuItem");

  QMenu* help = _addMenu(nullptr, "helpMenuRootItem");
  for (char const* name :
       {"zendriHelpMenuItem", "guideMenuItem", "releaseNotesMenuItem", "contactUsMenuItem", "zendriForIOSMenuItem"}) {
    _add(help, name);
  }
  // The release notes and the iOS edition's page live on the deployment's web site, the support
  // address in its settings: without them the items are not offered.
  bool const webSite = hxc::WebappPageURL(hxc::String("releasenotes")).length() > 0;
  // item() finds only what has already been added, so these three lines have to follow the loop.
  // Visibility is decided once, while the menu is built.
  item("releaseNotesMenuItem")->setVisible(webSite);
  item("zendriForIOSMenuItem")->setVisible(webSite);
  item("contactUsMenuItem")->setVisible(!ZDOSXMainMenuManager::supportAddress().isEmpty());
  help->addSeparator();
  // Always offered: without an update feed the check says so.
  _add(help, "checkForUpdatesMenuItem");
  _add(help, "aboutZendriMenuItem");
}

// The bar has no parent, so the caller has to give it one or delete it. The menus are shared, not
// copied: a check mark or title changed once shows in each window. Called before createMenuItems,
// it returns an empty bar, and a top-level menu added to the root later would not appear in bars
// already made.
QMenuBar* ZDOSXMainMenuManager::makeWindowMenuBar() const {
  auto* bar = new QMenuBar();
  // Each action here is the entry of a top-level menu. Adding it to a second bar does not move it
  // or change its owner, so the menus must outlive their use in the window.
  for (QAction* menu : _rootMenu->actions()) {
    bar->addAction(menu);
  }
  return bar;
}

// Runs the whole construction in a fixed order, since the later steps work on members and items
// that the earlier ones set.
void ZDOSXMainMenuManager::createMenuItems() {
  // _addMenu always appends, so without this test a second call would put each menu on the bar
  // twice.
  if (_created) {
    return;
  }
  // Set before the work starts, so a call that arrives during construction returns at once as
  // well.
  _created = true;
  // Comes before the builders, because _add binds items to _commands as it makes them.
  _registerCommands();
  // The order of the builders is the order on the bar: File, Edit, Typeset, Workspace, Window,
  // Help.
  _buildFileMenu();
  _buildEditMenu();
  _buildWorkspaceMenu();
  _buildWindowAndHelpMenus();
  _localise();
  // The three data submenus can be filled only now, as the builders set _templateMenu,
  // _encodingMenu and _snippetMenu, which are null until then.
  createTemplateMenu();
  createEncodingMenu();
  // Comes after the fixed items have their shortcuts, since a snippet's hotkey must give way to a
  // combination the main menu already uses.
  createSnippetMenu();
  // Needs the checkable items to exist, so it follows the builders and the data submenus.
  updateMenuItemSelectionsFromSettings();
  // actions() returns a list of its own, so changes to the menus during the loop do not disturb
  // it.
  for (QAction* top : _rootMenu->actions()) {
    // An entry of the bar without a menu has nothing to strip and is passed over.
    if (top->menu()) {
      fixMenuItems(top->menu());
    }
  }
  // Every key the menus show reaches its item, and nothing else.
  _dispatcher = new zdui::appkit::KeyEquivalentDispatcher(_rootMenu.get());
}
