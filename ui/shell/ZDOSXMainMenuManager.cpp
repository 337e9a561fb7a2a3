// ZDOSXMainMenuManager: the menu bar, its titles, key equivalents and data submenus.
#include "ui/shell/ZDOSXMainMenuManager.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <map>
#include <set>

#include "common/system/ServerTable.h"
#include "core/documents/DocumentCommon.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/libraries/Snippet.h"
#include "core/libraries/SnippetHotkey.h"
#include "core/libraries/SnippetManager.h"
#include "core/libraries/TemplateManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"
#include "core/texdist/BuildScript.h"
#include "platform/appkit/AtomicFileWriter.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/KeyEquivalents.h"
#include "platform/appkit/Responder.h"
#include "ui/kit/utilities/ZDStringExtensions.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/shell/ZDOSXAboutPanel.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXDocument.h"
#include "ui/shell/ZDOSXDocumentController.h"
#include "ui/shell/ZDOSXHelpCentre.h"

namespace {

QString zdosxMenuText(char const* key, char const* english) {
  auto* manager = zd::LocalisationManager::global();
  hxc::String const text = manager ? manager->getLocalisedStringForKey(key, english) : hxc::String(english);
  return QString::fromStdString(text.getStdString());
}

QString zdosxMenuEllipsised(char const* key, char const* english) {
  return zd::ui::stringByEnsuringEllipsised(zdosxMenuText(key, english));
}

constexpr char const* kZdosxSupportAddress = "support@zendri.app";

} // namespace

// ---- Typeset menu ----

void ZDOSXTypesetMenuManager::setupTypesetMenu(QMenu* menu) {
  using namespace zdui::appkit;
  menu->clear();
  struct Entry {
    char const* key;
    char const* english;
    char const* action;
    char32_t character;
    uint64_t modifiers;
    bool ellipsis;
  };
  Entry const entries[] = {
      {"typeset", "Typeset", "typesetMenuItemSelected:", U't', kKeyModifierCommand, false},
      {"forceFullTypeset", "Force full typeset", "hardResetFileHashesAndTypesetMenuItemSelected:", U't',
       kKeyModifierCommand | kKeyModifierOption | kKeyModifierControl | kKeyModifierShift, false},
      {nullptr, nullptr, nullptr, 0, 0, false},
      {"manageGlobalBuildScripts", "Manage Global Build Scripts", nullptr, 0, 0, true},
      {"createOpenLocalBuildScript", "Create/Open the Local Build Script for Current Project", "openLocalBuildScript:", 0,
       0, true},
      {nullptr, nullptr, nullptr, 0, 0, false},
      {"toggleAutoTypeset", "Toggle Auto-Typeset", "toggleAutoTypeset:", U'l', kKeyModifierCommand, false},
      {"removeIntermediateFiles", "Remove Intermediate Files", "cleanIntermediateFiles:", U'k', kKeyModifierCommand,
       false},
      {"abortTypesetting", "Abort Typesetting", "abortTypesetting:", U'.', kKeyModifierCommand, false},
  };
  for (auto const& entry : entries) {
    if (!entry.key) {
      menu->addSeparator();
      continue;
    }
    QString const title = entry.ellipsis ? zdosxMenuText(entry.key, entry.english) + "..." : zdosxMenuText(entry.key, entry.english);
    QAction* item = menu->addAction(title);
    item->setObjectName(entry.key);
    if (entry.action) {
      bindItemAction(item, entry.action);
    } else {
      QObject::connect(item, &QAction::triggered, [this] { addEditBuildScripts(); });
    }
    if (entry.character) {
      item->setShortcut(translateKeyEquivalent(entry.character, entry.modifiers));
      item->setShortcutContext(Qt::ApplicationShortcut);
    }
  }
}

void ZDOSXTypesetMenuManager::addEditBuildScripts() {
  QString const folder = QString::fromStdString(zd::BuildScript::globalScriptsDirectory().getStdString());
  QDir().mkpath(folder);
  if (revealFolder) {
    revealFolder(folder);
  } else {
    (void)zdui::appkit::openFile(folder);
  }
}

// ---- Main menu ----

ZDOSXMainMenuManager::ZDOSXMainMenuManager() : _rootMenu(std::make_unique<QMenuBar>()) {
  openURL = [](QString const& url) { (void)zdui::appkit::openLink(QUrl(url)); };
  if (auto settings = zd::Settings::sharedSettings(); settings && settings->observable()) {
    std::weak_ptr<bool> alive = _alive;
    _settingsToken = settings->observable()->addObserverBlock([this, alive] {
      if (alive.lock()) {
        updateMenuItemSelectionsFromSettings();
      }
    });
  }
}

ZDOSXMainMenuManager::~ZDOSXMainMenuManager() {
  _alive.reset();
  _settingsToken.reset();
}

