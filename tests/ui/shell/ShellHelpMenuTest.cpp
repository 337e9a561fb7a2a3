// The Help menu's page of the program's iOS edition and the globals behind it: the page lies on
// the deployment's web site and opens in the desktop's browser (xdg-open, stood in for), and is
// not offered where the deployment sets no site; the advertisement's "never again" switch lives
// in the user defaults; the fixed gradient colours.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "common/platform/UserDefaults.h"
#include "common/system/ServerTable.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/cloud/ZendriDrivenProcess.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/shared/ZDOSXGlobals.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace {

TEST(ShellGlobals, GradientColoursAreTheFixedOpaqueOnes) {
  struct Case {
    char const* what;
    std::shared_ptr<zd::ZDColour> const& colour;
    double red, green, blue;
  } const cases[] = {
      {"from", ZDOSXGlobals::fromColour(), 0.8340, 0.8604, 0.8868},
      {"to", ZDOSXGlobals::toColour(), 0.8340, 0.8604, 0.8868},
      {"row highlight from", ZDOSXGlobals::rowHighlightFromColour(), 0.6415, 0.6981, 0.7925},
      {"row highlight to", ZDOSXGlobals::rowHighlightToColour(), 0.4868, 0.5660, 0.6868},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.colour, nullptr);
    EXPECT_DOUBLE_EQ(c.colour->red(), c.red);
    EXPECT_DOUBLE_EQ(c.colour->green(), c.green);
    EXPECT_DOUBLE_EQ(c.colour->blue(), c.blue);
    EXPECT_DOUBLE_EQ(c.colour->alpha(), 1.0);
    EXPECT_TRUE(c.colour->isOpaque());
  }
}

// "Never again" is written to the store's file at once: a store read afresh from the file (the
// next launch) still hides the advertisement, and other keys of the file are kept.
TEST(ShellGlobals, TheIOSAdvertisementStaysHiddenOnceTheUserSaidNeverAgain) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  hxc::String const path(folder.filePath("user-defaults.json").toStdString());
  hxc::UserDefaults defaults(path);
  defaults.setString("SavePanel", hxc::String("/tmp"));
  ASSERT_EQ(defaults.synchronize(), nullptr);
  EXPECT_TRUE(ZDOSXGlobals::shouldDisplayIOSAdvertisement(defaults));

  ZDOSXGlobals::neverDisplayIOSAdvertisementAgain(defaults);
  EXPECT_FALSE(ZDOSXGlobals::shouldDisplayIOSAdvertisement(defaults));
  hxc::UserDefaults const nextLaunch(path);
  EXPECT_TRUE(nextLaunch.boolForKey("ZDIOSAdvertisementSuppressIfTrue"));
  EXPECT_FALSE(ZDOSXGlobals::shouldDisplayIOSAdvertisement(nextLaunch));
  EXPECT_EQ(nextLaunch.stringForKey("SavePanel"), hxc::String("/tmp"));

  // A false value written by someone else shows it again.
  hxc::UserDefaults edited(path);
  edited.setBool("ZDIOSAdvertisementSuppressIfTrue", false);
  EXPECT_TRUE(ZDOSXGlobals::shouldDisplayIOSAdvertisement(edited));
}

class ShellHelpMenu : public ZendriApplicationFixture {};

// Without a web site the page is not offered and no address is made up for it.
TEST_F(ShellHelpMenu, WithoutAWebSiteTheIOSPageIsNotOffered) {
  if (hxc::WebappURL().length() > 0) GTEST_SKIP() << "this environment's endpoints set a web site";
  launch();
  QAction* item = app->delegate()->mainMenuManager()->item("zendriForIOSMenuItem");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("Zendri for iOS..."));
  EXPECT_FALSE(item->isVisible());
  EXPECT_TRUE(ZDOSXGlobals::iOSPageAddress().isEmpty());
}

// The program as a person starts it, with a deployment whose web site is set: Help > Zendri for
// iOS... hands the page under that site to xdg-open.
TEST(ShellHelpMenuOfADeployment, ZendriForIOSOpensThePageOnTheDeploymentsSite) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::filesystem::path const examples = hxc::test::exampleProjectFolder();
  std::filesystem::copy(examples,
                        std::filesystem::path(folder.filePath("project").toStdString()),
                        std::filesystem::copy_options::recursive);
  // A desktop of stand-ins: a browser for web links, and an xdg-open that writes down its link.
  QDir().mkpath(folder.filePath("desktop"));
  auto script = [&](char const* name, QString const& body) {
    QFile file(folder.filePath("desktop/") + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + body).toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  };
  script("xdg-mime", QStringLiteral("[ \"$1 $2\" = \"query default\" ] && printf 'browser.desktop\\n'\n"));
  script("xdg-open", QStringLiteral("printf '%s\\n' \"$1\" >> '%1'\n").arg(folder.filePath("opened")));
  zdtest::ZendriDrivenProcess zendri(
      {folder.filePath("home"),
       {folder.filePath("project/main.tex")},
       true,
       {{"ZENDRI_WEB_APPLICATION_URL", "https://www.deploy.test/"},
        {"PATH", folder.filePath("desktop") + ":" + qEnvironmentVariable("PATH")}}});
  ASSERT_TRUE(zendri.started());
  auto const opened = zendri.command({"wait-window", "main.tex", "60"});
  ASSERT_TRUE(opened.ok) << opened.text.toStdString() << zendri.otherOutput().toStdString();
  ASSERT_TRUE(zendri.command({"menu", "main.tex", "Help/Zendri for iOS..."}).ok) << zendri.diagnostics().toStdString();
  // xdg-open runs detached: its line comes once it has run.
  QString links;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        QFile file(folder.filePath("opened"));
        if (file.open(QIODevice::ReadOnly)) links = QString::fromUtf8(file.readAll());
        return links.endsWith('\n');
      },
      30000));
  EXPECT_EQ(links.toStdString(), "https://www.deploy.test/ios\n") << zendri.diagnostics().toStdString();
  EXPECT_EQ(zendri.terminate(), 0);
}

} // namespace
