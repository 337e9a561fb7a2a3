// Tests of zdui::appkit::DesktopNotifier against a private D-Bus session: a notification reaches
// the notification service with the application's name, summary and body, and errors are
// reported when there is no service or no bus.
#include "platform/appkit/DesktopNotifier.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

namespace {

using zdui::appkit::DesktopNotifier;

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

TEST(DesktopNotifier, ANotificationReachesThePrivateSessionsService) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  {
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "zdui-test-notification-service");
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "zdui-test-notification-client");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(client.isConnected());
    DesktopNotifier const notifier(client, "Zendri");
    EXPECT_NE(notifier.post("Typeset completed.", ""), nullptr); // no service yet

    RecordingNotificationService recorder;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &recorder));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    uint32_t id = 0;
    EXPECT_EQ(notifier.post("Typeset completed.", "paper.tex"), nullptr);
    EXPECT_EQ(notifier.post("Second", "", &id), nullptr);
    EXPECT_EQ(id, 8u);
    ASSERT_EQ(recorder.calls.size(), 2u);
    auto const& first = recorder.calls[0];
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[0].toString(), "Zendri");
    EXPECT_EQ(first[3].toString(), "Typeset completed.");
    EXPECT_EQ(first[4].toString(), "paper.tex");
    EXPECT_EQ(first[7].toInt(), -1);
    service.unregisterObject("/org/freedesktop/Notifications");
  }
  QDBusConnection::disconnectFromBus("zdui-test-notification-service");
  QDBusConnection::disconnectFromBus("zdui-test-notification-client");
}

TEST(DesktopNotifier, WithoutABusPostingIsAnError) {
  QDBusConnection const offline = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "zdui-test-offline");
  EXPECT_NE(DesktopNotifier(offline, "Zendri").post("Typeset completed.", ""), nullptr);
  QDBusConnection::disconnectFromBus("zdui-test-offline");
}

} // namespace
