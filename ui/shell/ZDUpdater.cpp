// The software-update glue: a no-op updater.
#include "ui/shell/ZDUpdater.h"

#include <QTimer>
#include <memory>

#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace zdosx {

namespace {
ZDOSXMainMenuManager*& zdUpdaterManager() {
  static ZDOSXMainMenuManager* manager = nullptr;
  return manager;
}
} // namespace

void setupUpdater(ZDOSXMainMenuManager* manager) {
  zdUpdaterManager() = manager;
  QTimer::singleShot(0, [] { checkForUpdateInformation(); });
}

void checkForUpdateInformation() {}

void foundUpdate(QString const& title) {
  if (auto* manager = zdUpdaterManager()) {
    auto item = std::make_shared<ZDOSXPendingUpdateItem>();
    item->title = title;
    manager->setPendingUpdateItem(item);
  }
}

void installUpdate() {}

} // namespace zdosx
