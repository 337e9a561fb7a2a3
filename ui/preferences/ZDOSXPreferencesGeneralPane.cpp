/*
 * Shows the application-wide preferences and runs the maintenance actions: factory defaults,
 * workspace cache reset, and backup and restore of the settings through a file. Checkbox and
 * pop-up actions write straight to the shared settings, and updateFromSettings copies the settings
 * back into the controls. The panels and alerts come from callbacks in the context that may be
 * empty, so each use tests them first. File errors are turned into queued alerts, while a refused
 * cache reset goes to the error stream.
 */
#include "ui/preferences/ZDOSXPreferencesGeneralPane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/system/FileUtilities.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstance.h"
#include "core/settings/Settings.h"
#include "platform/appkit/StringBridge.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace {

ZDLocalisationManager& zdGeneralStrings() { return *ZDLocalisationManager::defaultManager(); }

// Wraps a control with its description. Buttons and checkboxes carry their own text and are passed
// an empty title; the pop-ups need one.
ZDOSXPreferenceItemView* zdGeneralRow(zdui::appkit::View* control, QString const& title, hxc::String const& description) {
  return new ZDOSXPreferenceItemView(hxc::Rect(0, 0, 10, 10), control, title, zdui::appkit::toQString(description));
}

} // namespace

ZDOSXPreferencesGeneralPaneView::ZDOSXPreferencesGeneralPaneView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesPaneView(frame), _context(context) {
  auto& strings = zdGeneralStrings();
  // Captured by the actions below in place of this. It turns null when the view is destroyed, so a
  // late action does nothing.
  QPointer<ZDOSXPreferencesGeneralPaneView> weak(this);
  _suppressLocalisationCheckbox = new ZDOSXPreferenceCheckbox(zdui::appkit::toQString(strings.suppressLocalisation()));
  _suppressLocalisationCheckbox->setAction([weak] {
    if (weak) weak->_context.settings->setSuppressLocalisation(weak->_suppressLocalisationCheckbox->state());
  });
  _showOSXOrganiserOnLaunchCheckbox = new ZDOSXPreferenceCheckbox(zdui::appkit::toQString(strings.showOSXOrganiserOnLaunch()));
  _showOSXOrganiserOnLaunchCheckbox->setAction([weak] {
    if (weak) weak->_context.settings->setOsxShowOrganiserOnLaunch(weak->_showOSXOrganiserOnLaunchCheckbox->state());
  });
  _powerSavePolicyPopup = new ZDOSXPreferencePopUpButton();
  // The order matters: the index is converted directly to a policy, so the first entry is policy 0
  // and the second policy 1. Swapping the titles would swap what is saved.
  _powerSavePolicyPopup->setChoices({zdui::appkit::toQString(strings.powerSavePolicyOptimiseWhenOnBatteryPower()),
                                     zdui::appkit::toQString(strings.powerSavePolicyAlwaysRunZendriAtFullCapacity())});
  _powerSavePolicyPopup->setAccessibilityTitle(zdui::appkit::toQString(strings.powerSavePolicy()));
  _powerSavePolicyPopup->setAction([weak] {
    if (!weak) return;
    int const choice = weak->_powerSavePolicyPopup->selectedIndex();
    // Another index, such as -1 for no selection, is dropped before the conversion.
    if (choice == 0 || choice == 1) weak->_context.settings->setPowerSavePolicy(zd::ZDPowerSavePolicyFromInteger(choice));
  });
  _toolbarSettingPopup = new ZDOSXPreferencePopUpButton();
  _toolbarSettingPopup->setChoices({zdui::appkit::toQString(strings.iconsOnly()), zdui::appkit::toQString(strings.iconsAndTitles())});
  _toolbarSettingPopup->setAccessibilityTitle(QStringLiteral("Toolbar Style"));
  _toolbarSettingPopup->setAction([weak] {
    if (!weak) return;
    // Crossed: the first entry (icons only) is mode 1.
    int const choice = weak->_toolbarSettingPopup->selectedIndex();
    if (choice == 0) weak->_context.settings->setToolbarMode(zd::ToolbarModeIconsOnly);
    if (choice == 1) weak->_context.settings->setToolbarMode(zd::ToolbarModeIconsAndTitles);
  });
  _restoreSettingsToFactoryDefaultsButton = new ZDOSXPreferenceButton(zdui::appkit::toQString(strings.restoreSettingsToFactoryDefaults()));
  _restoreSettingsToFactoryDefaultsButton->setAction([weak] {
    if (weak) weak->restoreSettingsToFactoryDefaultsButtonPressed();
  });
  _resetWorkspaceCacheButton = new ZDOSXPreferenceButton(zdui::appkit::toQString(strings.resetWorkspaceCache()));
  _resetWorkspaceCacheButton->setAction([weak] {
    if (weak) weak->resetWorkspaceCacheButtonPressed();
  });
  _backupSettingsToFileButton = new ZDOSXPreferenceButton(zdui::appkit::toQString(strings.backupSettingsToFile()));
  _backupSettingsToFileButton->setAction([weak] {
    if (weak) weak->backupSettingsToFileButtonPressed();
  });
  _restoreSettingsFromFileButton = new ZDOSXPreferenceButton(zdui::appkit::toQString(strings.restoreSettingsFromFile()));
  _restoreSettingsFromFileButton->setAction([weak] {
    if (weak) weak->restoreSettingsFromFileButtonPressed();
  });

  addSpacer(10);
  addRow(70, zdGeneralRow(_suppressLocalisationCheckbox, QString(), strings.suppressLocalisationDetail()));
  addRow(70, zdGeneralRow(_showOSXOrganiserOnLaunchCheckbox, QString(), strings.showOSXOrganiserOnLaunchDetail()));
  addRow(60, zdGeneralRow(_powerSavePolicyPopup, zdui::appkit::toQString(strings.powerSavePolicy()), strings.powerSavePolicyDetail()));
  addRow(50, zdGeneralRow(_toolbarSettingPopup, QStringLiteral("Toolbar Style"),
                          hxc::String("Choose whether or not you wish titles to be shown under the toolbar icons.")));
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(zdui::appkit::toQString(strings.troubleshooting())));
  addSpacer(5);
  addRow(70, zdGeneralRow(_restoreSettingsToFactoryDefaultsButton, QString(), strings.restoreSettingsToFactoryDefaultsDetail()));
  addRow(70, zdGeneralRow(_resetWorkspaceCacheButton, QString(), strings.resetWorkspaceCacheDetail()));
  addRow(70, zdGeneralRow(_backupSettingsToFileButton, QString(), strings.backupSettingsToFileDetail()));
  addRow(70, zdGeneralRow(_restoreSettingsFromFileButton, QString(), strings.restoreSettingsFromFileDetail()));
  finishRows();
  // Loads the stored values once all controls exist; until then they show their initial states.
  updateFromSettings();
}

