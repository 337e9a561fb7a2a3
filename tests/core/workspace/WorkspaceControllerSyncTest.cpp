// Synchronisation both ways through the workspace controller on a two-file project: typeset by
// pdflatex with SyncTeX, and by our own engine with its sync rectangles.
#include <gtest/gtest.h>

#include "core/display/DisplayOutput.h"
#include "core/display/HXSyncDatabase.h"
#include "core/display/SyncDatabase.h"
#include "core/documents/DocumentModelLocation.h"
#include "tests/core/display/DisplayTestSupport.h"
#include "tests/core/workspace/TwoFileWorkspaceFixture.h"

namespace zd::test {
namespace {

hxc::Point wsSyncCentre(hxc::Rect const& rect) {
  return hxc::Point((rect.minx() + rect.maxx()) / 2, (rect.miny() + rect.maxy()) / 2);
}

class WorkspaceSync : public TwoFileWorkspaceFixture {
protected:
  void SetUp() override {
    root = folder.path("main.tex");
    // Every text line holds words unique to it, so a click finds its own line.
    writeFile(root, "\\documentclass{article}\n\\begin{document}\n"
                    "Alpha bravo charlie delta in the main file.\n\n"
                    "\\input{chapter}\n\n"
                    "Echo foxtrot golf hotel closing the main file.\n\\end{document}\n");
    writeFile(folder.path("chapter.tex"), "India juliet kilo lima in the chapter.\n\n"
                                          "Mike november oscar papa further down.\n");
  }

  // Both ways over the database now in the sync controller: each text line of the chapter to the
  // output and back by a click at the centre of the box it answered.
  void checkBothWays(bool chapterSecondParagraph) {
    struct Line {
      int64_t index; // from 0
      char const* text;
    };
    std::vector<Line> lines = {Line{0, "India"}};
    if (chapterSecondParagraph) {
      lines.push_back(Line{2, "Mike"});
    }
    for (Line const line : lines) {
      display->output->jumps.clear();
      ASSERT_TRUE(controller->synchronisePDFToFileLineColumn(chapter->filePath(), line.index + 1, 0)) << line.text;
      ASSERT_EQ(display->output->jumps.size(), 1u);
      ViewerPosition const box = display->output->jumps.front().first;
      EXPECT_FALSE(display->output->jumps.front().second);
      // A click in that box: the caret goes into the chapter at that line.
      hxc::Point const centre = wsSyncCentre(box.rect);
      controller->syncTexJumpEditorToPoint(centre, box.page, "", "");
      ASSERT_EQ(controller->documentCommon(), chapter) << line.text;
      hxc::String const selected = chapter->model()->contents().substringFromRange(editor->selectedRange());
      EXPECT_TRUE(selected.hasPrefix(line.text)) << selected.getStdString();
    }
    // The caret in the root's closing line: the output goes to that line's box on the page.
    controller->jumpToLineOfFile(6, controller->rootDocumentCommon()->filePath());
    display->output->jumps.clear();
    controller->syncPDFWithEditor();
    ASSERT_EQ(display->output->jumps.size(), 1u);
    controller->syncTexJumpEditorToPoint(
        wsSyncCentre(display->output->jumps.front().first.rect),
        display->output->jumps.front().first.page, "", "");
    EXPECT_EQ(controller->documentCommon(), controller->rootDocumentCommon());
    EXPECT_TRUE(controller->rootDocumentModel()->contents().substringFromRange(editor->selectedRange()).hasPrefix("Echo"));
  }

};

TEST_F(WorkspaceSync, BeforeAnyOutputNothingMoves) {
  openWithDisplays();
  EXPECT_FALSE(controller->synchronisePDFToFileLineColumn(chapter->filePath(), 1, 0));
  controller->syncTexJumpEditorToPoint(hxc::Point(100, 600), 0, "", "");
  controller->syncPDFWithEditor();
  controller->editorDidScrollTo(3);
  EXPECT_TRUE(display->output->jumps.empty());
  EXPECT_EQ(controller->documentCommon(), controller->rootDocumentCommon());
}

TEST_F(WorkspaceSync, BothWaysThroughSyncTex) {
  ASSERT_TRUE(displaytest::runPdflatex(root)) << "pdflatex did not run";
  openWithDisplays();
  auto output = DisplayOutput::outputWithPdfPath(hxc::String(folder.path("main.pdf")));
  ASSERT_NE(output->syncDatabase(), nullptr);
  controller->syncController()->updateSyncDatabase(output->syncDatabase());
  checkBothWays(true);

  // Scrolling the editor follows only with the scroll lock; a sync started while another moves a
  // display is dropped.
  display->output->jumps.clear();
  controller->editorDidScrollTo(2.0);
  ASSERT_EQ(display->output->jumps.size(), 1u);
  EXPECT_TRUE(display->output->jumps.front().second);
  display->output->jumps.clear();
  controller->synctexSuppressBlock([&] { controller->editorDidScrollTo(2.0); });
  EXPECT_TRUE(display->output->jumps.empty());
}

TEST_F(WorkspaceSync, BothWaysThroughTheEngineSyncDatabase) {
  displaytest::EngineOutput const typeset = displaytest::typesetWithEngine(root);
  ASSERT_TRUE(typeset.document) << typeset.problem;
  openWithDisplays();
  auto database = std::make_shared<HXSyncDatabase>();
  database->safeInit(typeset.document);
  controller->syncController()->updateSyncDatabase(database);
  // The chapter's last paragraph, which the file's end closes, both ways too. Regression: its
  // box carried only the line it was closed on, and no rectangle the paragraph's own line.
  checkBothWays(true);
}

} // namespace
} // namespace zd::test
