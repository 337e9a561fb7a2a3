// Tests of hxt::BoxCreator building pages: a two-page ship-out over a real typeset font manager,
// the structural errors and their repairs, colours, media boxes, file ids, pictures, the
// handed-over partial, and the once-only reports of failing fonts.
#include "tex/nodes/BoxCreator.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tex/nodes/BoxCreatorTestSupport.h"
#include "tex/nodes/BoxCreatorLogSink.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/pgf/PGFPicture.h"

namespace {

using hxt::test::describe;
using hxt::test::ManagerTree;
using hxt::test::ShipOut;

std::string const kPrefix = "ZendriTeX internalError: ";

TEST(BoxCreator, TwoPageShipOutGivesTheExpectedTreesAndPartial) {
  ShipOut run;
  run.firstPage();
  run.betweenPages();
  run.secondPage();
  EXPECT_TRUE(run.log.empty()) << run.log.front();

  auto const partial = run.creator->collectedPartial(true);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->firstPageIndex(), 0u);
  EXPECT_EQ(partial->revision(), 7u);
  EXPECT_TRUE(partial->ranToEnd());
  EXPECT_EQ(partial->fileNames(), (hxt::NodeDocumentPartial::FileTable{{1, "/main.tex"}, {2, "/chapter.tex"}}));
  ASSERT_EQ(partial->pages().size(), 2u);
  // The partial shares the pages; it does not copy them.
  EXPECT_EQ(partial->pages()[0], run.creator->pageStack()[0]);

  // 'A' of FakeSerif is 7pt wide: the font manager's spaced node is the character and a skip of
  // its advance. The empty HBox was pruned when it ended.
  std::string const spacedA = "GrowingHBox[Char(A #000000ff),Skip(7,0)]";
  EXPECT_EQ(describe(*partial->pages()[0]),
            "Page(612x792 #ffffccff)[VBox[HBox[" + spacedA +
                ",Rule(10x0.4 #ff0000ff),Skip(10,0)],Skip(0,12)]]");
  // Letter paper, the background and the colour left pushed at the end of the first page carry
  // over to the second.
  EXPECT_EQ(describe(*partial->pages()[1]),
            "Page(612x792 #ffffccff)[VBox[Push(6.12323e-17,-1,0,1,6.12323e-17,0,0,0,1),"
            "Word(A A 17 #000080ff),Pop,Word(U+1D400 8 #008000ff),Push(2,0,5,0,2,5,0,0,1),"
            "Image(png),Pop,Rule(50x1 #000080ff)]]");

  auto const& first = *partial->pages()[0];
  EXPECT_EQ(first.syncRects(), (std::vector<hxt::SyncRect>{{72, 72, 400, 12, 1, 3}}));
  EXPECT_EQ(first.destinationPoints(), (std::vector<hxt::NamedDestination>{{hxc::Point(72, 60), "sec.1"}}));
  auto const& second = *partial->pages()[1];
  EXPECT_EQ(second.gotoRects(),
            (std::vector<hxt::GotoRect>{
                {hxc::Rect(72, 100, 40, 10), "sec.1", hxt::GotoRectType::GotoDestination},
                {hxc::Rect(72, 120, 60, 10), "https://example.org/", hxt::GotoRectType::GotoHref}}));
  EXPECT_EQ(second.syncRects(), (std::vector<hxt::SyncRect>{{72, 100, 400, 12, 2, 8}}));
  auto const word = std::dynamic_pointer_cast<hxt::WordNode>(
      std::dynamic_pointer_cast<hxt::VBox>(second.nodes()[0])->nodes()[1]);
  ASSERT_TRUE(word);
  EXPECT_EQ(word->fontId().fontNamespace, hxt::OutputFontNamespace::Native);
  EXPECT_EQ(word->fontId().fontId.fontName, "FakeSerif");
  EXPECT_DOUBLE_EQ(word->fontId().fontId.pointSize, hxt::pdfFromDvi(10.0 * hxt::test::kPoint));
}

