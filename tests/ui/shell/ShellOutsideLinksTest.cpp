// Links and files the program hands to the desktop, with the program's own start-up (its
// xdg-open opener and its alerts), on a desktop of stand-ins: an xdg-mime that names the programs
// a case gives and an xdg-open that writes down what it is handed. With no program for a link or
// a file's type the window says so and xdg-open is not started; with one, xdg-open gets it.
//
// Regression: the program's own xdg-open opener was taken for a test's stand-in, which answers
// for the desktop, so that a help link, a mail address or a double-click on a file of no known
// type in the sidebar started xdg-open on a machine with no browser, mail program or opener,
// and nothing happened but xdg-open's complaints on the terminal.
#include <QDialog>
#include <QDir>
#include <QStandardPaths>
#include <map>

#include "core/settings/AlertInstance.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/shared/ZDOSXHelpCentre.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"

namespace {

class ShellOutsideLinks : public ShellProjectWindowFixture {
protected:
  void adjustOptions(ZendriApplication::Options& options) override {
    options.desktopLinks = true;
    options.delegate.installAlertRunner = true;
  }
  void prepareProject(QString const& projectFolder) override {
    QFile file(projectFolder + "/data.xyz");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x00\x01\x02\xff", 4)); // bytes of no known type
  }

  // Only the stand-ins from here on, no browser of the machine's (the program has started with
  // the machine's own search path: what it found then stays the process's).
  void useStandInDesktop() {
    ASSERT_TRUE(desktop.isValid());
    _path = qgetenv("PATH");
    _browser = qgetenv("BROWSER");
    _replaced = true;
    qputenv("PATH", desktop.path().toLocal8Bit());
    qunsetenv("BROWSER");
    writeScript("xdg-open", QStringLiteral("printf '%s\\n' \"$1\" >> '%1'\n").arg(desktop.filePath("opened")));
    desktopHas({});
  }
  void TearDown() override {
    if (_replaced) {
      qputenv("PATH", _path);
      if (!_browser.isEmpty()) qputenv("BROWSER", _browser);
    }
    ShellProjectWindowFixture::TearDown();
    zd::AlertInstance::setPresenter(nullptr);
  }

  // xdg-mime's answer to "query default TYPE": the program given for it, else nothing.
  void desktopHas(std::map<QString, QString> const& programs) {
    QString script = QStringLiteral("[ \"$1 $2\" = \"query default\" ] || exit 1\ncase \"$3\" in\n");
    for (auto const& [type, program] : programs) {
      script += QStringLiteral("  '%1') printf '%s\\n' '%2' ;;\n").arg(type, program);
    }
    writeScript("xdg-mime", script + "esac\n");
  }
  void writeScript(char const* name, QString const& body) {
    QFile file(desktop.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("#!/bin/sh\n" + body).toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  [[nodiscard]] QStringList opened() const {
    QFile file(desktop.filePath("opened"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  // Presses OK in the next alert; its texts, or "(no alert)".
  QString alertOf(std::function<void()> const& action) {
    size_t const before = shownDialogs.size();
    answerNextDialog([](QDialog& dialog) { dialog.accept(); });
    action();
    if (!waitForAnswers() || shownDialogs.size() == before) return QStringLiteral("(no alert)");
    return shownDialogs.back();
  }

  QTemporaryDir desktop;

private:
  QByteArray _path;
  QByteArray _browser;
  bool _replaced = false;
};

TEST_F(ShellOutsideLinks, WithoutAProgramTheWindowSaysSoAndWithOneTheDesktopGetsIt) {
  QString const manual = QStringLiteral("https://www.latex-project.org/help/documentation/");
  struct Case {
    char const* what;
    std::function<void()> open;
    char const* says;
  };
  useStandInDesktop();
  // The Files tab shows the project's folder; a double-click on the file of no known type.
  ASSERT_TRUE(choose("projectMetadataShowFileBrowser"));
  auto* browser = window->sidebar()->fileBrowserView();
  ASSERT_NE(browser, nullptr);
  auto const item = zd::test::workspaceTestItem(QFileInfo(main).path().toStdString() + "/data.xyz");
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->rowForItemIdentifier(item->identifier()) != nullptr; }, 10000));
  auto const doubleClick = [&] {
    auto* outline = browser->table()->underlyingOutlineView();
    auto const row = outline->rowForItem(browser->rowForItemIdentifier(item->identifier()));
    ASSERT_GE(row, 0);
    outline->selectRowIndexes({static_cast<size_t>(row)}, false);
    browser->table()->handleDoubleClick();
  };
  Case const cases[] = {
      {"a help link", [&] { ZDOSXHelpCentre::openLinkOrHelp(QUrl(manual)); }, "No web browser is installed"},
      {"a mail address", [] { ZDOSXHelpCentre::openLinkOrHelp(QUrl("mailto:help@deploy.test")); }, "No mail program"},
      {"a file of no known type", doubleClick, "No program of the desktop opens files of the type application/octet-stream"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    QString const alert = alertOf(c.open);
    EXPECT_TRUE(alert.contains(QString::fromLatin1(c.says))) << alert.toStdString();
  }
  EXPECT_EQ(opened().join('\n').toStdString(), "") << "xdg-open was not started";

  // A desktop with a browser: the link goes to xdg-open as it stands, and no alert shows.
  desktopHas({{"x-scheme-handler/https", "browser.desktop"}});
  size_t const alerts = shownDialogs.size();
  ZDOSXHelpCentre::openLinkOrHelp(QUrl(manual));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !opened().isEmpty(); }, 10000));
  EXPECT_EQ(opened().join('\n'), manual);
  EXPECT_EQ(shownDialogs.size(), alerts);
}

} // namespace
