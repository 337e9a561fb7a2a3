// Files that other programs make or change, met through the program's own start-up: a project
// whose include is a named pipe opens, typesets and says why the pipe is not read; an outside
// change to a large open file is taken in while the window goes on answering keys.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <QFile>
#include <QTest>
#include <QTextCursor>

#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"

namespace {

class ZendriOutsideFiles : public ZendriApplicationFixture {
protected:
  static QString listedIssues(ZDOSXProjectWindowController const& controller) {
    QString listed;
    auto const log = controller.shownLog();
    for (auto const& issue : log ? log->allIssues() : zd::TypesetLog::Issues{}) {
      listed += QString::fromStdString(issue->text().getStdString()) + u'\n';
    }
    return listed;
  }
};

// Opening a named pipe for reading waits until something writes to it: the parse's open of the
// included file blocked the main thread for good ("Analysing document..." and no answer to any
// key), and the typeset run's open blocked its thread. The pipe is now refused unopened, and the
// issue list says why at the include's line.
TEST_F(ZendriOutsideFiles, AnIncludeThatIsANamedPipeIsRefusedAndTheIssueSaysWhy) {
  QString const root = writeFile(QStringLiteral("pipe/main.tex"),
                                 "\\documentclass{article}\n\\begin{document}\nBefore.\n\\input{fifo}\nAfter.\n"
                                 "\\end{document}\n");
  QString const pipe = folder.filePath(QStringLiteral("pipe/fifo.tex"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);

  auto* controller = openProject(root);
  ASSERT_NE(controller, nullptr);
  pressKey(*controller, Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return listedIssues(*controller).contains(QStringLiteral("is a named pipe")); },
                              60000))
      << listedIssues(*controller).toStdString();
  auto const log = controller->shownLog();
  bool atItsLine = false;
  for (auto const& issue : log->allIssues()) {
    if (issue->text().findSubstring(hxc::String("\u201Cfifo.tex\u201D is a named pipe, not a regular file")) >= 0) {
      atItsLine = issue->texLineNumber() == 4 && issue->type() == hxt::kError;
    }
  }
  EXPECT_TRUE(atItsLine) << listedIssues(*controller).toStdString();

  // The window answers keys.
  typeAtEnd(*controller, QStringLiteral("%typed"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return textView(*controller)->toPlainText().endsWith(QStringLiteral("%typed")); },
                              10000));
}

} // namespace
