// The program in a Flatpak sandbox, met as a person meets it: Zendri started by its own start-up
// with the sandbox flag on and the desktop portals on a private session bus (a fake service), so
// that a project's folder is granted through the file chooser portal, kept by the document
// portal, found again after the grants are read back from their file, and asked for again once
// revoked; an \input that reaches a folder without a grant gives the folder-access issue; a
// declined chooser changes nothing. With the flag off no portal is called.
#include <gtest/gtest.h>

#include <QTest>

#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "core/settings/SandboxFlag.h"
#include "platform/sandbox/DocumentStore.h"
#include "tests/platform/appkit/PrivateBusSupport.h"
#include "tests/platform/portal/FakePortalService.h"
#include "tests/ui/projectwindow/ProjectWindowOpenFixture.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"
#include "ui/shared/ZDOSXSandboxPortals.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace {

using zdui::appkit::test::PrivateBus;
using zdui::portal::test::FakePortalService;

class OrganiserSandboxPortals : public ProjectWindowOpenFixture {
protected:
  void SetUp() override {
    ProjectWindowOpenFixture::SetUp();
    ASSERT_FALSE(bus.address().isEmpty());
    fake = std::make_unique<FakePortalService>(bus.address(), folder.filePath("portal-mount"));
    ASSERT_TRUE(fake->connected());
    // The grants in a file of the test's own, read again as a new start reads them.
    cache = zd::LocalSharedFileSystemCache::globalCache();
    previousGrants = cache->filePath();
    grantsFile = hxc::String(folder.filePath("grants.json").toStdString());
    ASSERT_EQ(cache->init(grantsFile), nullptr);
  }
  void TearDown() override {
    ProjectWindowOpenFixture::TearDown();
    ZDOSXSandboxPortals::uninstall();
    zd::setSandboxEnabledForTesting(std::nullopt);
    if (previousGrants.length() > 0) {
      (void)cache->init(previousGrants);
    }
    fake.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("zendri-under-test"));
  }

  // What Flatpak gives the program at its start: the flag, and the portals on the session bus.
  bool startSandboxed() {
    zd::setSandboxEnabledForTesting(true);
    return ZDOSXSandboxPortals::install(QDBusConnection::connectToBus(bus.address(), QStringLiteral("zendri-under-test")),
                                        QStringLiteral("app.zendri.Zendri"));
  }

  // Hands the file over as the desktop does and waits for the window of the project opened from
  // the path (a path under the portal's mount once granted).
  bool openAndWaitFor(QString const& given, QString const& opened) {
    app->delegate()->openURLs({QUrl::fromLocalFile(given)});
    return QTest::qWaitFor([&] { return projectWindowFor(opened) != nullptr; }, 20000) &&
           ProjectWindowOpenFixture::openProject(opened, QStringLiteral("\\begin{document}"));
  }

  QString mounted(QString const& inner) const { return folder.filePath("portal-mount/") + inner; }

  PrivateBus bus;
  std::unique_ptr<FakePortalService> fake;
  std::shared_ptr<zd::LocalSharedFileSystemCache> cache;
  hxc::String previousGrants;
  hxc::String grantsFile;
};