QAction* ZDOSXMainMenuManager::item(std::string const& name) const {
  auto const found = _items.find(name);
  return found == _items.end() ? nullptr : found->second;
}

std::vector<QAction*> ZDOSXMainMenuManager::allItems() const {
  std::vector<QAction*> items;
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* each : menu->actions()) {
      if (each->menu()) {
        walk(each->menu());
      } else if (!each->isSeparator()) {
        items.push_back(each);
      }
    }
  };
  for (QAction* top : _rootMenu->actions()) {
    if (top->menu()) {
      walk(top->menu());
    }
  }
  return items;
}

QAction* ZDOSXMainMenuManager::_addItem(QMenu* menu, std::string const& name, QString const& title,
                                        std::string const& action) {
  QAction* item = menu->addAction(title);
  item->setObjectName(QString::fromStdString(name));
  item->setShortcutContext(Qt::ApplicationShortcut);
  if (!zdui::appkit::bindItemToKeyEquivalent(item, name)) {
    zdui::appkit::bindItemAction(item, action);
  }
  _items[name] = item;
  return item;
}

QAction* ZDOSXMainMenuManager::_addTargetItem(QMenu* menu, std::string const& name, QString const& title,
                                              std::function<void()> handler) {
  QAction* item = menu->addAction(title);
  item->setObjectName(QString::fromStdString(name));
  item->setShortcutContext(Qt::ApplicationShortcut);
  QObject::connect(item, &QAction::triggered, [handler = std::move(handler)] { handler(); });
  _items[name] = item;
  return item;
}

