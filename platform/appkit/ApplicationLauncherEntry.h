// zdui::appkit::LauncherEntry: the application's entry in the desktop's launcher (a dock, a
// panel's task list), whose badge stands in for the platform's dock-tile badge label. It speaks
// the freedesktop launcher-entry protocol: the signal Update of com.canonical.Unity.LauncherEntry
// on the session bus, with the application's desktop entry ("application://zendri.desktop") and
// its properties, which Ubuntu's dock, KDE Plasma's task manager and others show.
//
// The protocol shows a count, not a text: a label that is a whole number from 0 up shows as that
// count; an empty label hides the badge; any other label is refused with an error and the badge
// stays as it was. A desktop whose launcher does not listen simply shows nothing.
//
// Threads: the main thread. Ownership: one per bus; the session's is made on first use.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

#include "common/core/BaseError.h"

namespace zdui::appkit {

class LauncherEntry {
public:
  static constexpr char const* kInterface = "com.canonical.Unity.LauncherEntry";
  static constexpr char const* kObjectPath = "/com/zendri/LauncherEntry";

  // The entry of the desktop entry named (without ".desktop") on the bus.
  LauncherEntry(QString desktopEntryName, QDBusConnection bus);
  // The application's entry on the session bus (its desktop entry name, else "zendri").
  static LauncherEntry& session();
  // Puts the application's entry on another bus (tests hand in a private one).
  static void setSessionBus(QDBusConnection bus);

  // Shows the label as the launcher's badge (see above); an error when the bus cannot be reached
  // or the label is no count.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> setBadgeLabel(QString const& label);
  [[nodiscard]] QString const& badgeLabel() const { return _label; }
  [[nodiscard]] QString applicationURI() const { return "application://" + _desktopEntryName + ".desktop"; }

private:
  QString _desktopEntryName;
  QDBusConnection _bus;
  QString _label;
};

} // namespace zdui::appkit
