// "Typeset completed." is posted only for a user's typeset that ends while the application is
// inactive with the setting on, and a project window's posts replace the one still shown; and the
// application display's slots, reached through the core's interface, bring a project's window
// forward, answer safely with the delegate gone and report refused links.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "core/parser/SubfilePool.h"
#include "core/settings/Settings.h"
#include "platform/appkit/DesktopNotifier.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "tests/platform/appkit/PrivateBusSupport.h"
#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "tests/ui/shell/ShellTestDelegate.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXPlatformAppControllerAdaptor.h"

struct ShellSlotsFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXAppDelegate> delegate;

  void SetUp() override {
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String((folder.path() + "/defaults.json").toStdString()));
    ZDOSXAppDelegate::Options options = shellTestDelegateOptions(folder, defaults.get());
    delegate = std::make_shared<ZDOSXAppDelegate>(options);
    delegate->init();
  }
  void TearDown() override {
    ZDOSXDocumentController::setSharedDocumentController(nullptr);
    zd::SubfilePool::setDocumentOpener(nullptr); // the opener over the document controller
    if (auto app = zd::AppController::thisApplication()) {
      app->registerDisplay(nullptr);
    }
  }
};

TEST(ShellNotifications, TypesetCompletedOnlyForAUsersTypesetWhileInactiveWithTheSettingOn) {
  zdui::appkit::test::PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  auto settings = zd::Settings::sharedSettings();
  bool const saved = settings->osxPostOSNotificationWhenTypesetCompletes();
  {
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "zdui-shell-notify-service");
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "zdui-shell-notify-client");
    zdui::appkit::test::RecordingNotificationService recorder;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &recorder));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    ZDOSXAppDelegate::setUserNotificationCentre(
        std::make_shared<zdui::appkit::UserNotificationCentre>(zdui::appkit::DesktopNotifier(client, "Zendri")));

    struct Case {
      bool setting;
      bool active;
      bool userStarted;
      bool posted;
    };
    for (Case const c : {Case{true, false, true, true}, Case{true, true, true, false}, Case{true, false, false, false},
                         Case{false, false, true, false}}) {
      settings->setOsxPostOSNotificationWhenTypesetCompletes(c.setting);
      EXPECT_EQ(ZDOSXAppDelegate::postTypesetCompletedNotificationIfWanted(c.active, c.userStarted, "paper.tex"), c.posted)
          << c.setting << c.active << c.userStarted;
    }
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0][3].toString(), "Typeset completed.");
    EXPECT_EQ(recorder.calls[0][4].toString(), "paper.tex");
    ZDOSXAppDelegate::setUserNotificationCentre(nullptr);
    service.unregisterObject("/org/freedesktop/Notifications");
  }
  settings->setOsxPostOSNotificationWhenTypesetCompletes(saved);
  QDBusConnection::disconnectFromBus("zdui-shell-notify-service");
  QDBusConnection::disconnectFromBus("zdui-shell-notify-client");
}

using ShellTypesetNotifications = ShellProjectWindowFixture;

// A regression test: the project window posted "Typeset completed." past the application's
// notifications, so that every typeset ending in the background left one more on the desktop.
TEST_F(ShellTypesetNotifications, ABackgroundTypesetsNoticeReplacesTheOneStillShown) {
  zdui::appkit::test::PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  auto settings = zd::Settings::sharedSettings();
  bool const saved = settings->osxPostOSNotificationWhenTypesetCompletes();
  {
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "zdui-shell-notices-service");
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "zdui-shell-notices-client");
    zdui::appkit::test::RecordingNotificationService recorder;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &recorder));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    ZDOSXAppDelegate::setUserNotificationCentre(
        std::make_shared<zdui::appkit::UserNotificationCentre>(zdui::appkit::DesktopNotifier(client, "Zendri")));
    settings->setOsxPostOSNotificationWhenTypesetCompletes(true);
    // The user is in another application while the runs end.
    ZDOSXProjectWindowController::setApplicationActiveQuery([] { return false; });
    for (size_t run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      ASSERT_TRUE(typesetThroughTheMenu());
      EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.calls.size() >= run; }, 60000));
    }
    ZDOSXProjectWindowController::setApplicationActiveQuery(nullptr);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0][3].toString(), "Typeset completed.");
    EXPECT_EQ(recorder.calls[0][4].toString(), "main.tex");
    EXPECT_EQ(recorder.calls[0][1].toUInt(), 0u);
    EXPECT_EQ(recorder.calls[1][1].toUInt(), 7u) << "the second replaces the first";
    ZDOSXAppDelegate::setUserNotificationCentre(nullptr);
    service.unregisterObject("/org/freedesktop/Notifications");
  }
  settings->setOsxPostOSNotificationWhenTypesetCompletes(saved);
  QDBusConnection::disconnectFromBus("zdui-shell-notices-service");
  QDBusConnection::disconnectFromBus("zdui-shell-notices-client");
}

TEST_F(ShellSlotsFixture, TheDisplaySlotsThroughTheCoresInterface) {
  auto adaptor = std::make_shared<zd::PlatformAppControllerCocoaAdaptor>(delegate);
  auto app = zd::AppController::thisApplication();
  ASSERT_NE(app, nullptr);
  app->registerDisplay(adaptor);
  // A link the desktop must not open is refused through the display, and the refusal reaches
  // the core's caller.
  EXPECT_NE(app->openLinkInBrowser("file:///etc/passwd"), nullptr);

  // Revealing a project brings its window forward through its display, editor focussed.
  auto window = std::make_shared<zd::test::WorkspaceTestDisplay>();
  app->revealWorkspaceControllerDisplay(window);
  EXPECT_EQ(window->focussed, std::vector<zd::EZDFocussedElement>{zd::kFocussedElementEditor});
  app->revealWorkspaceControllerDisplay(nullptr);

  // With the delegate gone every slot answers: no link opened, callables, a completion called.
  std::shared_ptr<zd::PlatformAppController> display = std::make_shared<zd::PlatformAppControllerCocoaAdaptor>(
      std::weak_ptr<ZDOSXAppDelegate>());
  EXPECT_NE(display->openLinkReportingError("https://zendri.app/"), nullptr);
  auto dismiss = display->showBlockingMessageAndReturnDismissingBlock({"Title", "Text"});
  ASSERT_TRUE(static_cast<bool>(dismiss));
  dismiss();
  bool completed = false;
  display->createWorkspaceDisplayForController(nullptr, [&](auto shown) {
    EXPECT_EQ(shown, nullptr);
    completed = true;
  });
  EXPECT_TRUE(completed);
  display->revealWorkspaceControllerDisplay(window);
  EXPECT_EQ(window->focussed.size(), 1u);
  display->navigateToVanethSignin(1);
  display->navigateToHelpPage("osx-quick-start", 3);
}
