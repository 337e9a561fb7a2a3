// The outline of a project as the program's own start-up opens it: `zendri`, started as a person
// starts it (tests/ui/cloud/ZendriDrivenProcess.h), on the example project.
//
// Regression: about one open in two showed the outline without the headings of the included
// chapter, and its words uncounted, until the first edit. The root's last parse had come before
// the chapter's results, and nothing parsed it again: the bibliography beside it, linked first,
// told the root of its results at once, where it had been parsed again and told it later. Then,
// rarely, under load: the chapter's results were adopted while the root's parse,
// which had read the chapter's earlier ones, was in flight, and that parse was taken to stand for
// the notice (tests/core/parser/SubfileProjectTest.cpp has the order itself).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/ui/cloud/ZendriDrivenProcess.h"

namespace {

TEST(ZendriOpenOutline, TheIncludedChaptersHeadingsAreListedAtEveryOpen) {
  // Three programs at once, each with a home and a copy of its own: the parses of one open
  // meet in a different order each time.
  constexpr int kOpens = 3;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::vector<std::unique_ptr<zdtest::ZendriDrivenProcess>> programs;
  for (int i = 0; i < kOpens; ++i) {
    QString const project = folder.filePath(QStringLiteral("project%1").arg(i));
    std::filesystem::copy(hxc::test::exampleProjectFolder(), std::filesystem::path(project.toStdString()),
                          std::filesystem::copy_options::recursive);
    programs.push_back(std::make_unique<zdtest::ZendriDrivenProcess>(zdtest::ZendriDrivenProcess::Options{
        folder.filePath(QStringLiteral("home%1").arg(i)), {project + "/main.tex"}, true, {}}));
    ASSERT_TRUE(programs.back()->started());
  }
  for (auto& zendri : programs) {
    auto const opened = zendri->command({"wait-window", "main.tex", "60"});
    ASSERT_TRUE(opened.ok) << opened.text.toStdString() << zendri->otherOutput().toStdString();
  }
  for (auto& zendri : programs) {
    // "Mathematics" is a subsection of chapters/typesetting.tex, which main.tex \input's.
    auto const listed = zendri->command({"wait-label", "main.tex", "", "Mathematics", "30"});
    EXPECT_TRUE(listed.ok) << zendri->command({"labels", "main.tex", ""}).text.toStdString();
  }
  for (auto& zendri : programs) {
    EXPECT_EQ(zendri->terminate(), 0);
  }
}

} // namespace
