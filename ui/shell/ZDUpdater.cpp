// The software-update glue over the shared updater.
#include "ui/shell/ZDUpdater.h"

#include <QTimer>
#include <memory>

#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

// Connects the shared updater to the main menu: a found release becomes the menu manager's pending
// item, and menu requests go back to the updater. The delegate singleton holds the manager and is
// never destroyed, so the updater's raw pointer to it stays valid.
ZDUpdaterDelegate& ZDUpdaterDelegate::singleton() {
  static auto* const delegate = new ZDUpdaterDelegate();
  return *delegate;
}

void ZDUpdaterDelegate::setMainMenuManager(ZDOSXMainMenuManager* manager) {
  _mainMenuManager = manager;
  // The weak token tells whether the manager still exists, which the raw pointer cannot. A null
  // manager leaves it expired.
  _managerAlive = manager != nullptr ? manager->lifetime() : std::weak_ptr<bool>();
}

ZDOSXMainMenuManager* ZDUpdaterDelegate::mainMenuManager() const {
  return _managerAlive.expired() ? nullptr : _mainMenuManager;
}

void ZDUpdaterDelegate::updaterDidFindValidUpdate(ZDSoftwareUpdateItem const& item) { zdosx::foundUpdate(item.title); }

namespace zdosx {

void setupUpdater(ZDOSXMainMenuManager* manager) {
  ZDUpdaterDelegate::singleton().setMainMenuManager(manager);
  ZDSoftwareUpdater::sharedUpdater().setDelegate(&ZDUpdaterDelegate::singleton());
  // Runs from the event loop after setup has returned, with the manager and delegate already in
  // place.
  QTimer::singleShot(0, [] { ZDSoftwareUpdater::sharedUpdater().checkForUpdateInformation(); });
}

void foundUpdate(QString const& title) {
  if (auto* manager = ZDUpdaterDelegate::singleton().mainMenuManager()) {
    auto item = std::make_shared<ZDOSXPendingUpdateItem>();
    item->title = title;
    manager->setPendingUpdateItem(item);
  }
}

void checkForUpdates() {
  ZDSoftwareUpdater::sharedUpdater().setDelegate(&ZDUpdaterDelegate::singleton());
  ZDSoftwareUpdater::sharedUpdater().checkForUpdates([](bool found) {
    // The manager is looked up when the outcome arrives, as it may have gone since the request.
    if (auto* manager = ZDUpdaterDelegate::singleton().mainMenuManager(); manager && found) manager->showOrganiser();
  });
}

void installUpdate() { ZDSoftwareUpdater::sharedUpdater().installUpdatesIfAvailable(); }

} // namespace zdosx
