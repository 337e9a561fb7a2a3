// Tests of the colour specials on a page open in the box creator: pushes and pops of the colour
// stack, the page background, the colour words, and malformed specials reported and skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/Colour.h"
#include "tests/tex/engine/SpecialsTestSupport.h"
#include "tex/nodes/ColourStack.h"
#include "tex/pgf/PGFContextStack.h"
#include "tex/pgf/PGFInterpreter.h"

namespace {

using hxt::test::SpecialsBench;

std::string const kColourError = std::string("ZendriTeX internalError: ") +
                                 "NHXTexCore::interpretColour: failed to parse presumed colour extension string: ";

hxc::Colour const kBlack(0.0, 0.0, 0.0, 1.0);

TEST(ColourSpecials, PushesTheColourTheWordsName) {
  struct Case {
    std::string special;
    hxc::Colour pushed;
    bool reported; // the words gave no colour: the current colour is pushed again
  };
  Case const cases[] = {
      {"hxtexcolourpush rgb 1 0 0", hxc::Colour(1, 0, 0), false},
      {"hxtexcolourpush rgb 1 0 0 0.5", hxc::Colour(1, 0, 0), false},
      {"hxtexcolourpush rgb 2 -1 0", hxc::Colour(2, -1, 0), false}, // not clamped
      {"hxtexcolourpush  rgb\t0.2 x 1", hxc::Colour(0.2, 0, 1), false},
      {"hxtexcolourpush cmyk 0 1 1 0", hxc::Colour::CMYK(0, 1, 1, 0), false},
      {"hxtexcolourpush gray 0.25", hxc::Colour(0.25), false},
      {"hxtexcolourpush Red", hxc::Colour::CMYK(0, 1, 1, 0), false},
      {"hxtexcolourpush RED", hxc::Colour::CMYK(0, 1, 1, 0), false},
      {"hxtexcolourpush red", hxc::Colour::CMYK(0, 1, 1, 0), false},
      {"hxtexcolourpush Gray", hxc::Colour(0.5), false},
      {"hxtexcolourpush White", hxc::Colour(1.0), false},
      {"hxtexcolourpush gray", kBlack, true},
      {"hxtexcolourpush rgb 1 0", kBlack, true},
      {"hxtexcolourpush cmyk 1 1 1", kBlack, true},
      {"hxtexcolourpush rgb nan 0 0", kBlack, true},
      {"hxtexcolourpush nosuchcolour", kBlack, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.special);
    SpecialsBench bench;
    bench.special(c.special);
    std::vector<hxc::Colour> const& stack = bench.box->colourStack().colours();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack.back(), c.pushed);
    EXPECT_EQ(bench.errors, c.reported ? std::vector<std::string>{kColourError + c.special}
                                       : std::vector<std::string>{});
    // The colour of a rule added now.
    EXPECT_EQ(bench.box->currentColour(), c.pushed);
  }
}

// The PGF interpreter draws in the colour last pushed (a pop leaves it there).
hxc::Colour pgfFill(SpecialsBench const& bench) {
  hxt::PGFContextFrame const* frame = bench.core->_pgfInterpreter->contextStack().frames().empty()
                                          ? nullptr
                                          : &bench.core->_pgfInterpreter->contextStack().frames().back();
  return frame && frame->fillSet ? frame->fillColour.colour() : hxc::Colour();
}

TEST(ColourSpecials, PopReturnsToTheColourBeforeAndNeverTakesTheBase) {
  SpecialsBench bench;
  bench.special("hxtexcolourpush rgb 1 0 0");
  EXPECT_EQ(pgfFill(bench), hxc::Colour(1, 0, 0));
  bench.special("hxtexcolourpush blue");
  bench.special("hxtexcolourpush nosuchcolour"); // the PGF colour stays
  EXPECT_EQ(pgfFill(bench), hxc::Colour::CMYK(1, 1, 0, 0));
  bench.special("hxtexcolourpop");
  bench.special("hxtexcolourpop");
  EXPECT_EQ(bench.box->currentColour(), hxc::Colour(1, 0, 0));
  EXPECT_EQ(pgfFill(bench), hxc::Colour::CMYK(1, 1, 0, 0));
  bench.errors.clear();
  bench.special("hxtexcolourpop and words");
  EXPECT_EQ(bench.box->currentColour(), kBlack);
  EXPECT_TRUE(bench.errors.empty());
  // A pop more than was pushed: the run's black base entry stays, and the document is warned.
  bench.special("hxtexcolourpop");
  EXPECT_EQ(bench.box->colourStack().colours(), std::vector<hxc::Colour>{kBlack});
  EXPECT_TRUE(bench.errors.empty());
  ASSERT_EQ(bench.core->_issues.size(), 1u);
  EXPECT_EQ(bench.core->_issues[0]->type(), hxt::kWarning);
}

