// zdui::appkit desktop services over QDesktopServices and the file manager's D-Bus interface.
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/StringBridge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>
#include <optional>

namespace zdui::appkit {

namespace {

// Holds the replacement opener in a function-local static, made at first use. Returning a
// reference lets setUrlOpener assign through it; the other accessors here that return references
// work the same way.
UrlOpener& opener() {
  static UrlOpener current;
  return current;
}

// Links, files and folders all reach the desktop through here, so one replaced opener catches them
// all. A false answer becomes the caller's error.
bool open(QUrl const& url) {
  if (opener()) {
    return opener()(url);
  }
  return QDesktopServices::openUrl(url);
}

std::function<bool()>& folderHandlerQuery() {
  static std::function<bool()> query;
  return query;
}

QStringList& characterPalettes() {
  static QStringList programs;
  return programs;
}

// Asks xdg-mime for the desktop entry that opens folders; a missing or silent xdg-mime is no.
bool xdgMimeHasFolderHandler() {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
  // False covers a program that never started as well as one still running after three seconds.
  if (!query.waitForFinished(3000)) {
    // kill does not wait for the process to end; the second, shorter wait collects it before the
    // QProcess is destroyed.
    query.kill();
    query.waitForFinished(1000);
    return false;
  }
  // A clean exit is not enough: xdg-mime can succeed and print nothing when no default is set, so
  // the trimmed output decides.
  return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
         !QString::fromUtf8(query.readAllStandardOutput()).trimmed().isEmpty();
}

std::function<bool(QString const&)>& typeHandlerQuery() {
  static std::function<bool(QString const&)> query;
  return query;
}

// xdg-mime's default program for the type; nothing when xdg-mime is missing or silent.
std::optional<QString> xdgMimeDefault(QString const& type) {
  // The two kinds of "nothing" differ for typeHandlerAvailable: nullopt means there is no xdg-mime
  // to ask, while an empty string means it was there but failed, hung or named no program.
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
    return std::nullopt;
  }
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!query.waitForFinished(3000)) {
    query.kill();
    query.waitForFinished(1000);
    return QString();
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
    return QString();
  }
  return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// The graphical browsers xdg-open tries, in its order, when no program is set for a link.
// sensible-browser is not one of them (and Debian installs it with or without a browser).
bool fallbackBrowserAvailable() {
  // A BROWSER that is set counts as it stands; its value is not looked up on the PATH.
  if (!qEnvironmentVariableIsEmpty("BROWSER")) {
    return true;
  }
  for (char const* program : {"x-www-browser", "firefox", "iceweasel", "seamonkey", "mozilla", "epiphany",
                              "konqueror", "chromium", "chromium-browser", "google-chrome"}) {
    if (!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
      return true;
    }
  }
  return false;
}

} // namespace

void setTypeHandlerQuery(std::function<bool(QString const& type)> query) { typeHandlerQuery() = std::move(query); }

// Decides in order: the replaced query, a missing xdg-mime (yes), a named default (yes), and last
// the browser fallback, for link types alone. With no default set and firefox on the PATH,
// "x-scheme-handler/https" is answered yes but "application/pdf" no.
bool typeHandlerAvailable(QString const& type) {
  if (typeHandlerQuery()) {
    return typeHandlerQuery()(type);
  }
  // A URL opener (the application's own xdg-open) says nothing about what the desktop has.
  std::optional<QString> const program = xdgMimeDefault(type);
  if (!program) {
    return true; // no xdg-utils: the desktop's opener answers for itself
  }
  if (!program->isEmpty()) {
    return true;
  }
  return type.startsWith(QLatin1String("x-scheme-handler/")) && fallbackBrowserAvailable();
}

void setUrlOpener(UrlOpener replacement) { opener() = std::move(replacement); }

void setFolderHandlerQuery(std::function<bool()> query) { folderHandlerQuery() = std::move(query); }

// Without xdg-mime this answers no, whereas typeHandlerAvailable answers yes, so the two cannot
// stand in for each other.
bool folderHandlerAvailable() { return folderHandlerQuery() ? folderHandlerQuery()() : xdgMimeHasFolderHandler(); }

void setCharacterPalettePrograms(QStringList programs) { characterPalettes() = std::move(programs); }

QString characterPaletteProgram() {
  // The order of the list is the order of preference, as the first program found wins. An empty
  // list selects the built-in names, so it cannot be used to mean that there are no programs.
  QStringList const programs = characterPalettes().isEmpty()
                                   ? QStringList{QStringLiteral("gnome-characters"), QStringLiteral("gucharmap"),
                                                 QStringLiteral("kcharselect")}
                                   : characterPalettes();
  for (QString const& program : programs) {
    if (!QStandardPaths::findExecutable(program).isEmpty()) {
      return program;
    }
  }
  return {};
}

std::shared_ptr<hxc::BaseError<>> openCharacterPalette() {
  QString const program = characterPaletteProgram();
  if (program.isEmpty()) {
    return hxc::makeError("No character map program is installed");
  }
  // Success means only that the process was started; it then runs on its own and a later failure
  // is not seen here.
  if (!QProcess::startDetached(program, {})) {
    return hxc::makeError(zdui::appkit::toHXString("The character map \"" + program + "\" could not be started"));
  }
  return nullptr;
}