void ZDOSXPreferencesGeneralPaneView::updateFromSettings() {
  auto const& settings = *_context.settings;
  _suppressLocalisationCheckbox->setState(settings.suppressLocalisation());
  _showOSXOrganiserOnLaunchCheckbox->setState(settings.osxShowOrganiserOnLaunch());
  auto const policy = static_cast<int64_t>(settings.powerSavePolicy());
  // A stored value with no entry in the pop-up leaves the selection as it is.
  if (policy == 0 || policy == 1) _powerSavePolicyPopup->selectIndex(static_cast<int>(policy));
  auto const mode = static_cast<int64_t>(settings.toolbarMode());
  // Mirrors the crossed order used by the toolbar action: mode 1 selects entry 0 and mode 0
  // selects entry 1. Both places must change together, or the pop-up would show the opposite of
  // what was chosen.
  if (mode == 0 || mode == 1) _toolbarSettingPopup->selectIndex(mode == 0 ? 1 : 0);
}

// Queues a plain message with no actions attached. Without a queueAlert callback the message is
// dropped, and the caller carries on as usual.
void ZDOSXPreferencesGeneralPaneView::alert(QString const& title, QString const& text) {
  if (!_context.queueAlert) return;
  zd::AlertInstance instance;
  instance.title = hxc::String(title.toStdString());
  instance.text = hxc::String(text.toStdString());
  _context.queueAlert(instance);
}

