// The software-update glue: between the updater (ZDSoftwareUpdater.h, the Linux stand-in for a
// software-update framework) and the interface. At launch it starts the updater's silent check;
// an update the updater finds reaches the main menu manager as a pending update, which the
// Organiser offers; the Organiser's install button calls installUpdate.
#pragma once

#include <QString>
#include <memory>

#include "ui/shell/ZDSoftwareUpdater.h"

class ZDOSXMainMenuManager;

// The updater's delegate: hands a found update's title to the main menu manager. One for the
// process (singleton), kept for its life.
class ZDUpdaterDelegate : public ZDSoftwareUpdaterDelegate {
public:
  [[nodiscard]] static ZDUpdaterDelegate& singleton();

  // The manager found updates go to; forgotten once it is destroyed.
  void setMainMenuManager(ZDOSXMainMenuManager* manager);
  [[nodiscard]] ZDOSXMainMenuManager* mainMenuManager() const;

  void updaterDidFindValidUpdate(ZDSoftwareUpdateItem const& item) override;

private:
  ZDUpdaterDelegate() = default;
  ZDOSXMainMenuManager* _mainMenuManager = nullptr;
  std::weak_ptr<bool> _managerAlive;
};

namespace zdosx {

// Gives the delegate the manager, makes it the shared updater's delegate and queues the silent
// check for the next turn of the main loop.
void setupUpdater(ZDOSXMainMenuManager* manager);
// What the delegate does with a found update's title: a new pending record for the manager.
void foundUpdate(QString const& title);
// Help > Check for Updates...: the shared updater checks now; a newer release becomes the pending
// record, as at launch, and the Organiser is shown to offer it (the updater tells any other
// outcome in an alert).
void checkForUpdates();
// The Organiser's install command: the shared updater installs the update, if one was found.
void installUpdate();

} // namespace zdosx
