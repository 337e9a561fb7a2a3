// ZDOSXMainMenuManager: the menu bar, its titles, key equivalents and data submenus.
#include "ui/shell/ZDOSXMainMenuManager.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <map>
#include <set>

#include "common/platform/Bundle.h"
#include "common/system/Log.h"
#include "common/system/ServerTable.h"
#include "common/system/ServiceEndpoints.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentDisplayNames.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/libraries/Snippet.h"
#include "core/libraries/SnippetHotkey.h"
#include "core/libraries/SnippetManager.h"
#include "core/libraries/TemplateManager.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"
#include "core/texdist/BuildScript.h"
#include "platform/appkit/AtomicFileWriter.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/KeyEquivalents.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/StringBridge.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"
#include "ui/kit/utilities/ZDStringExtensions.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXGlobals.h"
#include "ui/shared/ZDOSXHelpCentre.h"
#include "ui/shell/ZDOSXAboutPanel.h"
#include "ui/shell/ZDUpdater.h"

namespace {

// The English text serves twice: as the default handed to the lookup, and as the whole result when
// there is no localisation manager yet.
QString zdosxMenuText(char const* key, char const* english) {
  auto* manager = zd::LocalisationManager::global();
  hxc::String const text = manager ? manager->getLocalisedStringForKey(key, english) : hxc::String(english);
  return QString::fromStdString(text.getStdString());
}

QString zdosxMenuEllipsised(char const* key, char const* english) {
  return zd::ui::stringByEnsuringEllipsised(zdosxMenuText(key, english));
}


// A page of the deployment's web site, or the empty text when the deployment sets none.
QString zdosxWebPage(std::string const& page) {
  return QString::fromStdString(hxc::WebappPageURL(hxc::String(page)).getStdString());
}

} // namespace

// ---- Typeset menu ----

ZDOSXTypesetMenuManager::ZDOSXTypesetMenuManager() : _commands(std::make_shared<zdui::appkit::ActionTableResponder>()) {
  _commands->addAction("addEditBuildScripts:", [this](QObject*) { addEditBuildScripts(); });
}

// Rebuilds the menu from a table, so it can be called again on the same menu. A row with a null
// key is a separator, a character of 0 means no shortcut, and ownTarget binds the item to this
// object's command table where the other rows are bound by action name alone.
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
    bool ownTarget;
  };
  Entry const entries[] = {
      {"typeset", "Typeset", "typesetMenuItemSelected:", U't', kKeyModifierCommand, false, false},
      // Ctrl+Alt+Shift+T: the Meta (Super) key of the platform's combination is the desktop's.
      {"forceFullTypeset", "Force full typeset", "hardResetFileHashesAndTypesetMenuItemSelected:", U't',
       kKeyModifierCommand | kKeyModifierOption | kKeyModifierShift, false, false},
      {nullptr, nullptr, nullptr, 0, 0, false, false},
      {"manageGlobalBuildScripts", "Manage Global Build Scripts", "addEditBuildScripts:", 0, 0, true, true},
      {"createOpenLocalBuildScript", "Create/Open the Local Build Script for Current Project", "openLocalBuildScript:", 0,
       0, true, false},
      {nullptr, nullptr, nullptr, 0, 0, false, false},
      {"toggleAutoTypeset", "Toggle Auto-Typeset", "toggleAutoTypeset:", U'l', kKeyModifierCommand, false, false},
      {"removeIntermediateFiles", "Remove Intermediate Files", "cleanIntermediateFiles:", U'k', kKeyModifierCommand,
       false, false},
      {"abortTypesetting", "Abort Typesetting", "abortTypesetting:", U'.', kKeyModifierCommand, false, false},
  };
  for (auto const& entry : entries) {
    if (!entry.key) {
      menu->addSeparator();
      continue;
    }
    QString const title = entry.ellipsis ? zdosxMenuText(entry.key, entry.english) + "..." : zdosxMenuText(entry.key, entry.english);
    QAction* item = menu->addAction(title);
    // The untranslated key becomes the object name, so the item can be found whatever language its
    // title is in.
    item->setObjectName(entry.key);
    if (entry.ownTarget) {
      bindItemTarget(item, entry.action, _commands);
    } else {
      bindItemAction(item, entry.action);
    }
    if (entry.character) {
      item->setShortcut(translateKeyEquivalent(entry.character, entry.modifiers));
      // The application-wide context lets the shortcut work whichever of the application's windows
      // is active.
      item->setShortcutContext(Qt::ApplicationShortcut);
    }
  }
}

