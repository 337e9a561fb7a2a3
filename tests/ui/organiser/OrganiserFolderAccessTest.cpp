// The folder-grant utilities with the sandbox switch forced on, over a private file-system manager
// and grant list: whether a path is covered, registering (and finding an existing grant), a
// failure stopping a list, and the grant-seeking panel (cancelled, one folder to open, two items
// to open, several to grant); with the switch off every path counts as covered and no panel shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "core/filesystems/LocalSharedLocationServices.h"
#include "tests/ui/organiser/OrganiserTestSupport.h"
#include "ui/shared/ZDOSXSSBUtils.h"

namespace {

class OrganiserFolderAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    QDir root(fixture.folder.path());
    ASSERT_TRUE(root.mkpath("granted/inner") && root.mkpath("second") && root.mkpath("third"));
    QFile file(root.filePath("granted/inner/main.tex"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QFile loose(root.filePath("loose.tex"));
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.write("y");
    loose.close();
    cache = std::make_shared<zd::LocalSharedFileSystemCache>();
    ASSERT_EQ(cache->init(hxc::String(root.filePath("grants.json").toStdString())), nullptr);
    zd::FileSystemManager::Services services;
    services.sharedLocations = std::make_shared<zd::LocalSharedLocationServices>(cache);
    services.sandboxEnabled = [] { return true; };
    manager = std::make_shared<zd::FileSystemManager>();
    ASSERT_EQ(manager->init(services), nullptr);
    ZDOSXSSBUtils::Environment environment;
    environment.sandboxed = [this] { return sandboxed; };
    environment.manager = manager;
    environment.opener = fixture.documentOpener;
    environment.openPanel = [this](ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
      requests.push_back(request);
      done(panelAccepts, panelPaths);
    };
    ZDOSXSSBUtils::setEnvironment(environment);
  }
  void TearDown() override { ZDOSXSSBUtils::setEnvironment({}); }
  [[nodiscard]] hxc::String path(char const* relative) const {
    return hxc::String(QDir(fixture.folder.path()).filePath(relative).toStdString());
  }

  zdorgtest::OrganiserFixture fixture;
  std::shared_ptr<zd::LocalSharedFileSystemCache> cache;
  std::shared_ptr<zd::FileSystemManager> manager;
  bool sandboxed = true;
  bool panelAccepts = true;
  QStringList panelPaths;
  std::vector<ZDOSXSSBUtils::PanelRequest> requests;
};

TEST_F(OrganiserFolderAccessTest, OutsideTheSandboxEveryPathIsCoveredAndNoPanelShows) {
  sandboxed = false;
  EXPECT_TRUE(ZDOSXSSBUtils::doesPathHaveSSB(hxc::String()));
  EXPECT_TRUE(ZDOSXSSBUtils::doesPathHaveSSB(path("elsewhere")));
  bool completed = false;
  SSBSeekingPanelParams params;
  params.completion = [&](std::vector<bool>) { completed = true; };
  ZDOSXSSBUtils::presentSSBSeekingPanel(params);
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(completed);
}

TEST_F(OrganiserFolderAccessTest, RegisteringFindsAnExistingGrantAndAFailureStopsTheList) {
  EXPECT_FALSE(ZDOSXSSBUtils::doesPathHaveSSB(path("granted/inner/main.tex")));
  auto const [item, isFolder, alreadyLinked, error] = ZDOSXSSBUtils::registerOrRetrieve(path("granted"));
  ASSERT_EQ(error, nullptr) << error->message.getStdString();
  EXPECT_TRUE(isFolder);
  EXPECT_FALSE(alreadyLinked);
  EXPECT_TRUE(ZDOSXSSBUtils::doesPathHaveSSB(path("granted/inner/main.tex")));
  // Inside the grant: found, not granted again.
  auto const [innerItem, innerIsFolder, innerLinked, innerError] = ZDOSXSSBUtils::registerOrRetrieve(path("granted/inner"));
  ASSERT_EQ(innerError, nullptr);
  EXPECT_TRUE(innerLinked);
  EXPECT_TRUE(innerIsFolder);

  // Three locations, the second missing: its error, [first's flag, false, false], the third not granted.
  auto const [listError, flags] = ZDOSXSSBUtils::registerURLsIfNeccessary({path("granted/inner/main.tex"), path("missing"), path("third")});
  ASSERT_NE(listError, nullptr);
  EXPECT_EQ(flags, (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(ZDOSXSSBUtils::doesPathHaveSSB(path("third")));

  // A folder to open: granted, not opened; a file: granted and opened.
  auto const [folderError, folderLinked] = ZDOSXSSBUtils::registerURLIfNeccessary(path("second"), true);
  ASSERT_NE(folderError, nullptr);
  EXPECT_EQ(folderError->message.getStdString(), "Cann open a folder in Zendri after linking it.");
  EXPECT_FALSE(folderLinked);
  EXPECT_TRUE(ZDOSXSSBUtils::doesPathHaveSSB(path("second")));
  auto const [fileError, fileLinked] = ZDOSXSSBUtils::registerURLIfNeccessary(path("loose.tex"), true);
  EXPECT_EQ(fileError, nullptr);
  ASSERT_EQ(fixture.documentOpener->opened.size(), 1U) << "the file opens, as an item of the granted locations";
  EXPECT_TRUE(QString::fromStdString(fixture.documentOpener->opened[0]).endsWith(QStringLiteral("/loose.tex")));
}

TEST_F(OrganiserFolderAccessTest, ThePanelExplainsRegistersWhatWasChosenAndReportsAfterwards) {
  std::vector<std::vector<bool>> reports;
  auto params = [&](char const* start, bool open) {
    SSBSeekingPanelParams made;
    made.path = start ? path(start) : hxc::String();
    made.canSelectFiles = open;
    made.allowsMultipleSelection = !open;
    made.openSelectedFile = open;
    made.completion = [&reports](std::vector<bool> flags) { reports.push_back(std::move(flags)); };
    return made;
  };
  // Cancelled: nothing registered, nothing reported.
  panelAccepts = false;
  panelPaths = {QString::fromStdString(path("granted").getStdString())};
  ZDOSXSSBUtils::presentSSBSeekingPanel(params("granted", false));
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].prompt, QStringLiteral("Grant Access"));
  EXPECT_TRUE(requests[0].explanation.contains(QStringLiteral("Navigate to the folder ") + QString::fromStdString(path("granted").getStdString())));
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(ZDOSXSSBUtils::doesPathHaveSSB(path("granted")));

  // Several to grant: reported once, after registering.
  panelAccepts = true;
  panelPaths = {QString::fromStdString(path("granted").getStdString()), QString::fromStdString(path("third").getStdString())};
  ZDOSXSSBUtils::presentSSBSeekingPanel(params(nullptr, false));
  EXPECT_TRUE(requests.back().explanation.contains(QStringLiteral("the folder you wish to add"))) << "no folder named";
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(reports[0], (std::vector<bool>{false, false}));
  EXPECT_TRUE(ZDOSXSSBUtils::doesPathHaveSSB(path("third")));

  // One folder to open: granted, nothing opens, one flag; two items to open: nothing, no flags.
  panelPaths = {QString::fromStdString(path("second").getStdString())};
  ZDOSXSSBUtils::presentSSBSeekingPanel(params("second", true));
  ASSERT_EQ(reports.size(), 2U);
  EXPECT_EQ(reports[1], std::vector<bool>{false});
  EXPECT_TRUE(ZDOSXSSBUtils::doesPathHaveSSB(path("second")));
  EXPECT_TRUE(fixture.documentOpener->opened.empty());
  panelPaths = {QString::fromStdString(path("loose.tex").getStdString()), QString::fromStdString(path("granted/inner/main.tex").getStdString())};
  ZDOSXSSBUtils::presentSSBSeekingPanel(params(nullptr, true));
  ASSERT_EQ(reports.size(), 3U);
  EXPECT_TRUE(reports[2].empty());
  EXPECT_FALSE(ZDOSXSSBUtils::doesPathHaveSSB(path("loose.tex")));
}

} // namespace
