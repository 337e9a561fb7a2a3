// zdui::appkit::DesktopNotifier: one Notify call per notification.
#include "platform/appkit/DesktopNotifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace zdui::appkit {

namespace {

constexpr int kReplyTimeoutMilliseconds = 2000;

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString applicationName)
    : _bus(std::move(bus)), _applicationName(std::move(applicationName)) {}

DesktopNotifier DesktopNotifier::session(QString const& applicationName) {
  return DesktopNotifier(QDBusConnection::sessionBus(), applicationName);
}

std::shared_ptr<hxc::BaseError<>> DesktopNotifier::post(QString const& summary, QString const& body, uint32_t* id,
                                                        uint32_t replacesId) const {
  // QDBusConnection::sessionBus() hands back an unconnected connection when there is no bus, so
  // the absence shows up here and not in session().
  if (!_bus.isConnected()) {
    return hxc::makeError("No D-Bus session for desktop notifications");
  }
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  // Notify takes its arguments by position and type: application name, id to replace, icon,
  // summary, body, actions, hints, expiry. The id must stay a uint32_t to be sent as the unsigned
  // type the service expects; -1 leaves the expiry to the desktop.
  call << _applicationName << replacesId << QString() << summary << body << QStringList() << QVariantMap() << -1;
  // BlockWithGui runs an event loop while it waits, so other handlers of the application can run
  // before post returns.
  QDBusMessage const reply = _bus.call(call, QDBus::BlockWithGui, kReplyTimeoutMilliseconds);
  // A timeout or a missing service also comes back as an error message, so this one test covers
  // them along with a refusal.
  if (reply.type() != QDBusMessage::ReplyMessage) {
    return hxc::makeError(hxc::String(("The desktop refused the notification: " + reply.errorMessage()).toStdString()));
  }
  if (id != nullptr) {
    QList<QVariant> const values = reply.arguments();
    *id = values.isEmpty() ? 0 : values.front().toUInt();
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> UserNotificationCentre::deliver(QString const& title, QString const& subtitle,
                                                                   QString const& text) {
  QStringList lines;
  for (QString const& line : {subtitle, text}) {
    if (!line.isEmpty()) {
      lines.append(line);
    }
  }
  auto const shown = _shownByTitle.find(title);
  uint32_t id = 0;
  // A title not seen before passes 0, which adds a notification. If "Export" was last shown as id
  // 7, the next "Export" passes 7 and takes its place.
  auto error = _notifier.post(title, lines.join('\n'), &id, shown == _shownByTitle.end() ? 0 : shown->second);
  if (!error) {
    // The id is stored even after a replacement, since the service may answer with a new one. A
    // failed post leaves the earlier id for the next try.
    _shownByTitle[title] = id;
  }
  return error;
}

} // namespace zdui::appkit
