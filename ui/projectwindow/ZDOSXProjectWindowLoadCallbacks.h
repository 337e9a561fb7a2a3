// The application controller's default load callbacks, which turn a freshly opened workspace
// controller into a visible project window. The partial-load callback makes the project window
// controller for the platform workspace controller, gives it to that controller (which keeps it
// until the project closes) and shows the window; the full-load callback does nothing.
//
// Threads: the application queue (the main thread), since they make windows.
#pragma once

#include <memory>

#include "core/app/AppController.h"

struct ZDProjectWindowContext;

namespace zdosx {

// The windows work in the application's context they are handed (null: the shared one).
[[nodiscard]] zd::AppController::LoadCallback projectWindowPartialLoadCallback(
    std::shared_ptr<ZDProjectWindowContext const> context = nullptr);
[[nodiscard]] zd::AppController::LoadCallback projectWindowFullLoadCallback();
// Lets go of the project windows of the projects still open, once the application's loop has
// ended: windows must go while the application object exists (the projects themselves live on
// with the process).
void releaseProjectWindows();

} // namespace zdosx
