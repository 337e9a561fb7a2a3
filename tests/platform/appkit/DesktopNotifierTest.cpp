// Tests of zdui::appkit::DesktopNotifier against a private D-Bus session: a notification reaches
// the notification service with the application's name, summary and body, and errors are
// reported when there is no service or no bus.
#include "platform/appkit/DesktopNotifier.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/appkit/PrivateBusSupport.h"

namespace {

using zdui::appkit::DesktopNotifier;
using zdui::appkit::test::PrivateBus;
using zdui::appkit::test::RecordingNotificationService;

TEST(DesktopNotifier, ANotificationReachesThePrivateSessionsService) {
  PrivateBus bus;
  // Without an address neither connection below can be made, so an empty one ends the test here.
  ASSERT_FALSE(bus.address().isEmpty());
  {
    // The connection handles, and the notifier holding one, live in an inner block so that they
    // are gone before disconnectFromBus runs below: Qt keeps a connection open while a
    // QDBusConnection still refers to it.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "zdui-test-notification-service");
    // The names must differ, because connectToBus returns the existing connection when a name is
    // already in use.
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "zdui-test-notification-client");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(client.isConnected());
    DesktopNotifier const notifier(client, "Zendri");
    // post returns an error object, or null on success, so a non-null answer is the expected
    // failure here.
    EXPECT_NE(notifier.post("Typeset completed.", ""), nullptr); // no service yet

    RecordingNotificationService recorder;
    // The object is registered before the service name is taken, so whoever finds the name also
    // finds something answering at the path.
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &recorder));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    uint32_t id = 0;
    EXPECT_EQ(notifier.post("Typeset completed.", "paper.tex"), nullptr);
    EXPECT_EQ(notifier.post("Second", "", &id), nullptr);
    // The first recorded notification got 7 and this one 8; the post that failed earlier never
    // reached the recorder and used up no number.
    EXPECT_EQ(id, 8u);
    ASSERT_EQ(recorder.calls.size(), 2u);
    auto const& first = recorder.calls[0];
    // The indexes follow the arguments of the Notify call: 0 is the application name, 3 the
    // summary, 4 the body and 7 the expiry time, where -1 leaves the time to the service.
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[0].toString(), "Zendri");
    EXPECT_EQ(first[3].toString(), "Typeset completed.");
    EXPECT_EQ(first[4].toString(), "paper.tex");
    EXPECT_EQ(first[7].toInt(), -1);
    // The recorder is a local object that the connection merely points to, so it is taken off
    // before the block destroys it.
    service.unregisterObject("/org/freedesktop/Notifications");
  }
  QDBusConnection::disconnectFromBus("zdui-test-notification-service");
  QDBusConnection::disconnectFromBus("zdui-test-notification-client");
}

TEST(DesktopNotifier, TheCentreReplacesANotificationOfTheSameTitle) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  {
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "zdui-test-centre-service");
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "zdui-test-centre-client");
    RecordingNotificationService recorder;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &recorder));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    zdui::appkit::UserNotificationCentre centre(DesktopNotifier(client, "Zendri"));
    EXPECT_EQ(centre.deliver("Typeset completed.", "paper.tex", ""), nullptr);       // id 7
    EXPECT_EQ(centre.deliver("Other", "", "text"), nullptr);                           // id 8
    EXPECT_EQ(centre.deliver("Typeset completed.", "thesis.tex", "2 pages"), nullptr); // replaces 7
    ASSERT_EQ(recorder.calls.size(), 3u);
    // Argument 1 is the id to replace, and 0 asks for a new notification. The third call carries
    // 7, the id given to the first one of that title, although another title came in between.
    EXPECT_EQ(recorder.calls[0][1].toUInt(), 0u);
    EXPECT_EQ(recorder.calls[1][1].toUInt(), 0u);
    EXPECT_EQ(recorder.calls[2][1].toUInt(), 7u);
    // The body is made of deliver's last two arguments: one alone when the other is empty, both
    // joined by a newline when both are given.
    EXPECT_EQ(recorder.calls[0][4].toString(), "paper.tex");
    EXPECT_EQ(recorder.calls[1][4].toString(), "text");
    EXPECT_EQ(recorder.calls[2][4].toString(), "thesis.tex\n2 pages");
    service.unregisterObject("/org/freedesktop/Notifications");
  }
  QDBusConnection::disconnectFromBus("zdui-test-centre-service");
  QDBusConnection::disconnectFromBus("zdui-test-centre-client");
}

TEST(DesktopNotifier, WithoutABusPostingIsAnError) {
  // connectToBus does not throw when the socket is missing; it returns a connection that is not
  // connected, which post has to turn into an error.
  QDBusConnection const offline = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "zdui-test-offline");
  EXPECT_NE(DesktopNotifier(offline, "Zendri").post("Typeset completed.", ""), nullptr);
  QDBusConnection::disconnectFromBus("zdui-test-offline");
}

} // namespace