// A character's node is the one the typeset font manager answers for its font, character and
// colour, also when the box creator answers it again itself: a character repeated in another
// colour or font is never given the node of an earlier one.
TEST(BoxCreator, RepeatedCharactersKeepTheirFontAndColour) {
  ShipOut run;
  auto const serif12 = run.tree.manager->fontWithIdentifier(ManagerTree::identifier("FakeSerif", 12 * hxt::test::kPoint));
  ASSERT_TRUE(serif12);
  struct Step {
    char32_t code;
    std::shared_ptr<hxt::TypesetFont> font;
    hxc::Colour colour;
    char const* node;
    double points; // the character's font size, in TeX points
  };
  hxc::Colour const black(0, 0, 0);
  hxc::Colour const red(1, 0, 0);
  std::vector<Step> const steps = {
      {'A', run.serif, black, "GrowingHBox[Char(A #000000ff),Skip(7,0)]", 10},
      {'A', run.serif, red, "GrowingHBox[Char(A #ff0000ff),Skip(7,0)]", 10},
      {'A', run.serif, black, "GrowingHBox[Char(A #000000ff),Skip(7,0)]", 10},
      {'B', run.serif, black, "GrowingHBox[Char(B #000000ff),Skip(0,0)]", 10},
      {'A', serif12, black, "GrowingHBox[Char(A #000000ff),Skip(7,0)]", 12},
      {'A', run.serif, red, "GrowingHBox[Char(A #ff0000ff),Skip(7,0)]", 10},
      {'A', serif12, red, "GrowingHBox[Char(A #ff0000ff),Skip(7,0)]", 12},
  };
  run.creator->startPage();
  run.creator->beginHBox();
  for (Step const& step : steps) {
    run.creator->pushColour(step.colour);
    EXPECT_TRUE(run.creator->addCharacter(step.code, step.font, *run.tree.manager).empty());
    run.creator->popColour();
  }
  run.creator->endHBox();
  auto const box = std::dynamic_pointer_cast<hxt::VBox>(run.creator->pageStack()[0]->nodes()[0]);
  ASSERT_TRUE(box);
  ASSERT_EQ(box->nodes().size(), steps.size());
  for (size_t index = 0; index < steps.size(); ++index) {
    Step const& step = steps[index];
    auto const spaced = std::dynamic_pointer_cast<hxt::VBox>(box->nodes()[index]);
    ASSERT_TRUE(spaced) << index;
    EXPECT_EQ(describe(*spaced), step.node) << index;
    auto const character = std::dynamic_pointer_cast<hxt::CharNode>(spaced->nodes().at(0));
    ASSERT_TRUE(character) << index;
    EXPECT_DOUBLE_EQ(character->fontId().fontId.pointSize, hxt::pdfFromDvi(step.points * hxt::test::kPoint)) << index;
    EXPECT_EQ(spaced, run.tree.manager->spacedNodeForCharacter(step.code, step.colour, *step.font).node) << index;
  }
  EXPECT_TRUE(run.log.empty());
}

// A row of characters of one font is its characters added one by one: the same nodes (cached
// ones and ones the manager makes on the way), the same reports and the missing names of them
// all, in a concrete colour, a semantic one, with no box open below the page and with no page.
TEST(BoxCreator, ARowOfCharactersIsItsCharactersInTurn) {
  enum class Place { Box, Page, Nowhere };
  struct Case {
    char const* name;
    std::u32string codes;
    char const* font;
    hxc::Colour colour;
    Place place;
  };
  std::vector<Case> const cases = {
      {"repeated and new", U"ABAAB", "FakeSerif", hxc::Colour(0, 0, 0), Place::Box},
      {"in a colour", U"BAB", "FakeSerif", hxc::Colour(0, 0.5, 1), Place::Box},
      {"semantic colour", U"AB", "FakeSerif", hxc::Colour::semantic(hxc::SemanticColour::PrimaryForeground), Place::Box},
      {"straight on the page", U"AAB", "FakeSerif", hxc::Colour(0, 0, 0), Place::Page},
      {"no page", U"AB", "FakeSerif", hxc::Colour(0, 0, 0), Place::Nowhere},
      {"font without outlines", U"ABA", "tiny", hxc::Colour(0, 0, 0), Place::Box},
  };
  for (Case const& testCase : cases) {
    std::string pages[2];
    std::vector<std::string> logs[2];
    hxt::BoxCreator::MissingFileNames missing[2];
    for (int row = 0; row < 2; ++row) {
      ShipOut run;
      auto const font = run.tree.manager->fontWithIdentifier(ManagerTree::identifier(testCase.font, 10 * hxt::test::kPoint));
      ASSERT_TRUE(font) << testCase.name;
      if (testCase.place != Place::Nowhere) {
        run.creator->startPage();
      }
      if (testCase.place == Place::Box) {
        run.creator->beginHBox();
      }
      // The characters seen in black before the row, so that the row meets cached nodes.
      for (char32_t code : testCase.codes) {
        missing[row].merge(run.creator->addCharacter(code, font, *run.tree.manager));
      }
      run.creator->pushColour(testCase.colour);
      if (row == 0) {
        auto more = run.creator->addCharacterRun(testCase.codes.data(), testCase.codes.size(), font, *run.tree.manager);
        missing[row].merge(more);
      } else {
        for (char32_t code : testCase.codes) {
          auto more = run.creator->addCharacter(code, font, *run.tree.manager);
          missing[row].merge(more);
        }
      }
      run.creator->popColour();
      if (testCase.place == Place::Box) {
        run.creator->endHBox();
      }
      if (!run.creator->pageStack().empty()) {
        pages[row] = describe(*run.creator->pageStack()[0]);
      }
      logs[row] = run.log;
    }
    EXPECT_EQ(pages[0], pages[1]) << testCase.name;
    EXPECT_EQ(logs[0], logs[1]) << testCase.name;
    EXPECT_EQ(missing[0], missing[1]) << testCase.name;
  }
}

