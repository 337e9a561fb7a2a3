// Tests of the expansion step: \csname in both character modes, \expandafter, \noexpand,
// \unless, marks, the token getters, what expand keeps for the scanners, and the errors of
// expansion (texts as pdfTeX writes them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/engine/ExpansionTestSupport.h"

namespace {

using hxt::test::ExpansionCore;

TEST(Expansion, CsnameFindsOrMakesControlSequencesInBothModes) {
  for (bool unicode : {false, true}) {
    ExpansionCore t(unicode);
    t.core->cat_code(0x41) = hxt::letter;
    if (unicode) {
      t.core->cat_code(0x100) = hxt::letter;
    }
    struct Case {
      char const* text;
      int32_t cs;
    };
    std::vector<Case> cases = {
        {"\\csname\\endcsname", hxt::null_cs},
        {"\\csname A\\endcsname", hxt::single_base + 'A'},
        {"\\csname zzz\\endcsname", t.csNamed("zzz")},
    };
    if (unicode) {
      cases.push_back({"\\csname \xC4\x80\\endcsname", hxt::single_base + 0x100});
    }
    for (Case const& c : cases) {
      t.pushInputText(c.text);
      t.core->get_x_token();
      EXPECT_EQ(t.st().cur_cs, c.cs) << c.text;
      // An undefined name now means \relax, the primitive's own chr included, so \ifx finds
      // the two equal.
      EXPECT_EQ(t.st().cur_cmd, hxt::relax) << c.text;
      EXPECT_EQ(t.st().cur_chr, t.core->illegalCharacterCode()) << c.text;
      EXPECT_EQ(t.core->equiv(t.csNamed("relax")), t.core->illegalCharacterCode());
      t.closeFileLevel();
    }
  }
}

TEST(Expansion, ExpandafterAndNoexpandActOnTheRightTokens) {
  for (bool unicode : {false, true}) {
    ExpansionCore t(unicode);
    int32_t const a = t.define("a", "{A}");
    t.define("b", "#1{[#1]}");
    EXPECT_EQ(t.expandText("\\expandafter\\b\\a"), "[A]");
    EXPECT_EQ(t.expandText("\\expandafter\\b x"), "[x]");

    // \noexpand puts the dont_expand marker in front of a control sequence only.
    t.pushInputText("\\noexpand\\a\\noexpand x\\END");
    t.core->get_next();
    t.core->expand();
    EXPECT_EQ(t.core->info(t.core->start()), hxt::cs_token_flag + hxt::frozen_dont_expand);
    EXPECT_EQ(t.core->info(t.core->link(t.core->start())), hxt::cs_token_flag + a);
    t.core->get_x_token();
    EXPECT_EQ(t.st().cur_cmd, hxt::relax);
    EXPECT_EQ(t.st().cur_chr, unicode ? 65537 : 257);
    EXPECT_EQ(t.st().cur_tok, hxt::cs_token_flag + a);
    EXPECT_EQ(t.expandToEnd(), "x");
  }
}

TEST(Expansion, ErrorsAreReportedInTeXsWords) {
  struct Case {
    char const* text;
    char const* message;
    char const* after; // what is read after the error, up to \END
  };
  std::vector<Case> const cases = {
      {"\\csname ab\\relax", "! Missing \\endcsname inserted.\n<to be read again> \n", "\\ab \\relax "},
      {"\\unless x", "! You can't use `\\unless' before `the letter x'.", "x"},
      {"\\undefinedcs y", "! Undefined control sequence.", "y"},
      {"\\fi y", "! Extra \\fi.", "y"},
      {"\\or y", "! Extra \\or.", "y"},
      // An error inside a pseudo file names its line, as for a file.
      {"\\scantokens{\\fi}y", "! Extra \\fi.\nl.1 \\fi", "y"},
  };
  for (Case const& c : cases) {
    ExpansionCore t;
    t.core->cat_code('x') = hxt::letter;
    t.logSinceMark();
    EXPECT_EQ(t.expandText(c.text), c.after) << c.text;
    std::string const log = t.logSinceMark();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

TEST(Expansion, UnlessNegatesConditionalsButNotIfcase) {
  ExpansionCore t;
  EXPECT_EQ(t.expandText("\\unless\\iftrue a\\else b\\fi"), "b");
  EXPECT_EQ(t.expandText("\\unless\\ifx aa y\\else n\\fi"), "n");
  t.logSinceMark();
  EXPECT_EQ(t.expandText("\\unless\\ifcase 1 a\\or b\\fi"), "b");
  EXPECT_NE(t.logSinceMark().find("! You can't use `\\unless' before `\\ifcase'."),
            std::string::npos);
}

TEST(Expansion, MarksInsertTheTextOfTheirClass) {
  ExpansionCore t;
  int32_t const list = t.core->get_avail();
  t.core->token_ref_count(list) = 0;
  t.core->link(list) = t.core->get_avail();
  t.core->info(t.core->link(list)) = (hxt::letter << 21) + 'm';
  t.st().cur_mark[0] = list;
  EXPECT_EQ(t.expandText("\\topmark."), "m.");
  EXPECT_EQ(t.expandText("\\topmarks0."), "m.");
  EXPECT_EQ(t.expandText("\\firstmark."), ".");
  // A class that was never used has no marks.
  EXPECT_EQ(t.expandText("\\topmarks5."), ".");
}

TEST(Expansion, ExpandKeepsTheScannersValues) {
  ExpansionCore t;
  t.define("a", "{x}");
  for (char const* text : {"\\a", "\\csname a\\endcsname", "\\expandafter\\a\\a"}) {
    t.pushInputText(text);
    t.core->get_next();
    t.st().cur_val = 77;
    t.st().cur_val_level = hxt::glue_val;
    t.st().radix = 16;
    t.st().cur_order = hxt::fill;
    t.core->link(hxt::backup_head) = 12345;
    t.core->expand();
    EXPECT_EQ(t.st().cur_val, 77) << text;
    EXPECT_EQ(t.st().cur_val_level, hxt::glue_val) << text;
    EXPECT_EQ(t.st().radix, 16) << text;
    EXPECT_EQ(t.st().cur_order, hxt::fill) << text;
    EXPECT_EQ(t.core->link(hxt::backup_head), 12345) << text;
    t.core->link(hxt::backup_head) = 0;
    t.closeFileLevel();
  }
}

TEST(Expansion, TokenGettersStopWhereTheyShould) {
  ExpansionCore t;
  int32_t const p = t.define("p", "{P}", hxt::call, true);
  t.define("a", "{A}");

  // get_x_token hands out endv for the end of a template without reading further.
  int32_t const list = t.core->get_avail();
  t.core->info(list) = hxt::cs_token_flag + hxt::frozen_end_template;
  t.core->link(list) = t.core->get_avail();
  t.core->info(t.core->link(list)) = (hxt::letter << 21) + 'z';
  t.core->ins_list(list);
  t.core->get_x_token();
  EXPECT_EQ(t.st().cur_cmd, hxt::endv);
  EXPECT_EQ(t.st().cur_cs, hxt::frozen_endv);
  EXPECT_EQ(t.st().cur_tok, 33765511);
  t.core->get_x_token();
  EXPECT_EQ(t.st().cur_tok, (hxt::letter << 21) + 'z');

  // get_x_or_protected expands \a but stops at the \protected \p.
  t.pushInputText("\\a\\p");
  t.core->get_x_or_protected();
  EXPECT_EQ(t.st().cur_tok, (hxt::letter << 21) + 'A');
  t.core->get_x_or_protected();
  EXPECT_EQ(t.st().cur_cmd, hxt::call);
  EXPECT_EQ(t.st().cur_cs, p);
}

} // namespace
