// zdui::appkit::LauncherEntry: the launcher-entry signal on the session bus.
#include "platform/appkit/ApplicationLauncherEntry.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace zdui::appkit {

// Turns a badge label into a property map and broadcasts it as a D-Bus signal together with the
// application's URI. The label is parsed before the bus is looked at, so a bad one is refused even
// without a connection. The last label sent is remembered, which lets a needless clearing succeed
// without a bus.
LauncherEntry::LauncherEntry(QString desktopEntryName, QDBusConnection bus)
    : _desktopEntryName(std::move(desktopEntryName)), _bus(std::move(bus)) {}

LauncherEntry& LauncherEntry::session() {
  // The desktop file name is read once, on the first call, so it must be set before then to be
  // used.
  static LauncherEntry entry(QGuiApplication::desktopFileName().isEmpty() ? QStringLiteral("zendri")
                                                                          : QGuiApplication::desktopFileName(),
                             QDBusConnection::sessionBus());
  return entry;
}

void LauncherEntry::setSessionBus(QDBusConnection bus) { session()._bus = std::move(bus); }

std::shared_ptr<hxc::BaseError<>> LauncherEntry::setBadgeLabel(QString const& label) {
  QVariantMap properties;
  if (label.isEmpty()) {
    properties.insert(QStringLiteral("count-visible"), false);
  } else {
    bool number = false;
    qlonglong const count = label.toLongLong(&number);
    // toLongLong fails on text, on fractions such as 2.5 and on overflow; -3 parses but is
    // negative. Returning here leaves _label as it was.
    if (!number || count < 0) {
      return hxc::makeError(hxc::String(("The launcher shows only counts, not \"" + label + "\"").toStdString()));
    }
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count));
    properties.insert(QStringLiteral("count-visible"), true);
  }
  // Clearing a badge that was never shown has nothing to do (at every quit, bus or none).
  if (label.isEmpty() && _label.isEmpty()) {
    return nullptr;
  }
  if (!_bus.isConnected()) {
    return hxc::makeError("The launcher's badge cannot be set: no session bus");
  }
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kInterface, QStringLiteral("Update"));
  signal << applicationURI() << properties;
  if (!_bus.send(signal)) {
    return hxc::makeError(hxc::String(("The launcher's badge was not sent: " + _bus.lastError().message()).toStdString()));
  }
  // Stored only after the send succeeds: if a clearing fails, the old label remains and the next
  // empty label is sent again.
  _label = label;
  return nullptr;
}

} // namespace zdui::appkit