// Rows of characters get, character for character, the node the typeset font manager answers for
// their font, character and colour: when fonts alternate, when a colour comes back after more
// colours than the box creator keeps tables for, when the same colour is pushed again, when the
// manager's font numbers change between rows, for codes beyond a byte, in a semantic colour, and
// in rows longer than the box creator adds at once. Each row goes as the ship-out sends it: first
// as a known row, which adds nothing when it answers false, then, if it did, as a row.
TEST(BoxCreator, RowsInChangingColoursAndFontsGetTheManagersNodes) {
  ShipOut run;
  hxt::TypesetFontManager& manager = *run.tree.manager;
  auto const serif12 = manager.fontWithIdentifier(ManagerTree::identifier("FakeSerif", 12 * hxt::test::kPoint));
  ASSERT_TRUE(serif12);
  run.creator->startPage();
  run.creator->beginHBox();
  std::vector<std::shared_ptr<hxt::Node>> expected;
  size_t knownRows = 0;
  auto const row = [&](std::shared_ptr<hxt::TypesetFont> const& font, std::u32string const& codes) {
    hxt::VBox const& receiving = *run.creator->boxStacks().back().back();
    size_t const before = receiving.nodes().size();
    if (run.creator->addKnownCharacterRun(codes.data(), codes.size(), font.get(), manager,
                                          manager.fontNumberGeneration().load())) {
      ++knownRows;
    } else {
      EXPECT_EQ(receiving.nodes().size(), before);
      EXPECT_TRUE(run.creator->addCharacterRun(codes.data(), codes.size(), font, manager).empty());
    }
    hxc::Colour const colour = run.creator->currentColour();
    for (char32_t code : codes) {
      expected.push_back(manager.spacedNodeForCharacter(code, colour, *font).node);
    }
  };
  auto const colourNumber = [](int index) { return hxc::Colour(index / 20.0, 0.5, 1 - index / 20.0); };
  row(run.serif, U"ABBA");
  for (int index = 0; index < 20; ++index) {
    run.creator->pushColour(colourNumber(index));
    row(run.serif, U"AB");
    row(serif12, U"BA");
    run.creator->popColour();
  }
  row(run.serif, U"BA");
  run.creator->pushColour(colourNumber(0));
  row(serif12, U"AB");
  run.creator->pushColour(colourNumber(0));
  row(serif12, U"BA");
  run.creator->popColour();
  run.creator->popColour();
  std::u32string longRow;
  for (int index = 0; index < 150; ++index) {
    longRow += index % 3 == 0 ? U'B' : U'A';
  }
  row(run.serif, longRow);
  row(run.serif, U"BAB");
  row(run.serif, U"A\u00e9\u0100B\U0001D400A");
  manager.setTexFontIdentifier(5, ManagerTree::identifier("FakeSerif", 10 * hxt::test::kPoint));
  row(run.serif, U"BA");
  run.creator->pushColour(hxc::Colour::semantic(hxc::SemanticColour::PrimaryForeground));
  row(run.serif, U"AB");
  run.creator->popColour();
  row(run.serif, U"AB");
  run.creator->endHBox();

  auto const box = std::dynamic_pointer_cast<hxt::VBox>(run.creator->pageStack()[0]->nodes()[0]);
  ASSERT_TRUE(box);
  ASSERT_EQ(box->nodes().size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    ASSERT_TRUE(expected[index]) << index;
    EXPECT_EQ(box->nodes()[index], expected[index]) << index << " " << describe(*expected[index]);
  }
  // A row in the last row's font and colour, of characters it had, was known ("BAB").
  EXPECT_GT(knownRows, 0u);
  EXPECT_TRUE(run.log.empty());
}

