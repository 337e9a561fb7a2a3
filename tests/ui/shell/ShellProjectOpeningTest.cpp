// What the application does around an opened project and a finished typeset: the default
// partial load gives the new workspace controller its project window controller (released when
// the workspace closes); "Typeset completed." is posted only for a user's typeset that ends while
// the application is inactive with the setting on; and the application display's slots, reached
// through the core's interface, answer safely with the delegate gone and report refused links.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "core/settings/Settings.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/DesktopNotifier.h"
#include "tests/platform/appkit/PrivateBusSupport.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXDocumentController.h"
#include "ui/shell/ZDOSXPlatformAppControllerAdaptor.h"

struct ShellOpeningFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXAppDelegate> delegate;

  void SetUp() override {
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String((folder.path() + "/defaults.json").toStdString()));
    ZDOSXAppDelegate::Options options;
    options.autosaveFolder = folder.path() + "/Autosave";
    options.defaults = defaults.get();
    options.redirectLogs = false;
    options.backgroundTasks = false;
    options.installAlertRunner = false;
    options.showOrganiser = false;
    options.autosaveInterval = std::chrono::milliseconds(0);
    delegate = std::make_shared<ZDOSXAppDelegate>(options);
    delegate->init();
  }
  void TearDown() override {
    ZDOSXDocumentController::setSharedDocumentController(nullptr);
    if (auto app = zd::AppController::thisApplication()) {
      app->registerDisplay(nullptr);
    }
  }
};

TEST_F(ShellOpeningFixture, AnOpenedProjectHoldsItsWindowControllerUntilItCloses) {
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  // The project window's maker, stood in for by an object held through the controller's type.
  int made = 0;
  std::shared_ptr<zd::MacWorkspaceController> madeFor;
  std::weak_ptr<int> windowWatch;
  delegate->projectWindowControllerMaker = [&](std::shared_ptr<zd::MacWorkspaceController> const& controller) {
    ++made;
    madeFor = controller;
    auto owner = std::make_shared<int>(made);
    windowWatch = owner;
    return std::shared_ptr<ZDOSXProjectWindowController>(owner, nullptr);
  };
  QString const path = folder.filePath("paper.tex");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\\documentclass{article}\n\\begin{document}\nText\n\\end{document}\n");
  }
  bool opened = false;
  std::shared_ptr<zd::WorkspaceController> workspace;
  delegate->documentController()->openDocumentWithContentsOfPath(path, [&](auto controller, auto root, auto error) {
    EXPECT_EQ(error, nullptr);
    EXPECT_NE(root, nullptr);
    workspace = controller;
    opened = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 10000));
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(madeFor, workspace);
  madeFor.reset();
  auto mac = std::dynamic_pointer_cast<zd::MacWorkspaceController>(workspace);
  ASSERT_NE(mac, nullptr);
  EXPECT_NE(mac->associatedWindowController().use_count(), 0);
  EXPECT_FALSE(windowWatch.expired());

  // Opening the same file again shows the open project: no second window controller.
  bool again = false;
  delegate->documentController()->openDocumentWithContentsOfPath(path, [&](auto, auto, auto) { again = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return again; }, 10000));
  EXPECT_EQ(made, 1);

  bool closed = false;
  workspace->closeWorkspaceWithCompletion([&] { closed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
  EXPECT_TRUE(windowWatch.expired());
  EXPECT_EQ(mac->associatedWindowController().use_count(), 0);
}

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

TEST_F(ShellOpeningFixture, TheDisplaySlotsThroughTheCoresInterface) {
  auto adaptor = std::make_shared<zd::PlatformAppControllerCocoaAdaptor>(delegate);
  auto app = zd::AppController::thisApplication();
  ASSERT_NE(app, nullptr);
  app->registerDisplay(adaptor);
  // A link the desktop must not open is refused through the display, and the refusal reaches
  // the core's caller.
  EXPECT_NE(app->openLinkInBrowser("file:///etc/passwd"), nullptr);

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
  display->navigateToVanethSignin(1);
  display->navigateToHelpPage("osx-quick-start", 3);
}
