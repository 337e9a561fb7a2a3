// The Organiser among the application's windows: the notification centre that carries a project
// window's creation, the Organiser closing on it, shown at launch when nothing opens and on a
// second launch with nothing to open, the document controller's opener, and what closing the
// last window does (the Organiser again, or the end when the Organiser itself was closed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <sys/stat.h>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "core/parser/SubfilePool.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/NotificationCenter.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/SingleInstance.h"
#include "tests/ui/shell/ShellTestDelegate.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXDocumentControllerOpener.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace {

TEST(ShellNotificationCenter, DeliversByNameAndObjectWhileTheTokenLives) {
  zdui::appkit::NotificationCenter center;
  int const owner = 0;
  int const other = 0;
  std::vector<std::string> seen;
  auto any = center.addObserver("Made", nullptr, [&](zdui::appkit::Notification const&) { seen.emplace_back("any"); });
  std::shared_ptr<hxc::Deferred> mine;
  mine = center.addObserver("Made", &owner, [&](zdui::appkit::Notification const& note) {
    EXPECT_EQ(note.object, &owner);
    seen.emplace_back("mine");
  });
  auto unrelated = center.addObserver("Gone", nullptr, [&](zdui::appkit::Notification const&) { seen.emplace_back("gone"); });
  center.postNotification("Made", &owner);
  center.postNotification("Made", &other);
  EXPECT_EQ(seen, (std::vector<std::string>{"any", "mine", "any"}));

  // An observer that drops another during a delivery: the dropped one is not called.
  seen.clear();
  std::shared_ptr<hxc::Deferred> dropper = center.addObserver("Drop", nullptr, [&](zdui::appkit::Notification const&) {
    seen.emplace_back("dropper");
    mine.reset();
  });
  auto late = center.addObserver("Drop", nullptr, [&](zdui::appkit::Notification const&) { seen.emplace_back("late"); });
  center.postNotification("Drop", nullptr);
  center.postNotification("Made", &owner);
  EXPECT_EQ(seen, (std::vector<std::string>{"dropper", "late", "any"}));
  any.reset();
  unrelated.reset();
  dropper.reset();
  late.reset();
  EXPECT_EQ(center.observerCount(), 0u);
}

// Answers the termination request at once and counts it.
class ShellRecordingAppDelegate : public zdui::appkit::ApplicationDelegate {
public:
  zdui::appkit::TerminateReply applicationShouldTerminate(zdui::appkit::Application&) override {
    ++terminations;
    return zdui::appkit::TerminateReply::now;
  }
  int terminations = 0;
};

struct ShellOrganiserFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXAppDelegate> delegate;
  bool othersVisible = false;

  void SetUp() override {
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String((folder.path() + "/defaults.json").toStdString()));
    defaults->setBool(ZDOSXAppDelegate::kAppGuideShownKey, true);
    ZDOSXAppDelegate::Options options = shellTestDelegateOptions(folder, defaults.get());
    delegate = std::make_shared<ZDOSXAppDelegate>(options);
    delegate->init();
    delegate->otherWindowVisible = [this] { return othersVisible; };
  }
  void TearDown() override {
    if (delegate->organiserManager()) delegate->organiserManager()->closeOrganiser();
    QCoreApplication::processEvents();
    ZDOSXDocumentController::setSharedDocumentController(nullptr);
    zd::SubfilePool::setDocumentOpener(nullptr); // the opener over the document controller
    if (auto app = zd::AppController::thisApplication()) app->registerDisplay(nullptr);
  }
  [[nodiscard]] ZDOSXOrganiser* organiser() const { return delegate->organiserManager()->organiser(); }
};

TEST_F(ShellOrganiserFixture, AProjectWindowsCreationClosesTheOrganiser) {
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  // Launched with nothing to open and no window: the Organiser shows.
  delegate->openLaunchRequest({});
  ASSERT_NE(organiser(), nullptr);
  EXPECT_TRUE(organiser()->window()->isVisible());
  QPointer<ZDOSXOrganiserWindow> window(organiser()->window());

  // The notification with another object leaves it; with the delegate as object closes it.
  int const stranger = 0;
  zdui::appkit::NotificationCenter::defaultCenter().postNotification(ZDOSXAppDelegate::kWindowCreatedNotificationName, &stranger);
  EXPECT_NE(organiser(), nullptr);
  zdui::appkit::NotificationCenter::defaultCenter().postNotification(ZDOSXAppDelegate::kWindowCreatedNotificationName, delegate.get());
  EXPECT_EQ(organiser(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000)) << "the closed Organiser is released";
  EXPECT_FALSE(delegate->organiserManager()->justClosedByUser()) << "closed on request, not by the user";

  // A second launch with nothing to open shows it again, once; with another window on screen
  // it does not.
  delegate->handleForwardedLaunch({});
  ASSERT_NE(organiser(), nullptr);
  ZDOSXOrganiser* const shown = organiser();
  delegate->handleForwardedLaunch({});
  EXPECT_EQ(organiser(), shown) << "one Organiser at a time";
  // What a project window controller calls closes it too.
  ZDOSXAppDelegate::postWindowControllerCreation();
  EXPECT_EQ(organiser(), nullptr);
  delegate->handleForwardedLaunch({});
  ASSERT_NE(organiser(), nullptr);
  delegate->organiserManager()->closeOrganiser();
  othersVisible = true;
  delegate->handleForwardedLaunch({});
  EXPECT_EQ(organiser(), nullptr);
}

