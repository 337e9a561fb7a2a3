// The General pane: localisation, the Organiser at launch, the power save policy and the toolbar
// style, and under "Troubleshooting" the factory reset, the reset of the saved workspaces, and the
// backup and restore of the settings as a JSON file.
//
// Backups are written atomically and a failed write is reported; a restore takes only a file
// holding settings (anything else is reported and changes nothing), never changes the
// shell-escape, download or cloud policies, and notifies and saves like any change, so every pane
// reloads. The workspace reset removes only an absolute "Workspaces" folder directly inside the
// application-support folder.
//
// Threads: the main thread.
#pragma once

#include "ui/shared/ZDOSXPreferenceControls.h"
#include "ui/shared/ZDOSXPreferencesSet.h"

class ZDOSXPreferencesGeneralPaneView : public ZDOSXPreferencesPaneView {
public:
  ZDOSXPreferencesGeneralPaneView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  void updateFromSettings() override;

  void restoreSettingsToFactoryDefaultsButtonPressed();
  void resetWorkspaceCacheButtonPressed();
  void backupSettingsToFileButtonPressed();
  void restoreSettingsFromFileButtonPressed();
  // Restores from the file at the path, alerting on a file that cannot be read or holds no settings.
  void restoreSettingsFromPath(QString const& path);

  [[nodiscard]] ZDOSXPreferenceCheckbox* suppressLocalisationCheckbox() const { return _suppressLocalisationCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* showOrganiserOnLaunchCheckbox() const { return _showOSXOrganiserOnLaunchCheckbox; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* powerSavePolicyPopup() const { return _powerSavePolicyPopup; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* toolbarSettingPopup() const { return _toolbarSettingPopup; }
  [[nodiscard]] ZDOSXPreferenceButton* restoreFactoryButton() const { return _restoreSettingsToFactoryDefaultsButton; }
  [[nodiscard]] ZDOSXPreferenceButton* resetWorkspaceCacheButton() const { return _resetWorkspaceCacheButton; }
  [[nodiscard]] ZDOSXPreferenceButton* backupButton() const { return _backupSettingsToFileButton; }
  [[nodiscard]] ZDOSXPreferenceButton* restoreFromFileButton() const { return _restoreSettingsFromFileButton; }

  // Whether the folder may be removed as the saved-workspaces folder: an absolute path named
  // "Workspaces" whose parent is the (non-empty, absolute) application-support folder.
  [[nodiscard]] static bool isRemovableWorkspacesFolder(hxc::String const& folder, hxc::String const& applicationSupport);

private:
  void alert(QString const& title, QString const& text);

  ZDOSXPreferencesContext _context;
  ZDOSXPreferenceCheckbox* _suppressLocalisationCheckbox;
  ZDOSXPreferenceCheckbox* _showOSXOrganiserOnLaunchCheckbox;
  ZDOSXPreferenceButton* _restoreSettingsToFactoryDefaultsButton;
  ZDOSXPreferenceButton* _backupSettingsToFileButton;
  ZDOSXPreferenceButton* _restoreSettingsFromFileButton;
  ZDOSXPreferenceButton* _resetWorkspaceCacheButton;
  ZDOSXPreferencePopUpButton* _powerSavePolicyPopup;
  ZDOSXPreferencePopUpButton* _toolbarSettingPopup;
};

class ZDOSXPreferencesGeneralPane : public ZDOSXPreferencesSetPane {
public:
  ZDOSXPreferencesGeneralPane(int64_t tag, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesGeneralPane() override;
  [[nodiscard]] QString title() const override;
  [[nodiscard]] QImage paneIcon() const override;
  [[nodiscard]] QString identifier() const override { return QStringLiteral("ZDOSXPreferencesGeneralPane"); }
  [[nodiscard]] ZDOSXMultipaneViewPane* pane() const override { return _view; }
  [[nodiscard]] ZDOSXPreferencesGeneralPaneView* view() const { return _view; }
  void updateFromSettings() override;

private:
  QPointer<ZDOSXPreferencesGeneralPaneView> _view;
};