void ZDOSXTypesetMenuManager::addEditBuildScripts() {
  QString const folder = QString::fromStdString(zd::BuildScript::globalScriptsDirectory().getStdString());
  // The folder may not exist before the first script is made; mkpath also makes missing parents
  // and leaves an existing folder as it is.
  QDir().mkpath(folder);
  // A revealFolder handler replaces the desktop call altogether, and no error is reported from
  // here on that route.
  if (revealFolder) {
    revealFolder(folder);
    return;
  }
  if (auto error = zdui::appkit::openFile(folder); error && showError) {
    showError(QStringLiteral("The build scripts folder could not be shown."), QString::fromStdString(error->message.getStdString()));
  }
}

// ---- Main menu ----

ZDOSXMainMenuManager::ZDOSXMainMenuManager()
    : _rootMenu(std::make_unique<QMenuBar>()), _commands(std::make_shared<zdui::appkit::ActionTableResponder>()) {
  // These defaults reach the desktop; they are plain function members, so they can be replaced
  // after construction and the commands then use the replacement.
  openURL = [](QString const& url) { (void)zd::ui::openLinkWithDesktop(QUrl(url)); };
  revealPath = [](QString const& path) { return zdui::appkit::revealFile(path); };
  openPath = [](QString const& path) { return zdui::appkit::openFile(path); };
  // The member is read when a failure happens, not now, so a showError handler set after
  // construction is still the one used.
  _typesetMenuManager.showError = [this](QString const& title, QString const& text) {
    if (showError) showError(title, text);
  };
  if (auto settings = zd::Settings::sharedSettings(); settings && settings->observable()) {
    // The block captures this, so it also holds a weak copy of _alive and does nothing once the
    // manager has started to go.
    std::weak_ptr<bool> alive = _alive;
    _settingsToken = settings->observable()->addObserverBlock([this, alive] {
      if (alive.lock()) {
        updateMenuItemSelectionsFromSettings();
      }
    });
  }
}

ZDOSXMainMenuManager::~ZDOSXMainMenuManager() {
  // Expired first, so that a block still held elsewhere finds its weak copy empty before the other
  // members are taken down.
  _alive.reset();
  _settingsToken.reset();
}

QString ZDOSXMainMenuManager::releaseNotesPage() {
  // The notes of the Linux program, under the bundle's build number without its full stops.
  QString version = zdui::appkit::toQString(hxc::Bundle::main().infoValue(hxc::String("CFBundleVersion")));
  // Every full stop goes, so a build number of 12.3.4 gives releasenotes/linux/1234.
  return QStringLiteral("releasenotes/linux/") + version.remove(QLatin1Char('.'));
}

QString ZDOSXMainMenuManager::supportAddress() {
  return QString::fromStdString(hxc::processServiceEndpoints().supportAddress.getStdString());
}

QAction* ZDOSXMainMenuManager::item(std::string const& name) const {
  auto const found = _items.find(name);
  return found == _items.end() ? nullptr : found->second;
}

