// zd::ui::openLinkWithDesktop and openFileWithDesktop: a link (http, https, mailto) opened in the
// desktop's browser or mail program, and a file with the desktop's program for its type, as
// every window of the interface offers them. When the desktop cannot (no browser, mail client or
// opener installed, a link of another kind) the user is told so, with the reason, in an alert,
// as Show in File Manager does, rather than nothing happening.
//
// Threads: the main thread. The alert goes through the core's alert queue.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "common/core/BaseError.h"

namespace zd::ui {

// Opens the link; false (and the user told why) when it could not.
bool openLinkWithDesktop(QUrl const& url);
// Opens the file with the desktop's program for it; false (and the user told why) when it could not.
bool openFileWithDesktop(QString const& path);

// What opens links and files (tests replace it); an empty function restores the desktop's.
using DesktopOpener = std::function<std::shared_ptr<hxc::BaseError<>>(QUrl const& url)>;
void setDesktopOpener(DesktopOpener opener);

} // namespace zd::ui
