// zdui::appkit::DesktopNotifier: desktop notifications through the notification service of a
// D-Bus session (org.freedesktop.Notifications, Notify).
//
// Threads: the thread that owns the bus connection (the main thread for the session bus); post
// waits up to two seconds for the service's answer while Qt's loop goes on.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

#include "common/core/BaseError.h"

namespace zdui::appkit {

class DesktopNotifier {
public:
  // Posts through the given bus under the application's name.
  DesktopNotifier(QDBusConnection bus, QString applicationName);
  // The notifier of the user's session bus.
  [[nodiscard]] static DesktopNotifier session(QString const& applicationName);

  // Shows a notification with the summary and body; answers its id through id when one is given.
  // A non-zero replacesId replaces that notification of this application (when the desktop still
  // shows it) instead of adding one. An error when there is no bus or no service, or the service
  // refuses.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> post(QString const& summary, QString const& body,
                                                       uint32_t* id = nullptr, uint32_t replacesId = 0) const;

private:
  QDBusConnection _bus;
  QString _applicationName;
};

// The application's delivered notifications: a new one replaces the one still shown under the
// same title, so a title is shown at most once; others stay.
class UserNotificationCentre {
public:
  explicit UserNotificationCentre(DesktopNotifier notifier) : _notifier(std::move(notifier)) {}
  // The title as the summary; the subtitle and the text, each on its own line, as the body.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> deliver(QString const& title, QString const& subtitle,
                                                          QString const& text);

private:
  DesktopNotifier _notifier;
  std::map<QString, uint32_t> _shownByTitle;
};

} // namespace zdui::appkit
