// The application without a deployment's endpoints makes no network request at all: `zendri`, as
// a person starts it with the example project, opens it, typesets it with our own engine, shows
// the pages and closes, while every attempt to reach the network (a connection or a name lookup,
// by the program or by anything it starts) is refused and recorded.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "tests/common/TestSupport.h"
#include "tests/ui/cloud/ZendriDrivenProcess.h"

namespace {

// Guards against the program asking any host it was not given (the placeholder bundle server,
// the cloud typesetter, the web service) while a person only opens and typesets a local project.
TEST(ZendriNoNetwork, TheExampleProjectOpensTypesetsAndClosesWithoutANetworkRequest) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::filesystem::copy(hxc::test::exampleProjectFolder(), std::filesystem::path(folder.filePath("project").toStdString()),
                        std::filesystem::copy_options::recursive);
  QString const main = folder.filePath("project/main.tex");
  zdtest::ZendriDrivenProcess zendri({folder.filePath("home"), {main}, true, {}});
  ASSERT_TRUE(zendri.started());
  auto const opened = zendri.command({"wait-window", "main.tex", "60"});
  ASSERT_TRUE(opened.ok) << opened.text.toStdString() << zendri.otherOutput().toStdString();
  // The project typesets itself as it opens; the pages replace the viewer's notice.
  auto const typeset = zendri.command({"wait-no-label", "main.tex", "", "PDF does not exist!", "90"},
                                      std::chrono::seconds(100));
  EXPECT_TRUE(typeset.ok) << typeset.text.toStdString();
  EXPECT_TRUE(zendri.command({"close", "main.tex"}).ok);
  EXPECT_TRUE(zendri.command({"wait-gone", "main.tex", "30"}).ok);
  EXPECT_EQ(zendri.terminate(), 0);
  EXPECT_TRUE(QFile::exists(folder.filePath("project/main.pdf")));
  EXPECT_EQ(zendri.networkRequests().join('\n').toStdString(), "");
}

// Regression: a run with no cloud service and no session bus filled the terminal with lines a
// user can do nothing about (the account manager "found to be nil", a bundle download from the
// placeholder "http://:5000/", the launcher's badge at every quit, "could not find key" for a
// duplicated tab). The program as a person starts it, on the example project: it opens,
// typesets, gets a second tab, closes and quits with nothing on its output streams but what the
// driver itself answers.
TEST(ZendriNoNetwork, ARunWithoutACloudServiceOrASessionBusWritesNothingAUserCannotActOn) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::filesystem::copy(hxc::test::exampleProjectFolder(), std::filesystem::path(folder.filePath("project").toStdString()),
                        std::filesystem::copy_options::recursive);
  QString const main = folder.filePath("project/main.tex");
  zdtest::ZendriDrivenProcess zendri({folder.filePath("home"), {main}, false, {}});
  ASSERT_TRUE(zendri.started());
  auto const opened = zendri.command({"wait-window", "main.tex", "60"});
  ASSERT_TRUE(opened.ok) << opened.text.toStdString() << zendri.otherOutput().toStdString();
  auto const typeset = zendri.command({"wait-no-label", "main.tex", "", "PDF does not exist!", "90"},
                                      std::chrono::seconds(100));
  EXPECT_TRUE(typeset.ok) << typeset.text.toStdString();
  EXPECT_TRUE(zendri.command({"key", "main.tex", "Editor", "Ctrl+Shift+T"}).ok);
  EXPECT_TRUE(zendri.command({"close", "main.tex"}).ok);
  EXPECT_TRUE(zendri.command({"wait-gone", "main.tex", "30"}).ok);
  EXPECT_EQ(zendri.terminate(), 0);
  // The offscreen platform of the tests says what it cannot do (a desktop's platform does not).
  QStringList lines = zendri.otherOutput().split('\n', Qt::SkipEmptyParts);
  lines.removeIf([](QString const& line) { return line.startsWith("This plugin does not support"); });
  EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
  // Nor does the error log keep them.
  QString log;
  QDirIterator found(zendri.home(), {"zendri-error-log.txt"}, QDir::Files, QDirIterator::Subdirectories);
  while (found.hasNext()) {
    QFile file(found.next());
    if (file.open(QIODevice::ReadOnly)) log += QString::fromUtf8(file.readAll());
  }
  for (char const* noise : {"found to be nil", ":5000", "badge", "could not find key"}) {
    EXPECT_FALSE(log.contains(QString::fromLatin1(noise))) << noise << " in\n" << log.toStdString();
  }
}

} // namespace
