// Selection by character, word and line on a two-column pdflatex page with ligatures, and the
// text around a click.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/display/DisplayablePDF.h"
#include "core/display/DisplayableSelectController.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/display/DisplayTestSupport.h"

namespace zd {
namespace {

class DisplaySelection : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::path const tex = folder.path("columns.tex");
    std::string body;
    for (int i = 0; i < 12; ++i) {
      body += "Paragraph " + std::to_string(i) + " of the first office files lists affine offers and fluffy flags. ";
    }
    displaytest::writeText(tex, "\\documentclass[twocolumn]{article}\n\\input glyphtounicode\n\\pdfgentounicode=1\n"
                                "\\hyphenpenalty=10000 \\exhyphenpenalty=10000 \\sloppy\n\\begin{document}\n" + body + "\n\\end{document}\n");
    ASSERT_TRUE(displaytest::runPdflatex(tex)) << "pdflatex did not run";
    document = std::make_shared<DisplayablePDF>();
    ASSERT_EQ(document->init(hxc::String(folder.path("columns.pdf"))), nullptr);
    page = document->pageAtIndex(1);
    information = page->characterInformation();
    ASSERT_NE(information, nullptr);
    for (uint64_t i = 0; i < information->numberOfCharacters(); ++i) {
      text += char(information->characterAtIndex(i));
    }
    ASSERT_EQ(selection.init(information), nullptr);
  }

  // The centre of a character of the page's text (spaces are not in it).
  hxc::Point centreOf(std::string const& needle, size_t offset = 0, size_t occurrence = 0) {
    size_t at = text.find(needle);
    for (size_t k = 0; k < occurrence && at != std::string::npos; ++k) {
      at = text.find(needle, at + 1);
    }
    EXPECT_NE(at, std::string::npos) << needle;
    return information->rectForCharacterAtIndex(at + offset).centre();
  }

  test::ScratchFolder folder;
  std::shared_ptr<DisplayablePDF> document;
  std::shared_ptr<DisplayablePage> page;
  std::shared_ptr<DisplayableCharacterInformation> information;
  std::string text;
  DisplayableSelectController selection;
};

TEST_F(DisplaySelection, WordsCharactersAndLines) {
  // A double click on the ligature of "office" selects the whole word.
  selection.startDrag(centreOf("office", 2), DisplayableSelectController::selectByWord);
  selection.endDrag();
  EXPECT_EQ(selection.selectedText(), hxc::String("office"));
  ASSERT_EQ(selection.selectedRects()->value().size(), 1u);

  // By character: from before "affine" to after "offers" (the gap right of the last letter).
  selection.clearSelection();
  EXPECT_TRUE(selection.selectedRects()->value().empty());
  selection.startDrag(centreOf("affine", 0), DisplayableSelectController::selectByCharacter);
  hxc::Rect const last = information->rectForCharacterAtIndex(text.find("offers") + 5);
  selection.moveDrag(hxc::Point(last.maxx() + 0.5, last.centre().y));
  selection.endDrag();
  std::string const chosen = selection.selectedText().getStdString();
  EXPECT_TRUE(chosen == "affine offers" || chosen == "ffine offers") << chosen;

  // Extending with a second range keeps the first; a drag over three lines of the left column
  // publishes one rectangle per line, all in that column.
  selection.clearSelection();
  hxc::Rect const firstP = information->rectForCharacterAtIndex(text.find("Paragraph1"));
  hxc::Point const from(firstP.minx() + 0.01, firstP.centre().y);
  hxc::Point const to = centreOf("Paragraph", 0, 2);
  selection.startDrag(from, DisplayableSelectController::selectByCharacter);
  selection.moveDrag(to);
  selection.endDrag();
  std::vector<hxc::Rect> const rects = selection.selectedRects()->value();
  EXPECT_GE(rects.size(), 2u);
  for (hxc::Rect const& r : rects) {
    EXPECT_LT(r.minx(), page->pageRect().size.width / 2);
    EXPECT_LT(r.maxx(), page->pageRect().size.width / 2 + 10);
  }
  hxc::String const lines = selection.selectedText();
  EXPECT_TRUE(lines.hasPrefix("Paragraph 1 of the first office files")) << lines;
  selection.startDrag(centreOf("fluffy", 1), DisplayableSelectController::selectByWord);
  selection.endDrag();
  EXPECT_EQ(selection.allSelectedRanges().size(), 2u);
  EXPECT_GE(selection.selectedRects()->value().size(), rects.size() + 1);
}

TEST_F(DisplaySelection, TextAroundAClick) {
  auto const [leading, trailing] = selection.leadingAndTrailingStringsAtPoint(centreOf("affine", 0, 3));
  EXPECT_TRUE(trailing.hasPrefix("affine offers and")) << trailing;
  EXPECT_TRUE(leading.hasSuffix("lists ")) << leading;
  // The page's text: words with one space after each, as pdftotext reads them.
  hxc::String const whole = selection.entirePageString();
  EXPECT_TRUE(whole.hasPrefix("Paragraph 0 of the first office files lists affine offers and fluffy flags.")) << whole;
  // A click far from every character finds no caret position.
  EXPECT_EQ(selection.indexForPoint(hxc::Point(-500, -500)), -1);
}

} // namespace
} // namespace zd
