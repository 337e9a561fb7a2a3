// Software updates: the launch's silent check of the update feed (served over HTTPS on
// 127.0.0.1), a newer release offered in the Organiser, installing it by its download page or
// through the package manager, and feeds that offer nothing: no newer release, malformed, failed
// or not set at all. Help > Check for Updates..., chosen in the running program, makes the same
// check and tells what it found.
#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/UserDefaults.h"
#include "common/system/AppFolders.h"
#include "common/system/ServerTable.h"
#include "core/app/AppController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/DesktopServices.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/core/settings/RecordingAlertPresenter.h"
#include "tests/ui/shell/ShellTestDelegate.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXMainMenuManager.h"
#include "ui/shell/ZDSoftwareUpdater.h"
#include "ui/shell/ZDUpdater.h"

namespace {

std::string updateFeedBody(std::string const& title, std::string const& version, std::string const& download = {}) {
  std::string body = "{\"title\": \"" + title + "\", \"version\": " + version;
  if (!download.empty()) body += ", \"download_url\": \"" + download + "\"";
  return body + "}";
}

// The update feed over HTTPS on 127.0.0.1, answering feedBody (404 while it is empty), with a
// certificate of its own that the updater is told to trust; the shared updater is pointed at it
// by serve() and back at the deployment's feed when the object goes.
struct LoopbackUpdateFeed {
  std::optional<hxc::test::TLSIdentity> identity;
  std::string feedBody;
  std::unique_ptr<hxc::test::LoopbackHTTPServer> server;

  explicit LoopbackUpdateFeed(QString const& folder) {
    identity = hxc::test::makeSelfSignedCertificate(folder.toStdString(), "feed", "IP:127.0.0.1");
    if (!identity) return;
    server = std::make_unique<hxc::test::LoopbackHTTPServer>(
        [this](hxc::test::RecordedRequest const&) {
          hxc::test::LoopbackReply reply;
          reply.headers = {{"Content-Type", "application/json"}};
          reply.body = feedBody;
          if (feedBody.empty()) {
            reply.status = 404;
            reply.reason = "Not Found";
          }
          return reply;
        },
        identity);
  }
  ~LoopbackUpdateFeed() { ZDSoftwareUpdater::sharedUpdater().setFeed(std::nullopt); }
  LoopbackUpdateFeed(LoopbackUpdateFeed const&) = delete;
  LoopbackUpdateFeed& operator=(LoopbackUpdateFeed const&) = delete;

  [[nodiscard]] bool started() const { return server && server->started(); }
  void serve() const {
    ZDSoftwareUpdater::sharedUpdater().setFeed(ZDSoftwareUpdater::Feed{
        QString::fromStdString(server->baseURL() + "/zendri/feed.json"), QString::fromStdString(identity->certificateFile)});
  }
};

struct ShellSoftwareUpdateFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXAppDelegate> delegate;
  std::unique_ptr<LoopbackUpdateFeed> feed;
  std::vector<QString> opened;

  void SetUp() override {
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String((folder.path() + "/defaults.json").toStdString()));
    defaults->setBool(ZDOSXAppDelegate::kAppGuideShownKey, true);
    delegate = std::make_shared<ZDOSXAppDelegate>(shellTestDelegateOptions(folder, defaults.get()));
    delegate->init();
    feed = std::make_unique<LoopbackUpdateFeed>(folder.path());
    ASSERT_TRUE(feed->started());
    // A desktop with a browser, whose opener records the links.
    zdui::appkit::setTypeHandlerQuery([](QString const&) { return true; });
    zdui::appkit::setUrlOpener([this](QUrl const& url) {
      opened.push_back(url.toString());
      return true;
    });
  }
  void TearDown() override {
    feed.reset();
    zdui::appkit::setUrlOpener({});
    zdui::appkit::setTypeHandlerQuery({});
    if (delegate->organiserManager()) delegate->organiserManager()->closeOrganiser();
    QCoreApplication::processEvents();
    ZDOSXDocumentController::setSharedDocumentController(nullptr);
    if (auto app = zd::AppController::thisApplication()) app->registerDisplay(nullptr);
  }
  void serveFeed() const { feed->serve(); }
  // Runs the silent check as the launch does and waits until it has come to an end.
  bool checkAgain() {
    int const finished = ZDSoftwareUpdater::sharedUpdater().finishedChecks();
    zdosx::setupUpdater(delegate->mainMenuManager());
    return QTest::qWaitFor([&] { return ZDSoftwareUpdater::sharedUpdater().finishedChecks() > finished; }, 20000);
  }
  [[nodiscard]] ZDOSXMainMenuManager& menu() const { return *delegate->mainMenuManager(); }
};

