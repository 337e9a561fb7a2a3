/*
 * Builds the Typesetting pane out of separate tab objects and shows their views in one tab strip.
 * The constructor does nearly all the work: it makes the tabs, sizes the pane to the tallest view
 * it measures, then fills the strip in a fixed order. The two open methods only select by index,
 * so they rely on that order matching the index fields of the class. The pane owns the tab
 * objects, while their views are handed to the strip.
 */
#include "ui/preferences/ZDOSXPreferencesTypesettingPane.h"

#include "platform/appkit/StringBridge.h"
#include "ui/preferences/ZDOSXPreferencesBundleManagerTab.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

ZDOSXPreferencesTypesettingPane::ZDOSXPreferencesTypesettingPane(int64_t tag, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesSetPane(context) {
  _pane = new ZDOSXMultipaneViewPane(hxc::Rect(0, 0, width(), 500));
  initWithTag(tag);
  auto& strings = *ZDLocalisationManager::defaultManager();
  QString const external = QStringLiteral("External Typesetter");
  int64_t next = 1;
  // A sandbox has one tab more, so the tags after it shift: the bundle manager gets 2 outside a
  // sandbox and 3 inside. A tag therefore does not identify the same tab in both cases.
  if (context.sandboxed) {
    _userInstalledTab = std::make_unique<ZDOSXPreferencesExternalTypesetterPlaceholderTab>(next++, context, external, 550);
    _cloudTypesetterTab = std::make_unique<ZDOSXPreferencesTypesettingCloudTab>(next++, context, QStringLiteral("Cloud Typesetter"), 500);
  } else {
    _userInstalledTab = std::make_unique<ZDOSXPreferencesExternalTypesetterTab>(next++, context, external, 550);
  }
  _bundleManagerTab = std::make_unique<ZDOSXPreferencesBundleManagerTab>(next++, context);
  _generalTab = std::make_unique<ZDOSXPreferencesTypesettingGeneralPrefsTab>(next++, context, zdui::appkit::toQString(strings.generalPreferences()), 500);
  _locationsTab = std::make_unique<ZDOSXPreferencesSharedLocationsTab>(next++, context, zdui::appkit::toQString(strings.sharedFiles()), 550);
  double height = 0;
  // The casts give the braced list a single element type, without which the loop could not deduce
  // it.
  for (ZDOSXPreferencesSetTab* tab : {_userInstalledTab.get(), _bundleManagerTab.get(),
                                      static_cast<ZDOSXPreferencesSetTab*>(_generalTab.get()), static_cast<ZDOSXPreferencesSetTab*>(_locationsTab.get())}) {
    if (tab->view() != nullptr) height = std::max(height, tab->view()->frame().size.height);
  }
  hxc::Rect frame = _pane->frame();
  frame.size.height = height;
  _pane->setFrame(frame);
  _tabView = new ZDOSXTabView(hxc::Rect(0, 0, frame.size.width, frame.size.height - 6), true, 0);
  _tabView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  // The order here fixes the indexes: the bundle manager lands at 1 and the external typesetter at
  // 2, as _bundleManagerTabIndex and _texliveTabIndex expect. The cloud tab, when there is one,
  // comes after both, so the numbers hold in and out of a sandbox.
  std::vector<ZDOSXTabViewTab*> tabs{new ZDOSXTabViewTab(_generalTab->view(), _generalTab->title(), QImage(), QString()),
                                     new ZDOSXTabViewTab(_bundleManagerTab->view(), _bundleManagerTab->title(), QImage(), QString()),
                                     new ZDOSXTabViewTab(_userInstalledTab->view(), _userInstalledTab->title(), QImage(), QString())};
  if (_cloudTypesetterTab) tabs.push_back(new ZDOSXTabViewTab(_cloudTypesetterTab->view(), _cloudTypesetterTab->title(), QImage(), QString()));
  tabs.push_back(new ZDOSXTabViewTab(_locationsTab->view(), _locationsTab->title(), QImage(), QString()));
  _tabView->setTabs(tabs);
  _tabView->setCurrentTabIndex(0);
  _pane->addSubview(_tabView);
}

ZDOSXPreferencesTypesettingPane::~ZDOSXPreferencesTypesettingPane() {
  // The tab views sit in the tab view: it goes first, and with it the views the tabs made.
  delete _pane.data();
}

QString ZDOSXPreferencesTypesettingPane::title() const { return zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->typesetting()); }

QImage ZDOSXPreferencesTypesettingPane::paneIcon() const {
  return zdPrefsArtworkIcon(zd::ArtworkManager::globalManager()->prefsTypesetPane());
}

// In a sandbox the same index shows the notice that stands in for the distribution tab.
void ZDOSXPreferencesTypesettingPane::openTexDistributionTab() { _tabView->setCurrentTabIndex(_texliveTabIndex); }

void ZDOSXPreferencesTypesettingPane::openBundleManagerTab() { _tabView->setCurrentTabIndex(_bundleManagerTabIndex); }
