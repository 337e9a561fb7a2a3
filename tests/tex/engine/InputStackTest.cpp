// Tests of the input levels: the self-expansion guard of macro calls, the limits of the input
// stack and of text levels, the synchronisation file id carried by levels, backing tokens up,
// the inserted \relax, and the \outer check's recovery (texts as pdfTeX writes them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/engine/InputTestSupport.h"

namespace {

using hxt::test::InputCore;

constexpr int32_t inputStackLetterTok(char c) { return (hxt::letter << 21) + c; }
constexpr int32_t inputStackOtherTok(char c) { return (hxt::other_char << 21) + c; }


// The guard looks at the body of a call made from the end of that same body: only a body of
// letters and other characters ending in the macro itself, with no parameter text, loops.
// Regression: bodies that merely began with the macro (babel's package hooks, made by adding to
// themselves) stopped the run with a fatal error as soon as they were expanded once.
TEST(InputStack, CheckNewTokenListCatchesOnlyBodiesThatEndInTheirOwnCall) {
  InputCore t;
  int32_t const a = t.csNamed("a");
  int32_t const b = t.csNamed("b");
  int32_t const aTok = hxt::cs_token_flag + a;
  int32_t const bTok = hxt::cs_token_flag + b;
  struct Case {
    char const* definition;
    std::vector<int32_t> tokens;
    bool passes;
  };
  std::vector<Case> const cases = {
      {"\\def\\a{\\a}", {hxt::end_match_token, aTok}, false},
      {"\\def\\a{xy\\a}", {hxt::end_match_token, inputStackLetterTok('x'), inputStackOtherTok('y'), aTok}, false},
      {"\\def\\a{\\a x}", {hxt::end_match_token, aTok, inputStackLetterTok('x')}, true},
      {"\\def\\a x{\\a}", {inputStackLetterTok('x'), hxt::end_match_token, aTok}, true},
      {"\\def\\a{ \\a}", {hxt::end_match_token, hxt::space_token, aTok}, true},
      {"\\def\\a#1{\\a}", {hxt::match_token + 1, hxt::end_match_token, aTok}, true},
      {"\\def\\a{\\b\\a}", {hxt::end_match_token, bTok, aTok}, true},
      {"\\def\\a{xy}", {hxt::end_match_token, inputStackLetterTok('x'), inputStackLetterTok('y')}, true},
      {"\\def\\a{{\\a}}", {hxt::end_match_token, hxt::left_brace_token + '{', aTok}, true},
  };
  for (Case const& c : cases) {
    int32_t const ref = t.makeList(c.tokens);
    // The call as it comes from the end of \a's own body.
    t.core->push_input();
    t.core->state() = hxt::token_list;
    t.core->token_type() = hxt::macro;
    t.core->name() = a;
    t.core->start() = ref;
    t.core->loc() = hxt::null;
    EXPECT_EQ(t.core->checkNewTokenList(ref, a), c.passes) << c.definition;
    // Called from anywhere else, no body loops.
    t.core->name() = b;
    EXPECT_TRUE(t.core->checkNewTokenList(ref, a)) << c.definition;
    t.core->pop_input();
  }
}

// \tracingmacros > 1 shows every token-list parameter, mark and write text as it starts (as
// pdfTeX writes "\everyeof->\relax "); macros and lower types are not shown.
TEST(InputStack, TracingMacrosShowsTokenListsAsTheyStart) {
  struct Case {
    int16_t type;
    int32_t tracing;
    char const* shown;
  };
  std::vector<Case> const cases = {
      {hxt::every_par_text, 2, "\\everypar->x\n"}, {hxt::every_eof_text, 2, "\\everyeof->x\n"},
      {hxt::output_text, 2, "\\output->x\n"},     {hxt::mark_text, 2, "\\mark->x\n"},
      {hxt::write_text, 2, "\\write->x\n"},       {hxt::every_cr_text, 2, "\\everycr->x\n"},
      {hxt::every_par_text, 1, ""},                {hxt::macro, 2, ""},
  };
  for (Case const& c : cases) {
    InputCore t;
    t.core->tracing_macros() = c.tracing;
    t.core->begin_token_list(t.makeList({inputStackLetterTok('x')}), c.type);
    EXPECT_EQ(t.log(), c.shown) << c.type;
  }
}

TEST(InputStack, HundredTextLevelsOpenAndTheNextOverflows) {
  InputCore t;
  for (int i = 1; i <= 100; ++i) {
    t.core->begin_file_reading();
    t.core->name() = 18; // any text level that is not a file
  }
  EXPECT_EQ(t.st().in_open, 100);
  EXPECT_EQ(t.exitCodeOf([&] { t.core->begin_file_reading(); }), 1);
  EXPECT_NE(t.log().find("! TeX capacity exceeded, sorry [text input levels=100]."),
            std::string::npos)
      << t.log();
}

TEST(InputStack, InputStackOverflowsAtItsLimit) {
  InputCore t;
  int32_t const list = t.makeList({inputStackLetterTok('x')});
  int code = t.exitCodeOf([&] {
    for (int i = 0; i < 100001; ++i) {
      t.core->begin_token_list(list, hxt::backed_up);
    }
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(t.st().input_ptr, 100000);
  EXPECT_NE(t.log().find("! TeX capacity exceeded, sorry [input stack size=100000]."),
            std::string::npos);
}

// Regression: ending one level more than was started popped below the stack's start and
// corrupted the heap; it now ends the run with a fatal error.
TEST(InputStack, EndingTheBottomLevelEndsTheRunInsteadOfUnderflowing) {
  InputCore t;
  EXPECT_EQ(t.exitCodeOf([&] { t.core->end_file_reading(); }), 1);
  EXPECT_NE(t.log().find("! This can't happen (input stack underflow)."), std::string::npos)
      << t.log();
}

TEST(InputStack, LevelsPushedInsideAFileCarryItsFileId) {
  InputCore t;
  t.pushInputText("abc");
  t.core->file_id() = 7;
  int32_t const list = t.makeList({inputStackLetterTok('x')});
  t.core->begin_token_list(list, hxt::mark_text);
  EXPECT_EQ(t.core->file_id(), 7);
  t.core->begin_file_reading(); // a \read line or pseudo file opened from within the file
  EXPECT_EQ(t.core->file_id(), 7);
  t.core->name() = 1;
  t.core->end_file_reading();
  t.core->end_token_list();
  EXPECT_EQ(t.core->file_id(), 7);
  t.core->end_file_reading();
  EXPECT_EQ(t.core->file_id(), 0); // the terminal level below
  EXPECT_EQ(t.st().in_open, 0);
}

TEST(InputStack, InsertedRelaxIsReadBeforeTheCurrentControlSequence) {
  InputCore t;
  t.pushInputText("\\foo x");
  int32_t const foo = t.csNamed("foo");
  t.nextToken();
  ASSERT_EQ(t.st().cur_cs, foo);
  t.core->insert_relax();
  EXPECT_EQ(t.core->token_type(), hxt::inserted);
  EXPECT_EQ(t.tokens(3), (std::vector<int32_t>{hxt::frozen_relax_token, hxt::cs_token_flag + foo,
                                               inputStackLetterTok('x')}));
}

TEST(InputStack, BackInputEndsExhaustedListsInsteadOfDeepening) {
  InputCore t;
  t.pushInputText("x");
  int32_t const base = t.st().input_ptr;
  for (int i = 0; i < 1000; ++i) {
    t.st().cur_tok = inputStackLetterTok('q');
    t.core->back_input();
    EXPECT_EQ(t.nextToken(), inputStackLetterTok('q'));
  }
  t.st().cur_tok = inputStackLetterTok('q');
  t.core->back_input();
  EXPECT_EQ(t.st().input_ptr, base + 1);
}

TEST(InputStack, BackInputOfBracesMovesAlignState) {
  InputCore t;
  int32_t const before = t.st().align_state;
  t.st().cur_tok = hxt::left_brace_token + '{';
  t.core->back_input(); // reading it again raises align_state once more
  EXPECT_EQ(t.st().align_state, before - 1);
  t.st().cur_tok = hxt::right_brace_token + '}';
  t.core->back_input();
  EXPECT_EQ(t.st().align_state, before);
  t.st().cur_tok = inputStackLetterTok('x');
  t.core->back_input();
  EXPECT_EQ(t.st().align_state, before);
}

// A forbidden \outer control sequence in a definition: the runaway text, the message, and the
// recovery tokens (an inserted right brace, then the control sequence again).
TEST(InputStack, OuterControlSequenceInDefinitionInsertsRightBrace) {
  InputCore t;
  t.pushInputText("\\o");
  int32_t const o = t.csNamed("o");
  int32_t const a = t.csNamed("a");
  t.core->eq_type(o) = hxt::outer_call;
  t.core->equiv(o) = t.makeList({hxt::end_match_token});
  t.st().scanner_status = hxt::defining;
  t.st().warning_index = a;
  t.st().def_ref = t.makeList({hxt::end_match_token, inputStackLetterTok('x')});
  t.logSinceMark();
  t.core->get_next();
  EXPECT_EQ(t.st().cur_cmd, hxt::spacer);
  EXPECT_EQ(t.st().cur_chr, ' ');
  EXPECT_EQ(t.logSinceMark(), "Runaway definition?\n"
                              "->x\n"
                              "! Forbidden control sequence found while scanning definition of \\a.\n"
                              "<inserted text> \n"
                              "                }\n"
                              "...\n" // \errorcontextlines is 0 in INITEX
                              "l.1 \\o\n"
                              "      \n"
                              "I suspect you have forgotten a `}', causing me\n"
                              "to read past where you wanted me to stop.\n"
                              "I'll try to recover; but if the error is serious,\n"
                              "you'd better type `E' or `X' now and fix your file.\n"
                              "\n");
  t.st().scanner_status = hxt::normal;
  EXPECT_EQ(t.tokens(2),
            (std::vector<int32_t>{hxt::right_brace_token + '}', hxt::cs_token_flag + o}));
}

// A file that ends inside skipped conditional text: the message names the conditional and the
// line, the help's first line says the file ended, and a \fi is inserted.
TEST(InputStack, FileEndInSkippedConditionalInsertsFi) {
  InputCore t;
  t.pushInputText("x");
  t.nextToken();
  t.st().scanner_status = hxt::skipping;
  t.st().cur_if = hxt::ifx_code;
  t.st().skip_line = 3;
  t.logSinceMark();
  t.st().cur_cs = 0;
  t.core->check_outer_validity();
  std::string const log = t.logSinceMark();
  EXPECT_EQ(log.substr(0, log.find('\n', log.find("l.1")) + 1),
            "! Incomplete \\ifx; all text was ignored after line 3.\n"
            "<inserted text> \n"
            "                \\fi \n"
            "l.1 x\n");
  EXPECT_NE(log.find("The file ended while I was skipping conditional text.\n"
                     "This kind of error happens when you say `\\if...' and forget\n"),
            std::string::npos)
      << log;
  t.st().scanner_status = hxt::normal;
  EXPECT_EQ(t.nextToken(), hxt::frozen_fi_token);
}

} // namespace