// Each structural error: the line in the TeX log, and what the box creator does about it.
// Skips never change once made, so equal ones (width and height the same bit for bit) share one
// node; a skip of another advance, or of -0 for +0, is a node of its own.
TEST(BoxCreator, EqualSkipsShareOneNode) {
  ShipOut run;
  run.creator->startPage();
  run.creator->beginHBox();
  std::vector<std::pair<double, double>> const advances = {{3.5, 0.0}, {3.5, 0.0}, {0.0, 3.5}, {-0.0, 3.5},
                                                           {3.5, 0.0}, {4.0, 0.0}, {0.0, 3.5}, {3.5, -0.0}};
  for (auto const& [width, height] : advances) {
    run.creator->addSpacer(width, height);
  }
  run.creator->endHBox();
  ASSERT_EQ(run.creator->pageStack().size(), 1u);
  auto const& page = *run.creator->pageStack()[0];
  ASSERT_EQ(page.nodes().size(), 1u);
  auto const box = std::dynamic_pointer_cast<hxt::VBox>(page.nodes()[0]);
  ASSERT_TRUE(box);
  auto const& skips = box->nodes();
  ASSERT_EQ(skips.size(), advances.size());
  for (size_t index = 0; index < skips.size(); ++index) {
    auto const skip = std::dynamic_pointer_cast<hxt::SkipNode>(skips[index]);
    ASSERT_TRUE(skip) << index;
    EXPECT_EQ(std::signbit(skip->width()), std::signbit(advances[index].first)) << index;
    EXPECT_EQ(std::signbit(skip->height()), std::signbit(advances[index].second)) << index;
    EXPECT_EQ(skip->width(), advances[index].first) << index;
    EXPECT_EQ(skip->height(), advances[index].second) << index;
  }
  EXPECT_EQ(skips[1], skips[0]);
  EXPECT_EQ(skips[4], skips[0]);
  EXPECT_EQ(skips[6], skips[2]);
  EXPECT_NE(skips[2], skips[0]);
  EXPECT_NE(skips[3], skips[2]);
  EXPECT_NE(skips[5], skips[0]);
  EXPECT_NE(skips[7], skips[0]);
  EXPECT_TRUE(run.log.empty());
}

// A page's lines each bring their own spaces, kerns and baseline moves: the skips of a few dozen
// advances met again after one another are still the ones made first.
TEST(BoxCreator, SkipsOfManyRecentAdvancesAreShared) {
  ShipOut run;
  run.creator->startPage();
  run.creator->beginHBox();
  constexpr size_t kAdvances = 24;
  auto const advance = [](size_t index) { return 3.0 + 0.37 * static_cast<double>(index); };
  for (int round = 0; round < 2; ++round) {
    for (size_t index = 0; index < kAdvances; ++index) {
      run.creator->addSpacer(advance(index), 0.0);
      run.creator->addSpacer(0.0, advance(index));
    }
  }
  run.creator->endHBox();
  auto const box = std::dynamic_pointer_cast<hxt::VBox>(run.creator->pageStack()[0]->nodes()[0]);
  ASSERT_TRUE(box);
  auto const& skips = box->nodes();
  ASSERT_EQ(skips.size(), 4 * kAdvances);
  for (size_t index = 0; index < 2 * kAdvances; ++index) {
    EXPECT_EQ(skips[index + 2 * kAdvances], skips[index]) << index;
  }
}