TEST_F(ShellOrganiserFixture, ClosingTheLastWindowShowsTheOrganiserOrEndsWhenItWasTheOrganiser) {
  auto recorder = std::make_shared<ShellRecordingAppDelegate>();
  zdui::appkit::Application application;
  application.setDelegate(recorder);
  int organiserShows = 0;
  QTimer::singleShot(0, [&] {
    delegate->applicationDidFinishLaunching(application);
    // The last project window closed (none is visible now): the Organiser shows again.
    delegate->lastWindowClosed();
    QTimer::singleShot(0, [&] {
      EXPECT_EQ(recorder->terminations, 0);
      if (organiser() != nullptr) ++organiserShows;
      ASSERT_NE(organiser(), nullptr);
      // The user closes the Organiser, the last window: the application ends.
      organiser()->window()->close();
      EXPECT_TRUE(delegate->organiserManager()->justClosedByUser());
      delegate->lastWindowClosed();
    });
  });
  // Bounded: should the end not come, the test ends the loop itself (and fails below).
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { application.terminate(); });
  guard.start(10000);
  EXPECT_EQ(application.run(), 0);
  EXPECT_EQ(organiserShows, 1);
  EXPECT_EQ(recorder->terminations, 1);
  EXPECT_TRUE(guard.isActive()) << "the application ended on the Organiser's close, not on the guard";
}

TEST_F(ShellOrganiserFixture, AWindowClosingWhileAnotherShowsChangesNothing) {
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  delegate->organiserManager()->showOrganiser();
  ASSERT_NE(organiser(), nullptr);
  organiser()->window()->close(); // the user closes it while a project window is on screen
  othersVisible = true;
  delegate->lastWindowClosed();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(organiser(), nullptr) << "nothing to do: another window is visible";
  EXPECT_FALSE(delegate->organiserManager()->justClosedByUser()) << "remembered only until the loop came round";
}

// The Organiser's opener over the document controller: the panel is the application's Open
// command; once the controller is gone a creation reports the end instead of opening.
TEST(ShellDocumentControllerOpener, OpensThroughTheOpenCommandAndReportsAControllerGone) {
  auto responder = std::make_shared<zdui::appkit::ActionTableResponder>();
  int panels = 0;
  responder->addAction("openDocument:", [&](QObject*) { ++panels; });
  zdui::appkit::ResponderChain::shared().setApplicationResponders({responder});
  QTemporaryDir folder;
  auto controller = std::make_shared<ZDOSXDocumentController>(folder.path() + "/Autosave", nullptr);
  ZDOSXDocumentControllerOpener opener(controller);
  opener.openDocumentWithPanel();
  EXPECT_EQ(panels, 1);
  controller.reset();
  std::shared_ptr<hxc::BaseError<>> reported;
  bool called = false;
  opener.createUntitledDocumentFromTemplate(nullptr, [&](std::shared_ptr<hxc::BaseError<>> error) {
    called = true;
    reported = error;
  });
  EXPECT_TRUE(called);
  ASSERT_NE(reported, nullptr);
  opener.openItem(nullptr); // nothing to open, nothing happens
  zdui::appkit::ResponderChain::shared().setApplicationResponders({});
}

} // namespace

namespace {

// A new document from a template of the menu closes the Organiser once its project exists.
TEST_F(ShellOrganiserFixture, ANewDocumentFromATemplateClosesTheOrganiserOnceItsProjectExists) {
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  auto app = zd::AppController::thisApplication();
  ASSERT_NE(app, nullptr);
  size_t const before = app->workspaceControllers().size();
  delegate->organiserManager()->showOrganiser();
  ASSERT_NE(organiser(), nullptr);
  delegate->mainMenuManager()->newTemplate(0);
  // The project and its window are made before newTemplate returns (under a second of the main
  // thread's time here); the bound only catches an Organiser that never closes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return organiser() == nullptr; }, 60000));
  ASSERT_EQ(app->workspaceControllers().size(), before + 1);
  // The close ends once the project has loaded (its first parse) and the typesetting its
  // creation started has stopped (the engine reading its format, the distribution's index being
  // read beside it): on a loaded machine under the sanitizers, seconds. The wait is for that
  // completion; the bound only catches a close that never ends.
  bool closed = false;
  app->workspaceControllers().back()->closeWorkspaceWithCompletion([&] { closed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 60000));
}

} // namespace

namespace {

// A second launch with nothing to open reaches the running application through the
// single-instance service, as the application listens for it, and shows the one Organiser.
TEST_F(ShellOrganiserFixture, ASecondLaunchThroughTheSingleInstanceServiceShowsTheOrganiser) {
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  QTemporaryDir runtime;
  ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
  QString const socketPath = runtime.filePath(QStringLiteral("zendri.socket"));
  zdui::appkit::SingleInstance running(socketPath, QStringLiteral("zendri"));
  std::weak_ptr<ZDOSXAppDelegate> weak = delegate;
  int launches = 0;
  ASSERT_EQ(running.listen([weak, &launches](zdui::appkit::SingleInstance::Request const& request) {
    ++launches;
    if (auto held = weak.lock()) held->handleForwardedLaunch(request);
  }),
            nullptr);
  EXPECT_EQ(organiser(), nullptr);
  ZDOSXOrganiser* first = nullptr;
  for (int launch = 1; launch <= 2; ++launch) {
    ASSERT_TRUE(zdui::appkit::SingleInstance(socketPath, QStringLiteral("zendri")).forwardToRunningInstance({}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launches == launch; }, 5000));
    ASSERT_NE(organiser(), nullptr);
    EXPECT_TRUE(organiser()->window()->isVisible());
    if (first == nullptr) first = organiser();
    EXPECT_EQ(organiser(), first) << "one Organiser at a time";
  }
}

} // namespace
