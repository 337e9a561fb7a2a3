// The output viewer in a project window made by the program's own start-up, on the example
// project typeset by our own engine, driven as a person drives it: a Ctrl-click on a word of
// the pages puts the caret on the source line that made it (in the root or in the chapter read
// with \input); Sync PDF with current editor location (Ctrl+D) marks the box of the caret's line and the
// mark goes again, leaving the page as it was; a page half in view is drawn where it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "core/display/Displayable.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/viewer/ZDOSXDisplayablePageView.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

// A word on a page: its page number (from 1) and the box of its characters (PDF coordinates).
struct ShownWord {
  uint64_t page = 0;
  hxc::Rect box;
};

class ViewerInProjectWindow : public ZendriApplicationFixture {
protected:
  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    controller = openProject(copyExampleProject());
    ASSERT_NE(controller, nullptr);
    held = controller->shared_from_this();
    workspace = controller->workspaceController();
    auto settings = workspace->typesetSettings();
    settings->groupChanges([&] {
      settings->setAutosenseRequirementsOn(false);
      zd::TypesetParams& params = *settings->params();
      params.setBehaviour(zd::TypesetBehaviourManual);
      params.setLocation(zd::TypesetLocationLocal);
      params.setFormat(zd::TypesetFormatLatex);
      params.setTypesetEngine(zd::TypesetEngineZendriTeX);
    });
    window = controller->zdWindow();
    window->resize(1200, 800);
    QApplication::setActiveWindow(window);
    text = textView(*controller);
    text->setFocus();
    // Typeset from the keyboard, as the Typeset menu's shortcut.
    QTest::keyClick(text, Qt::Key_T, Qt::ControlModifier);
    display = window->pdfViews()->primaryPDFView()->displayView();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          auto typesetter = workspace->typesetController();
          return typesetter && !typesetter->typesetInProgress() && display->numberOfPages() > 0 &&
                 find("Conclusion").page > 0;
        },
        120000));
  }

  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    held.reset();
  }

  // The first place the pages show the word (letters compared one by one), after `after`.
  ShownWord find(std::string const& word, std::string const& after = {}) const {
    auto document = display->displayedDocument();
    for (uint64_t number = 1; document && number <= document->numberOfPages(); ++number) {
      auto characters = document->pageAtIndex(number)->characterInformation();
      std::string shown;
      for (uint64_t i = 0; characters && i < characters->numberOfCharacters(); ++i) {
        char32_t const c = characters->characterAtIndex(i);
        shown += c < 128 ? char(c) : '?';
      }
      size_t const from = after.empty() ? 0 : shown.find(after);
      size_t const at = from == std::string::npos ? from : shown.find(word, from);
      if (at == std::string::npos) {
        continue;
      }
      double left = 1e9, bottom = 1e9, right = -1e9, top = -1e9;
      for (size_t k = 0; k < word.size(); ++k) {
        hxc::Rect const box = characters->rectForCharacterAtIndex(at + k);
        left = std::min(left, box.minx());
        bottom = std::min(bottom, box.miny());
        right = std::max(right, box.maxx());
        top = std::max(top, box.maxy());
      }
      return ShownWord{number, hxc::Rect(left, bottom, right - left, top - bottom)};
    }
    return ShownWord{};
  }

  // The view of a page, once the viewer has made it.
  ZDOSXDisplayablePageView* pageView(uint64_t number) const {
    auto const found = display->pageViews().find(number);
    return found == display->pageViews().end() ? nullptr : found->second;
  }

  // The file shown in the editor, and the caret's line (from 1) and the text around the caret.
  [[nodiscard]] std::string editedFile() const {
    auto document = workspace->documentCommon();
    return document ? document->filePath().lastPathComponent().getStdString() : std::string();
  }
  [[nodiscard]] int caretLine() const {
    QString const all = text->toPlainText();
    return static_cast<int>(all.left(text->textCursor().selectionStart()).count(QLatin1Char('\n'))) + 1;
  }

  ZDOSXProjectWindowController* controller = nullptr;
  std::shared_ptr<ZDOSXProjectWindowController> held;
  std::shared_ptr<zd::WorkspaceController> workspace;
  ZDOSXProjectWindow* window = nullptr;
  zd::ZDOSXTextView* text = nullptr;
  ZDOSXDisplayableView* display = nullptr;
};