void ZDOSXMainMenuManager::createMenuItems() {
  if (_created) {
    return;
  }
  _created = true;
  auto* bar = _rootMenu.get();
  auto shortcut = [](QAction* item, QKeySequence const& sequence) { item->setShortcut(sequence); };

  // File
  QMenu* file = bar->addMenu(QString());
  _items["fileMenuRootItem"] = file->menuAction();
  QMenu* newMenu = file->addMenu(QString());
  _items["NewMenuItem"] = newMenu->menuAction();
  shortcut(_addItem(newMenu, "NewDocumentMenuItem", {}, "newDocument:"), QKeySequence("Ctrl+N"));
  _templateMenu = newMenu->addMenu(QStringLiteral("New from Template"));
  _items["templateMenuRootItem"] = _templateMenu->menuAction();
  _addItem(file, "createTabMenuItem", {}, "createTab:");
  shortcut(_addItem(file, "openMenuItem", {}, "openDocument:"), QKeySequence("Ctrl+O"));
  QMenu* recent = file->addMenu(QString());
  _items["openRecentMenuItem"] = recent->menuAction();
  _recentMenu = recent;
  QAction* clearRecent = _addItem(recent, "clearRecentDocumentsListMenuItem", {}, "clearRecentDocuments:");
  // The list is read again whenever the menu opens: the projects' root documents, newest first.
  QObject::connect(recent, &QMenu::aboutToShow, recent, [this, recent, clearRecent] { updateRecentDocumentsMenu(recent, clearRecent); });
  _addTargetItem(file, "openOrganiserMenuItem", QStringLiteral("Open Organiser"), [this] { showOrganiser(); });
  zdui::appkit::bindItemToKeyEquivalent(_items["openOrganiserMenuItem"], "openOrganiserMenuItem");
  // The organiser item keeps its own target: its action name only carries the shortcut.
  file->addSeparator();
  shortcut(_addItem(file, "closeTabMenuItem", QStringLiteral("Close Tab"), "closeCurrentTab:"), QKeySequence("Ctrl+W"));
  shortcut(_addItem(file, "saveMenuItem", QStringLiteral("Save"), "saveDocument:"), QKeySequence("Ctrl+S"));
  _addItem(file, "saveAsMenuItem", QStringLiteral("Save As..."), "saveDocumentAs:");
  _addItem(file, "duplicateDocumentMenuItem", QStringLiteral("Duplicate"), "duplicateDocument:");
  _addItem(file, "duplicateEntireProjectMenuItem", QStringLiteral("Duplicate Entire Project..."), "duplicateEntireProject:");
  _addItem(file, "renameMenuItem", QStringLiteral("Rename..."), "renameDocument:");
  _addItem(file, "revertMenuItem", QStringLiteral("Revert to Saved"), "revertDocumentToSaved:");
  _encodingMenu = file->addMenu(QStringLiteral("File Encoding"));
  _items["encodingMenuRootItem"] = _encodingMenu->menuAction();
  _addItem(file, "convertToNativeLineEndingsMenuItem", QStringLiteral("Convert to Unix Line Endings"),
           "convertFromWindowsLineEndings:");
  file->addSeparator();
  _addItem(file, "revealPDFInFinderMenuItem", {}, "revealPDFInFinder:");
  _addItem(file, "emailPdfMenuItem", {}, "emailProjectOutputPDF:");
  _addItem(file, "emailProjectAsZipMenuItem", {}, "emailProjectAsZip:");
  _addItem(file, "exportProjectAsZipMenuItem", {}, "exportProjectAsZip:");
  _addItem(file, "exportProjectAsFolderMenuItem", {}, "exportProjectAsFolder:");
  file->addSeparator();
  _addItem(file, "pageSetupMenuItem", {}, "runPageLayout:");
  shortcut(_addItem(file, "printPdfMenuItem", {}, "printPDF:"), QKeySequence("Ctrl+P"));
  _addItem(file, "printLatexSourceMenuItem", {}, "printLatex:");
  file->addSeparator();
  shortcut(_addItem(file, "quitZendriMenuItem", {}, "terminate:"), QKeySequence("Ctrl+Q"));

  // Edit
  QMenu* edit = bar->addMenu(QString());
  _items["editMenuRootITem"] = edit->menuAction();
  shortcut(_addItem(edit, "undoMenuItem", QStringLiteral("Undo"), "undo:"), QKeySequence("Ctrl+Z"));
  shortcut(_addItem(edit, "redoMenuItem", QStringLiteral("Redo"), "redo:"), QKeySequence("Ctrl+Shift+Z"));
  edit->addSeparator();
  shortcut(_addItem(edit, "cutMenuItem", QStringLiteral("Cut"), "cut:"), QKeySequence("Ctrl+X"));
  shortcut(_addItem(edit, "copyMenuItem", QStringLiteral("Copy"), "copy:"), QKeySequence("Ctrl+C"));
  shortcut(_addItem(edit, "pasteMenuItem", QStringLiteral("Paste"), "paste:"), QKeySequence("Ctrl+V"));
  shortcut(_addItem(edit, "selectAllMenuItem", QStringLiteral("Select All"), "selectAll:"), QKeySequence("Ctrl+A"));
  edit->addSeparator();
  shortcut(_addItem(edit, "findMenuItem", QStringLiteral("Find..."), "performFindPanelAction:"), QKeySequence("Ctrl+F"));
  shortcut(_addItem(edit, "globalSearchMenuItem", QStringLiteral("Search the Project..."), "bringGlobalSearchToFocus:"),
           QKeySequence("Ctrl+Shift+F"));
  shortcut(_addItem(edit, "jumpToMenuItem", QStringLiteral("Jump To..."), "jumpTo:"), QKeySequence("Ctrl+J"));
  edit->addSeparator();
  _addItem(edit, "toggleBlockCommentMenuItem", QStringLiteral("Toggle Comment"), "toggleBlockComment:");
  _addItem(edit, "blockIndentMenuItem", QStringLiteral("Indent"), "blockIndent:");
  _addItem(edit, "blockUnindentMenuItem", QStringLiteral("Unindent"), "blockUnindent:");
  shortcut(_addItem(edit, "autocompleteMenuItem", QStringLiteral("Complete"), "complete:"), QKeySequence("Ctrl+Space"));
  _snippetMenu = edit->addMenu(QStringLiteral("Snippets"));
  _items["snippetsMenuRootItem"] = _snippetMenu->menuAction();
  QAction* spell = _addTargetItem(edit, "continuousSpellCheckItem", QStringLiteral("Check Spelling While Typing"), [] {
    if (auto settings = zd::Settings::sharedSettings()) {
      settings->setContinuousSpellCheck(!settings->continuousSpellCheck());
    }
  });
  spell->setCheckable(true);
  edit->addSeparator();
  _addTargetItem(edit, "addEditAutocompletedCommandsMenuItem", {}, [] {
    QString const path = QString::fromStdString(zd::BaseAutocompleteDatabase::userFilePath().getStdString());
    if (!QFile::exists(path)) {
      (void)zdui::appkit::writeFileAtomically(path, {});
    }
    (void)zdui::appkit::openFile(path);
  });
  _addTargetItem(edit, "addEditTemplatesMenuItem", {}, [] {
    QString const folder = QString::fromStdString(zd::TemplateManager::defaultTemplateLibraryPath().getStdString());
    QDir().mkpath(folder);
    (void)zdui::appkit::revealFile(folder);
  });
  shortcut(_addTargetItem(edit, "preferencesMenuItem", {}, [this] { showPreferencesWindow(); }),
           QKeySequence("Ctrl+,"));

  // Typeset
  _typesetMenu = bar->addMenu(QString());
  _items["typesetMenuRootItem"] = _typesetMenu->menuAction();
  _typesetMenuManager.setupTypesetMenu(_typesetMenu);
  for (QAction* each : _typesetMenu->actions()) {
    if (!each->objectName().isEmpty()) {
      _items[each->objectName().toStdString() + "TypesetItem"] = each;
    }
  }

  // Workspace
  QMenu* workspace = bar->addMenu(QStringLiteral("Workspace"));
  _items["workspaceMenuRootItem"] = workspace->menuAction();
  struct Pane {
    char const* name;
    char const* title;
    int tag;
    char const* keys;
  };
  for (Pane const& pane : {Pane{"toggleOutlineMenuItem", "Toggle Sidebar", 1, "Ctrl+1"},
                           Pane{"editorPaneOnlyMenuItem", "Editor Only", 2, "Ctrl+2"},
                           Pane{"editorAndOutputPanesMenuItem", "Editor and Output", 3, "Ctrl+3"},
                           Pane{"outputPaneOnlyMenuItem", "Output Only", 4, "Ctrl+4"},
                           Pane{"showTypesetIssuesMenuItem", "Show Typeset Issues", 8, "Ctrl+8"},
                           Pane{"showTypesetLogMenuItem", "Show Typeset Log", 9, "Ctrl+9"}}) {
    QAction* each = _addItem(workspace, pane.name, QString::fromUtf8(pane.title), "paneHotkey:");
    each->setData(pane.tag);
    each->setShortcut(QKeySequence(pane.keys));
  }
  workspace->addSeparator();
  QMenu* metadata = workspace->addMenu(QString());
  _items["projectMetadataPaneOptions"] = metadata->menuAction();
  struct MetadataPane {
    char const* name;
    int tag;
  };
  for (MetadataPane const& pane :
       {MetadataPane{"projectMetadataShowContentsPane", 1}, MetadataPane{"projectMetadataShowTODOsPane", 2},
        MetadataPane{"projectMetadataShowVanethPane", 3}, MetadataPane{"projectMetadataShowFileBrowser", 4},
        MetadataPane{"projectMetadataShowTypesetErrorsPane", 5}, MetadataPane{"projectMetadataShowSearchPane", 6}}) {
    _addItem(metadata, pane.name, {}, "selectProjectMetadataPane:")->setData(pane.tag);
  }
  workspace->addSeparator();
  _addItem(workspace, "nextTabMenuItem", QStringLiteral("Next Tab"), "goToNextTab:");
  _addItem(workspace, "previousTabMenuItem", QStringLiteral("Previous Tab"), "goToPreviousTab:");
  _addItem(workspace, "nextEditorLocationMenuItem", QStringLiteral("Forward"), "pushedForwardArrow:");
  _addItem(workspace, "previousEditorLocationMenuItem", QStringLiteral("Back"), "pushedBackwardArrow:");
  _addItem(workspace, "syncPDFWithCurrentEditorLocationMenuItem", QStringLiteral("Show Editor Location in PDF"),
           "syncPDFWithEditor:");
  _addItem(workspace, "syncEditorWithCurrentPDFLocationMenuItem", QStringLiteral("Show PDF Location in Editor"),
           "syncEditorWithPDF:");
  shortcut(_addItem(workspace, "editorPreviewSwitchMenuItem", {}, "editorPreviewFocusToggle:"), QKeySequence("Ctrl+E"));
  shortcut(_addItem(workspace, "zoomInMenuItem", QStringLiteral("Zoom In"), "performPDFZoomIn:"), QKeySequence("Ctrl++"));
  shortcut(_addItem(workspace, "zoomOutMenuItem", QStringLiteral("Zoom Out"), "performPDFZoomOut:"),
           QKeySequence("Ctrl+-"));
  // Second key equivalents of zoom, hidden: Ctrl+= types without Shift on most layouts.
  QAction* zoomInAlt = _addItem(workspace, "zoomInAltMenuItem", QStringLiteral("Zoom In"), "performPDFZoomIn:");
  zoomInAlt->setShortcut(QKeySequence("Ctrl+="));
  zoomInAlt->setVisible(false);
  QAction* zoomOutAlt = _addItem(workspace, "zoomOutAltMenuItem", QStringLiteral("Zoom Out"), "performPDFZoomOut:");
  zoomOutAlt->setShortcut(QKeySequence("Ctrl+_"));
  zoomOutAlt->setVisible(false);

  // Window
  QMenu* window = bar->addMenu(QString());
  _items["windowMenuRootItem"] = window->menuAction();
  shortcut(_addItem(window, "minimizeMenuItem", QStringLiteral("Minimise"), "performMiniaturize:"), QKeySequence("Ctrl+M"));
  _addItem(window, "enterFullScreenMenuItem", QStringLiteral("Enter Full Screen"), "toggleFullScreen:");
  _addItem(window, "bringAllToFrontMenuItem", QStringLiteral("Bring All to Front"), "arrangeInFront:");

  // Help
  QMenu* help = bar->addMenu(QString());
  _items["helpMenuRootItem"] = help->menuAction();
  shortcut(_addTargetItem(help, "zendriHelpMenuItem", QStringLiteral("Zendri Help"), [this] { showHelp(); }),
           QKeySequence("F1"));
  _addItem(help, "guideMenuItem", QStringLiteral("The App Guide"), "showAppGuide:");
  // The release notes live on the deployment's web site; without one the item is not offered.
  QString const releaseNotes =
      QString::fromStdString(hxc::WebappPageURL(hxc::String("releasenotes/osx/01")).getStdString());
  QAction* const releaseNotesItem = _addTargetItem(help, "releaseNotesMenuItem", QStringLiteral("Release Notes"),
                                                   [this, releaseNotes] { openURL(releaseNotes); });
  releaseNotesItem->setVisible(!releaseNotes.isEmpty());
  _addTargetItem(help, "contactUsMenuItem", QStringLiteral("Contact Us..."),
                 [this] { openURL(QStringLiteral("mailto:") + kZdosxSupportAddress); });
  _addTargetItem(help, "checkForUpdatesMenuItem", {}, [] {});
  help->addSeparator();
  _addTargetItem(help, "aboutZendriMenuItem", {}, [this] { showAboutPanel(); });

  for (QAction* top : bar->actions()) {
    if (top->menu()) {
      zdui::appkit::attachMenuValidation(top->menu());
    }
  }
  _localise();
  createTemplateMenu();
  createEncodingMenu();
  createSnippetMenu();
  updateMenuItemSelectionsFromSettings();
  for (QAction* top : bar->actions()) {
    if (top->menu()) {
      fixMenuItems(top->menu());
    }
  }
}

