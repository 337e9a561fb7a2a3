// Tests of the token list display: macros with parameters and their meaning, the character
// limit with "\ETC.", damaged lists, the break marks of the error context, marks cut at the
// longest line, and the glue printers.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/tex/engine/EngineStackSupport.h"
#include "tests/tex/engine/MemoryTestSupport.h"
#include "tests/tex/engine/PrintingTestSupport.h"
#include "tex/host/HXTexCore.h"

namespace {

using hxt::HXTexCore;

class Display : public ::testing::Test {
protected:
  void SetUp() override { hxt::test::setUpInitexMemory(core); }

  template <typename F>
  std::string printed(F&& f) {
    std::size_t const before = logging.log().size();
    f();
    return logging.log().substr(before);
  }

  // A token list with a reference count node in front, as macros and marks are stored.
  int32_t tokenList(std::initializer_list<int32_t> tokens) {
    int32_t const head = core.get_avail();
    core.token_ref_count(head) = 0;
    int32_t tail = head;
    for (int32_t token : tokens) {
      int32_t const p = core.get_avail();
      core.info(p) = token;
      core.link(tail) = p;
      tail = p;
    }
    core.link(tail) = hxt::null;
    return head;
  }
  static int32_t letter(char c) { return hxt::letter_token + c; }
  static int32_t param(int32_t n) { return hxt::out_param_token + n; }

  // \a#1#2{x#2y#1\foo}, with \foo a control sequence of the hash.
  int32_t twoParameterMacro(bool isProtected) {
    int32_t const foo = hxt::hash_base + 5;
    core.text(foo) = core.insertStringIntoStringPool(hxc::String("foo"), std::nullopt);
    int32_t const list = tokenList({hxt::match_token + '#', hxt::match_token + '#',
                                    hxt::end_match_token, letter('x'), param(2), letter('y'),
                                    param(1), hxt::cs_token_flag + foo});
    if (isProtected) {
      int32_t const marker = core.get_avail();
      core.info(marker) = hxt::protected_token;
      core.link(marker) = core.link(list);
      core.link(list) = marker;
    }
    return list;
  }