// Collects the leaves of the menu bar depth first, in menu order. An action that carries a submenu
// is walked into but not listed itself, and separators are left out.
std::vector<QAction*> ZDOSXMainMenuManager::allItems() const {
  std::vector<QAction*> items;
  // A std::function rather than auto, because the lambda has to name itself to recurse.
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

// Fills the command table under the same action names that the menu items are bound to; a name
// that differs in one character would leave its item without this handler. Handlers that need a
// value read it from the data of the sending item.
void ZDOSXMainMenuManager::_registerCommands() {
  auto const add = [this](char const* action, std::function<void(QObject*)> handler) {
    _commands->addAction(action, std::move(handler));
  };
  add("showAboutPanel:", [this](QObject*) { showAboutPanel(); });
  add("showPreferencesWindow:", [this](QObject*) { showPreferencesWindow(); });
  add("showOrganiser:", [this](QObject*) { showOrganiser(); });
  add("showHelp:", [this](QObject*) { showHelp(); });
  add("toggleSpellCheck:", [this](QObject*) { toggleSpellCheck(); });
  add("editAutocompletedCommandsFile:", [this](QObject*) { editAutocompletedCommandsFile(); });
  add("revealTemplateDirectory:", [this](QObject*) { revealTemplateDirectory(); });
  add("contactUsPressed:", [this](QObject*) {
    // A deployment without a support address makes this command do nothing, rather than open a
    // message with no recipient.
    if (QString const address = supportAddress(); !address.isEmpty()) openURL(QStringLiteral("mailto:") + address);
  });
  add("releaseNotesMenuItemPressed:", [this](QObject*) {
    openURL(zdosxWebPage(releaseNotesPage().toStdString()));
  });
  add("visitIOSAdvert:", [](QObject*) { ZDOSXGlobals::visitIOSPage(); });
  add("checkForUpdates:", [](QObject*) { zdosx::checkForUpdates(); });
  add("addEditSnippets:", [this](QObject*) { addEditSnippets(); });
  add("openRecentDocument:", [this](QObject* sender) {
    auto* menuItem = qobject_cast<QAction*>(sender);
    auto controller = _documentController.lock();
    // The data holds the full path put there by updateRecentDocumentsMenu; the title is only a
    // display name and could not be opened.
    if (menuItem && controller) controller->openDocumentWithContentsOfPath(menuItem->data().toString(), {});
  });
  add("newTemplate:", [this](QObject* sender) {
    if (auto* menuItem = qobject_cast<QAction*>(sender)) newTemplate(menuItem->data().toInt());
  });
  add("setDocumentEncoding:", [this](QObject* sender) {
    auto* menuItem = qobject_cast<QAction*>(sender);
    if (!menuItem) return;
    askAndSetDocumentEncoding(static_cast<hxc::PlatformEncoding>(menuItem->data().toULongLong()));
  });
}

// A null error means success and shows nothing, so callers can pass the result of an operation
// straight in without testing it.
void ZDOSXMainMenuManager::_reportFailure(QString const& title, std::shared_ptr<hxc::BaseError<>> const& error) {
  if (error && showError) {
    showError(title, QString::fromStdString(error->message.getStdString()));
  }
}

void ZDOSXMainMenuManager::toggleSpellCheck() {
  if (auto settings = zd::Settings::sharedSettings()) {
    // Only the setting changes here; the tick of the menu item is brought into line by
    // updateMenuItemSelectionsFromSettings.
    settings->setContinuousSpellCheck(!settings->continuousSpellCheck());
  }
}

void ZDOSXMainMenuManager::editAutocompletedCommandsFile() {
  QString const path = QString::fromStdString(zd::BaseAutocompleteDatabase::userFilePath().getStdString());
  // An empty file is made the first time so that the editor has something to open. An existing
  // file is never written here, which keeps the user's commands.
  if (!QFile::exists(path)) {
    QDir().mkpath(QFileInfo(path).path());
    if (auto error = zdui::appkit::writeFileAtomically(path, {})) {
      _reportFailure(QStringLiteral("The autocompleted commands file could not be made."), error);
      return;
    }
  }
  // Opened in this application's own editor.
  if (auto controller = _documentController.lock()) {
    controller->openDocumentWithContentsOfPath(path, {});
  }
}

void ZDOSXMainMenuManager::revealTemplateDirectory() {
  QString const folder = QString::fromStdString(zd::TemplateManager::defaultTemplateLibraryPath().getStdString());
  QDir().mkpath(folder);
  _reportFailure(QStringLiteral("The templates folder could not be shown."), revealPath(folder));
}

void ZDOSXMainMenuManager::addEditSnippets() {
  QString const folder = QString::fromStdString(zd::SnippetManager::snippetsRoot().getStdString());
  QDir().mkpath(folder);
  _reportFailure(QStringLiteral("The snippets folder could not be opened."), openPath(folder));
}

// Rebuilds the list in front of clearItem, which stays in place as the anchor. Inserting each path
// before it keeps the order: paths A and B give A, B, a separator, then clearItem. Without a
// controller only clearItem is left.
void ZDOSXMainMenuManager::updateRecentDocumentsMenu(QMenu* recent, QAction* clearItem) {
  // actions() returns a copy of the list, so removing items inside the loop does not disturb it.
  for (QAction* each : recent->actions()) {
    if (each != clearItem) {
      recent->removeAction(each);
      // Deleted on a later turn of the loop, because the item may be the very one whose command is
      // still running.
      each->deleteLater();
    }
  }
  auto controller = _documentController.lock();
  if (!controller) {
    return;
  }
  QStringList const paths = controller->recentDocumentPaths();
  std::vector<std::string> listed;
  for (QString const& path : paths) listed.push_back(path.toStdString());
  // Files of the same name are told apart by their folders; a cloud project goes by its name.
  std::vector<std::string> const names = zd::recentDocumentDisplayNames(listed);
  for (qsizetype i = 0; i < paths.size(); ++i) {
    QString const& path = paths[i];
    // Names and paths are matched by index, so recentDocumentDisplayNames has to return one name
    // for each path, in the same order.
    QAction* each = new QAction(QString::fromStdString(names[static_cast<size_t>(i)]), recent);
    each->setToolTip(path);
    each->setData(path);
    zdui::appkit::bindItemTarget(each, "openRecentDocument:", _commands);
    recent->insertAction(clearItem, each);
  }
  if (!paths.isEmpty()) {
    recent->insertSeparator(clearItem);
  }
}

void ZDOSXMainMenuManager::_localise() {
  if (QAction* each = item("editorPreviewSwitchMenuItem")) {
    // This title is put together from two translated words, giving "Editor ↔ Preview" in English,
    // so it has no key of its own to look up.
    each->setText(QStringLiteral("%1 \u2194 %2").arg(zdosxMenuText("editor", "Editor"), zdosxMenuText("preview", "Preview")));
  }
}

// Takes out the commands that documents ignore, then places the project's duplicate command by the
// file's. Submenus are handled by recursion and are not tested themselves, so a submenu stays even
// if all its items go.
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
      // The name table holds bare pointers: the entry has to go along with the action, or item()
      // would hand out a deleted one. The loop ends at the erase because the iterator is no longer
      // valid.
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
  // Both pointers are local to one call, so the move happens only when the two commands are in the
  // same menu.
  if (duplicateDocument && duplicateProject) {
    auto const actions = menu->actions();
    qsizetype const at = actions.indexOf(duplicateDocument);
    menu->removeAction(duplicateProject);
    QAction* before = at + 1 < menu->actions().size() ? menu->actions().at(at + 1) : nullptr;
    menu->insertAction(before, duplicateProject);
  }
}

