// zdui::appkit::DesktopNotifier: desktop notifications through the notification service of a
// D-Bus session (org.freedesktop.Notifications, Notify).
//
// Threads: the thread that owns the bus connection (the main thread for the session bus); post
// waits up to two seconds for the service's answer while Qt's loop goes on.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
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
  // An error when there is no bus or no service, or the service refuses.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> post(QString const& summary, QString const& body,
                                                       uint32_t* id = nullptr) const;

private:
  QDBusConnection _bus;
  QString _applicationName;
};

} // namespace zdui::appkit
