// A click on a section of the outline, in a project window the program's own start-up made: the
// editor goes to the section's heading and the pages show the heading near the top of the pane,
// where the reading of it starts.
//
// Regression: the pages scrolled only as far as the heading needed to come into view, and left
// it at the bottom edge of the pane with nothing of the section under it.
#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/viewer/ZDOSXDisplayableView.h"

namespace {

class ShellOutlineSync : public ShellProjectWindowFixture {
protected:
  // Eight sections of a dozen paragraphs: some pages of them.
  void prepareProject(QString const& projectFolder) override {
    QFile file(projectFolder + "/main.tex");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray source("\\documentclass{article}\n\\begin{document}\n");
    for (int section = 1; section <= 8; ++section) {
      source += "\\section{Section number " + QByteArray::number(section) + "}\n";
      for (int i = 0; i < 12; ++i) {
        source += "Paragraph " + QByteArray::number(section) + "." + QByteArray::number(i) +
                  " with some words about the topic and more text to fill the line nicely.\n\n";
      }
    }
    source += "\\section{Conclusion}\nThe end.\n\\end{document}\n";
    file.write(source);
  }
};

TEST_F(ShellOutlineSync, AnOutlineClickBringsTheSectionNearTheTopOfThePages) {
  ASSERT_TRUE(typesetThroughTheMenu());
  window->setOutlineVisible(true);
  auto* outline = window->sidebar()->contentsView()->structureView()->table()->underlyingOutlineView();
  auto* display = window->pdfViews()->primaryPDFView()->displayView();
  struct Case {
    char const* title;
  };
  // The pages start at their end: a section above the pane, then ones below it.
  for (Case const& c : {Case{"Section number 3"}, Case{"Section number 6"}, Case{"Section number 7"}}) {
    SCOPED_TRACE(c.title);
    int64_t row = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (size_t i = 0; i < outline->numberOfRows(); ++i) {
            if (outline->itemAtRow(i)->primaryCell()->title() == QString::fromLatin1(c.title)) {
              row = static_cast<int64_t>(i);
              return true;
            }
          }
          return false;
        },
        10000));
    outline->scrollRowToVisible(static_cast<size_t>(row));
    QTest::mouseClick(outline, Qt::LeftButton, {},
                      QPoint(80, static_cast<int>(outline->topOfRow(static_cast<size_t>(row)) - outline->scrollOffset() + 8)));
    // The heading's place is marked as the jump is made.
    ZDOSXView* const mark = display->indicatorView();
    ASSERT_NE(mark, nullptr) << "the pages jumped to the section";
    QRect const pane(display->mapToGlobal(QPoint(0, 0)), display->size());
    QRect const heading(mark->mapToGlobal(QPoint(0, 0)), mark->size());
    EXPECT_TRUE(pane.contains(heading)) << "the heading is in view";
    EXPECT_LT(heading.top() - pane.top(), pane.height() / 4) << "near the top, the section below it";
  }
}

} // namespace
