// zd::ui::revealInFileManager: "Show in File Manager" as every window of the interface offers it:
// the file selected in the desktop's file manager, else its folder opened; when neither can be
// done (no file manager, no program for folders, the file gone) the user is told so, with the
// reason, in an alert, rather than nothing happening.
//
// Threads: the main thread. The alert goes through the core's alert queue.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "common/core/BaseError.h"

namespace zd::ui {

// Shows the file in the file manager; false (and the user told why) when it could not.
bool revealInFileManager(QString const& path);
// What reveals (tests replace it); an empty function restores the desktop's.
void setFileManagerRevealer(std::function<std::shared_ptr<hxc::BaseError<>>(QString const& path)> revealer);

} // namespace zd::ui
