// Files that other programs make or change, met through the program's own start-up: a project
// whose include is a named pipe opens, typesets and says why the pipe is not read; an outside
// change to a large open file is taken in while the window goes on answering keys.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <QFile>
#include <QTest>
#include <QTextCursor>
#include <cstdio>
#include <string>

#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

class ZendriOutsideFiles : public ZendriApplicationFixture {};

// Opening a named pipe for reading waits until something writes to it: the parse's open of the
// included file blocked the main thread for good ("Analysing document..." and no answer to any
// key). The pipe is now refused unopened, the issue list says why at the include's line, and
// the run goes on without it.
TEST_F(ZendriOutsideFiles, AnIncludeThatIsANamedPipeIsRefusedAndTheIssueSaysWhy) {
  QString const root = writeFile(QStringLiteral("pipe/main.tex"),
                                 "\\documentclass{article}\n\\begin{document}\nBefore.\n"
                                 "\\IfFileExists{fifo}{\\input{fifo}}{}\nAfter.\n\\end{document}\n");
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
      atItsLine = atItsLine || (issue->texLineNumber() == 4 && issue->type() == hxt::kError);
    }
  }
  EXPECT_TRUE(atItsLine) << listedIssues(*controller).toStdString();

  // The run went on without the pipe (TeX found no file there) and its PDF shows; the window
  // answers keys.
  auto* views = controller->zdWindow()->pdfViews();
  EXPECT_TRUE(QTest::qWaitFor([&] { return views->primaryPDFView()->displayingDocument(); }, 60000))
      << listedIssues(*controller).toStdString();
  typeAtEnd(*controller, QStringLiteral("%typed"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return textView(*controller)->toPlainText().endsWith(QStringLiteral("%typed")); },
                              10000));
  // And it typesets again: the run's files were read for their digests without waiting on the
  // pipe, so the typesetter is free.
  auto const first = controller->shownLog();
  pressKey(*controller, Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller->shownLog() != first; }, 60000)) << "a second typeset ended";
}

// Regression: another program's change to a large open file froze the window (a megabyte for
// minutes; Ctrl+Q did nothing meanwhile): the reload replaced the whole text through the editor
// and the highlighter read the new text from its start for every character. The reload now
// enters only what changed; here it is taken in, and a key typed after it reaches the text.
TEST_F(ZendriOutsideFiles, AnOutsideChangeToAMegabyteFileIsReloadedAndTheNextKeyReachesTheText) {
  std::string text = "\\documentclass{article}\n\\begin{document}\n";
  for (int section = 1; text.size() < 1'000'000; ++section) {
    text += "\\section{Part " + std::to_string(section) + "}\n";
    text += "Some prose about a caf\xC3\xA9 with $x^2 + y^2 = z^2$ inline and a \\emph{word}; % a remark\n\n";
  }
  text += "\\end{document}\n";
  QString const root = writeFile(QStringLiteral("large/main.tex"), QByteArray::fromStdString(text));
  auto* controller = openProject(root);
  ASSERT_NE(controller, nullptr);

  // As editors and version control write: a whole new copy renamed over the file.
  std::string changed = text;
  changed.replace(changed.find("Some prose", changed.size() / 2), 10, "Prose changed elsewhere");
  QString const copy = root + QStringLiteral(".new");
  {
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray::fromStdString(changed)), static_cast<qint64>(changed.size()));
  }
  ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(root).constData()), 0);

  zd::ZDOSXTextView* view = textView(*controller);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->toPlainText().contains(QStringLiteral("Prose changed elsewhere")); },
                              240000))
      << "the change was taken in";
  // The reload is one step of undo, as a paste is.
  pressKey(*controller, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->toPlainText() == QString::fromStdString(text); }, 240000));
  pressKey(*controller, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->toPlainText() == QString::fromStdString(changed); }, 240000));
  typeAtEnd(*controller, QStringLiteral("%typed after the reload"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return view->toPlainText().endsWith(QStringLiteral("%typed after the reload")); }, 240000));
  EXPECT_EQ(view->toPlainText().count(QStringLiteral("Prose changed elsewhere")), 1);
}

} // namespace
