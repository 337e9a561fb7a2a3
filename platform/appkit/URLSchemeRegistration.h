// zdui::appkit URL-scheme registration: the desktop entry through which the desktop hands the
// application's links ("<scheme>://...") and TeX files to the program, written for the user into
// their applications folder (XDG_DATA_HOME/applications).
//
// The scheme is checked (a letter, then letters, digits, "+", "-" or "."; lower case) and the
// program must be an absolute path; the program's path is quoted as desktop entries require,
// so no character of it can change the command the desktop runs.
//
// Threads: any.
#pragma once

#include <QString>
#include <memory>

#include "common/core/BaseError.h"

namespace zdui::appkit {

// Whether the text is a URL scheme the application may register.
[[nodiscard]] bool isValidURLScheme(QString const& scheme);
// The Exec value of a program path: quoted, with the characters that desktop entries reserve
// escaped.
[[nodiscard]] QString desktopEntryExecValue(QString const& program);
// The desktop entry's text; empty for an invalid scheme or a relative program path.
[[nodiscard]] QString desktopEntryText(QString const& program, QString const& scheme);
// Writes "<scheme>.desktop" atomically into the folder (made when missing) and answers its path.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeURLSchemeDesktopEntry(QString const& applicationsFolder,
                                                                           QString const& program, QString const& scheme,
                                                                           QString& entryPath);

} // namespace zdui::appkit