// Brings the menu bar into line with the settings; the settings observer runs it after a change.
// It can be called at any time, since missing items, menus or settings are skipped.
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
  // Entries of the table that have no item in this menu bar are passed over.
  for (auto const& entry : zdui::appkit::keyEquivalentTable()) {
    std::string const name(entry.item);
    if (QAction* each = item(name)) {
      // The full-screen item answers under both of its names.
      each->setShortcuts(shortcutsForItem(name == "enterFullScreenMenuItem" ? "toggleFullScreenMenuItem" : name));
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
    // Handed over before the Organiser is shown, so that it already has the pending update when it
    // appears.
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
  // The panel is made at the first showing and reused while it is open; closing it empties the
  // member, so the next showing makes a new one.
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
    // The move leaves _aboutPanel null at once, so a panel asked for before the queued call runs
    // is a new one and is not deleted with the closed one.
    _closedAboutPanels.push_back(std::move(_aboutPanel));
    QMetaObject::invokeMethod(
        _rootMenu.get(), [this] { _closedAboutPanels.clear(); }, Qt::QueuedConnection);
  }
}

void ZDOSXMainMenuManager::showPreferencesWindow() { ZDOSXPreferences::sharedPreferences().showWindow(); }

void ZDOSXMainMenuManager::showHelp() { ZDOSXHelpCentre::defaulHelpCentre().showHelpAtArticle("osx-quick-start"); }

void ZDOSXMainMenuManager::setPendingUpdateItem(std::shared_ptr<ZDOSXPendingUpdateItem> pending) {
  // Kept here even when there is no Organiser manager, since showOrganiser passes it on later.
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
    // Separators go between groups only: three groups get two, and none stands at the top.
    if (!first) {
      _encodingMenu->addSeparator();
    }
    first = false;
    for (hxc::PlatformEncoding encoding : group) {
      auto const found = titles.find(encoding);
      // A title from the settings' own table wins; an encoding missing from it gets the general
      // title, so no item is left blank.
      QString const title = QString::fromStdString(
          (found != titles.end() ? found->second : zd::Settings::titleForExtendedEncoding(encoding)).getStdString());
      QAction* each = _encodingMenu->addAction(title);
      each->setCheckable(true);
      // The number is stored as qulonglong because setDocumentEncoding: and
      // updateEncodingSelection read it back with toULongLong; the three places have to agree.
      each->setData(static_cast<qulonglong>(encoding));
      zdui::appkit::bindItemTarget(each, "setDocumentEncoding:", _commands);
    }
  }
  updateEncodingSelection();
}