TEST_F(OrganiserSandboxPortals, AProjectFolderIsGrantedThroughThePortalsKeptAcrossAStartAndAskedForAgainOnceRevoked) {
  QString const main = copyExampleProject();
  QString const projectFolder = QFileInfo(main).path();
  ASSERT_TRUE(startSandboxed());
  launch();

  // No grant: the file chooser is asked for the project's folder, where the person knows it.
  fake->answerNextOpenFile({false, {projectFolder}});
  ASSERT_TRUE(openAndWaitFor(main, mounted("doc1/project/main.tex")));
  auto calls = fake->openFileCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].options.value("directory").toBool());
  EXPECT_EQ(calls[0].options.value("current_folder").toByteArray(), (projectFolder + QChar(0)).toUtf8());
  auto records = cache->allCachedURLs();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->hostPath().getStdString(), projectFolder.toStdString());
  closeProject();

  // A new start: the grants are read back from their file and resolved by the document portal;
  // the project opens from its grant without asking.
  ZDOSXSandboxPortals::uninstall();
  ASSERT_TRUE(ZDOSXSandboxPortals::install(QDBusConnection::connectToBus(bus.address(), QStringLiteral("zendri-under-test")),
                                           QStringLiteral("app.zendri.Zendri")));
  ASSERT_EQ(cache->init(grantsFile), nullptr);
  records = cache->allCachedURLs();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0]->unavailable);
  ASSERT_TRUE(openAndWaitFor(main, mounted("doc1/project/main.tex")));
  EXPECT_EQ(fake->openFileCalls().size(), 1u);
  EXPECT_TRUE(fake->calls().contains("org.freedesktop.portal.Documents.GetHostPaths"));
  closeProject();

  // Revoked in the program: the portal withdraws it, and the next open asks again. Declined, no
  // grant is made and nothing opens (the sandbox cannot read the file), the file untouched.
  QByteArray const before = [&] {
    QFile file(main);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  ASSERT_EQ(cache->unregisterURL(records[0]->url), nullptr);
  EXPECT_TRUE(fake->grants().empty());
  EXPECT_TRUE(fake->calls().contains("org.freedesktop.portal.Documents.RevokePermissions"));
  fake->answerNextOpenFile({true, {}});
  app->delegate()->openURLs({QUrl::fromLocalFile(main)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake->openFileCalls().size() == 2u; }, 10000));
  QTest::qWait(500);
  EXPECT_TRUE(projectWindows().empty());
  EXPECT_TRUE(cache->allCachedURLs().empty());
  EXPECT_TRUE(fake->grants().empty());
  QFile file(main);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

TEST_F(OrganiserSandboxPortals, AnInputInAFolderWithoutAGrantGivesTheFolderAccessIssueAndDecliningKeepsThings) {
  writeFile(QStringLiteral("paper/main.tex"),
            "\\documentclass{article}\n\\begin{document}\nGranted words.\n\\input{../notes/chapter}\n\\end{document}\n");
  writeFile(QStringLiteral("notes/chapter.tex"), "Words of a folder without a grant.\n");
  ASSERT_TRUE(startSandboxed());
  launch();
  fake->answerNextOpenFile({false, {folder.filePath("paper")}});
  ASSERT_TRUE(openAndWaitFor(folder.filePath("paper/main.tex"), mounted("doc1/paper/main.tex")));
  chooseRoute(false);

  // The request for the other folder is accepted in the window, and the chooser is declined (no
  // answer prepared: closed).
  controller->typesetMenuItemSelected();
  std::shared_ptr<zd::ZendriTypesetIssue> issue;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto const& [path, issues] : workspace->missingFileIssuesByPath()) {
          for (auto const& each : issues) {
            if (each->type() == hxt::kFolderNotAccessible) {
              issue = each;
            }
          }
        }
        return issue != nullptr;
      },
      60000));
  EXPECT_EQ(zd::sandbox::hostPathOf(issue->suggestedPath()).getStdString(), folder.filePath("notes").toStdString());
  ZDOSXSSBSolicitationSlideshow* slideshow = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        slideshow = controller->ssbHost() ? controller->ssbHost()->solicitationSlideshow() : nullptr;
        return slideshow != nullptr;
      },
      10000));
  slideshow->container()->grantButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake->openFileCalls().size() == 2u; }, 10000));
  EXPECT_EQ(fake->openFileCalls()[1].options.value("current_folder").toByteArray(),
            (folder.filePath("notes") + QChar(0)).toUtf8());
  QTest::qWait(200);
  EXPECT_EQ(cache->allCachedURLs().size(), 1u); // only the project's folder
  EXPECT_EQ(fake->grants().size(), 1u);
}

TEST_F(OrganiserSandboxPortals, WithTheFlagOffNoPortalIsCalled) {
  QString const main = copyExampleProject();
  zd::setSandboxEnabledForTesting(false);
  EXPECT_FALSE(ZDOSXSandboxPortals::installForProcess());
  EXPECT_FALSE(ZDOSXSandboxPortals::install(QDBusConnection::connectToBus(bus.address(), QStringLiteral("zendri-under-test")),
                                            QStringLiteral("app.zendri.Zendri")));
  launch();
  ASSERT_TRUE(openAndWaitFor(main, main));
  EXPECT_TRUE(fake->calls().isEmpty());
  EXPECT_TRUE(cache->allCachedURLs().empty());
}

} // namespace