void ZDOSXMainMenuManager::updateRecentDocumentsMenu(QMenu* recent, QAction* clearItem) {
  for (QAction* each : recent->actions()) {
    if (each != clearItem) {
      recent->removeAction(each);
      each->deleteLater();
    }
  }
  auto controller = ZDOSXDocumentController::sharedDocumentController();
  if (!controller) {
    return;
  }
  QStringList const paths = controller->recentDocumentPaths();
  for (QString const& path : paths) {
    QAction* each = new QAction(QFileInfo(path).fileName(), recent);
    each->setToolTip(path);
    std::weak_ptr<ZDOSXDocumentController> weak = controller;
    QObject::connect(each, &QAction::triggered, [weak, path] {
      if (auto held = weak.lock()) {
        held->openDocumentWithContentsOfPath(path, {});
      }
    });
    recent->insertAction(clearItem, each);
  }
  if (!paths.isEmpty()) {
    recent->insertSeparator(clearItem);
  }
}

void ZDOSXMainMenuManager::_localise() {
  struct Title {
    char const* item;
    char const* key;
    char const* english;
    bool ellipsis;
  };
  Title const titles[] = {
      {"aboutZendriMenuItem", "aboutZendri", "About Zendri", false},
      {"clearRecentDocumentsListMenuItem", "clearMenu", "Clear Menu", false},
      {"preferencesMenuItem", "preferences", "Preferences", false},
      {"quitZendriMenuItem", "quitZendri", "Quit Zendri", false},
      {"NewMenuItem", "New", "New", false},
      {"NewDocumentMenuItem", "newDocument", "New Document", false},
      {"createTabMenuItem", "newTab", "New Tab", false},
      {"openRecentMenuItem", "recentDocuments", "Recent Documents", false},
      {"checkForUpdatesMenuItem", "checkForUpdates", "Check for Updates", true},
      {"addEditAutocompletedCommandsMenuItem", "addEditAutocompletedCommands", "Add/Edit Autocompleted Commands", true},
      {"openMenuItem", "open", "Open", true},
      {"addEditTemplatesMenuItem", "addEditTemplates", "Add/Edit Templates", true},
      {"pageSetupMenuItem", "pageSetup", "Page Setup", true},
      {"printLatexSourceMenuItem", "printLatexSource", "Print LaTeX Source", true},
      {"printPdfMenuItem", "printPdf", "Print PDF", true},
      {"revealPDFInFinderMenuItem", "revealPDFInFinder", "Show PDF in File Manager", true},
      {"emailPdfMenuItem", "emailPdf", "Email PDF", true},
      {"emailProjectAsZipMenuItem", "emailProjectAsZip", "Email Project as Zip", true},
      {"exportProjectAsZipMenuItem", "exportProjectAsZip", "Export Project as Zip", true},
      {"exportProjectAsFolderMenuItem", "exportProjectAsFolder", "Export Project as Folder", true},
      {"fileMenuRootItem", "fileMenuTitle", "File", false},
      {"editMenuRootITem", "edit", "Edit", false},
      {"typesetMenuRootItem", "typeset", "Typeset", false},
      {"helpMenuRootItem", "help", "Help", false},
      {"windowMenuRootItem", "window", "Window", false},
  };
  for (auto const& title : titles) {
    if (QAction* each = item(title.item)) {
      each->setText(title.ellipsis ? zdosxMenuEllipsised(title.key, title.english) : zdosxMenuText(title.key, title.english));
    }
  }
  if (QAction* each = item("editorPreviewSwitchMenuItem")) {
    each->setText(QStringLiteral("%1 \u2194 %2").arg(zdosxMenuText("editor", "Editor"), zdosxMenuText("preview", "Preview")));
  }
  struct Fixed {
    char const* item;
    char const* title;
  };
  for (Fixed const& fixed : {Fixed{"projectMetadataPaneOptions", "Open a Project Metadata Pane..."},
                             Fixed{"projectMetadataShowContentsPane", "Contents"},
                             Fixed{"projectMetadataShowTODOsPane", "TODOs"},
                             Fixed{"projectMetadataShowVanethPane", "Vaneth"},
                             Fixed{"projectMetadataShowFileBrowser", "File Browser"},
                             Fixed{"projectMetadataShowTypesetErrorsPane", "Typeset Errors"},
                             Fixed{"projectMetadataShowSearchPane", "Search"}}) {
    if (QAction* each = item(fixed.item)) {
      each->setText(QString::fromUtf8(fixed.title));
    }
  }
}