TEST(BoxCreator, StructuralErrorsAreReportedAndRepaired) {
  struct Case {
    char const* name;
    std::function<void(hxt::BoxCreator&)> script;
    std::vector<std::string> log;
    std::string pages; // every page of the page stack, described
    size_t baseStackSize;
  };
  std::string const noReceiver = kPrefix + "Attempting to add a node onto a box stack with nothing to receive it";
  std::vector<Case> const cases = {
      {"rule before any page", [](auto& c) { c.addRule(1, 1); }, {noReceiver}, "", 0},
      {"end of a box never begun", [](auto& c) { c.endVBox(); }, {kPrefix + "BoxCreator::endBox(): stack is empty"}, "", 0},
      {"box before any page keeps what it receives",
       [](auto& c) {
         c.beginVBox();
         c.addRule(1, 1);
       },
       {noReceiver},
       "",
       1},
      {"page ended inside a box",
       [](auto& c) {
         c.startPage();
         c.beginHBox();
         c.addRule(1, 1);
         c.endPage();
       },
       {kPrefix + "BoxCreator::endPage(): there is a stack mismatch"},
       "Page(595.276x841.89 #ffffffff)[HBox[Rule(1x1 #000000ff)]]",
       0},
      {"page ended twice",
       [](auto& c) {
         c.startPage();
         c.endPage();
         c.endPage();
       },
       {kPrefix + "BoxCreator::endPage(): stack is empty"},
       "Page(595.276x841.89 #ffffffff)[]",
       0},
      {"internal box closed twice",
       [](auto& c) {
         (void)c.beginInternalHbox();
         c.endBox();
         EXPECT_FALSE(c.endInternalHBox());
       },
       {kPrefix + "BoxCreator::endInternalHBox: box stack already empty"},
       "",
       0},
      {"inconsistent picture",
       [](auto& c) {
         c.startPage();
         auto picture = std::make_shared<hxt::PGFPicture>();
         picture->addCommand(hxt::PGFPictureCommand::ofKind(hxt::PGFPictureCommandKind::BeginPicture));
         picture->addCommand(hxt::PGFPictureCommand::ofKind(hxt::PGFPictureCommandKind::SaveState));
         picture->addCommand(hxt::PGFPictureCommand::ofKind(hxt::PGFPictureCommandKind::EndPicture));
         c.addPicture(picture);
         c.addPicture(nullptr);
         c.endPage();
       },
       {kPrefix + "BoxCreator::addPicture: Inconsistent picture found: dropping",
        kPrefix + "BoxCreator::addPicture: no picture: dropping"},
       "Page(595.276x841.89 #ffffffff)[]",
       0},
  };
  for (auto const& testCase : cases) {
    hxt::BoxCreator creator;
    std::vector<std::string> log;
    creator.init([&log](hxc::String const& line) { log.push_back(line.getStdString()); });
    testCase.script(creator);
    EXPECT_EQ(log, testCase.log) << testCase.name;
    std::string pages;
    for (auto const& page : creator.pageStack()) {
      pages += describe(*page);
    }
    EXPECT_EQ(pages, testCase.pages) << testCase.name;
    ASSERT_FALSE(creator.boxStacks().empty()) << testCase.name;
    EXPECT_EQ(creator.boxStacks()[0].size(), testCase.baseStackSize) << testCase.name;
  }
}

TEST(BoxCreator, InternalBoxCollectsMaterialOutsideThePage) {
  ShipOut run;
  run.creator->startPage();
  auto const internal = run.creator->beginInternalHbox();
  EXPECT_TRUE(run.creator->addCharacter('A', run.serif, *run.tree.manager).empty());
  run.creator->beginHBox();
  run.creator->endHBox();
  EXPECT_EQ(run.creator->endInternalHBox(), internal);
  auto picture = std::make_shared<hxt::PGFPicture>();
  picture->addCommand(hxt::PGFPictureCommand::ofKind(hxt::PGFPictureCommandKind::BeginPicture));
  picture->addCommand(hxt::PGFPictureCommand::makeEmbeddedNode(internal));
  picture->addCommand(hxt::PGFPictureCommand::ofKind(hxt::PGFPictureCommandKind::EndPicture));
  run.creator->addPicture(picture);
  run.creator->endPage();
  EXPECT_TRUE(run.log.empty());
  // The internal box is not pruned: the empty HBox stays, and only the picture reaches the page.
  EXPECT_EQ(describe(*internal), "HBox[GrowingHBox[Char(A #000000ff),Skip(7,0)],HBox[]]");
  EXPECT_EQ(describe(*run.creator->pageStack()[0]), "Page(595.276x841.89 #ffffffff)[Picture]");
}

