// A private D-Bus session for a test, and a notification service on it that records each Notify
// call and answers ids from 7 on.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

namespace zdui::appkit::test {

// A private session bus for one test; stopped when the test ends.
class PrivateBus {
public:
  PrivateBus() {
    _daemon.setProgram("dbus-daemon");
    _daemon.setArguments({"--session", "--nofork", "--print-address=1", "--address=unix:dir=" + _folder.path()});
    _daemon.start();
    if (_daemon.waitForStarted(3000) && _daemon.waitForReadyRead(3000)) {
      _address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    _daemon.terminate();
    if (!_daemon.waitForFinished(3000)) {
      _daemon.kill();
      _daemon.waitForFinished(3000);
    }
  }
  PrivateBus(PrivateBus const&) = delete;
  PrivateBus& operator=(PrivateBus const&) = delete;

  [[nodiscard]] QString const& address() const { return _address; }

private:
  QTemporaryDir _folder;
  QProcess _daemon;
  QString _address;
};

// The notification service: records each Notify call and answers ids from 7 on.
class RecordingNotificationService : public QDBusVirtualObject {
public:
  QString introspect(QString const&) const override { return {}; }
  bool handleMessage(QDBusMessage const& message, QDBusConnection const& connection) override {
    if (message.interface() != "org.freedesktop.Notifications" || message.member() != "Notify") {
      return false;
    }
    calls.push_back(message.arguments());
    connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(6 + calls.size()))));
    return true;
  }
  std::vector<QList<QVariant>> calls;
};

} // namespace zdui::appkit::test