void ZDOSXMainMenuManager::fixMenuItems(QMenu* menu) {
  auto const& ignored = ZDOSXDocument::selectorsIgnoredByDocument();
  QAction* duplicateDocument = nullptr;
  QAction* duplicateProject = nullptr;
  for (QAction* each : menu->actions()) {
    if (each->menu()) {
      fixMenuItems(each->menu());
      continue;
    }
    std::string const action = zdui::appkit::itemAction(each);
    if (!action.empty() && ignored.count(action) != 0) {
      menu->removeAction(each);
      for (auto found = _items.begin(); found != _items.end(); ++found) {
        if (found->second == each) {
          _items.erase(found);
          break;
        }
      }
      each->deleteLater();
      continue;
    }
    if (action == "duplicateDocument:") {
      each->setText(zd::ui::stringByEnsuringEllipsised(QStringLiteral("Duplicate this file")));
      duplicateDocument = each;
    } else if (action == "duplicateEntireProject:") {
      duplicateProject = each;
    }
  }
  if (duplicateDocument && duplicateProject) {
    auto const actions = menu->actions();
    qsizetype const at = actions.indexOf(duplicateDocument);
    menu->removeAction(duplicateProject);
    QAction* before = at + 1 < menu->actions().size() ? menu->actions().at(at + 1) : nullptr;
    menu->insertAction(before, duplicateProject);
  }
}