// An unmatched end of an internal box removes the base box stack; until the next reset every
// box and content operation does nothing, with a line on the error stream but none in the log.
TEST(BoxCreator, WithoutABoxStackOperationsOnlyWriteToTheErrorStream) {
  hxt::BoxCreator creator;
  std::vector<std::string> log;
  creator.init([&log](hxc::String const& line) { log.push_back(line.getStdString()); });
  creator.startPage();
  EXPECT_TRUE(std::dynamic_pointer_cast<hxt::VBox>(creator.endInternalHBox()) == nullptr);
  EXPECT_TRUE(creator.boxStacks().empty());
  hxc::test::CerrCapture capture;
  creator.startPage();
  creator.beginVBox();
  creator.addRule(1, 1);
  creator.endVBox();
  creator.endPage();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(creator.pageStack().size(), 1u);
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    expected += "BoxCreator::currentStack: stack is empty\n";
  }
  EXPECT_EQ(capture.text(), expected);
  creator.resetForRun(1);
  EXPECT_EQ(creator.boxStacks().size(), 1u);
}

// Regression: a page record with an empty page stack ended the process through a panic; a
// document that breaks the box stacks (an unbalanced PGF text box) can get there.
TEST(BoxCreator, PageRecordsWithoutAPageAreReportedNotFatal) {
  hxt::BoxCreator creator;
  std::vector<std::string> log;
  creator.init([&log](hxc::String const& line) { log.push_back(line.getStdString()); });
  creator.storeSyncRectForCurrentPage(hxt::SyncRect{});
  creator.addHyperlinkDestination("d", hxc::Point());
  creator.addGotoDestination("d", hxc::Rect());
  creator.addGotoHref("https://example.org/", hxc::Rect());
  EXPECT_EQ(log, (std::vector<std::string>{
                     kPrefix + "BoxCreator::storeSyncRectForCurrentPage Page stack empty when trying to stack page",
                     kPrefix + "BoxCreator::addHyperlinkDestination Page stack empty when trying to stack hyperlink "
                               "destination",
                     kPrefix + "BoxCreator::addGotoDestination Page stack empty when trying to stack goto destination",
                     kPrefix + "BoxCreator::addGotoHref Page stack empty when trying to stack goto href"}));
  EXPECT_TRUE(creator.pageStack().empty());
}

TEST(BoxCreator, BackgroundAndMediaBoxReachTheCurrentPageAndLaterOnes) {
  hxt::BoxCreator creator;
  creator.init([](hxc::String const&) {});
  creator.startPage();
  creator.setBackground(hxc::Colour(1, 0, 0));
  creator.endPage();
  // After endPage the closed page is still the current page.
  creator.updateExplicitMediaBox(hxc::Rect(10, 10, 300, 400));
  creator.startPage();
  creator.clearBackground();
  creator.endPage();
  creator.startPage();
  creator.endPage();
  std::vector<std::string> pages;
  for (auto const& page : creator.pageStack()) {
    pages.push_back(describe(*page));
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"Page(300x400 #ff0000ff)[]", "Page(300x400 #ffffffff)[]",
                                             "Page(300x400 #ffffffff)[]"}));
  EXPECT_EQ(creator.mediaBox(), hxc::Rect(10, 10, 300, 400));
  creator.resetForRun(2);
  EXPECT_EQ(creator.mediaBox(), hxc::Rect::a4MediaBox());
  EXPECT_EQ(creator.currentColour(), hxc::Colour(0, 0, 0, 1));
  EXPECT_TRUE(creator.colourStack().backgroundClear());
}

TEST(BoxCreator, FileIdsCountFromOneInOrderOfFirstUsePerRun) {
  hxt::BoxCreator creator;
  creator.init([](hxc::String const&) {});
  EXPECT_EQ(creator.fileIdForPath("/a.tex"), 1u);
  EXPECT_EQ(creator.fileIdForPath("/b.tex"), 2u);
  EXPECT_EQ(creator.fileIdForPath("/a.tex"), 1u);
  EXPECT_EQ(creator.allSyncIds(), (std::map<uint32_t, hxc::String>{{1, "/a.tex"}, {2, "/b.tex"}}));
  creator.resetForRun(1);
  EXPECT_EQ(creator.fileIdForPath("/b.tex"), 1u);
}

