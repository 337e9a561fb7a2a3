// zdui::appkit desktop services: opening links, files the user chose and mail links through the
// desktop, and revealing a file in the desktop's file manager.
//
// Only http, https and mailto links are handed to the desktop; any other scheme (file, a custom
// scheme, javascript ...) is refused with an error, since a link may come from a document. Files
// go through openFile, which takes a path that must exist. A failure of the desktop to open is
// reported as an error, never answered as success.
//
// Revealing asks the file manager over D-Bus (org.freedesktop.FileManager1, ShowItems) and, when
// none answers, opens the folder that holds the file.
//
// Threads: the main thread. The opener (QDesktopServices by default) may be replaced by tests.
#pragma once

#include <QUrl>
#include <functional>
#include <memory>

#include "common/core/BaseError.h"

class QDBusConnection;

namespace zdui::appkit {

using UrlOpener = std::function<bool(QUrl const&)>;

// Replaces how URLs reach the desktop; an empty opener restores QDesktopServices::openUrl.
void setUrlOpener(UrlOpener opener);

// Whether a link may be handed to the desktop: http, https or mailto, with something after
// the scheme.
[[nodiscard]] bool isOpenableLink(QUrl const& url);

// Opens an http, https or mailto link in the desktop's browser or mail program.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> openLink(QUrl const& url);
// Opens an existing file (one the user chose) with the desktop's program for it.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> openFile(QString const& path);
// Shows the file in the file manager of the session bus, else opens its folder.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> revealFile(QString const& path);
// The same through the given bus (tests hand in a private one).
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> revealFile(QString const& path, QDBusConnection const& bus);

// A mailto link to the address with the subject and body, each percent-encoded.
[[nodiscard]] QUrl mailLink(QString const& address, QString const& subject, QString const& body);

} // namespace zdui::appkit