void ZDOSXMainMenuManager::updateMenuItemSelectionsFromSettings() {
  auto settings = zd::Settings::sharedSettings();
  if (QAction* spell = item("continuousSpellCheckItem"); spell && settings) {
    spell->setChecked(settings->continuousSpellCheck());
  }
  updateEncodingSelection();
  updateHotkeys();
  updateSnippetHotkeys();
}

void ZDOSXMainMenuManager::updateHotkeys() {
  for (auto const& entry : zdui::appkit::keyEquivalentTable()) {
    if (QAction* each = item(std::string(entry.item))) {
      each->setShortcut(zdui::appkit::shortcutForKeyEquivalent(entry));
    }
  }
}

void ZDOSXMainMenuManager::showOrganiserIfNecessary() {
  if (_organiserManager) {
    _organiserManager->showOrganiserIfNecessary();
  }
}

void ZDOSXMainMenuManager::showOrganiser() {
  if (_organiserManager) {
    _organiserManager->setPendingUpdateItem(_pendingUpdateItem);
    _organiserManager->showOrganiser();
  }
}

void ZDOSXMainMenuManager::showOrganiserAndNavigateToVanethAccountPane() {
  if (_organiserManager) {
    _organiserManager->showOrganiserAndNavigateToVanethAccountPane();
  }
}

void ZDOSXMainMenuManager::closeOrganiser() {
  if (_organiserManager) {
    _organiserManager->closeOrganiser();
  }
}

void ZDOSXMainMenuManager::showAboutPanel() {
  if (!_aboutPanel) {
    _aboutPanel = std::make_unique<ZDOSXAboutPanel>();
    std::weak_ptr<bool> alive = _alive;
    _aboutPanel->closeHandler = [this, alive] {
      if (alive.lock()) {
        aboutWindowDidClose();
      }
    };
    _aboutPanel->openURL = [this](QString const& url) { openURL(url); };
  }
  _aboutPanel->showWindow();
}

void ZDOSXMainMenuManager::aboutWindowDidClose() {
  // Released on the next turn of the loop, never inside its own close. The call goes with the
  // root menu if the manager goes first; the manager then deletes the panel itself.
  if (_aboutPanel) {
    _closedAboutPanels.push_back(std::move(_aboutPanel));
    QMetaObject::invokeMethod(
        _rootMenu.get(), [this] { _closedAboutPanels.clear(); }, Qt::QueuedConnection);
  }
}