void ZDOSXMainMenuManager::updateEncodingSelection() {
  auto settings = zd::Settings::sharedSettings();
  // A settings change can arrive before the encoding menu has been made, hence the test for the
  // menu.
  if (!_encodingMenu || !settings) {
    return;
  }
  auto const current = static_cast<qulonglong>(settings->extendedEncoding());
  for (QAction* each : _encodingMenu->actions()) {
    if (!each->isSeparator()) {
      // Each item is set explicitly, off as well as on, because the items are not in an exclusive
      // group and would keep an old tick.
      each->setChecked(each->data().toULongLong() == current);
    }
  }
}

void ZDOSXMainMenuManager::askAndSetDocumentEncoding(hxc::PlatformEncoding encoding) {
  // The chosen item ticked itself: until the answer the menu shows the encoding in force, and
  // it still does after a No.
  updateEncodingSelection();
  // The conversion rewrites every open file: with files open, the user confirms it first.
  std::weak_ptr<bool> alive = _alive;
  // May run long after this call, when the user answers the alert, so it captures the encoding by
  // value and tests that the manager still exists.
  auto convert = [this, alive, encoding] {
    if (alive.expired()) {
      return;
    }
    bool toldUser = false;
    auto errors = setDocumentEncoding(encoding, &toldUser);
    // toldUser is true when setDocumentEncoding has already shown its own alert, which prevents a
    // second message about the same failure.
    if (!errors.empty() && !toldUser && showError) {
      QString text;
      for (auto const& error : errors) {
        text += QString::fromStdString(error->message.getStdString()) + "\n";
      }
      showError(QStringLiteral("The file encoding was not changed"), text.trimmed());
    }
  };
  auto controller = _documentController.lock();
  auto settings = zd::Settings::sharedSettings();
  // With no document open there is nothing to rewrite, so the change is made without a question.
  if (!controller || controller->documents().empty() || !settings) {
    convert();
    return;
  }
  auto* strings = ZDLocalisationManager::defaultManager();
  // The text has two placeholders filled from left to right: the first call puts in the encoding
  // in force, the second the chosen one. Swapping the calls would swap the two names in the
  // question.
  hxc::String const text = strings->verifyNewEncodingDetail()
                               .stringByReplacingFirstOccurence(
                                   hxc::String("%@"), zd::Settings::titleForExtendedEncoding(settings->extendedEncoding()))
                               .stringByReplacingFirstOccurence(hxc::String("%@"),
                                                                zd::Settings::titleForExtendedEncoding(encoding));
  (void)zd::UserAlert::alertWithTitleTextYesButtonNoButton(
      strings->verifyNewEncoding(), text, zd::Action::actionWithTitleIconBlock(strings->yes(), hxc::String(), convert),
      zd::Action::actionWithTitleIconBlock(strings->no(), hxc::String(), [this, alive] {
        if (!alive.expired()) updateEncodingSelection();
      }));
}

