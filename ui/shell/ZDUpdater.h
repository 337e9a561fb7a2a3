// The software-update glue. On Linux the package manager updates the application, so the
// updater finds nothing: the silent check at launch reports no update and installing does
// nothing. A found update (foundUpdate) still reaches the main menu manager, which offers it.
#pragma once

#include <QString>

class ZDOSXMainMenuManager;

namespace zdosx {

// Remembers the manager and queues the silent check for the next turn of the main loop.
void setupUpdater(ZDOSXMainMenuManager* manager);
// The check: nothing to find here.
void checkForUpdateInformation();
// What the updater calls with a found update's title.
void foundUpdate(QString const& title);
void installUpdate();

} // namespace zdosx