void ZDOSXMainMenuManager::showPreferencesWindow() { ZDOSXPreferences::sharedPreferences().showWindow(); }

void ZDOSXMainMenuManager::showHelp() { ZDOSXHelpCentre::defaulHelpCentre().showHelpAtArticle("osx-quick-start"); }

void ZDOSXMainMenuManager::setPendingUpdateItem(std::shared_ptr<ZDOSXPendingUpdateItem> pending) {
  _pendingUpdateItem = std::move(pending);
  if (_organiserManager) {
    _organiserManager->setPendingUpdateItem(_pendingUpdateItem);
  }
}

// ---- Encodings ----

void ZDOSXMainMenuManager::createEncodingMenu() {
  _encodingMenu->clear();
  auto settings = zd::Settings::sharedSettings();
  if (!settings) {
    return;
  }
  auto const& titles = settings->extendedEncodings();
  bool first = true;
  for (auto const& group : settings->prioritisedEncodings()) {
    if (!first) {
      _encodingMenu->addSeparator();
    }
    first = false;
    for (hxc::PlatformEncoding encoding : group) {
      auto const found = titles.find(encoding);
      QString const title = QString::fromStdString(
          (found != titles.end() ? found->second : zd::Settings::titleForExtendedEncoding(encoding)).getStdString());
      QAction* each = _encodingMenu->addAction(title);
      each->setCheckable(true);
      each->setData(static_cast<qulonglong>(encoding));
      QObject::connect(each, &QAction::triggered, [this, encoding] {
        auto errors = setDocumentEncoding(encoding);
        if (!errors.empty() && showError) {
          QString text;
          for (auto const& error : errors) {
            text += QString::fromStdString(error->message.getStdString()) + "\n";
          }
          showError(QStringLiteral("The file encoding was not changed"), text.trimmed());
        }
      });
    }
  }
  updateEncodingSelection();
}

void ZDOSXMainMenuManager::updateEncodingSelection() {
  auto settings = zd::Settings::sharedSettings();
  if (!_encodingMenu || !settings) {
    return;
  }
  auto const current = static_cast<qulonglong>(settings->extendedEncoding());
  for (QAction* each : _encodingMenu->actions()) {
    if (!each->isSeparator()) {
      each->setChecked(each->data().toULongLong() == current);
    }
  }
}

std::vector<std::shared_ptr<hxc::BaseError<>>> ZDOSXMainMenuManager::setDocumentEncoding(hxc::PlatformEncoding encoding) {
  std::vector<std::shared_ptr<hxc::BaseError<>>> errors;
  auto settings = zd::Settings::sharedSettings();
  auto controller = ZDOSXDocumentController::sharedDocumentController();
  struct Pending {
    std::shared_ptr<ZDOSXDocument> document;
    hxc::PlatformEncoding oldEncoding;
    QByteArray oldBytes;
    QByteArray newBytes;
  };
  std::vector<Pending> pending;
  // 1. Encode every titled document's text in the new encoding; nothing is written yet.
  if (controller) {
    for (auto const& each : controller->documents()) {
      auto document = std::dynamic_pointer_cast<ZDOSXDocument>(each);
      if (!document || document->isUntitled() || !document->hasDocumentCommon()) {
        continue;
      }
      auto core = document->documentCommon();
      Pending entry{document, core->encoding(), {}, {}};
      (void)document->dataOfType(entry.oldBytes);
      core->setEncoding(encoding);
      if (auto error = document->dataOfType(entry.newBytes)) {
        errors.push_back(hxc::makeError(hxc::String(
            (document->displayName() + ": " + QString::fromStdString(error->message.getStdString())).toStdString())));
      }
      pending.push_back(std::move(entry));
    }
  }
  auto rollBack = [&pending](size_t written) {
    for (size_t i = 0; i < pending.size(); ++i) {
      pending[i].document->documentCommon()->setEncoding(pending[i].oldEncoding);
      if (i < written) {
        (void)zdui::appkit::writeFileAtomically(pending[i].document->filePath(), pending[i].oldBytes);
      }
    }
  };
  if (!errors.empty()) {
    rollBack(0);
    return errors;
  }
  // 2. Write each file atomically; a failure puts the written ones back.
  for (size_t i = 0; i < pending.size(); ++i) {
    if (auto error = zdui::appkit::writeFileAtomically(pending[i].document->filePath(), pending[i].newBytes)) {
      errors.push_back(error);
      rollBack(i);
      return errors;
    }
  }
  for (auto const& entry : pending) {
    entry.document->documentDidWriteToDisk();
  }
  // 3. Only now does the setting change.
  if (settings) {
    settings->setExtendedEncoding(encoding);
  }
  updateEncodingSelection();
  return errors;
}