// Changes the encoding of the open titled documents and of the setting in stages: encode
// everything in memory, write the files, then store the setting. An empty result means success; on
// a failure the setting keeps its value and rollBack is run. toldUser may be null, and is set to
// true only if the user has already seen an alert.
std::vector<std::shared_ptr<hxc::BaseError<>>> ZDOSXMainMenuManager::setDocumentEncoding(hxc::PlatformEncoding encoding,
                                                                                          bool* toldUser) {
  std::vector<std::shared_ptr<hxc::BaseError<>>> errors;
  if (toldUser) *toldUser = false;
  auto settings = zd::Settings::sharedSettings();
  auto controller = _documentController.lock();
  struct Pending {
    std::shared_ptr<ZDOSXDocument> document;
    hxc::PlatformEncoding oldEncoding;
    QByteArray oldBytes;
    QByteArray newBytes;
    bool written = false;
  };
  std::vector<Pending> pending;
  // 1. Encode every titled document's text in the new encoding; nothing is written yet.
  if (controller) {
    for (auto const& each : controller->documents()) {
      auto document = std::dynamic_pointer_cast<ZDOSXDocument>(each);
      // An untitled document has no file to convert, so it is left out and its own encoding is not
      // touched here.
      if (!document || document->isUntitled() || !document->hasDocumentCommon()) {
        continue;
      }
      auto core = document->documentCommon();
      // The old encoding and bytes are taken before setEncoding below, because dataOfType would
      // afterwards give the text in the new encoding and nothing would be left to return to.
      Pending entry{document, core->encoding(), {}, {}};
      (void)document->dataOfType(entry.oldBytes);
      core->setEncoding(encoding);
      bool const encoded = document->dataOfType(entry.newBytes) == nullptr;
      // Stored before the result is tested, so that rollBack also resets the encoding of the
      // document that failed.
      pending.push_back(std::move(entry));
      if (!encoded) {
        // A text the encoding cannot hold stops the change before anything is written.
        auto* strings = ZDLocalisationManager::defaultManager();
        hxc::String const text = strings->changeOfEncodingWarning().stringByReplacingFirstOccurence(
            hxc::String("%@"), zdui::appkit::toHXString(QFileInfo(document->filePath()).fileName()));
        (void)zd::UserAlert::alertWithTitleText(strings->encodingError(), text);
        if (toldUser) *toldUser = true;
        errors.push_back(hxc::makeError(text));
        // Documents further down the list have not been touched yet, so they need no rollback.
        break;
      }
    }
  }
  // Resets the encoding of each document collected so far, but rewrites only files marked as
  // written; the others still have their former contents.
  auto rollBack = [&pending] {
    for (auto const& entry : pending) {
      entry.document->documentCommon()->setEncoding(entry.oldEncoding);
      if (entry.written) {
        (void)zdui::appkit::writeFileAtomically(entry.document->filePath(), entry.oldBytes);
      }
    }
  };
  if (!errors.empty()) {
    rollBack();
    return errors;
  }
  ZDErr("[ZDOSXMainMenuManager setDocumentEncoding:]: setting encoding to %@, %@ open documents.",
        hxc::String(static_cast<long long>(encoding)),
        hxc::String(static_cast<long long>(controller ? controller->documents().size() : 0)));
  // 2. Write each file atomically; a failure puts the written ones back. A file whose bytes stay
  // as they are (a cloud project's, which is UTF-8 whatever the setting) is left alone.
  for (auto& entry : pending) {
    // For example, a text of plain ASCII letters has the same bytes in Latin-1 and UTF-8, so its
    // file is not rewritten, though the document keeps the new encoding.
    if (entry.newBytes == entry.oldBytes) {
      continue;
    }
    if (auto error = zdui::appkit::writeFileAtomically(entry.document->filePath(), entry.newBytes)) {
      errors.push_back(error);
      rollBack();
      return errors;
    }
    // Set only after the write succeeded: if the second of three files fails, rollBack rewrites
    // the first alone.
    entry.written = true;
  }
  // The documents are told in a separate loop, after all files are written, so that none hears of
  // a write that a later failure would undo.
  for (auto const& entry : pending) {
    if (entry.written) {
      entry.document->documentDidWriteToDisk();
    }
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
  QAction* manage = _snippetMenu->addAction(zdosxMenuEllipsised("addEditSnippets", "Add/Edit Snippets"));
  zdui::appkit::bindItemTarget(manage, "addEditSnippets:", _commands);
  auto settings = zd::Settings::sharedSettings();
  // Remembered so that updateSnippetHotkeys can tell whether the menu was built for the present
  // base key.
  _currentSnippetBaseKey = settings ? static_cast<int64_t>(settings->osxSnippetsBaseHotkey()) : 0;
  // The platform's Control key of the snippets is Alt here: Ctrl is its Command key, and the
  // Super key, where a plain translation would put it, is the desktop's.
  uint64_t modifiers = 0;
  if (_currentSnippetBaseKey == zd::SnippetBaseHotkeyCtrl) {
    modifiers = zdui::appkit::kKeyModifierOption;
  } else if (_currentSnippetBaseKey == zd::SnippetBaseHotkeyCtrlShift) {
    modifiers = zdui::appkit::kKeyModifierOption | zdui::appkit::kKeyModifierShift;
  }
  // A snippet manager set on this object takes precedence over the shared one. With neither, the
  // menu keeps just its manage item.
  auto manager = _snippetManager ? _snippetManager : zd::SnippetManager::sharedManager();
  if (!manager) {
    return;
  }
  // Groups in the strings' own order (shorter names first, then by code points); snippets keep
  // the library's order within their group.
  std::map<hxc::String, std::vector<std::shared_ptr<zd::Snippet>>> groups;
  for (auto const& snippet : manager->allSnippets()) {
    if (snippet) {
      groups[snippet->groupName()].push_back(snippet);
    }
  }
  // The main menu's own shortcuts stay theirs: a snippet hotkey never shadows one.
  std::set<QKeySequence> used;
  // The table's shortcuts are reserved even when their item is absent from the menu bar at the
  // moment.
  for (auto const& entry : zdui::appkit::keyEquivalentTable()) {
    used.insert(zdui::appkit::shortcutForKeyEquivalent(entry));
  }
  // Shortcuts actually set on the items are reserved as well, since these can differ from the
  // table's.
  for (auto const& [name, menuItem] : _items) {
    for (QKeySequence const& shortcut : menuItem->shortcuts()) {
      used.insert(shortcut);
    }
  }
  for (auto const& [groupName, snippets] : groups) {
    // The separator also comes before the first group, setting it apart from the manage item.
    _snippetMenu->addSeparator();
    QAction* header = _snippetMenu->addAction(zdui::appkit::toQString(groupName));
    header->setObjectName(QStringLiteral("snippetGroupHeader"));
    // Disabled so that the group's name reads as a heading and cannot be chosen.
    header->setEnabled(false);
    for (auto const& snippet : snippets) {
      // Qt menus have no indentation level: the items are set in under their header.
      QAction* each = _snippetMenu->addAction(QStringLiteral("    ") + QString::fromStdString(snippet->name().getStdString()));
      // The tag travels with the item and tells the receiver of snippetClicked: which snippet was
      // chosen; the indented title is for display only.
      each->setData(static_cast<qlonglong>(snippet->tag()));
      zdui::appkit::bindItemAction(each, "snippetClicked:");
      hxc::String const hotkey = snippet->hotkey();
      // Without a base key, or without a hotkey of its own, a snippet still has its item and
      // merely lacks a shortcut.
      if (modifiers == 0 || hotkey.length() == 0) {
        continue;
      }
      // Only the first character of the hotkey counts: with the Ctrl base key, "b" gives Alt+B,
      // and so would "bc".
      QKeySequence const sequence = zdui::appkit::translateKeyEquivalent(hotkey.at(0), modifiers);
      // The insert both tests and claims the sequence, so the first snippet in menu order wins; a
      // later one with the same hotkey keeps its item but gets no shortcut.
      if (sequence.isEmpty() || !used.insert(sequence).second || zdui::appkit::isReservedByDesktop(sequence)) {
        continue;
      }
      each->setShortcut(sequence);
    }
  }
}

void ZDOSXMainMenuManager::updateSnippetHotkeys() {
  auto settings = zd::Settings::sharedSettings();
  int64_t const wanted = settings ? static_cast<int64_t>(settings->osxSnippetsBaseHotkey()) : 0;
  // The menu is rebuilt only when the base key differs from the one it was built with, as this
  // runs after any settings change. A change in the snippet library alone does not trigger it.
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
    // The item carries a position in the manager's list, not the template itself, so the menu has
    // to be made again whenever that list changes.
    each->setData(static_cast<int>(index));
    zdui::appkit::bindItemTarget(each, "newTemplate:", _commands);
  }
}

void ZDOSXMainMenuManager::newTemplate(int index) {
  auto manager = zd::TemplateManager::sharedManager();
  auto controller = _documentController.lock();
  if (!manager || !controller) {
    return;
  }
  auto const templates = manager->templates();
  // The list is read afresh and may be shorter than when the menu was made, so the index is
  // checked again. With three templates, 0 to 2 are accepted and 3 does nothing.
  if (index < 0 || static_cast<size_t>(index) >= templates.size()) {
    return;
  }
  // Once the new document's project exists the Organiser closes (when the manager is still
  // there).
  std::weak_ptr<bool> alive = _alive;
  controller->createUntitledDocumentFromTemplate(templates[static_cast<size_t>(index)], [this, alive](auto workspace, auto, auto) {
    // A null workspace means the project was not made; the Organiser then stays open so that the
    // user can choose again.
    if (workspace && alive.lock()) {
      closeOrganiser();
    }
  });
}
