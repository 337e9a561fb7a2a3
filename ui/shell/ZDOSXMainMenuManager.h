// ZDOSXMainMenuManager: the application's menu bar. It builds the menus and their titles, gives
// the items their fixed key equivalents, builds the submenus that come from data (typesetting,
// templates, text encodings, snippets), keeps check marks in step with the settings, strips the
// items no document answers, and carries out the application-level commands (About,
// Preferences, Help, the Organiser, templates, the file encoding).
//
// Every command of the menu bar is registered once, in one table (ZDOSXMainMenuManagerItems.cpp):
// its item, title, action, tag, shortcuts and whether it goes to the manager or down the
// responder chain. Items with the manager as target go to the manager's commands only (the
// manager is never in the chain) and are enabled when it validates them; every other item sends
// its action down the responder chain and is enabled exactly when a responder answers
// (zdui::appkit::ResponderChain). Every key the menus show reaches its item and nothing else
// (zdui::appkit::KeyEquivalentDispatcher): Qt's widgets never answer those keys on their own.
//
// Items the platform has and Linux has no use for are not made: Services, Hide Zendri, Hide
// Others and Show All (the desktop hides and shows windows) and the document's version browser.
// Help > Check for Updates... checks the deployment's update feed now, as the launch does
// silently (ZDUpdater.h). Special Characters opens
// the editor's symbol palette, or else the desktop's character map when one is installed.
//
// Changing the file encoding re-encodes every open document's file: all texts are encoded first
// (any that cannot be is reported and nothing is written), then each file is written atomically;
// a failed write puts the files already written back into the old encoding. Only when every file
// is written does the setting change.
//
// Threads: the main thread. Ownership: one for the process, held by the application delegate.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/Encoding.h"

class QAction;
class QMenu;
class QMenuBar;
class ZDOSXAboutPanel;
class ZDOSXDocumentController;
class ZDOSXOrganiserManager;
struct ZDOSXPendingUpdateItem;
namespace zd {
class SnippetManager;
}
namespace zdui::appkit {
class ActionTableResponder;
class KeyEquivalentDispatcher;
} // namespace zdui::appkit

// The Typeset menu's items and its own command (the global build scripts folder), which its item
// sends to the typeset menu manager itself.
class ZDOSXTypesetMenuManager {
public:
  ZDOSXTypesetMenuManager();
  void setupTypesetMenu(QMenu* menu);
  void addEditBuildScripts();
  // What opens a folder in the file manager (tests replace it).
  std::function<void(QString const&)> revealFolder;
  // Where a folder that cannot be shown is reported (the menu manager sets it).
  std::function<void(QString const& title, QString const& text)> showError;
  // The commands its own items name as their target.
  [[nodiscard]] std::shared_ptr<zdui::appkit::ActionTableResponder> const& commands() const { return _commands; }

private:
  std::shared_ptr<zdui::appkit::ActionTableResponder> _commands;
};

class ZDOSXMainMenuManager {
public:
  ZDOSXMainMenuManager();
  ~ZDOSXMainMenuManager();
  ZDOSXMainMenuManager(ZDOSXMainMenuManager const&) = delete;
  ZDOSXMainMenuManager& operator=(ZDOSXMainMenuManager const&) = delete;

  // Builds every menu (once).
  void createMenuItems();
  // The document controller the File menu's lists and the manager's commands use.
  void setDocumentController(std::weak_ptr<ZDOSXDocumentController> controller) {
    _documentController = std::move(controller);
  }
  // A menu bar for a window of its own (Linux desktops have no shared menu bar): it shows the
  // same menus, whose commands reach the window's responders while it is the key window.
  [[nodiscard]] QMenuBar* makeWindowMenuBar() const;
  // The commands whose items name the manager as their target (never part of the chain).
  [[nodiscard]] std::shared_ptr<zdui::appkit::ActionTableResponder> const& commands() const { return _commands; }
  [[nodiscard]] QMenuBar* rootMenu() const { return _rootMenu.get(); }
  // The item of a name ("aboutZendriMenuItem" ...), or null.
  [[nodiscard]] QAction* item(std::string const& name) const;
  // The deployment's support address (Help ▸ Contact Us writes to it), empty when it set none.
  [[nodiscard]] static QString supportAddress();
  // The page of the release notes on the deployment's web site: "releasenotes/linux/" and the
  // bundle's "CFBundleVersion" with every "." removed.
  [[nodiscard]] static QString releaseNotesPage();
  [[nodiscard]] std::vector<QAction*> allItems() const;
  [[nodiscard]] QMenu* encodingMenu() const { return _encodingMenu; }
  [[nodiscard]] QMenu* snippetMenu() const { return _snippetMenu; }
  [[nodiscard]] QMenu* templateMenu() const { return _templateMenu; }
  [[nodiscard]] QMenu* typesetMenu() const { return _typesetMenu; }
  [[nodiscard]] ZDOSXTypesetMenuManager& typesetMenuManager() { return _typesetMenuManager; }

  // Removes items whose action no document answers (Save As), recursively; idempotent.
  void fixMenuItems(QMenu* menu);
  void updateMenuItemSelectionsFromSettings();
  // The fixed key equivalents again (an item keeps its further shortcuts after the fixed one).
  void updateHotkeys();
  // The shortcuts an item is given: its fixed key equivalent first, then its others.
  [[nodiscard]] static QList<QKeySequence> shortcutsForItem(std::string const& name);

