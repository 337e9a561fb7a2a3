// The Typesetting pane: a strip of tabs over the general typesetting preferences, the bundle
// manager, the external typesetter (the TeX distribution; in a sandbox a notice and the cloud
// tab instead) and the shared locations.
//
// Threads: the main thread.
#pragma once

#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/preferences/ZDOSXPreferencesTypesettingTabs.h"
#include "ui/shared/ZDOSXPreferencesSet.h"

class ZDOSXPreferencesTypesettingPane : public ZDOSXPreferencesSetPane {
public:
  ZDOSXPreferencesTypesettingPane(int64_t tag, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesTypesettingPane() override;
  [[nodiscard]] QString title() const override;
  [[nodiscard]] QImage paneIcon() const override;
  [[nodiscard]] QString identifier() const override { return QStringLiteral("ZDOSXPreferencesTypesettingPane"); }
  [[nodiscard]] ZDOSXMultipaneViewPane* pane() const override { return _pane; }

  void openTexDistributionTab();
  void openBundleManagerTab();
  [[nodiscard]] ZDOSXTabView* tabView() const { return _tabView; }
  [[nodiscard]] int64_t texliveTabIndex() const { return _texliveTabIndex; }
  [[nodiscard]] int64_t bundleManagerTabIndex() const { return _bundleManagerTabIndex; }
  [[nodiscard]] ZDOSXPreferencesTypesettingGeneralPrefsTab* generalTab() const { return _generalTab.get(); }
  // The distribution tab, or the sandbox's notice in its place.
  [[nodiscard]] ZDOSXPreferencesSetTab* externalTypesetterTab() const { return _userInstalledTab.get(); }
  // Only in a sandbox.
  [[nodiscard]] ZDOSXPreferencesTypesettingCloudTab* cloudTab() const { return _cloudTypesetterTab.get(); }
  [[nodiscard]] ZDOSXPreferencesSharedLocationsTab* locationsTab() const { return _locationsTab.get(); }
  [[nodiscard]] ZDOSXPreferencesSetTab* bundleManagerTab() const { return _bundleManagerTab.get(); }

private:
  QPointer<ZDOSXMultipaneViewPane> _pane;
  ZDOSXTabView* _tabView = nullptr;
  std::unique_ptr<ZDOSXPreferencesSetTab> _userInstalledTab;
  std::unique_ptr<ZDOSXPreferencesTypesettingCloudTab> _cloudTypesetterTab;
  std::unique_ptr<ZDOSXPreferencesSetTab> _bundleManagerTab;
  std::unique_ptr<ZDOSXPreferencesTypesettingGeneralPrefsTab> _generalTab;
  std::unique_ptr<ZDOSXPreferencesSharedLocationsTab> _locationsTab;
  int64_t _texliveTabIndex = 2;
  int64_t _bundleManagerTabIndex = 1;
};