TEST_F(ShellSoftwareUpdateFixture, ANewerReleaseIsOfferedAndInstallingOpensItsDownloadPage) {
  int64_t const build = hxc::zendriBuildNumber();
  feed->feedBody = updateFeedBody("Zendri 3.2", "\"" + std::to_string(build + 1) + "\"", "https://zendri.example/download");
  serveFeed();
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu().pendingUpdateItem() != nullptr; }, 20000));
  EXPECT_EQ(menu().pendingUpdateItem()->title, QStringLiteral("Zendri 3.2"));
  std::vector<hxc::test::RecordedRequest> const requests = feed->server->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/zendri/feed.json");

  // The Organiser offers it; its button opens the download page in the browser.
  menu().showOrganiser();
  ZDOSXOrganiser* organiser = delegate->organiserManager()->organiser();
  ASSERT_NE(organiser, nullptr);
  QPushButton* install = organiser->window()->installUpdateButton();
  ASSERT_NE(install, nullptr);
  EXPECT_EQ(install->text(), QStringLiteral("Install Zendri 3.2"));
  QTest::mouseClick(install, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("https://zendri.example/download")});

  // A later release without a download page replaces it; installing it points to the package
  // manager, and opens nothing.
  feed->feedBody = updateFeedBody("Zendri 3.3", std::to_string(build + 2));
  zd::test::InstalledPresenter alerts;
  ASSERT_TRUE(checkAgain());
  ASSERT_NE(menu().pendingUpdateItem(), nullptr);
  EXPECT_EQ(menu().pendingUpdateItem()->title, QStringLiteral("Zendri 3.3"));
  install = organiser->window()->installUpdateButton();
  ASSERT_NE(install, nullptr);
  EXPECT_EQ(install->text(), QStringLiteral("Install Zendri 3.3"));
  QTest::mouseClick(install, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.presenter->shownCount() == 1; }, 10000));
  EXPECT_NE(alerts.presenter->shown[0].text.findSubstring(hxc::String("package manager")), -1)
      << alerts.presenter->shown[0].text.getStdString();
  EXPECT_EQ(opened.size(), 1u);
}

// A feed that offers nothing sets no pending record and shows nothing; one that cannot be read
// leaves one line in the error log.
TEST_F(ShellSoftwareUpdateFixture, FeedsWithoutANewerReleaseOfferNothing) {
  int64_t const build = hxc::zendriBuildNumber();
  struct Case {
    char const* what;
    std::string body;
    bool logged;
  } const cases[] = {
      {"this build", updateFeedBody("Zendri now", std::to_string(build)), false},
      {"an older build", updateFeedBody("Zendri before", std::to_string(build > 0 ? build - 1 : 0)), false},
      {"not JSON", "{\"title\": \"Zendri 9\", \"version\": ", true},
      {"not an object", "[\"Zendri 9\", 99999999]", true},
      {"no title", "{\"version\": \"99999999\"}", true},
      {"a version that is no build number", updateFeedBody("Zendri 9", "\"9.1\""), true},
      {"a plain-HTTP download page", updateFeedBody("Zendri 9", "99999999", "http://zendri.example/download"), true},
      {"a download page of another kind", updateFeedBody("Zendri 9", "99999999", "file:///etc/passwd"), true},
      {"no feed there (404)", "", true},
  };
  zd::test::InstalledPresenter alerts;
  serveFeed();
  size_t requests = 0;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    feed->feedBody = c.body;
    hxc::test::CerrCapture log;
    ASSERT_TRUE(checkAgain());
    EXPECT_EQ(feed->server->requests().size(), ++requests);
    EXPECT_EQ(menu().pendingUpdateItem(), nullptr);
    std::string const text = log.text();
    size_t const lines = text.empty() ? 0 : static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(lines, c.logged ? 1u : 0u) << text;
  }
  // The feed's server cannot be reached: logged once.
  ZDSoftwareUpdater::sharedUpdater().setFeed(ZDSoftwareUpdater::Feed{
      QStringLiteral("https://127.0.0.1:%1/feed.json").arg(hxc::test::closedLoopbackPort()), QString()});
  {
    hxc::test::CerrCapture log;
    ASSERT_TRUE(checkAgain());
    EXPECT_NE(log.text().find("ZDSoftwareUpdater::checkForUpdateInformation: the feed could not be read"), std::string::npos) << log.text();
  }
  EXPECT_EQ(menu().pendingUpdateItem(), nullptr);
  EXPECT_EQ(alerts.presenter->shownCount(), 0u);
  zdosx::installUpdate(); // nothing was found: nothing to install
  EXPECT_TRUE(opened.empty());
}