bool isOpenableLink(QUrl const& url) {
  if (!url.isValid()) {
    return false;
  }
  QString const scheme = url.scheme().toLower();
  if (scheme == "http" || scheme == "https") {
    return !url.host().isEmpty();
  }
  return scheme == "mailto" && !url.path().isEmpty();
}

std::shared_ptr<hxc::BaseError<>> openLink(QUrl const& url) {
  // The scheme is checked before the desktop is asked anything, so a refused link starts no
  // xdg-mime process and never reaches the opener.
  if (!isOpenableLink(url)) {
    return hxc::makeError(zdui::appkit::toHXString("Refused to open the link \"" + url.toString() + "\": only http, https and mailto links are opened"));
  }
  QString const scheme = url.scheme().toLower();
  // The scheme is lowercased to form the type name, for example "x-scheme-handler/mailto". This
  // query can block for some seconds while xdg-mime runs.
  if (!typeHandlerAvailable(QStringLiteral("x-scheme-handler/") + scheme)) {
    return hxc::makeError(zdui::appkit::toHXString(scheme == QLatin1String("mailto")
                                   ? "No mail program is set up to write to \"" + url.path() + "\""
                                   : "No web browser is installed to open \"" + url.toString() + "\""));
  }
  if (!open(url)) {
    return hxc::makeError(zdui::appkit::toHXString("The desktop could not open the link \"" + url.toString() + "\""));
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> openFile(QString const& path) {
  QFileInfo const info(path);
  if (path.isEmpty() || !info.exists()) {
    return hxc::makeError(zdui::appkit::toHXString("Cannot open \"" + path + "\": no such file"));
  }
  // Folders are answered by the folder query and files by their MIME type below, so a test that
  // opens both has to replace both queries.
  if (info.isDir() && !folderHandlerAvailable()) {
    return hxc::makeError(zdui::appkit::toHXString("No file manager is installed to open the folder \"" + path + "\""));
  }
  if (!info.isDir()) {
    // The default matching may look at the content as well as the name, so a file without an
    // extension still gets a type.
    QString const type = QMimeDatabase().mimeTypeForFile(info).name();
    if (!typeHandlerAvailable(type)) {
      return hxc::makeError(zdui::appkit::toHXString("No program of the desktop opens files of the type " + type + " (\"" +
                                 info.fileName() + "\")"));
    }
  }
  // The path is made absolute first, because a file URL has no working directory to resolve a
  // relative path against.
  if (!open(QUrl::fromLocalFile(info.absoluteFilePath()))) {
    return hxc::makeError(zdui::appkit::toHXString("The desktop could not open \"" + path + "\""));
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> revealFile(QString const& path) { return revealFile(path, QDBusConnection::sessionBus()); }

std::shared_ptr<hxc::BaseError<>> revealFile(QString const& path, QDBusConnection const& bus) {
  QFileInfo const info(path);
  if (path.isEmpty() || !info.exists()) {
    return hxc::makeError(zdui::appkit::toHXString("Cannot show \"" + path + "\": no such file"));
  }
  // No bus, an error reply and a timeout all fall through to opening the folder; only a proper
  // reply ends the work here.
  if (bus.isConnected()) {
    // Asked directly, without introspecting the service first; a file manager that is not there
    // answers at once with an error, one that hangs is given a few seconds.
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // Unlike the notifier's call, Block handles no events while it waits, so the window can stand
    // still for up to three seconds.
    QDBusMessage const reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
      return nullptr;
    }
  }
  if (!folderHandlerAvailable()) {
    return hxc::makeError(zdui::appkit::toHXString("No file manager is installed to show \"" + path + "\""));
  }
  // This opens the parent of the item: for "/a/b/c.txt" it is "/a/b", and for the folder "/a/b" it
  // is "/a". The item itself is not selected.
  if (!open(QUrl::fromLocalFile(info.absolutePath()))) {
    return hxc::makeError(zdui::appkit::toHXString("The desktop could not show the folder of \"" + path + "\""));
  }
  return nullptr;
}

QUrl mailLink(QString const& address, QString const& subject, QString const& body) {
  QUrl url;
  url.setScheme("mailto");
  // setPath takes the address as plain text by default, so a percent sign in it is a literal
  // character and not the start of an escape.
  url.setPath(address);
  QUrlQuery query;
  if (!subject.isEmpty()) {
    // Encoded before it is added, because QUrlQuery would read a bare "&" as the start of another
    // item: "Q&A" goes in as "Q%26A". Spaces become "%20" and a plus sign "%2B", so neither is
    // mistaken for the other.
    query.addQueryItem("subject", QString::fromLatin1(QUrl::toPercentEncoding(subject)));
  }
  if (!body.isEmpty()) {
    query.addQueryItem("body", QString::fromLatin1(QUrl::toPercentEncoding(body)));
  }
  // FullyEncoded keeps those escapes in the text, and StrictMode takes it as already encoded
  // instead of trying to repair it.
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

} // namespace zdui::appkit
