// The error log as the program writes it at start-up: `zendri`, started as a person starts it
// (tests/ui/cloud/ZendriDrivenProcess.h), opens its error log with the header line that a bug
// report is read by.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>

#include "tests/common/TestSupport.h"
#include "tests/ui/cloud/ZendriDrivenProcess.h"

namespace {

// In the release build mode of a private home, the support folder is the XDG data folder's
// "Zendri".
QString errorLogOf(QString const& home) {
  QFile file(home + "/.local/share/Zendri/zendri-error-log.txt");
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Regression: the header named every build "Build 0", because the program looked for its build
// number in the bundle's information file, which no build wrote; the About window meanwhile
// showed the real one. A log sent with a bug report could not tell which build wrote it.
TEST(ZendriErrorLog, TheHeaderNamesTheBuildTheAboutWindowShows) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A project window, whose menu bar holds Help.
  std::filesystem::path const examples = hxc::test::exampleProjectFolder();
  std::filesystem::copy(examples,
                        std::filesystem::path(folder.filePath("project").toStdString()),
                        std::filesystem::copy_options::recursive);
  zdtest::ZendriDrivenProcess zendri({folder.filePath("home"), {folder.filePath("project/main.tex")}, true, {}});
  ASSERT_TRUE(zendri.started());
  auto const opened = zendri.command({"wait-window", "main.tex", "60"});
  ASSERT_TRUE(opened.ok) << opened.text.toStdString() << zendri.otherOutput().toStdString();

  ASSERT_TRUE(zendri.command({"menu", "main.tex", "Help/About Zendri"}).ok) << zendri.diagnostics().toStdString();
  auto const about = zendri.command({"wait-label", "About Zendri", "", "Version ", "30"});
  ASSERT_TRUE(about.ok) << about.text.toStdString() << zendri.diagnostics().toStdString();
  // "Version 0.1 (1234)": the build number is the one in parentheses.
  auto const shown = QRegularExpression(R"(Version .*\((\d+)\))").match(about.text);
  ASSERT_TRUE(shown.hasMatch()) << about.text.toStdString();
  QString const build = shown.captured(1);

  QString const log = errorLogOf(zendri.home());
  QString const header = log.section('\n', 0, 0);
  auto const logged = QRegularExpression(R"(^.+: Build (-?\d+), running on '.+', os version '.+'$)").match(header);
  ASSERT_TRUE(logged.hasMatch()) << header.toStdString();
  EXPECT_EQ(logged.captured(1).toStdString(), build.toStdString()) << header.toStdString();
  EXPECT_EQ(zendri.terminate(), 0);
}

} // namespace