TEST(BoxCreator, CollectedPartialBlanksAnInconsistentPageOnly) {
  hxt::BoxCreator creator;
  creator.init([](hxc::String const&) {});
  creator.setBackground(hxc::Colour(0, 1, 0));
  creator.startPage();
  creator.pushTransform(hxt::Transform::createScale(2, 2));
  creator.addRule(1, 1);
  creator.endPage();
  creator.startPage();
  creator.addRule(2, 2);
  creator.endPage();
  auto const partial = creator.collectedPartial(false);
  ASSERT_TRUE(partial);
  ASSERT_EQ(partial->pages().size(), 2u);
  EXPECT_EQ(describe(*partial->pages()[0]), "Page(595.276x841.89 #00ff00ff)[]");
  EXPECT_NE(partial->pages()[0], creator.pageStack()[0]);
  EXPECT_EQ(partial->pages()[1], creator.pageStack()[1]);
  EXPECT_FALSE(partial->ranToEnd());
  // The box creator keeps its own page as it was.
  EXPECT_EQ(creator.pageStack()[0]->nodes().size(), 2u);
}

// Only pages that may hold unpaired Push or Pop nodes are walked for them; a node that comes
// from outside the box creator, bare or inside a box, counts as such.
TEST(BoxCreator, UnpairedTransformsFromAnySourceBlankThePage) {
  struct Case {
    char const* name;
    std::function<void(hxt::BoxCreator&)> content;
    bool blank;
  };
  auto const push = [] {
    auto node = std::make_shared<hxt::TransformNode>();
    (void)node->initPush(hxt::Transform::createScale(2, 2));
    return node;
  };
  Case const cases[] = {
      {"push made here", [](hxt::BoxCreator& c) { c.pushTransform(hxt::Transform::createScale(2, 2)); }, true},
      {"push and pop made here",
       [](hxt::BoxCreator& c) {
         c.pushTransform(hxt::Transform::createScale(2, 2));
         c.popTransform();
       },
       false},
      {"push from outside", [&](hxt::BoxCreator& c) { c.addNode(push()); }, true},
      {"push inside a box from outside",
       [&](hxt::BoxCreator& c) {
         auto box = std::make_shared<hxt::HBox>();
         box->addNode(push());
         c.addNode(box);
       },
       true},
      {"transform out of line",
       [](hxt::BoxCreator& c) {
         auto node = std::make_shared<hxt::TransformNode>();
         (void)node->initOutOfLineTransform(hxt::Transform::createScale(2, 2));
         c.addNode(node);
       },
       false},
  };
  for (Case const& c : cases) {
    hxt::BoxCreator creator;
    creator.init([](hxc::String const&) {});
    creator.startPage();
    creator.addRule(1, 1);
    c.content(creator);
    creator.endPage();
    auto const partial = creator.collectedPartial(true);
    ASSERT_TRUE(partial) << c.name;
    EXPECT_EQ(partial->pages()[0] != creator.pageStack()[0], c.blank) << c.name;
  }
}

// A run that writes its pages as it ships them: each page reaches the handler once, when the next
// one starts or the run hands over the rest, with the records made after its end; its place in
// the page stack keeps a blank of its size and background, so the partial still counts it.
TEST(BoxCreator, FinishedPageHandlerTakesEachPageOnceItIsFinished) {
  hxt::BoxCreator creator;
  creator.init([](hxc::String const&) {});
  std::vector<std::string> handed;
  creator.setFinishedPageHandler([&](std::shared_ptr<hxt::PageNode> const& page) {
    handed.push_back(describe(*page) + " sync " + std::to_string(page->syncRects().size()));
  });
  creator.setBackground(hxc::Colour(0, 1, 0));
  creator.startPage();
  creator.addRule(1, 1);
  creator.endPage();
  creator.storeSyncRectForCurrentPage(hxt::SyncRect{72, 72, 400, 12, creator.fileIdForPath("/a.tex"), 3});
  EXPECT_TRUE(handed.empty()); // records may still reach the page
  creator.startPage();
  creator.pushTransform(hxt::Transform::createScale(2, 2)); // left unbalanced: drawn as a blank
  creator.addRule(2, 2);
  creator.endPage();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], "Page(595.276x841.89 #00ff00ff)[Rule(1x1 #000000ff)] sync 1");
  EXPECT_EQ(describe(*creator.pageStack()[0]), "Page(595.276x841.89 #00ff00ff)[]");
  creator.handOverFinishedPages();
  creator.handOverFinishedPages(); // nothing is handed twice
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[1], "Page(595.276x841.89 #00ff00ff)[] sync 0");
  auto const partial = creator.collectedPartial(true);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->pages().size(), 2u);
  // A new run hands over its own pages from its first.
  creator.resetForRun(1);
  creator.startPage();
  creator.handOverFinishedPages();
  EXPECT_EQ(handed.size(), 3u);
}

