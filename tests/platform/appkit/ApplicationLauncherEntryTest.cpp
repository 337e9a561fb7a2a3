// The launcher entry's badge over a private session bus, watched by dbus-monitor as a dock would
// hear it: a count shows as the launcher-entry signal's count, an empty label hides it, a label
// that is no count is refused and sends nothing; and the application's badge (the dock tile's)
// goes through the same entry and is taken away when the application ends.
#include "platform/appkit/ApplicationLauncherEntry.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <QTest>

#include "platform/appkit/Application.h"
#include "tests/platform/appkit/PrivateBusSupport.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace {

using zdui::appkit::LauncherEntry;

// What a dock hears of the launcher-entry signals on the bus.
class LauncherMonitor {
public:
  explicit LauncherMonitor(QString const& address) {
    _monitor.setProgram(QStringLiteral("dbus-monitor"));
    _monitor.setArguments({QStringLiteral("--address"), address,
                           QStringLiteral("type='signal',interface='com.canonical.Unity.LauncherEntry'")});
    _monitor.start();
    // The monitor announces itself on the bus before it listens.
    _ready = _monitor.waitForStarted(3000) && _monitor.waitForReadyRead(3000);
    QTest::qWait(100);
    _heard += QString::fromUtf8(_monitor.readAll());
  }
  ~LauncherMonitor() {
    _monitor.kill();
    _monitor.waitForFinished(3000);
  }
  [[nodiscard]] bool ready() const { return _ready; }
  // Waits for the next Update the monitor prints; its text (empty after the time-out).
  QString nextUpdate(int milliseconds = 3000) {
    QString update;
    (void)QTest::qWaitFor(
        [&] {
          _heard += QString::fromUtf8(_monitor.readAll());
          qsizetype const start = _heard.indexOf(QStringLiteral("member=Update"));
          if (start < 0) return false;
          qsizetype const next = _heard.indexOf(QStringLiteral("\nsignal"), start);
          if (next < 0 && !_heard.trimmed().endsWith(QLatin1Char(']'))) return false;
          update = _heard.mid(start, next < 0 ? -1 : next - start);
          _heard = next < 0 ? QString() : _heard.mid(next);
          return true;
        },
        milliseconds);
    return update;
  }

private:
  QProcess _monitor;
  QString _heard;
  bool _ready = false;
};

TEST(LauncherEntry, TheBadgeShowsCountsAndHidesWhenEmpty) {
  zdui::appkit::test::PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  LauncherMonitor monitor(bus.address());
  ASSERT_TRUE(monitor.ready());
  QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("zdui-test-launcher"));
  ASSERT_TRUE(connection.isConnected());
  {
    LauncherEntry entry(QStringLiteral("zendri"), connection);
    EXPECT_EQ(entry.applicationURI(), "application://zendri.desktop");

    ASSERT_EQ(entry.setBadgeLabel(QStringLiteral("3")), nullptr);
    QString const shown = monitor.nextUpdate();
    EXPECT_TRUE(shown.contains(QStringLiteral("application://zendri.desktop"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\"count\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("int64 3"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("boolean true"))) << shown.toStdString();
    EXPECT_EQ(entry.badgeLabel(), "3");

    // Not a count: refused, nothing sent, the badge as it was.
    EXPECT_NE(entry.setBadgeLabel(QStringLiteral("new")), nullptr);
    EXPECT_NE(entry.setBadgeLabel(QStringLiteral("-2")), nullptr);
    EXPECT_EQ(entry.badgeLabel(), "3");

    ASSERT_EQ(entry.setBadgeLabel(QString()), nullptr);
    QString const hidden = monitor.nextUpdate();
    EXPECT_TRUE(hidden.contains(QStringLiteral("\"count-visible\""))) << hidden.toStdString();
    EXPECT_TRUE(hidden.contains(QStringLiteral("boolean false"))) << hidden.toStdString();
    EXPECT_FALSE(hidden.contains(QStringLiteral("int64"))) << "the refused labels sent nothing";
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("zdui-test-launcher"));

  // Without a bus: an error, not a silent success.
  LauncherEntry offline(QStringLiteral("zendri"), QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "zdui-test-no-launcher"));
  EXPECT_NE(offline.setBadgeLabel(QStringLiteral("1")), nullptr);
  // Clearing a badge never shown is no error: the quit without a session bus says nothing.
  EXPECT_EQ(offline.setBadgeLabel(QString()), nullptr);
  QDBusConnection::disconnectFromBus(QStringLiteral("zdui-test-no-launcher"));
}

TEST(LauncherEntry, TheApplicationsBadgeIsTheLauncherEntrys) {
  zdui::appkit::test::PrivateBus bus;
  LauncherMonitor monitor(bus.address());
  ASSERT_TRUE(monitor.ready());
  QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("zdui-test-application-badge"));
  LauncherEntry::setSessionBus(connection);
  zdui::appkit::Application application;
  ASSERT_EQ(application.setBadgeLabel(QStringLiteral("12")), nullptr);
  EXPECT_TRUE(monitor.nextUpdate().contains(QStringLiteral("int64 12")));
  ASSERT_EQ(application.setBadgeLabel(QString()), nullptr);
  EXPECT_TRUE(monitor.nextUpdate().contains(QStringLiteral("boolean false")));
  // The application's delegate takes the badge away when the application ends.
  ASSERT_EQ(application.setBadgeLabel(QStringLiteral("4")), nullptr);
  EXPECT_TRUE(monitor.nextUpdate().contains(QStringLiteral("int64 4")));
  ZDOSXAppDelegate::Options options;
  options.redirectLogs = false;
  options.backgroundTasks = false;
  options.installAlertRunner = false;
  options.showOrganiser = false;
  auto delegate = std::make_shared<ZDOSXAppDelegate>(options);
  delegate->applicationWillTerminate(application);
  EXPECT_TRUE(monitor.nextUpdate().contains(QStringLiteral("boolean false")));
  LauncherEntry::setSessionBus(QDBusConnection::sessionBus());
  QDBusConnection::disconnectFromBus(QStringLiteral("zdui-test-application-badge"));
}

} // namespace