  hxt::test::LoggingCore logging{false};
  HXTexCore& core = *logging.core;
};

TEST_F(Display, TokenShowPrintsParametersArrowAndBody) {
  int32_t const macro = twoParameterMacro(false);
  EXPECT_EQ(printed([&] { core.token_show(macro); }), "#1#2->x#2y#1\\foo ");
  // A macro parameter character in the body is doubled, as the definition had it.
  int32_t const doubled = tokenList({hxt::end_match_token, hxt::mac_param * 0x200000 + '#'});
  EXPECT_EQ(printed([&] { core.token_show(doubled); }), "->##");
  EXPECT_EQ(printed([&] { core.token_show(hxt::null); }), "");
}

TEST_F(Display, PrintMeaningOfMacrosAndPrimitivesMatchesTeX) {
  // pdftex -ini -etex: \protected\long\outer\def\a#1#2{x#2y#1}\show\a gives these lines.
  core.st().cur_cmd = hxt::long_outer_call;
  core.st().cur_chr = twoParameterMacro(true);
  EXPECT_EQ(printed([&] { core.print_meaning(); }),
            "\\protected\\long\\outer macro:\n#1#2->x#2y#1\\foo ");
  core.st().cur_cmd = hxt::call;
  core.st().cur_chr = twoParameterMacro(false);
  EXPECT_EQ(printed([&] { core.print_meaning(); }), "macro:\n#1#2->x#2y#1\\foo ");
  core.st().cur_cmd = hxt::hskip;
  core.st().cur_chr = hxt::fil_code;
  EXPECT_EQ(printed([&] { core.print_meaning(); }), "\\hfil");
  core.st().cur_cmd = hxt::char_given;
  core.st().cur_chr = 255;
  EXPECT_EQ(printed([&] { core.print_meaning(); }), "\\char\"FF");
}

TEST_F(Display, PrintMeaningOfMarksShowsTheCurrentTextOfClassZeroOnly) {
  core.st().cur_mark[hxt::bot_mark_code] = tokenList({letter('m')});
  core.st().cur_cmd = hxt::top_bot_mark;
  core.st().cur_chr = hxt::bot_mark_code;
  EXPECT_EQ(printed([&] { core.print_meaning(); }), "\\botmark:\nm");
  core.st().cur_chr = hxt::marks_code + hxt::bot_mark_code;
  EXPECT_EQ(printed([&] { core.print_meaning(); }), "\\botmarks");
}

TEST_F(Display, ShowTokenListStopsAtTheLimitWithEtc) {
  int32_t const list = tokenList({letter('a'), letter('b'), letter('c'), letter('d')});
  EXPECT_EQ(printed([&] { core.show_token_list(core.link(list), hxt::null, 2); }), "ab\\ETC.");
  EXPECT_EQ(printed([&] { core.show_token_list(core.link(list), hxt::null, 4); }), "abcd");
  EXPECT_EQ(core.st().tally, 4);
}

TEST_F(Display, ShowTokenListSetsTheErrorContextBreak) {
  int32_t const list = tokenList({letter('a'), letter('b'), letter('c')});
  int32_t const third = core.link(core.link(core.link(list)));
  EXPECT_EQ(printed([&] { core.show_token_list(core.link(list), third, 100); }), "abc");
  EXPECT_EQ(core.st().first_count, 2);
  EXPECT_EQ(core.st().trick_count, hxt::error_line); // 2 + 30 is below error_line
}

TEST_F(Display, DamagedListsPrintTheMarkersAndStop) {
  // An out-parameter above 9 cannot come from a definition: "!" ends the display.
  int32_t const bad = tokenList({letter('a'), param(10), letter('b')});
  EXPECT_EQ(printed([&] { core.token_show(bad); }), "a#!");
  // A pointer outside the single-word area is no token.
  int32_t const clobbered = tokenList({letter('a')});
  core.link(core.link(clobbered)) = 5;
  EXPECT_EQ(printed([&] { core.token_show(clobbered); }), "a\\CLOBBERED.");
  // Commands that never appear in token lists, and negative tokens.
  int32_t const odd = tokenList({hxt::endv * 0x200000, -1, letter('z')});
  EXPECT_EQ(printed([&] { core.token_show(odd); }), "\\BAD.\\BAD.z");
  EXPECT_EQ(printed([&] { core.print_mark(5); }), "{\\CLOBBERED.}");
}

TEST_F(Display, PrintMarkCutsTextAtTheLongestLine) {
  int32_t const head = core.get_avail();
  int32_t tail = head;
  for (int i = 0; i < 2100; ++i) {
    int32_t const p = core.get_avail();
    core.info(p) = letter('x');
    core.link(tail) = p;
    tail = p;
  }
  core.link(tail) = hxt::null;
  core.print_ln();
  std::string const text = printed([&] { core.print_mark(head); });
  EXPECT_EQ(text, "{" + std::string(2038, 'x') + "\\ETC.}");
}

TEST_F(Display, GluePrintersShowOrdersUnitsAndFoul) {
  int32_t const pt = core.builtin(HXTexCore::BuiltinString{hxt::kStrPt});
  EXPECT_EQ(printed([&] { core.print_glue(65536, hxt::normal, pt); }), "1.0pt");
  EXPECT_EQ(printed([&] { core.print_glue(65536, hxt::fil, pt); }), "1.0fil");
  EXPECT_EQ(printed([&] { core.print_glue(-32768, hxt::filll, 0); }), "-0.5filll");
  EXPECT_EQ(printed([&] { core.print_glue(0, 4, pt); }), "0.0foul");
  EXPECT_EQ(printed([&] { core.print_glue(0, -1, 0); }), "0.0foul");
  EXPECT_EQ(printed([&] { core.print_spec(hxt::fil_glue, pt); }), "0.0pt plus 1.0fil");
  EXPECT_EQ(printed([&] { core.print_spec(hxt::fil_neg_glue, 0); }), "0.0 plus -1.0fil");
  EXPECT_EQ(printed([&] { core.print_spec(hxt::ss_glue, 0); }), "0.0 plus 1.0fil minus 1.0fil");
  EXPECT_EQ(printed([&] { core.print_spec(-1, pt); }), "*");
  EXPECT_EQ(printed([&] { core.print_rule_dimen(-010000000000); }), "*");
  EXPECT_EQ(printed([&] { core.print_rule_dimen(65536 * 3); }), "3.0");
}

// The boxes of pdftex -ini -etex with \showboxdepth=10 \showboxbreadth=100:
// \setbox0\hbox to 10pt{\vrule width 1pt\kern2pt\penalty5\hskip 0pt plus 1fil
// \hskip 0pt plus 1fil minus 2pt}\showbox0 prints these lines.
TEST_F(Display, ShowBoxPrintsBoxesRulesKernsPenaltiesAndGlueAsTeX) {
  core.show_box_depth() = 10;
  core.show_box_breadth() = 100;
  int32_t const rule = core.new_rule();
  core.width(rule) = 65536;
  int32_t const kern = core.new_kern(2 * 65536);
  core.subtype(kern) = hxt::explicit_kern;
  int32_t const penalty = core.new_penalty(5);
  int32_t const fil = core.new_glue(hxt::fil_glue);
  int32_t const spec = core.new_spec(hxt::fil_glue);
  core.shrink(spec) = 2 * 65536;
  int32_t const filMinus = core.new_glue(spec);
  core.link(rule) = kern;
  core.link(kern) = penalty;
  core.link(penalty) = fil;
  core.link(fil) = filMinus;
  int32_t const box = core.new_null_box();
  core.width(box) = 10 * 65536;
  core.list_ptr(box) = rule;
  core.glue_sign(box) = hxt::stretching;
  core.glue_order(box) = hxt::fil;
  core.glue_set(box) = 3.5f;
  EXPECT_EQ(printed([&] { core.show_box(box); }),
            "\n\\hbox(0.0+0.0)x10.0, glue set 3.5fil\n"
            ".\\rule(*+*)x1.0\n"
            ".\\kern 2.0\n"
            ".\\penalty 5\n"
            ".\\glue 0.0 plus 1.0fil\n"
            ".\\glue 0.0 plus 1.0fil minus 2.0\n");
  // A huge stretch ratio is shown as the bound; a shrinking box shows "- ".
  core.link(rule) = hxt::null;
  core.glue_set(box) = 30000.5f;
  EXPECT_EQ(printed([&] { core.show_box(box); }),
            "\n\\hbox(0.0+0.0)x10.0, glue set >20000.0fil\n.\\rule(*+*)x1.0\n");
  core.glue_sign(box) = hxt::shrinking;
  core.glue_order(box) = hxt::normal;
  core.glue_set(box) = 1.0f;
  EXPECT_EQ(printed([&] { core.show_box(box); }),
            "\n\\hbox(0.0+0.0)x10.0, glue set - 1.0\n.\\rule(*+*)x1.0\n");
  // The string being built (the nesting prefix) is left as it was.
  EXPECT_EQ(core.cur_length(), 0);
}

// \showboxbreadth=0 shows five nodes and "etc."; \showboxdepth=0 and -1 cut the box short.
TEST_F(Display, ShowBoxHonoursBreadthAndDepthLimits) {
  int32_t const box = core.new_null_box();
  core.type(box) = hxt::vlist_node;
  int32_t* tail = &core.list_ptr(box);
  for (int32_t k = 1; k <= 7; ++k) {
    int32_t const kern = core.new_kern(k * 65536);
    core.subtype(kern) = hxt::explicit_kern;
    *tail = kern;
    tail = &core.link(kern);
  }
  core.height(box) = 28 * 65536;
  core.show_box_breadth() = 0;
  core.show_box_depth() = 10;
  EXPECT_EQ(printed([&] { core.show_box(box); }),
            "\n\\vbox(28.0+0.0)x0.0\n.\\kern 1.0\n.\\kern 2.0\n.\\kern 3.0\n"
            ".\\kern 4.0\n.\\kern 5.0\n.etc.\n");
  core.show_box_depth() = 0;
  EXPECT_EQ(printed([&] { core.show_box(box); }), "\n\\vbox(28.0+0.0)x0.0 []\n");
  core.show_box_depth() = -1;
  EXPECT_EQ(printed([&] { core.show_box(box); }), " []\n");
}

// Regression: the display recursed once per level of nesting (show_node_list through each box,
// leaders, insertion and noad field), so \showbox of a box nested deeply enough ended the
// process. Boxes nested 10,000 deep, each holding its inner box and a kern, are shown whole on a
// stack of 256 KiB, where the recursion ran out some thousand levels down. Nothing is written
// (the prefixes make some 50 million characters), but every character is counted: each box's
// line is its prefix of dots and "\hbox(0.0+0.0)x0.0", each kern's its prefix and "\kern0.0".
TEST_F(Display, NestingDeeperThanTheStackAllowsForRecursionIsShownWhole) {
  constexpr int64_t kLevels = 10000;
  int32_t inner = hxt::null;
  for (int64_t level = 0; level < kLevels; ++level) {
    int32_t const box = core.new_null_box();
    core.list_ptr(box) = inner;
    if (inner != hxt::null) {
      core.link(inner) = core.new_kern(0);
    }
    inner = box;
  }
  core.show_box_depth() = 2 * kLevels;
  core.show_box_breadth() = 10;
  int64_t printed = -1;
  hxt::test::runOnEngineStack(
      [&] {
        core.st().selector = hxt::no_print;
        core.st().tally = 0;
        core.show_box(inner);
        printed = core.st().tally;
        core.st().selector = hxt::term_and_log;
      },
      256 * 1024);
  int64_t const boxLines = kLevels * 18 + kLevels * (kLevels - 1) / 2;
  int64_t const kernLines = (kLevels - 1) * 8 + kLevels * (kLevels - 1) / 2;
  EXPECT_EQ(printed, boxLines + kernLines);
  EXPECT_EQ(core.cur_length(), 0);
}

TEST_F(Display, ShortDisplayAbbreviatesNodes) {
  int32_t const rule = core.new_rule();
  int32_t const glue = core.new_glue(hxt::fil_glue);
  int32_t const zero = core.new_glue(hxt::zero_glue);
  int32_t const math = core.new_math(0, hxt::before);
  int32_t const box = core.new_null_box();
  core.link(rule) = glue;
  core.link(glue) = zero;
  core.link(zero) = math;
  core.link(math) = box;
  EXPECT_EQ(printed([&] { core.short_display(rule); }), "| $[]");
}

// A word in all its readings, as the debugging dialogue prints it: integer, scaled value and glue
// ratio (times 65536, rounded), then the left halfword and its quarterwords, the right halfword,
// the four quarterwords.
TEST_F(Display, PrintWordShowsEveryReadingOfTheWord) {
  struct Case {
    char const* name;
    void (*fill)(hxt::memory_word&);
    char const* printed;
  };
  Case const cases[] = {
      {"zero", [](hxt::memory_word& w) { w.bits = 0; }, "0 0.0 0.0\n0=0:0;0 0:0:0:0"},
      {"a node's first word", [](hxt::memory_word& w) {
         w.bits = 0;
         w.hh.rh = 65536;
         w.hh.b0 = 1;
         w.hh.b1 = 2;
       }, "65536 1.0 0.0\n131073=1:2;65536 0:1:1:2"},
      {"a glue ratio", [](hxt::memory_word& w) { w.glue = 1.5; }, "0 0.0 1.5\n1073217536=0:16376;0 0:0:0:16376"},
      {"a negative scaled value", [](hxt::memory_word& w) {
         w.bits = 0;
         w.sc = -98304;
       }, "-98304 -1.5 0.0\n0=0:0;-98304 -32768:-2:0:0"},
  };
  for (Case const& c : cases) {
    hxt::memory_word w{};
    c.fill(w);
    EXPECT_EQ(printed([&] { core.print_word(w); }), c.printed) << c.name;
  }
}

} // namespace