// Changes nothing by itself: it queues a question, and the defaults are restored from the first
// action of the alert. Without a queueAlert callback nobody can confirm, so nothing is restored.
void ZDOSXPreferencesGeneralPaneView::restoreSettingsToFactoryDefaultsButtonPressed() {
  auto& strings = zdGeneralStrings();
  // The answer may come after this view has gone, so the action captures the settings and not the
  // view. The weak pointer does not prolong their life; if they are gone, lock returns null and
  // the action ends.
  std::weak_ptr<zd::Settings> settings = _context.settings;
  zd::AlertInstance instance;
  instance.title = strings.confirm();
  instance.text = strings.restoreSettingsToFactoryDefaultsWarning();
  instance.firstAction = zd::Action::actionWithTitleIconBlock(strings.restoreSettingsToFactoryDefaults(), hxc::String(), [settings] {
    if (auto store = settings.lock()) store->restoreDefaults();
  });
  instance.secondAction = zd::Action::actionWithTitleIconBlock(strings.cancel(), hxc::String(), [] {});
  if (_context.queueAlert) _context.queueAlert(instance);
}

// Decides whether a path may be deleted as the workspace cache: it must be a folder called
// Workspaces directly inside the application-support folder. With support /data/app,
// /data/app/Workspaces passes, while /data/app, /data/Workspaces and /data/app/Workspaces/old
// fail.
bool ZDOSXPreferencesGeneralPaneView::isRemovableWorkspacesFolder(hxc::String const& folder, hxc::String const& applicationSupport) {
  QString const path = zdui::appkit::toQString(folder);
  QString const support = zdui::appkit::toQString(applicationSupport);
  // Empty and relative paths are refused up front; a relative one would depend on the current
  // directory.
  if (path.isEmpty() || support.isEmpty() || !QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(support)) {
    return false;
  }
  // Resolves ".." and drops a trailing slash before the name is taken. For "/data/app/Workspaces/"
  // fileName would otherwise be empty and the folder refused; "/data/app/Workspaces/.." becomes
  // "/data/app" and fails the name test.
  QString const clean = QDir::cleanPath(path);
  QFileInfo const info(clean);
  return info.fileName() == QStringLiteral("Workspaces") && QDir::cleanPath(info.path()) == QDir::cleanPath(support);
}

void ZDOSXPreferencesGeneralPaneView::resetWorkspaceCacheButtonPressed() {
  // The test comes before any access to the disk, because the folder is deleted below and its path
  // comes from the context.
  if (!isRemovableWorkspacesFolder(_context.workspacesFolder, _context.applicationSupportFolder)) {
    hxc::cerr << "Not resetting the workspace cache: \"" << _context.workspacesFolder
              << "\" is not the Workspaces folder of the application-support folder" << std::endl;
    return;
  }
  // A folder that does not exist leaves nothing to reset, so this is not treated as an error.
  if (hxc::folderExistsAtPath(_context.workspacesFolder)) {
    (void)hxc::deletePath(_context.workspacesFolder);
  }
}

