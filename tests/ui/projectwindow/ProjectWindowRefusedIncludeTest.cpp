// An included file Zendri does not read (a named pipe, a hidden file), in a project window the
// program's own start-up made: the issue list has one error, at the line of the include, saying
// why.
//
// Regression: the one refusal was listed two to four times: the refusal, LaTeX's "File ... not
// found" after it (once without a line), and the emergency stop it ended in.
#include <sys/stat.h>

#include <QFile>

#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tests/ui/projectwindow/ProjectWindowOpenFixture.h"
#include "tests/ui/shell/TypesetterSettling.h"

namespace {

class ProjectWindowRefusedInclude : public ProjectWindowOpenFixture {};

TEST_F(ProjectWindowRefusedInclude, ARefusedIncludeIsOneIssueAtItsLine) {
  struct Case {
    char const* name;    // the file included on line 4
    bool pipe;           // a named pipe, else a hidden file with text
    char const* said;    // what the issue says, in part
  };
  int index = 0;
  for (Case const& c : {Case{"fifo", true, "is a named pipe, not a regular file"},
                        Case{".secret", false, "I can't read from file `.secret' (a hidden file)"}}) {
    SCOPED_TRACE(c.name);
    QString const folder = QStringLiteral("refused-%1").arg(++index);
    QString const root = writeFile(folder + "/main.tex", QByteArray("\\documentclass{article}\n\\begin{document}\nHello.\n\\input{") +
                                                             c.name + "}\nThe end.\n\\end{document}\n");
    QString const included = QFileInfo(root).dir().filePath(QString::fromLatin1(c.name));
    if (c.pipe) {
      ASSERT_EQ(::mkfifo(included.toLocal8Bit().constData(), 0600), 0);
    } else {
      QFile file(included);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("A secret.\n");
    }
    ASSERT_TRUE(openProject(root, QStringLiteral("The end.")));
    auto const listed = [&] {
      std::vector<std::string> errors;
      auto log = controller->shownLog();
      for (auto const& issue : log ? log->errors() : zd::TypesetLog::Issues{}) {
        errors.push_back(issue->file().lastPathComponent().getStdString() + ":" +
                         std::to_string(issue->texLineNumber()) + ": " + issue->text().getStdString());
      }
      return errors;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed().empty(); }, 120000)) << "the run lists no error";
    ASSERT_TRUE(zdtest::settleTypesetter(workspace->typesetController(), 120000));
    auto const errors = listed();
    std::string all;
    for (auto const& each : errors) all += each + "\n";
    ASSERT_EQ(errors.size(), 1u) << all;
    EXPECT_EQ(errors[0].rfind("main.tex:4: ", 0), 0u) << all;
    EXPECT_NE(errors[0].find(c.said), std::string::npos) << all;
    closeProject();
  }
}

} // namespace