// Regression: every word of a paragraph sent the caret to the line where the paragraph ended
// (the root's "second" to line 15, the chapter's "Formulas" to line 9), and the viewer drew a
// page from another place than its clicks met, so a click on a word found other lines.
TEST_F(ViewerInProjectWindow, CtrlClickOnAWordPutsTheCaretOnItsLine) {
  struct Case {
    char const* word;
    char const* after; // a word before it on the pages, where the word shows more than once
    char const* file;
    int line;
  };
  for (Case const& c : {Case{"second", "", "main.tex", 13}, Case{"Formulas", "", "typesetting.tex", 8},
                        Case{"pages,", "source", "typesetting.tex", 17}, Case{"bibliography", "", "main.tex", 14},
                        Case{"click", "them.", "main.tex", 10}}) {
    ShownWord const shown = find(c.word, c.after);
    ASSERT_GT(shown.page, 0u) << c.word;
    display->scrollToPageTopLeft(shown.page, hxc::Point(0, display->mediaBoxForPage(shown.page).size.height - shown.box.maxy() - 100), false);
    // The click goes where the word shows once the scroll has placed its page: a page view laid
    // out again after the point was taken would have sent it elsewhere (on a loaded machine, to
    // the word before).
    ZDOSXDisplayablePageView* page = nullptr;
    QPoint at;
    QPoint placed;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          page = pageView(shown.page);
          if (!page || !page->isVisible()) {
            return false;
          }
          at = page->pointToQt(page->pagePointOnView(shown.box.centre())).toPoint();
          QPoint const onScreen = page->mapToGlobal(at);
          bool const settled = onScreen == placed && page->visibleRegion().contains(at);
          placed = onScreen;
          return settled;
        },
        30000))
        << c.word;
    QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return editedFile() == c.file && caretLine() == c.line; }, 30000))
        << c.word << ": the caret went to " << editedFile() << ":" << caretLine();
    QString const around = text->toPlainText().mid(std::max(0, text->textCursor().selectionStart() - 12), 24);
    EXPECT_TRUE(around.contains(QString::fromLatin1(c.word).remove(QLatin1Char(',')))) << c.word << " in " << around.toStdString();
  }
}

// Regression: Ctrl+D on a line of the list marked the item before it, with a box that turned into
// a white patch over the page and stayed there.
TEST_F(ViewerInProjectWindow, ShowEditorLocationMarksTheLineAndTheMarkGoes) {
  ShownWord const pages = find("pages,", "source");
  ShownWord const before = find("outline,", "source");
  ASSERT_GT(pages.page, 0u);
  ASSERT_GT(before.page, 0u);
  std::string const chapter = folder.filePath("project/chapters/typesetting.tex").toStdString();
  workspace->jumpToLineOfFile(16, hxc::String(chapter)); // "\item the typeset pages,"
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return editedFile() == "typesetting.tex" && caretLine() == 17; }, 30000))
      << editedFile() << ":" << caretLine();
  text->setFocus();
  QTest::keyClick(text, Qt::Key_D, Qt::ControlModifier);
  ZDOSXView* mark = display->indicatorView();
  ASSERT_NE(mark, nullptr) << "Ctrl+D marks the line";
  double const m = display->zoomScale();
  hxc::Rect const frame = mark->frame();
  hxc::Rect const marked(frame.origin.x / m, frame.origin.y / m, frame.size.width / m, frame.size.height / m);
  EXPECT_TRUE(marked.containsPoint(display->documentViewRectForRect(pages.box, pages.page).centre()));
  EXPECT_FALSE(marked.containsPoint(display->documentViewRectForRect(before.box, before.page).centre()));
  // Half a second later the mark is gone and the page shows its text there again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return display->indicatorView() == nullptr; }, 3000));
  ZDOSXDisplayablePageView* page = pageView(pages.page);
  ASSERT_NE(page, nullptr);
  ShownWord const typeset = find("typeset", "source");
  QRect const area = page->rectToQt(page->pageRectOnView(pages.box))
                         .united(page->rectToQt(page->pageRectOnView(typeset.box)))
                         .toAlignedRect()
                         .adjusted(-2, -2, 2, 2);
  QImage const shown = page->grab(area).toImage();
  QImage const whole = page->imageAtDevicePixelRatio(1.0).copy(area);
  int dark = 0, differing = 0;
  for (int y = 0; y < std::min(shown.height(), whole.height()); ++y) {
    for (int x = 0; x < std::min(shown.width(), whole.width()); ++x) {
      dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
      differing += std::abs(qGray(shown.pixel(x, y)) - qGray(whole.pixel(x, y))) > 40 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 20) << "the words under the mark show again";
  EXPECT_LT(differing, 5);
}

// Regression: the top of a page half in view at the bottom of the viewer was drawn from the
// page's foot, a blank sheet with the page number in the wrong place.
TEST_F(ViewerInProjectWindow, APageHalfInViewIsDrawnWhereItShows) {
  ShownWord const lists = find("Lists");
  ASSERT_GT(lists.page, 0u);
  // The heading "Lists" in the lower part of the viewer, the page above it cut off.
  double const height = display->mediaBoxForPage(lists.page).size.height;
  display->scrollToPageAligningYProp(lists.page, 0.7, height - lists.box.maxy(), false);
  ZDOSXDisplayablePageView* page = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (page = pageView(lists.page)) != nullptr && page->isVisible(); }, 5000));
  QTest::qWait(50);
  QRect const visible = page->visibleRegion().boundingRect();
  ASSERT_FALSE(visible.isEmpty());
  ASSERT_LT(visible.height(), page->height()) << "only part of the page shows";
  QImage const shown = page->grab(visible).toImage();
  QImage const whole = page->imageAtDevicePixelRatio(1.0).copy(visible);
  int dark = 0, differing = 0;
  for (int y = 0; y < std::min(shown.height(), whole.height()); ++y) {
    for (int x = 0; x < std::min(shown.width(), whole.width()); ++x) {
      dark += qGray(whole.pixel(x, y)) < 128 ? 1 : 0;
      differing += std::abs(qGray(shown.pixel(x, y)) - qGray(whole.pixel(x, y))) > 40 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 100) << "the part in view holds text";
  EXPECT_LT(differing, dark / 20) << "and is drawn as the page is";
}

} // namespace
