// Fatal stops of the engine in live typesetting, through project windows made by the program's
// own start-up, on copies of the example project: a line pasted into the root that makes the
// engine stop for good (a macro that calls itself, a file read with \input whose line is far
// longer than the engine's buffer, a file of random bytes) is an error at its line in the issue
// list, the pages shown say that they are out of date, and deleting the line typesets again.
//
// Regression: these runs ended with no issue (the engine's own "Fatal error" line has no "! ", the
// long line was said on the error stream only): a green tick, "0 errors", the old pages shown as
// current, and no later edit reached the pages.
#include <QClipboard>
#include <QFile>
#include <QTextBlock>
#include <atomic>
#include <random>

#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tests/ui/projectwindow/ProjectWindowOpenFixture.h"
#include "tests/ui/shell/TypesetterSettling.h"

namespace {

class ProjectWindowFatalStop : public ProjectWindowOpenFixture {
protected:
  ZDOSXPDFView* pane() const { return window->pdfViews()->primaryPDFView(); }

  // The text of every page the viewer shows, run together.
  QString shownPagesText() const {
    if (!pane()->displayingDocument()) {
      return {};
    }
    auto const& document = pane()->displayView()->displayedDocument();
    QString text;
    for (uint64_t index = 1; document && index <= document->numberOfPages(); ++index) {
      auto page = document->pageAtIndex(index);
      auto characters = page ? page->characterInformation() : nullptr;
      for (uint64_t i = 0; characters && i < characters->numberOfCharacters(); ++i) {
        char32_t const c = characters->characterAtIndex(i);
        text += QString::fromUcs4(&c, 1);
      }
    }
    return text;
  }

  QString listedIssues() const {
    QString listed;
    auto log = controller->shownLog();
    for (auto const& issue : log ? log->allIssues() : zd::TypesetLog::Issues{}) {
      listed += QString::fromStdString((issue->file() + ":" + hxc::String(std::to_string(issue->texLineNumber())) +
                                        ": " + issue->text())
                                           .getStdString()) +
                '\n';
    }
    return listed;
  }

  // Waits until no run is under way and the last one's results are shown.
  bool settle() { return zdtest::settleTypesetter(workspace->typesetController(), 120000); }

