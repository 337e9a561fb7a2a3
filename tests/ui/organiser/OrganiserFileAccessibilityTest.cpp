// The File Accessibility tab over a private grant list: granting through the open panel (reported
// once, 0 when the panel is cancelled), listing, and revoking selected and all grants.
#include <gtest/gtest.h>

#include <QDir>

#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "core/filesystems/LocalSharedLocationServices.h"
#include "tests/ui/organiser/OrganiserTestSupport.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/organiser/ZDOSXSSBManagementView.h"
#include "ui/shared/ZDOSXSSBUtils.h"

#include <QPushButton>

namespace {

using zdorgtest::OrganiserFixture;
using zdorgtest::pumpEvents;

TEST(OrganiserFileAccessibility, GrantsAreReportedOnceAndRevokedTogether) {
  OrganiserFixture fixture;
  auto cache = std::make_shared<zd::LocalSharedFileSystemCache>();
  ASSERT_EQ(cache->init(hxc::String(fixture.folder.filePath("grants.json").toStdString())), nullptr);
  fixture.context.sharedLocationsCache = cache;
  QString answer;
  int panels = 0;
  // The sandbox switch forced on, over a private manager that registers into the list's cache.
  zd::FileSystemManager::Services services;
  services.sharedLocations = std::make_shared<zd::LocalSharedLocationServices>(cache);
  services.sandboxEnabled = [] { return true; };
  auto manager = std::make_shared<zd::FileSystemManager>();
  ASSERT_EQ(manager->init(services), nullptr);
  ZDOSXSSBUtils::Environment environment;
  environment.sandboxed = [] { return true; };
  environment.manager = manager;
  environment.openPanel = [&](ZDOSXSSBUtils::PanelRequest const&, std::function<void(bool, QStringList)> done) {
    ++panels;
    done(!answer.isEmpty(), answer.isEmpty() ? QStringList() : QStringList{answer});
  };
  ZDOSXSSBUtils::setEnvironment(environment);
  QDir().mkpath(fixture.folder.filePath("papers"));
  QDir().mkpath(fixture.folder.filePath("letters"));

  ZDOSXSSBManagementView view(hxc::Rect(0, 0, 400, 400), fixture.context);
  std::vector<int64_t> reports;
  view.grantReported = [&](int64_t count) { reports.push_back(count); };
  EXPECT_FALSE(view.placeholderView()->isHidden());

  // Cancelled (Escape in the panel): reported once, with 0, and nothing granted.
  view.grantAccess();
  EXPECT_EQ(reports, std::vector<int64_t>{0});
  EXPECT_TRUE(view.listedPaths().isEmpty());

  for (char const* name : {"papers", "letters"}) {
    answer = fixture.folder.filePath(QString::fromLatin1(name));
    view.grantAccess();
  }
  EXPECT_EQ(reports, (std::vector<int64_t>{0, 1, 1}));
  EXPECT_EQ(panels, 3);
  pumpEvents();
  ASSERT_EQ(view.listedPaths().size(), 2);
  EXPECT_TRUE(view.placeholderView()->isHidden());
  EXPECT_TRUE(fixture.alerts.empty());

  // A path that does not exist is refused with an alert, and reported as no grant.
  answer = fixture.folder.filePath(QStringLiteral("missing"));
  view.grantAccess();
  EXPECT_EQ(reports.back(), 0);
  ASSERT_EQ(fixture.alerts.size(), 1u);
  EXPECT_EQ(fixture.alerts[0].title, "Failed to grant access");
  EXPECT_EQ(view.listedPaths().size(), 2);

  view.table()->underlyingOutlineView()->selectRowIndexes({0}, false);
  QString const kept = view.listedPaths()[1];
  view.revokeSelected();
  pumpEvents();
  EXPECT_EQ(view.listedPaths(), QStringList{kept});
  view.revokeAll();
  pumpEvents();
  EXPECT_TRUE(view.listedPaths().isEmpty());
  EXPECT_FALSE(view.placeholderView()->isHidden());
  EXPECT_EQ(zd::LocalSharedFileSystem::allRegisteredURLs(cache).size(), 0u);
  EXPECT_EQ(fixture.alerts.size(), 1u);
  ZDOSXSSBUtils::setEnvironment({});
}

} // namespace

namespace {

// With the sandbox switch forced on: paths dropped on the list are asked about one at a time, in
// turn, through the request for access and then the panel; "Learn more..." explains the sandbox.
TEST(OrganiserFileAccessibility, DroppedPathsAreAskedInTurnAndLearnMoreExplains) {
  zdorgtest::OrganiserFixture fixture;
  auto cache = std::make_shared<zd::LocalSharedFileSystemCache>();
  ASSERT_EQ(cache->init(hxc::String(fixture.folder.filePath("grants.json").toStdString())), nullptr);
  fixture.context.sharedLocationsCache = cache;
  fixture.context.sandboxed = true;
  std::vector<QString> panels;
  ZDOSXSSBUtils::Environment environment;
  environment.sandboxed = [] { return true; };
  environment.openPanel = [&](ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
    panels.push_back(request.startFolder);
    done(false, {});
  };
  ZDOSXSSBUtils::setEnvironment(environment);
  {
    ZDOSXSSBManagementView view(hxc::Rect(0, 0, 400, 300), fixture.context);
    auto const& drop = view.table()->dragDropHandler().dropHandlerForRawPaths();
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop({QStringLiteral("/data/a"), QStringLiteral("/data/b")}, nullptr, -1), 0) << "the drop itself is not taken";
    auto& host = view.ssbHost();
    ASSERT_NE(host.solicitationSlideshow(), nullptr);
    EXPECT_EQ(host.solicitationSlideshow()->suggestedPath(), QStringLiteral("/data/a"));
    EXPECT_EQ(host.waitingRequests(), 1U) << "one sheet at a time";
    host.solicitationSlideshow()->container()->grantButton()->click();
    EXPECT_EQ(panels, std::vector<QString>{QStringLiteral("/data/a")});
    ASSERT_TRUE(zdorgtest::pumpUntil([&] { return host.solicitationSlideshow() != nullptr; }));
    EXPECT_EQ(host.solicitationSlideshow()->suggestedPath(), QStringLiteral("/data/b"));
    host.solicitationSlideshow()->container()->declineButton()->click();
    zdorgtest::pumpEvents();
    EXPECT_EQ(host.solicitationSlideshow(), nullptr);
    EXPECT_EQ(panels.size(), 1U);

    view.learnMoreButton()->click();
    ASSERT_NE(host.generalInfoSlideshow(), nullptr);
    EXPECT_EQ(host.generalInfoSlideshow()->window()->windowTitle(), QStringLiteral("Using Zendri under Sandboxing"));
  }
  ZDOSXSSBUtils::setEnvironment({});
}

} // namespace