// An unbalanced \special{hxtexcolourpop} is the document's: a warning of the transcript and an
// issue at the line where its box was made. It was an internal error ("ZendriTeX
// internalError: ..."), which reads as the program's fault, with no place.
TEST(ColourSpecials, APopOfNothingIsAWarningAtTheDocumentsLine) {
  hxt::test::EngineRunner runner;
  hxt::test::EngineRunner::Outcome const outcome =
      runner.run("\\catcode`\\{=1 \\catcode`\\}=2\n\n\\shipout\\hbox{\\special{hxtexcolourpop}}\n\\end\n");
  std::string const text = "\\special{hxtexcolourpop} without a matching hxtexcolourpush, ignored";
  EXPECT_NE(outcome.log.find("\nZendriTeX warning: " + text + ", on input line 3\n"), std::string::npos) << outcome.log;
  EXPECT_EQ(outcome.log.find("internalError"), std::string::npos) << outcome.log;
  ASSERT_EQ(outcome.result->issues.size(), 1u) << outcome.log;
  EXPECT_EQ(outcome.result->issues[0]->type(), hxt::kWarning);
  EXPECT_EQ(outcome.result->issues[0]->text().getStdString(), text);
  EXPECT_EQ(outcome.result->issues[0]->line(), 3);
  EXPECT_NE(outcome.result->issues[0]->file().length(), 0u);
}

TEST(ColourSpecials, MalformedColourSpecialsChangeNothing) {
  for (std::string const special : {"hxtexcolourpush", "hxtexcolourpush   ", "hxtexcolour", "hxtexcolourfoo rgb 1 0 0",
                                    "hxtexcoloursetbackground", "hxtexcoloursetbackground rgb 1",
                                    "hxtexcoloursetbackground nosuchcolour"}) {
    SCOPED_TRACE(special);
    SpecialsBench bench;
    bench.special(special);
    EXPECT_EQ(bench.box->colourStack().colours(), std::vector<hxc::Colour>{kBlack});
    EXPECT_TRUE(bench.box->colourStack().backgroundClear());
    EXPECT_EQ(bench.errors, std::vector<std::string>{kColourError + special});
  }
}

TEST(ColourSpecials, TheBackgroundColoursThisPageAndTheFollowingOnes) {
  SpecialsBench bench;
  bench.special("hxtexcoloursetbackground cmyk 0 0 0 0.1");
  hxc::Colour const grey = hxc::Colour::CMYK(0, 0, 0, 0.1);
  EXPECT_EQ(bench.page().backgroundColour(), grey);
  bench.box->endPage();
  bench.box->startPage();
  EXPECT_EQ(bench.page().backgroundColour(), grey);
  bench.special("hxtexcolourclearbackground");
  EXPECT_TRUE(bench.box->colourStack().backgroundClear());
  EXPECT_EQ(bench.page().backgroundColour(), hxc::Colour(1, 1, 1, 1));
  EXPECT_TRUE(bench.errors.empty());
}

TEST(ColourSpecials, ColourWordsNeedEnoughNumbersAndNeverLookUpAModelWord) {
  SpecialsBench bench;
  struct Case {
    std::vector<hxc::String> words;
    bool found;
  };
  Case const cases[] = {
      {{"rgb", "0", "0", "1"}, true}, {{"rgb"}, false},     {{"cmyk", "0", "0", "0", "0"}, true},
      {{"cmyk"}, false},              {{"gray", "1"}, true}, {{"gray"}, false},
      {{"GRAY"}, true},               {{"Rgb"}, false},      {{}, false},
  };
  for (Case const& c : cases) {
    bool found = !c.found;
    (void)bench.core->colourFromTexCommands(c.words, found);
    EXPECT_EQ(found, c.found) << (c.words.empty() ? std::string("<none>") : c.words[0].getStdString());
  }
}

} // namespace