// Without a feed in the deployment's endpoints the launch checks nothing and contacts no host.
TEST_F(ShellSoftwareUpdateFixture, WithoutAFeedAddressNothingIsChecked) {
  if (hxc::SoftwareUpdateFeedURL().length() > 0) GTEST_SKIP() << "this environment's endpoints set a feed";
  feed->feedBody = updateFeedBody("Zendri 9", "99999999");
  int const started = ZDSoftwareUpdater::sharedUpdater().startedChecks();
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  QCoreApplication::processEvents(); // the launch's check is due on this turn of the loop
  EXPECT_EQ(ZDSoftwareUpdater::sharedUpdater().startedChecks(), started) << "no check set out";
  EXPECT_EQ(menu().pendingUpdateItem(), nullptr);
  EXPECT_TRUE(feed->server->requests().empty());
}

// Help > Check for Updates... in the running program: the same check of the feed as at launch.
class ShellCheckForUpdates : public ZendriApplicationFixture {
protected:
  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    feed = std::make_unique<LoopbackUpdateFeed>(folder.path());
    ASSERT_TRUE(feed->started());
  }
  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    feed.reset();
  }
  [[nodiscard]] ZDOSXMainMenuManager& menu() const { return *app->delegate()->mainMenuManager(); }
  std::unique_ptr<LoopbackUpdateFeed> feed;
};

// A newer release found by the user's check is offered in the Organiser, which is shown.
TEST_F(ShellCheckForUpdates, ANewerReleaseIsOfferedInTheOrganiser) {
  launch();
  ASSERT_NE(menu().item("checkForUpdatesMenuItem"), nullptr);
  EXPECT_EQ(menu().item("checkForUpdatesMenuItem")->text(), QStringLiteral("Check for Updates..."));
  EXPECT_TRUE(menu().item("checkForUpdatesMenuItem")->isVisible());
  EXPECT_EQ(menu().pendingUpdateItem(), nullptr);
  feed->feedBody = updateFeedBody("Zendri 4.0", "\"" + std::to_string(hxc::zendriBuildNumber() + 1) + "\"");
  feed->serve();
  zd::test::InstalledPresenter alerts;
  ASSERT_TRUE(chooseMenuItem("checkForUpdatesMenuItem"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu().pendingUpdateItem() != nullptr; }, 20000));
  EXPECT_EQ(menu().pendingUpdateItem()->title, QStringLiteral("Zendri 4.0"));
  ASSERT_EQ(feed->server->requests().size(), 1u);
  EXPECT_EQ(feed->server->requests()[0].target, "/zendri/feed.json");
  ZDOSXOrganiser* organiser = app->delegate()->organiserManager()->organiser();
  ASSERT_NE(organiser, nullptr);
  EXPECT_TRUE(organiser->window()->isVisible());
  QPushButton* install = organiser->window()->installUpdateButton();
  ASSERT_NE(install, nullptr);
  EXPECT_EQ(install->text(), QStringLiteral("Install Zendri 4.0"));
  EXPECT_EQ(alerts.presenter->shownCount(), 0u);
}

// Every other outcome is told in an alert, and nothing is offered: no feed set by the deployment
// (nothing contacted), this build the newest, a feed that cannot be read.
TEST_F(ShellCheckForUpdates, WithoutANewerReleaseTheCheckSaysWhy) {
  launch();
  struct Case {
    char const* what;
    bool serve;
    std::string body;
    char const* title;
    char const* says;
  } const cases[] = {
      {"no feed", false, updateFeedBody("Zendri 9", "99999999"), "Zendri cannot check for updates", "no update feed"},
      {"this build", true, updateFeedBody("Zendri now", std::to_string(hxc::zendriBuildNumber())), "Zendri is up to date",
       "No newer release"},
      {"no feed there (404)", true, "", "Zendri could not check for updates", "could not be read"},
      {"not a feed", true, "[1, 2]", "Zendri could not check for updates", "not a JSON object"},
  };
  if (hxc::SoftwareUpdateFeedURL().length() > 0) GTEST_SKIP() << "this environment's endpoints set a feed";
  size_t requests = 0;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    feed->feedBody = c.body;
    if (c.serve) {
      feed->serve();
    } else {
      ZDSoftwareUpdater::sharedUpdater().setFeed(std::nullopt);
    }
    zd::test::InstalledPresenter alerts;
    hxc::test::CerrCapture log; // what cannot be read is logged as at launch
    ASSERT_TRUE(chooseMenuItem("checkForUpdatesMenuItem"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.presenter->shownCount() == 1; }, 20000));
    EXPECT_EQ(alerts.presenter->shown[0].title, hxc::String(c.title));
    EXPECT_NE(alerts.presenter->shown[0].text.findSubstring(hxc::String(c.says)), -1)
        << alerts.presenter->shown[0].text.getStdString();
    if (c.serve) ++requests;
    EXPECT_EQ(feed->server->requests().size(), requests);
    EXPECT_EQ(menu().pendingUpdateItem(), nullptr);
  }
}

} // namespace
