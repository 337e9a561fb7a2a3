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
#include "ui/shared/ZDOSXGlobals.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace {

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