  // Deletes the whole line that holds the text, as the keys Home, Shift+Down and Delete do.
  bool deleteLineHolding(QString const& held) {
    int const at = text->toPlainText().indexOf(held);
    if (at < 0) {
      return false;
    }
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(text->document()->findBlock(at).position());
    text->setTextCursor(cursor);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(text, Qt::Key_Delete);
    return !text->toPlainText().contains(held);
  }
};

TEST_F(ProjectWindowFatalStop, AFatalStopIsAnErrorAtItsLineThePagesSayTheyAreStaleAndDeletingItTypesets) {
  struct Case {
    char const* name;
    char const* typed;        // a line pasted before "\section{Conclusion}"
    char const* includedName; // a file the line reads, written first ("" for none)
    QByteArray included;
    char const* stopFile; // where the error is listed
    int64_t stopLine;
  };
  std::mt19937 random(100);
  QByteArray noise(200 * 1024, '\0');
  for (char& byte : noise) {
    byte = static_cast<char>(random() & 0xFF);
  }
  Case const cases[] = {
      {"a macro that calls itself", "\\def\\a{\\a}\\a", "", {}, "main.tex", 19},
      {"a line longer than the engine's buffer", "\\input{chapters/long}", "chapters/long.tex",
       "Before the long line.\n" + QByteArray(1024 * 1024, 'x') + "\nAfter it.\n", "long.tex", 2},
      {"a file of random bytes", "\\input{chapters/noise}", "chapters/noise.tex", noise, "noise.tex", -1},
  };
  int index = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    QString const root = copyExampleProject(QStringLiteral("fatal-%1").arg(++index));
    if (*c.includedName) {
      QFile file(QFileInfo(root).dir().filePath(QString::fromLatin1(c.includedName)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.included);
    }
    ASSERT_TRUE(openProject(root, QStringLiteral("\\section{Conclusion}")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPagesText().contains(QStringLiteral("Conclusion")); }, 60000));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(pane()->noticeText().isEmpty()) << pane()->noticeText().toStdString();

    // The line pasted on a line of its own before the conclusion (line 19); pasted, not typed
    // key by key, so that completion does not take over its command names.
    ASSERT_TRUE(typeAfter(QStringLiteral("\\input{chapters/typesetting}\n"), QString()));
    QApplication::clipboard()->setText(QString::fromLatin1(c.typed) + "\n");
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(text->toPlainText().contains(QString::fromLatin1(c.typed) + "\n\n\\section{Conclusion}"))
        << text->toPlainText().toStdString();
    QString const file = QString::fromLatin1(c.stopFile);
    bool const anyLine = c.stopLine < 0;
    auto const listed = [&] {
      auto log = controller->shownLog();
      for (auto const& issue : log ? log->allIssues() : zd::TypesetLog::Issues{}) {
        if (issue->type() == hxt::kError &&
            QString::fromStdString(issue->file().lastPathComponent().getStdString()) == file &&
            (anyLine ? issue->texLineNumber() > 0 : issue->texLineNumber() == c.stopLine)) {
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(listed, 120000)) << "no error at the stop; listed:\n" << listedIssues().toStdString();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(listed()) << listedIssues().toStdString();
    EXPECT_TRUE(controller->shownLog() && !controller->shownLog()->errors().empty()) << "the run shows no error";
    EXPECT_FALSE(pane()->noticeText().isEmpty()) << "the pages shown do not say they are out of date";

    // Deleting the line typesets the whole text again, and the pages are current.
    ASSERT_TRUE(deleteLineHolding(QString::fromLatin1(c.typed)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane()->noticeText().isEmpty() && !listed(); }, 120000))
        << "still: " << pane()->noticeText().toStdString() << "\n" << listedIssues().toStdString();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(pane()->noticeText().isEmpty());
    EXPECT_TRUE(shownPagesText().contains(QStringLiteral("Conclusion")));
    EXPECT_TRUE(controller->shownLog() && controller->shownLog()->errors().empty()) << listedIssues().toStdString();
    closeProject();
  }
}

// A stop of our engine's, then the distribution's route (where a microtype document goes): the
// pages say they are out of date until a typeset of the whole text on that route gets through.
//
// Regression: only our engine's runs took the banner away, so after the route changed it stayed
// over the new pages of every clean typeset until the program was started again.
TEST_F(ProjectWindowFatalStop, ACleanTypesetOnTheDistributionsRouteTakesTheOutOfDateBannerAway) {
  QString const root = writeProjectFile(QStringLiteral("main.tex"),
                                        "\\documentclass{article}\n\\begin{document}\nThe start.\n"
                                        "\\input{nosuchfile}\nThe end.\n\\end{document}\n");
  ASSERT_TRUE(openProject(root, QStringLiteral("The end.")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane()->noticeText().isEmpty(); }, 120000))
      << "the live run stops at the missing file";
  ASSERT_TRUE(settle());

  chooseRoute(true);
  // It stops at the missing file too. Its log is waited for: the command saves first and starts
  // its run only then, so the typesetter is idle until the save is done, and the edit and the
  // Typeset below came while this run was starting (that Typeset dropped, as one during a run is,
  // and this run read the file as the edit's save replaced it).
  auto const stopped = controller->shownLog();
  controller->typesetMenuItemSelected();
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->shownLog() != stopped; }, 120000));
  ASSERT_TRUE(settle());
  ASSERT_TRUE(deleteLineHolding(QStringLiteral("\\input{nosuchfile}")));
  ASSERT_FALSE(typesetToPDF().isEmpty()) << listedIssues().toStdString();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(controller->shownLog() && controller->shownLog()->errors().empty()) << listedIssues().toStdString();
  EXPECT_TRUE(shownPagesText().contains(QStringLiteral("end."))) << shownPagesText().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane()->noticeText().isEmpty(); }, 10000))
      << "still: " << pane()->noticeText().toStdString();
}

} // namespace