  // ---- Application-level commands ----
  void showOrganiserIfNecessary();
  void showOrganiser();
  void showOrganiserAndNavigateToVanethAccountPane();
  void closeOrganiser();
  void showAboutPanel();
  void aboutWindowDidClose();
  [[nodiscard]] ZDOSXAboutPanel* aboutPanel() const { return _aboutPanel.get(); }
  void showPreferencesWindow();
  void showHelp();
  void setPendingUpdateItem(std::shared_ptr<ZDOSXPendingUpdateItem> item);
  [[nodiscard]] std::shared_ptr<ZDOSXPendingUpdateItem> pendingUpdateItem() const { return _pendingUpdateItem; }
  // Expires when the manager is destroyed (for holders of a plain pointer to it).
  [[nodiscard]] std::weak_ptr<bool> lifetime() const { return _alive; }
  void setOrganiserManager(ZDOSXOrganiserManager* manager) { _organiserManager = manager; }

  // ---- Data submenus ----
  void createEncodingMenu();
  void updateEncodingSelection();
  // Re-encodes every open document into the encoding, then sets it (see above); the errors. A
  // document whose text the encoding cannot hold stops it before anything changes, with the
  // "Encoding Error" message naming the file (queued for the user; toldUser is then set).
  std::vector<std::shared_ptr<hxc::BaseError<>>> setDocumentEncoding(hxc::PlatformEncoding encoding,
                                                                     bool* toldUser = nullptr);
  // The File Encoding menu's action: with documents open, asks "Verify change encoding" first and
  // converts on Yes; with none, converts at once. A failure is shown through showError.
  void askAndSetDocumentEncoding(hxc::PlatformEncoding encoding);
  // Groups of snippets under their names; with a base hotkey set, a snippet's hotkey becomes its
  // item's shortcut unless an earlier item or the main menu already has that combination.
  void createSnippetMenu();
  // Rebuilds the snippet submenu when the base hotkey setting changed.
  void updateSnippetHotkeys();
  // The library the snippet submenu lists (null: the shared one); takes effect at the next build.
  void setSnippetManager(std::shared_ptr<zd::SnippetManager> manager) { _snippetManager = std::move(manager); }
  void createTemplateMenu();
  // The recent-documents submenu: one item per recent project root, then the clear item.
  void updateRecentDocumentsMenu(QMenu* recent, QAction* clearItem);
  [[nodiscard]] QMenu* recentMenu() const { return _recentMenu; }
  void newTemplate(int index);
  // The manager's own commands of the Edit and Help menus.
  void editAutocompletedCommandsFile();
  void revealTemplateDirectory();
  void addEditSnippets();
  void toggleSpellCheck();

  // How URLs and folders reach the desktop, and where errors are shown (tests replace them).
  std::function<void(QString const&)> openURL;
  std::function<void(QString const& title, QString const& text)> showError;
  // Shows a file or folder in the file manager (tests replace it); an error says why it could not.
  std::function<std::shared_ptr<hxc::BaseError<>>(QString const& path)> revealPath;
  // Opens a file or folder with the desktop's program for it (tests replace it).
  std::function<std::shared_ptr<hxc::BaseError<>>(QString const& path)> openPath;

private:
  // The item of the command of that name, added to the menu (ZDOSXMainMenuManagerItems.cpp).
  QAction* _add(QMenu* menu, std::string const& name);
  QMenu* _addMenu(QMenu* parent, std::string const& name);
  void _buildFileMenu();
  void _buildEditMenu();
  void _buildWorkspaceMenu();
  void _buildWindowAndHelpMenus();
  void _registerCommands();
  void _reportFailure(QString const& title, std::shared_ptr<hxc::BaseError<>> const& error);
  void _localise();

  std::unique_ptr<QMenuBar> _rootMenu;
  std::shared_ptr<zdui::appkit::ActionTableResponder> _commands;
  zdui::appkit::KeyEquivalentDispatcher* _dispatcher = nullptr; // a child of the root menu
  std::weak_ptr<ZDOSXDocumentController> _documentController;
  std::map<std::string, QAction*> _items;
  QMenu* _encodingMenu = nullptr;
  QMenu* _snippetMenu = nullptr;
  QMenu* _templateMenu = nullptr;
  QMenu* _typesetMenu = nullptr;
  QMenu* _recentMenu = nullptr;
  ZDOSXTypesetMenuManager _typesetMenuManager;
  std::unique_ptr<ZDOSXAboutPanel> _aboutPanel;
  // Closed panels, deleted on the next turn of the main loop, or with the manager if it goes first.
  std::vector<std::unique_ptr<ZDOSXAboutPanel>> _closedAboutPanels;
  ZDOSXOrganiserManager* _organiserManager = nullptr;
  std::shared_ptr<ZDOSXPendingUpdateItem> _pendingUpdateItem;
  std::shared_ptr<hxc::Deferred> _settingsToken;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _created = false;
  int64_t _currentSnippetBaseKey = -1;
  std::shared_ptr<zd::SnippetManager> _snippetManager;
};