void ZDOSXPreferencesGeneralPaneView::backupSettingsToFileButtonPressed() {
  if (!_context.runSavePanel) return;
  QString const desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // The save panel returns its result directly, so the rest can run in sequence. An empty path
  // means there is no file to write and ends the action without a message.
  QString const path = _context.runSavePanel(QStringLiteral("zendri.settings.json"), desktop, {QStringLiteral("json")});
  if (path.isEmpty()) {
    return;
  }
  // A returned error holds the reason for the failure and is shown with the path. Success is
  // silent.
  if (auto error = _context.settings->backupToPath(hxc::String(path.toStdString()))) {
    alert(QStringLiteral("The settings could not be backed up"),
          QStringLiteral("Writing %1 failed: %2").arg(path, zdui::appkit::toQString(error->message)));
  }
}

void ZDOSXPreferencesGeneralPaneView::restoreSettingsFromFileButtonPressed() {
  if (!_context.beginOpenPanel) return;
  QPointer<ZDOSXPreferencesGeneralPaneView> weak(this);
  // The open panel delivers its path through a callback, which may run after this view has been
  // destroyed; hence the guarded pointer. An empty path is ignored.
  _context.beginOpenPanel(false, QString(), [weak](QString const& path) {
    if (weak && !path.isEmpty()) weak->restoreSettingsFromPath(path);
  });
}

// Reads, decodes and applies a backup in that order. A failure at any step raises an alert and
// returns, so the settings are not touched until the bytes have been read and accepted as UTF-8.
void ZDOSXPreferencesGeneralPaneView::restoreSettingsFromPath(QString const& path) {
  QString const title = QStringLiteral("The settings could not be restored");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    alert(title, QStringLiteral("%1 could not be read: %2").arg(path, file.errorString()));
    return;
  }
  QByteArray const bytes = file.readAll();
  // The length is passed explicitly, so a zero byte in the file does not cut the text short. The
  // flag reports bytes that are not valid UTF-8, which never reach the settings parser.
  auto const [decoded, decodedOK] =
      hxc::String::stringFromBytesWithEncoding(bytes.constData(), static_cast<uint64_t>(bytes.size()), hxc::Encoding::UTF8);
  if (!decodedOK) {
    alert(title, QStringLiteral("%1 is not a text file in UTF-8.").arg(path));
    return;
  }
  auto const result = _context.settings->restoreFromBackupText(decoded);
  if (result.error) {
    alert(title, QStringLiteral("%1: %2 No setting was changed.").arg(path, zdui::appkit::toQString(result.error->message)));
    return;
  }
  // The settings were restored, but some keys were held back; the message tells the user which
  // kinds of choice still have their local values. When no key was held back, the restore ends
  // without a message.
  if (!result.keptPolicyKeys.empty()) {
    alert(QStringLiteral("Settings restored"),
          QStringLiteral("The settings of %1 were restored. Its choices on running shell-escape commands, downloading "
                         "packages and typesetting in the cloud were left as they are on this computer; change them "
                         "in the Typesetting pane if you wish.")
              .arg(QFileInfo(path).fileName()));
  }
}

ZDOSXPreferencesGeneralPane::ZDOSXPreferencesGeneralPane(int64_t tag, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesSetPane(context) {
  // Created before initWithTag, as in the editor pane, so the view exists while the base class
  // sets itself up.
  _view = new ZDOSXPreferencesGeneralPaneView(hxc::Rect(0, 0, width(), 550), context);
  initWithTag(tag);
}

// The pointer is null if the view has already been destroyed, and the delete then does nothing.
ZDOSXPreferencesGeneralPane::~ZDOSXPreferencesGeneralPane() { delete _view.data(); }

QString ZDOSXPreferencesGeneralPane::title() const { return zdui::appkit::toQString(zdGeneralStrings().general()); }

QImage ZDOSXPreferencesGeneralPane::paneIcon() const { return zdPrefsArtworkIcon(zd::ArtworkManager::globalManager()->prefsGeneralPane()); }

void ZDOSXPreferencesGeneralPane::updateFromSettings() {
  // The view can be destroyed before this object, so a refresh that arrives afterwards is ignored.
  if (_view) _view->updateFromSettings();
}