// Regression: a failing native font wrote a line on the error stream for every word set in it.
// Each failing character (per character, font and size) and each failing native font (per size)
// is an internal error of the transcript, once for the life of the box creator, over runs; the
// warning callback hears of a failing font once per font and size (the engine's issue); the
// missing names come back every time so the engine can record them.
TEST(BoxCreator, FailingCharactersAndFontsAreReportedOncePerEngine) {
  ShipOut run;
  std::vector<std::string> warnings;
  run.creator->setWarningCallback([&](hxc::String const& text) { warnings.push_back(text.getStdString()); });
  auto const tiny10 = run.tree.manager->fontWithIdentifier(ManagerTree::identifier("tiny", -1000));
  auto const tiny12 = run.tree.manager->fontWithIdentifier(ManagerTree::identifier("tiny", 12 * hxt::test::kPoint));
  ASSERT_TRUE(tiny10 && tiny12);
  hxt::BoxCreator::MissingFileNames const missing{"tiny.gf", "tiny.k2u"};
  hxc::test::CerrCapture capture;
  for (int runNumber = 0; runNumber < 2; ++runNumber) {
    run.creator->resetForRun(runNumber);
    run.creator->startPage();
    for (char32_t code : {U'A', U'A', U'B'}) {
      EXPECT_EQ(run.creator->addCharacter(code, tiny10, *run.tree.manager), missing);
    }
    EXPECT_EQ(run.creator->addCharacter('A', tiny12, *run.tree.manager), missing);
    for (int word = 0; word < 3; ++word) {
      EXPECT_EQ(run.creator->addCharacters({'A', 'B'}, hxc::Size(7.5, 5), tiny10, *run.tree.outputFonts, std::nullopt),
                missing);
    }
    run.creator->endPage();
    EXPECT_EQ(describe(*run.creator->pageStack()[0]), "Page(595.276x841.89 #ffffffff)[]");
  }
  // In the transcript one line per character, font and size (the size in big points, truncated),
  // as the native font's line has it.
  EXPECT_EQ(run.log, (std::vector<std::string>{kPrefix + "Could not create character 65 in font tiny at size 9",
                                               kPrefix + "Could not create character 66 in font tiny at size 9",
                                               kPrefix + "Could not create character 65 in font tiny at size 11",
                                               kPrefix + "Failing creating text in native font tiny at size 9"}));
  // One warning per font and size, not per character, with the size as TeX prints it.
  std::string const cannot = " cannot be drawn (its outline font was not found): character 65 and the font's "
                             "other characters are left out";
  EXPECT_EQ(warnings, (std::vector<std::string>{"Font tiny at 10.0pt" + cannot, "Font tiny at 12.0pt" + cannot}));
  std::string const text = capture.text();
  std::string const line = "TypesetFontManager::_nodeForCharacter: could not find font: tiny\n";
  auto const first = text.find(line);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
}

class RecordingSink : public hxt::BoxCreatorLogSink {
public:
  void writeTexLogLine(hxc::String const& line) override { lines.push_back(line.getStdString()); }
  std::vector<std::string> lines;
};

TEST(BoxCreator, LogSinkReceivesInternalErrorsWhileItLives) {
  auto sink = std::make_shared<RecordingSink>();
  hxt::BoxCreator creator;
  creator.init(std::weak_ptr<hxt::BoxCreatorLogSink>(sink));
  creator.internalError("one");
  EXPECT_EQ(sink->lines, (std::vector<std::string>{kPrefix + "one"}));
  sink.reset();
  hxc::test::CerrCapture capture;
  creator.internalError("two");
  EXPECT_EQ(capture.text(), kPrefix + "two\n");
}

} // namespace
