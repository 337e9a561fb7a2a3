// The pager of a live project, in a project window the program's own start-up made (offscreen):
// a one-page document typeset live reads "Page 1 of 1" after each edit, wherever the edit is,
// once the runs it started are over, and shows one page.
//
// Regression: each live run stopped after the page in view, and the blank page a stopped run
// leaves after its last page made the document two pages long ("Page 1 of 2") until a catch-up,
// which only a change of the intermediate files brings.
#include <QTextBlock>
#include <QTextCursor>
#include <atomic>

#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "tests/ui/shell/TypesetterSettling.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFViewToolbar.h"

namespace {

class ShellLivePager : public ShellProjectWindowFixture {
protected:
  void prepareProject(QString const& projectFolder) override {
    QFile file(projectFolder + "/main.tex");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\\documentclass{article}\n\\begin{document}\n\\section{One}\nA page of text.\n\n"
               "\\section{Two}\nMore of it.\n\\end{document}\n");
  }
  [[nodiscard]] QString loadedText() const override { return QStringLiteral("\\section{Two}"); }

  // Waits until no run is under way and the last one's results are shown.
  bool settle() { return zdtest::settleTypesetter(workspace->typesetController(), 60000); }
};

TEST_F(ShellLivePager, AOnePageDocumentReadsPageOneOfOneAfterEachEdit) {
  auto settings = workspace->typesetSettings();
  settings->groupChanges([&] { settings->params()->setBehaviour(zd::TypesetBehaviourLive); });
  auto* pdf = window->pdfViews()->primaryPDFView();
  ZDOSXLabel const* pager = pdf->toolbar()->pageLabel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pdf->displayingDocument(); }, 60000));
  ASSERT_TRUE(settle());
  ASSERT_EQ(pdf->displayView()->numberOfPages(), 1u);

  // Keys typed at the end of a line of the text, of the last line (the document's end), on a line
  // after it, where a note is often left, and in the text again.
  struct Case {
    int line;
    QString keys;
  };
  for (Case const& c : {Case{3, QStringLiteral(" more")}, Case{7, QStringLiteral(" %")},
                        Case{7, QStringLiteral("\r% a note")}, Case{8, QStringLiteral(" more of it")},
                        Case{3, QStringLiteral(" again")}}) {
    SCOPED_TRACE("typed at the end of line " + std::to_string(c.line + 1) + ": " + c.keys.toStdString());
    focusOn(text);
    QTextCursor cursor(text->document()->findBlockByNumber(c.line));
    cursor.movePosition(QTextCursor::EndOfBlock);
    text->setTextCursor(cursor);
    auto const before = pdf->displayView()->displayedDocument();
    QTest::keyClicks(text, c.keys);
    // The edit's live run has shown its pages, and every run it started is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdf->displayView()->displayedDocument() != before; }, 60000));
    ASSERT_TRUE(settle());
    EXPECT_EQ(pdf->displayView()->numberOfPages(), 1u);
    EXPECT_TRUE(pager->text().endsWith(QStringLiteral("1 of 1"))) << pager->text().toStdString();
  }
}

} // namespace
