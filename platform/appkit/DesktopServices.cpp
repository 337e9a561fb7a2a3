// zdui::appkit desktop services over QDesktopServices and the file manager's D-Bus interface.
#include "platform/appkit/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrlQuery>

namespace zdui::appkit {

namespace {

UrlOpener& opener() {
  static UrlOpener current;
  return current;
}

bool open(QUrl const& url) {
  if (opener()) {
    return opener()(url);
  }
  return QDesktopServices::openUrl(url);
}

hxc::String text(QString const& value) { return hxc::String(value.toStdString()); }

} // namespace

void setUrlOpener(UrlOpener replacement) { opener() = std::move(replacement); }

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
  if (!isOpenableLink(url)) {
    return hxc::makeError(text("Refused to open the link \"" + url.toString() + "\": only http, https and mailto links are opened"));
  }
  if (!open(url)) {
    return hxc::makeError(text("The desktop could not open the link \"" + url.toString() + "\""));
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> openFile(QString const& path) {
  QFileInfo const info(path);
  if (path.isEmpty() || !info.exists()) {
    return hxc::makeError(text("Cannot open \"" + path + "\": no such file"));
  }
  if (!open(QUrl::fromLocalFile(info.absoluteFilePath()))) {
    return hxc::makeError(text("The desktop could not open \"" + path + "\""));
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> revealFile(QString const& path) { return revealFile(path, QDBusConnection::sessionBus()); }

std::shared_ptr<hxc::BaseError<>> revealFile(QString const& path, QDBusConnection const& bus) {
  QFileInfo const info(path);
  if (path.isEmpty() || !info.exists()) {
    return hxc::makeError(text("Cannot show \"" + path + "\": no such file"));
  }
  if (bus.isConnected()) {
    QDBusInterface manager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                           bus);
    if (manager.isValid()) {
      QDBusMessage const reply = manager.call("ShowItems", QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()},
                                              QString());
      if (reply.type() == QDBusMessage::ReplyMessage) {
        return nullptr;
      }
    }
  }
  if (!open(QUrl::fromLocalFile(info.absolutePath()))) {
    return hxc::makeError(text("The desktop could not show the folder of \"" + path + "\""));
  }
  return nullptr;
}

QUrl mailLink(QString const& address, QString const& subject, QString const& body) {
  QUrl url;
  url.setScheme("mailto");
  url.setPath(address);
  QUrlQuery query;
  if (!subject.isEmpty()) {
    query.addQueryItem("subject", QString::fromLatin1(QUrl::toPercentEncoding(subject)));
  }
  if (!body.isEmpty()) {
    query.addQueryItem("body", QString::fromLatin1(QUrl::toPercentEncoding(body)));
  }
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

} // namespace zdui::appkit
