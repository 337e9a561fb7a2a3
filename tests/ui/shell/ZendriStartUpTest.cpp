// The program's own start-up (ZendriApplication, what `zendri` runs), offscreen: what the
// command line opens, and what a launch with a path that names nothing answers.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace {

class ZendriStartUp : public ZendriApplicationFixture {};

// Regressions: a relative path on the command line opened only the Organiser (it was dropped as
// not absolute), and a path that does not exist did nothing and ended with status 0.
TEST_F(ZendriStartUp, TheCommandLineOpensWhatItNamesAndRefusesWhatDoesNotExist) {
  QString const main = copyExampleProject();
  QString const previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  struct Case {
    char const* name;
    QStringList arguments;
    ZendriApplication::Launch expected;
  };
  Case const refused[] = {
      {"a missing absolute path", {folder.filePath("nothing-here.tex")}, ZendriApplication::Launch::nothingToOpen},
      {"a missing relative path", {"project/nothing-here.tex"}, ZendriApplication::Launch::nothingToOpen},
      {"a link of another scheme", {"mailto:someone@example.org"}, ZendriApplication::Launch::nothingToOpen},
  };
  for (auto const& c : refused) {
    SCOPED_TRACE(c.name);
    ZendriApplication refusing(ZendriApplication::testOptions(folder.path(), defaults.get()));
    EXPECT_EQ(refusing.launch(c.arguments), c.expected);
    EXPECT_EQ(refusing.delegate(), nullptr); // nothing was started
  }
  auto const read = ZendriApplication::readArguments({"project/main.tex", "gone.tex", "zendri://newdocument/x"},
                                                     folder.path());
  EXPECT_EQ(read.paths, QStringList{main});
  EXPECT_EQ(read.missing, QStringList{"gone.tex"});
  EXPECT_EQ(read.links, QStringList{"zendri://newdocument/x"});

  // A relative path and a missing one: the project opens, the Organiser does not show.
  launch({"project/main.tex", "gone.tex"});
  QDir::setCurrent(previous);
  ASSERT_TRUE(QTest::qWaitFor([&] { return projectWindowFor(main) != nullptr; }, 20000));
  auto* organiser = app->delegate()->organiserManager()->organiser();
  EXPECT_TRUE(organiser == nullptr || !organiser->window()->isVisible());
}

} // namespace
