// zdui::appkit desktop services: opening links, files the user chose and mail links through the
// desktop, and revealing a file in the desktop's file manager.
//
// Only http, https and mailto links are handed to the desktop; any other scheme (file, a custom
// scheme, javascript ...) is refused with an error, since a link may come from a document. Files
// go through openFile, which takes a path that must exist. A failure of the desktop to open is
// reported as an error, never answered as success.
//
// Revealing asks the file manager over D-Bus (org.freedesktop.FileManager1, ShowItems), which
// opens the folder with the file selected; when none answers, the folder that holds the file is
// opened, if the desktop has a program for folders at all (xdg-mime's default for
// inode/directory); with neither, revealing fails with an error that says so, rather than
// handing the folder to an opener that would do nothing.
//
// The character palette (Special Characters) is the desktop's character map program, the first
// of GNOME Characters, gucharmap and KCharSelect found on the PATH.
//
// Threads: the main thread. The opener (QDesktopServices by default) may be replaced by tests.
#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "common/core/BaseError.h"

class QDBusConnection;

namespace zdui::appkit {

using UrlOpener = std::function<bool(QUrl const&)>;

// Replaces how URLs reach the desktop; an empty opener restores QDesktopServices::openUrl.
void setUrlOpener(UrlOpener opener);
// Replaces the question whether the desktop has a program for folders (tests answer it); an
// empty query restores xdg-mime's answer.
void setFolderHandlerQuery(std::function<bool()> query);
// Whether the desktop has a program that opens folders.
[[nodiscard]] bool folderHandlerAvailable();

// Replaces the question whether the desktop has a program for a type, a file's MIME type or a
// link's "x-scheme-handler/<scheme>" (tests answer it); an empty query restores the desktop's
// answer: xdg-mime's default for the type, for a link also the browser that xdg-open falls back
// on ($BROWSER, x-www-browser and the usual browsers); without xdg-mime, yes. A URL opener does
// not answer it: a test that sets one answers this too.
void setTypeHandlerQuery(std::function<bool(QString const& type)> query);
[[nodiscard]] bool typeHandlerAvailable(QString const& type);

// Whether a link may be handed to the desktop: http, https or mailto, with something after
// the scheme.
[[nodiscard]] bool isOpenableLink(QUrl const& url);

// Opens an http, https or mailto link in the desktop's browser or mail program; an error when no
// program would take it (the desktop's opener would start and fail unseen).
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> openLink(QUrl const& url);
// Opens an existing file (one the user chose) with the desktop's program for it; an error when
// the desktop has none for its type.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> openFile(QString const& path);
// Shows the file in the file manager of the session bus, else opens its folder.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> revealFile(QString const& path);
// The same through the given bus (tests hand in a private one).
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> revealFile(QString const& path, QDBusConnection const& bus);

// The character map program of the desktop (a name found on the PATH), empty without one; and
// starting it.
[[nodiscard]] QString characterPaletteProgram();
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> openCharacterPalette();
// Replaces the programs looked for (tests); empty restores the desktop's usual ones.
void setCharacterPalettePrograms(QStringList programs);

// A mailto link to the address with the subject and body, each percent-encoded.
[[nodiscard]] QUrl mailLink(QString const& address, QString const& subject, QString const& body);

} // namespace zdui::appkit