// ---- Snippets and templates ----

void ZDOSXMainMenuManager::createSnippetMenu() {
  _snippetMenu->clear();
  QAction* manage = _snippetMenu->addAction(QStringLiteral("Add/Edit Snippets..."));
  QObject::connect(manage, &QAction::triggered, [] {
    QString const folder = QString::fromStdString(zd::SnippetManager::snippetsRoot().getStdString());
    QDir().mkpath(folder);
    (void)zdui::appkit::revealFile(folder);
  });
  auto settings = zd::Settings::sharedSettings();
  _currentSnippetBaseKey = settings ? static_cast<int64_t>(settings->osxSnippetsBaseHotkey()) : 0;
  uint64_t modifiers = 0;
  if (_currentSnippetBaseKey == zd::SnippetBaseHotkeyCtrl) {
    modifiers = zdui::appkit::kKeyModifierControl;
  } else if (_currentSnippetBaseKey == zd::SnippetBaseHotkeyCtrlShift) {
    modifiers = zdui::appkit::kKeyModifierControl | zdui::appkit::kKeyModifierShift;
  }
  auto manager = _snippetManager ? _snippetManager : zd::SnippetManager::sharedManager();
  if (!manager) {
    return;
  }
  // Groups by name in code-point order (the bytes of UTF-8 sort so); snippets keep the
  // library's order within their group.
  std::map<std::string, std::vector<std::shared_ptr<zd::Snippet>>> groups;
  for (auto const& snippet : manager->allSnippets()) {
    if (snippet) {
      groups[snippet->groupName().getStdString()].push_back(snippet);
    }
  }
  // The main menu's own shortcuts stay theirs: a snippet hotkey never shadows one.
  std::set<QKeySequence> used;
  for (auto const& entry : zdui::appkit::keyEquivalentTable()) {
    used.insert(zdui::appkit::shortcutForKeyEquivalent(entry));
  }
  for (auto const& [groupName, snippets] : groups) {
    _snippetMenu->addSeparator();
    QAction* header = _snippetMenu->addAction(QString::fromStdString(groupName));
    header->setEnabled(false);
    for (auto const& snippet : snippets) {
      // Qt menus have no indentation level: the items are set in under their header.
      QAction* each = _snippetMenu->addAction(QStringLiteral("    ") + QString::fromStdString(snippet->name().getStdString()));
      each->setData(static_cast<qlonglong>(snippet->tag()));
      zdui::appkit::bindItemAction(each, "snippetClicked:");
      hxc::String const hotkey = snippet->hotkey();
      if (modifiers == 0 || hotkey.length() == 0) {
        continue;
      }
      QKeySequence const sequence = zdui::appkit::translateKeyEquivalent(hotkey.at(0), modifiers);
      // Control is the Super key here (Command is Ctrl); some desktops keep Super with a lone
      // letter for themselves, and then only the default base, Ctrl+Shift (Super+Shift), reaches
      // the application.
      if (sequence.isEmpty() || !used.insert(sequence).second) {
        continue;
      }
      each->setShortcut(sequence);
    }
  }
}

void ZDOSXMainMenuManager::updateSnippetHotkeys() {
  auto settings = zd::Settings::sharedSettings();
  int64_t const wanted = settings ? static_cast<int64_t>(settings->osxSnippetsBaseHotkey()) : 0;
  if (_snippetMenu && wanted != _currentSnippetBaseKey) {
    createSnippetMenu();
  }
}

void ZDOSXMainMenuManager::createTemplateMenu() {
  _templateMenu->clear();
  auto manager = zd::TemplateManager::sharedManager();
  if (!manager) {
    return;
  }
  auto const templates = manager->templates();
  for (size_t index = 0; index < templates.size(); ++index) {
    QAction* each = _templateMenu->addAction(QString::fromStdString(templates[index]->templateTitle().getStdString()));
    each->setData(static_cast<int>(index));
    QObject::connect(each, &QAction::triggered, [this, index] { newTemplate(static_cast<int>(index)); });
  }
}

void ZDOSXMainMenuManager::newTemplate(int index) {
  auto manager = zd::TemplateManager::sharedManager();
  auto controller = ZDOSXDocumentController::sharedDocumentController();
  if (!manager || !controller) {
    return;
  }
  auto const templates = manager->templates();
  if (index < 0 || static_cast<size_t>(index) >= templates.size()) {
    return;
  }
  // Once the new document's project exists the Organiser closes (through the delegate, which
  // outlives this manager's callbacks only while the application runs).
  controller->createUntitledDocumentFromTemplate(templates[static_cast<size_t>(index)], [](auto workspace, auto, auto) {
    auto delegate = ZDOSXAppDelegate::sharedAppDelegate();
    if (workspace && delegate && delegate->mainMenuManager()) {
      delegate->mainMenuManager()->closeOrganiser();
    }
  });
}
