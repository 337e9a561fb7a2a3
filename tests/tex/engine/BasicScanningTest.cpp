// Tests of the small scanners: integers in every radix with their limits, character constants in
// both character modes, the bounded scanners' errors, dimensions in every unit (values as pdfTeX
// computes them), infinite glue orders, keywords and their backing up, glue from registers, rule
// and box specifications, and redefinable names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/tex/engine/InputTestSupport.h"

namespace {

using hxt::HXTexCore;
using hxt::test::InputCore;

// Packs a command and a character into one token, the form in which the tests compare what
// nextToken returns. The low 21 bits hold the character, enough for the largest code point,
// 0x10FFFF; the command sits above them. Command 1 with 'a' gives 2097152 + 97 = 2097249. A chr of
// 2^21 or more would carry into the command.
constexpr int32_t tok(int32_t cmd, int32_t chr) { return (cmd << 21) + chr; }
constexpr int32_t letterTok(int32_t c) { return tok(hxt::letter, c); }
constexpr int32_t otherTok(int32_t c) { return tok(hxt::other_char, c); }

// Occurrences of needle in text.
size_t countOf(std::string const& text, std::string const& needle) {
  size_t n = 0;
  // The search resumes one character past each hit, not past the whole needle, so overlapping
  // occurrences count too: "aa" is found twice in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// A core reading text followed by \relax, so that no scanner runs past the end of the input.
struct ScanCase {
  // By default a case runs in 8-bit character mode with the extended (e-TeX) features on.
  explicit ScanCase(std::string const& text, bool unicodeMode = false, bool extendedMode = true)
      : t(unicodeMode, extendedMode) {
    // TeX's built-in category table gives braces no grouping role. A category is applied when a
    // character is read, so these must be set before the first scan.
    t.core->cat_code('{') = hxt::left_brace;
    t.core->cat_code('}') = hxt::right_brace;
    // The backslash directly after the text ends a number, unit or control word there without
    // adding a blank that a scanner might swallow.
    t.pushInputText(text + "\\relax");
    relax = hxt::cs_token_flag + t.csNamed("relax");
  }
  // The scanners leave their result in cur_val, which the next scan overwrites, so it has to be
  // read before scanning again.
  int32_t val() { return t.st().cur_val; }
  InputCore t;
  // The token of \relax: its control sequence location plus the flag that marks control sequence
  // tokens. Reading it right after a scan shows that the scanner consumed the whole text and
  // nothing beyond.
  int32_t relax = 0;
};

TEST(BasicScanning, IntegersInEveryRadixStopAtTheLargestValue) {
  struct Case {
    char const* text;
    int32_t value;
    bool tooBig;
  };
  // The limit is 2^31-1 in each radix: octal 17777777777, hexadecimal 7FFFFFFF. One more is
  // reported and clamped to it. Blanks between signs are skipped, and three minus signs leave -12
  // negative. "AF is 10*16+15 = 175, and '777 is 7*64+7*8+7 = 511.
  std::vector<Case> const cases = {
      {"2147483647", 2147483647, false},    {"2147483648", 2147483647, true},
      {"'17777777777", 2147483647, false},  {"'20000000000", 2147483647, true},
      {"\"7FFFFFFF", 2147483647, false},    {"\"80000000", 2147483647, true},
      {"99999999999999", 2147483647, true}, {"- -+-12", -12, false},
      {"\"AF", 175, false},                 {"'777", 511, false},
  };
  for (Case const& c : cases) {
    ScanCase s(c.text);
    s.t.core->scan_int();
    EXPECT_EQ(s.val(), c.value) << c.text;
    // Reported once per number however many digits follow.
    EXPECT_EQ(countOf(s.t.log(), "! Number too big."), c.tooBig ? 1u : 0u) << c.text;
    EXPECT_EQ(s.t.nextToken(), s.relax) << c.text;
  }
}

TEST(BasicScanning, ANumberEndsAtOneBlankAndANonDigitIsMissingNumber) {
  ScanCase s("12 3");
  s.t.core->scan_int();
  EXPECT_EQ(s.val(), 12);
  // The blank was consumed as the end of the number; had it stayed in the input, a space token
  // would come first here.
  EXPECT_EQ(s.t.nextToken(), otherTok('3'));

  ScanCase missing("x");
  missing.t.core->scan_int();
  EXPECT_EQ(missing.val(), 0);
  EXPECT_NE(missing.t.log().find("! Missing number, treated as zero.\n"), std::string::npos);
  EXPECT_NE(missing.t.log().find("A number should have been here; I inserted `0'."), std::string::npos);
  EXPECT_EQ(missing.t.nextToken(), letterTok('x')); // put back
}

TEST(BasicScanning, CharacterConstantsFollowTheCharacterMode) {
  struct Case {
    char const* text;
    bool unicodeMode;
    int32_t value;
  };
  // The reader counts a brace in align_state; its constant takes that back, so a brace constant
  // leaves alignments balanced.
  std::vector<Case> const cases = {
      {"`a", false, 97},   {"`\\a", false, 97}, {"`a", true, 97},   {"`\\a", true, 97},
      {"`\xE2\x82\xAC", true, 8364}, // the euro sign
      {"`{", false, 123},  {"`}", false, 125},
  };
  for (Case const& c : cases) {
    ScanCase s(c.text, c.unicodeMode);
    // Taken after the input is pushed but before anything is scanned, so that the difference is
    // due to the constant alone.
    int32_t const alignBefore = s.t.st().align_state;
    s.t.core->scan_int();
    EXPECT_EQ(s.val(), c.value) << c.text;
    EXPECT_EQ(s.t.st().align_state, alignBefore) << c.text;
    // TeX starts each error message with "! ", so its absence from the log means that the scan
    // raised no error.
    EXPECT_EQ(s.t.log().find("! "), std::string::npos) << c.text;
  }
}

TEST(BasicScanning, ConstantsOfLongNamesAreImproperInBothModes) {
  for (bool unicodeMode : {false, true}) {
    // The null control sequence (\csname\endcsname) and a multi-letter name lie beyond every
    // character code.
    for (int32_t cs : {hxt::null_cs, -1}) {
      ScanCase s("", unicodeMode);
      int32_t const token = hxt::cs_token_flag + (cs < 0 ? s.t.csNamed("relax") : cs);
      // The constant is built as a two-token list, the backquote and then the control sequence,
      // because the null control sequence has no simple spelling in the input text.
      int32_t const list = s.t.core->get_avail();
      s.t.core->info(list) = hxt::alpha_token;
      s.t.core->link(list) = s.t.core->get_avail();
      s.t.core->info(s.t.core->link(list)) = token;
      // The list is read before the pushed \relax. It now belongs to the input, so the test does
      // not free it.
      s.t.core->back_list(list);
      s.t.core->scan_int();
      // The replacement is the character "0", code 48, and not the number zero.
      EXPECT_EQ(s.val(), '0') << unicodeMode;
      EXPECT_NE(s.t.log().find("! Improper alphabetic constant.\n"), std::string::npos);
      EXPECT_NE(s.t.log().find("So I'm essentially inserting \\0 here."), std::string::npos);
      EXPECT_EQ(s.t.nextToken(), token); // read again
    }
  }
}

TEST(BasicScanning, BoundedScannersReportTheirRangeAndGiveZero) {
  using Scanner = void (HXTexCore::*)();
  struct Case {
    // A member pointer lets one loop drive scanners that differ only in their range and messages.
    Scanner scanner;
    bool unicodeMode;
    // Matters to scan_register_num: its largest register is 255 without the extended mode and
    // 32767 with it.
    bool extendedMode;
    char const* text;
    int32_t value;
    char const* message; // empty when accepted
    char const* help;
  };
  // Most values stand at a limit or one past it: 32768 is 2^15, and 134217728 is 2^27, one more
  // than the largest delimiter code.
  std::vector<Case> const cases = {
      {&HXTexCore::scan_char_num, false, true, "256", 0, "! Bad character code (256).",
       "A character number must be between 0 and 255."},
      {&HXTexCore::scan_char_num, true, true, "256", 256, "", ""},
      {&HXTexCore::scan_char_num, true, true, "65536", 0, "! Bad character code (65536).",
       "A character number must be between 0 and 65535."},
      {&HXTexCore::scan_register_num, false, false, "256", 0, "! Bad register code (256).",
       "A register number must be between 0 and 255."},
      {&HXTexCore::scan_register_num, false, true, "32767", 32767, "", ""},
      {&HXTexCore::scan_register_num, false, true, "32768", 0, "! Bad register code (32768).",
       "A register number must be between 0 and 32767."},
      {&HXTexCore::scan_eight_bit_int, false, true, "-1", 0, "! Bad register code (-1).",
       "A register number must be between 0 and 255."},
      {&HXTexCore::scan_four_bit_int, false, true, "16", 0, "! Bad number (16).",
       "Since I expected to read a number between 0 and 15,"},
      {&HXTexCore::scan_fifteen_bit_int, true, true, "32768", 0, "! Bad mathchar (32768).",
       "A mathchar number must be between 0 and 32767."},
      {&HXTexCore::scan_twenty_seven_bit_int, false, true, "134217728", 0,
       "! Bad delimiter code (134217728).", "A numeric delimiter code must be between 0 and 2^{27}-1."},
      {&HXTexCore::scan_twenty_seven_bit_int, false, true, "134217727", 134217727, "", ""},
  };
  for (Case const& c : cases) {
    ScanCase s(c.text, c.unicodeMode, c.extendedMode);
    // A string made while composing the message and not removed again would show as growth of this
    // count.
    int32_t const stringsBefore = s.t.core->str_ptr();
    ((*s.t.core).*c.scanner)();
    EXPECT_EQ(s.t.core->str_ptr(), stringsBefore) << c.text; // no help text is left behind
    EXPECT_EQ(s.val(), c.value) << c.text;
    std::string const log = s.t.log();
    if (*c.message == 0) {
      EXPECT_EQ(log.find("! "), std::string::npos) << c.text;
    } else {
      EXPECT_NE(log.find(std::string(c.message) + "\n"), std::string::npos) << c.text << log;
      // The second help line is joined on, so the range and the notice of the change must stand
      // next to each other in the log.
      EXPECT_NE(log.find(std::string(c.help) + "\nI changed this one to zero."), std::string::npos)
          << c.text << log;
    }
  }
}

TEST(BasicScanning, DimensionsInEveryUnitMatchPdfTeX) {
  struct Case {
    char const* text;
    // In scaled points, 65536 to the point. Fractions are first rounded to 1/65536 and conversions
    // then truncate, so exact arithmetic gives other values. For 3.7in, .7 becomes 45875;
    // 3*7227/100 is 216 remainder 81; (7227*45875 + 65536*81)/100 is 3368470, and 216*65536 +
    // 3368470 = 17524246. The limit is 2^30-1, which 16384pt = 2^30 exceeds by one.
    int32_t value;
    char const* message; // empty when accepted
  };
  // The values pdfTeX -ini -etex stores for \dimen0=<text>.
  std::vector<Case> const cases = {
      {"1in", 4736286, ""},
      {"1cm", 1864679, ""},
      {"1mm", 186467, ""},
      {"1bp", 65781, ""},
      {"1dd", 70124, ""},
      {"1cc", 841489, ""},
      {"1pc", 786432, ""},
      {"3.7in", 17524246, ""},
      {"1,5pt", 98304, ""},
      {".5pt", 32768, ""},
      {",5pt", 32768, ""},
      {"0.12345678901234567890pt", 8091, ""}, // the same as its first 17 digits
      {"16383.99999pt", 1073741823, ""},
      {"1.5sp", 1, ""},
      {"3 sp", 3, ""},
      {"-.5PT", -32768, ""},
      {"16384pt", 1073741823, "! Dimension too large.\n"},
      {"-16384pt", -1073741823, "! Dimension too large.\n"},
      {"2\\dimen0", 6 * 65536, ""}, // \dimen0 is 3pt
      {"1em", 0, ""},               // the null font has no quad
      {"1zz", 65536, "! Illegal unit of measure (pt inserted).\n"},
  };
  for (Case const& c : cases) {
    ScanCase s(c.text);
    // Used by the case 2\dimen0, where a number before an internal dimension multiplies it.
    s.t.core->dimen(0) = 3 * 65536;
    s.t.core->scan_normal_dimen();
    EXPECT_EQ(s.val(), c.value) << c.text;
    std::string const log = s.t.log();
    if (*c.message == 0) {
      EXPECT_EQ(log.find("! "), std::string::npos) << c.text << log;
    } else {
      EXPECT_NE(log.find(c.message), std::string::npos) << c.text << log;
    }
  }
}

TEST(BasicScanning, TrueDimensionsUndoTheMagnification) {
  struct Case {
    char const* text;
    // At \mag=2000 a true dimension is halved, while 2pt stays as written. The halving comes
    // before the unit conversion: 3truein becomes 1.5in, or 7104430. Halving after converting 3
    // inches could lose a unit to truncation.
    int32_t value;
  };
  // pdfTeX with \mag=2000.
  for (Case const& c : {Case{"1truept", 32768}, Case{"3truein", 7104430}, Case{"2pt", 131072}}) {
    ScanCase s(c.text);
    // TeX settles the magnification the first time it is needed, so each case gets a fresh core
    // and sets it before scanning.
    s.t.core->mag() = 2000;
    s.t.core->scan_normal_dimen();
    EXPECT_EQ(s.val(), c.value) << c.text;
  }
  // A magnification out of range is reset to 1000 first.
  ScanCase bad("1truept");
  bad.t.core->mag() = 0;
  bad.t.core->scan_normal_dimen();
  EXPECT_EQ(bad.val(), 65536);
  EXPECT_NE(bad.t.log().find("! Illegal magnification has been changed to 1000 (0).\n"), std::string::npos);
}

TEST(BasicScanning, InfiniteOrdersStopAtFilllAndOnlyAfterPlusOrMinus) {
  // Each further "l" is matched as a keyword of its own, blanks allowed before it. The first
  // raises fil to fill, the second to filll, and the third is consumed with an error and leaves
  // the order at filll.
  ScanCase s("1pt plus 1fil l l l minus 2fill");
  s.t.core->scan_glue(hxt::glue_val);
  int32_t const q = s.val();
  EXPECT_EQ(s.t.core->width(q), 65536);
  // For infinite glue the amount is still kept in units of 65536, so 1fil is stored as 65536 with
  // the order beside it.
  EXPECT_EQ(s.t.core->stretch(q), 65536);
  EXPECT_EQ(s.t.core->stretch_order(q), hxt::filll);
  EXPECT_EQ(s.t.core->shrink(q), 131072);
  EXPECT_EQ(s.t.core->shrink_order(q), hxt::fill);
  std::string const log = s.t.log();
  EXPECT_EQ(countOf(log, "! Illegal unit of measure (replaced by filll)."), 1u) << log;
  EXPECT_NE(log.find("I dddon't go any higher than filll."), std::string::npos);
  EXPECT_EQ(s.t.nextToken(), s.relax);

  // "fil" is no unit of a finite dimension.
  ScanCase finite("1pt fil");
  finite.t.core->scan_glue(hxt::glue_val);
  EXPECT_EQ(finite.t.core->width(finite.val()), 65536);
  EXPECT_EQ(finite.t.core->stretch(finite.val()), 0);
  // The blank after "pt" belongs to the unit. The "f" starts neither "plus" nor "minus", so it is
  // put back and ends the glue.
  EXPECT_EQ(finite.t.nextToken(), letterTok('f'));
}

TEST(BasicScanning, KeywordsMatchUpperCaseAndPutBackEveryTokenInOrder) {
  int32_t const space = hxt::space_token;
  struct Case {
    char const* text;
    bool matches;
    std::vector<int32_t> next; // the tokens read after the scan (before \relax)
  };
  std::vector<Case> const cases = {
      {"WIDTH", true, {}},
      {"  width", true, {}},
      {"widx", false, {letterTok('w'), letterTok('i'), letterTok('d'), letterTok('x')}},
      // A blank inside the keyword ends the match.
      {"wid th", false, {letterTok('w'), letterTok('i'), letterTok('d'), space, letterTok('t')}},
  };
  for (bool unicodeMode : {false, true}) {
    for (Case const& c : cases) {
      ScanCase s(c.text, unicodeMode);
      // The wrapper marks the argument as the number of a built-in string; a bare int32_t is taken
      // as a character code instead.
      EXPECT_EQ(s.t.core->scan_keyword(HXTexCore::BuiltinString{hxt::kStrWidth}), c.matches) << c.text;
      std::vector<int32_t> expected = c.next;
      // After a match the keyword is used up, so the first token left must be the closing \relax.
      if (expected.empty()) {
        expected.push_back(s.relax);
      }
      EXPECT_EQ(s.t.tokens(expected.size()), expected) << c.text << " " << unicodeMode;
    }
  }
  // A one-character keyword is passed as its character code in both modes.
  for (bool unicodeMode : {false, true}) {
    ScanCase s(" L", unicodeMode);
    EXPECT_TRUE(s.t.core->scan_keyword(int32_t{'l'}));
    EXPECT_EQ(s.t.nextToken(), s.relax);
  }
}

// Expanding the next token may scan keywords itself (the dimensions of an \ifdim); the outer
// keyword's partial match must survive that.
TEST(BasicScanning, AKeywordSurvivesKeywordsScannedByItsExpansion) {
  // "t" matches, then \ifdim is expanded while looking for "o". Its two dimensions look for unit
  // keywords of their own; the comparison holds, so "o" comes from the true branch. The \fi
  // vanishes when the dimension is scanned.
  ScanCase s("t\\ifdim 1pt<2pt o\\fi 10pt");
  EXPECT_TRUE(s.t.core->scan_keyword(HXTexCore::BuiltinString{hxt::kStrTo}));
  s.t.core->scan_normal_dimen();
  EXPECT_EQ(s.val(), 10 * 65536); // pdfTeX makes \hbox t\ifdim...o\fi 10pt{} 10pt wide
  EXPECT_EQ(s.t.nextToken(), s.relax);
  EXPECT_EQ(s.t.log().find("! "), std::string::npos) << s.t.log();
}

TEST(BasicScanning, GlueFromARegisterIsSharedOrNegatedIntoANewSpecification) {
  for (bool negative : {false, true}) {
    ScanCase s(negative ? "-\\skip0" : "\\skip0");
    HXTexCore& c = *s.t.core;
    // A copy of zero_glue, so that the changes below do not reach the shared zero specification.
    int32_t const spec = c.new_spec(hxt::zero_glue);
    c.width(spec) = 1;
    c.stretch(spec) = 2;
    c.shrink(spec) = 3;
    c.skip(0) = spec;
    int32_t const refsBefore = c.glue_ref_count(spec);
    c.scan_glue(hxt::glue_val);
    int32_t const q = s.val();
    int32_t const sign = negative ? -1 : 1;
    // Comparing node numbers tells sharing from copying: plain \skip0 gives back the register's
    // own node, while a minus sign needs a new one to hold the negated parts.
    EXPECT_EQ(q == spec, !negative);
    EXPECT_EQ(c.width(q), sign * 1);
    EXPECT_EQ(c.stretch(q), sign * 2);
    EXPECT_EQ(c.shrink(q), sign * 3);
    // The register's own specification keeps its values; only sharing adds a reference.
    EXPECT_EQ(c.width(spec), 1);
    EXPECT_EQ(c.glue_ref_count(spec), refsBefore + (negative ? 0 : 1));
  }
}

TEST(BasicScanning, MathGlueNeedsMathUnits) {
  struct Case {
    char const* text;
    int32_t width;
    char const* message;
  };
  // Both errors keep the amount. With "3pt" the unit mu is assumed and 3 stays 3*65536; \skip0 is
  // reported for its units, yet its width of 5 is used as it is.
  std::vector<Case> const cases = {
      {"3mu plus 1fill", 3 * 65536, ""},
      {"3pt", 3 * 65536, "! Illegal unit of measure (mu inserted).\n"},
      {"\\skip0", 5, "! Incompatible glue units.\n"},
  };
  for (Case const& c : cases) {
    ScanCase s(c.text);
    int32_t const spec = s.t.core->new_spec(hxt::zero_glue);
    s.t.core->width(spec) = 5;
    s.t.core->skip(0) = spec;
    s.t.core->scan_glue(hxt::mu_val);
    EXPECT_EQ(s.t.core->width(s.val()), c.width) << c.text;
    std::string const log = s.t.log();
    if (*c.message == 0) {
      EXPECT_EQ(log.find("! "), std::string::npos) << c.text << log;
    } else {
      EXPECT_NE(log.find(c.message), std::string::npos) << c.text << log;
    }
  }
}

TEST(BasicScanning, RuleSpecificationsStartFromTheRuleKind) {
  struct Case {
    int32_t cmd;
    char const* text;
    int32_t width, height, depth;
  };
  // Marks a dimension left open, to be taken from the box around the rule.
  int32_t const running = hxt::null_flag;
  // A vrule starts with only its width fixed, a hrule with its height and depth. Keywords come in
  // any order and may repeat, the last one winning: height 2pt gives way to height 4pt.
  std::vector<Case> const cases = {
      {hxt::vrule, "", hxt::default_rule, running, running},
      {hxt::hrule, "", running, hxt::default_rule, 0},
      {hxt::vrule, "height 2pt depth 1pt width 3pt height 4pt", 3 * 65536, 4 * 65536, 65536},
  };
  for (Case const& c : cases) {
    ScanCase s(c.text);
    // The scanner picks its starting dimensions by the current command, so this must be set before
    // the call.
    s.t.st().cur_cmd = c.cmd;
    int32_t const rule = s.t.core->scan_rule_spec();
    EXPECT_EQ(s.t.core->width(rule), c.width) << c.text;
    EXPECT_EQ(s.t.core->height(rule), c.height) << c.text;
    EXPECT_EQ(s.t.core->depth(rule), c.depth) << c.text;
    EXPECT_EQ(s.t.nextToken(), s.relax) << c.text;
  }
}

TEST(BasicScanning, BoxSpecificationsAreSavedBelowTheNewGroup) {
  struct Case {
    char const* text;
    int32_t code; // 0 exactly, 1 additional
    int32_t dimension;
  };
  // A bare brace means "spread 0pt", hence code 1 with dimension 0. "to 0pt" has the same
  // dimension but code 0, so the code is needed to tell them apart.
  std::vector<Case> const cases = {
      {"{", 1, 0}, {"to 0pt{", 0, 0}, {"spread 2pt{", 1, 2 * 65536}, {"TO-1pt {", 0, -65536}};
  for (Case const& c : cases) {
    ScanCase s(c.text);
    s.t.core->scan_spec(hxt::hbox_group, false);
    EXPECT_EQ(s.t.core->save_stack(0).cint, c.code) << c.text;
    EXPECT_EQ(s.t.core->save_stack(1).cint, c.dimension) << c.text;
    EXPECT_EQ(s.t.st().cur_group, hxt::hbox_group);
    // The scan consumes the opening brace as well, leaving it as the current command.
    EXPECT_EQ(s.t.st().cur_cmd, hxt::left_brace);
  }
  // With three codes the word below is kept under the two.
  ScanCase three("to 1pt{");
  // The caller's own word must be in place before the call, because the scan saves it again
  // beneath the code and the dimension, which move up to words 1 and 2.
  three.t.core->save_stack(0).cint = 77;
  three.t.core->scan_spec(hxt::vbox_group, true);
  EXPECT_EQ(three.t.core->save_stack(0).cint, 77);
  EXPECT_EQ(three.t.core->save_stack(1).cint, 0);
  EXPECT_EQ(three.t.core->save_stack(2).cint, 65536);
}

TEST(BasicScanning, ALeftBraceIsInsertedWhereOneIsMissing) {
  // Both the blank and \relax are skipped in the search for a brace; "x" is the first token that
  // cannot be passed over.
  ScanCase s(" \\relax x");
  int32_t const alignBefore = s.t.st().align_state;
  s.t.core->scan_left_brace();
  EXPECT_EQ(s.t.st().cur_tok, tok(hxt::left_brace, '{'));
  // The inserted brace counts like one that was read, so the right brace that later closes the
  // group brings align_state back to balance.
  EXPECT_EQ(s.t.st().align_state, alignBefore + 1);
  EXPECT_NE(s.t.log().find("! Missing { inserted.\n"), std::string::npos);
  // The offending token is kept and becomes the first one inside the group.
  EXPECT_EQ(s.t.nextToken(), letterTok('x'));
}

TEST(BasicScanning, GetRTokenRefusesCharactersAndTakesTheInaccessibleName) {
  ScanCase s("{");
  s.t.core->get_r_token();
  // The definition goes to a name that input cannot spell, so the error recovery redefines nothing
  // of the user's.
  EXPECT_EQ(s.t.st().cur_cs, hxt::frozen_protection);
  EXPECT_NE(s.t.log().find("! Missing control sequence inserted.\n"), std::string::npos);
  EXPECT_NE(s.t.log().find("Please don't say `\\def cs{...}', say `\\def\\cs{...}'."), std::string::npos);
  EXPECT_EQ(s.t.nextToken(), tok(hxt::left_brace, '{')); // the brace is read again

  // Blanks before the name are skipped, and \relax is accepted because it may be redefined.
  ScanCase name("  \\relax");
  name.t.core->get_r_token();
  EXPECT_EQ(name.t.st().cur_tok, name.relax);
}

// The equals sign is optional and only an other-character "=" is taken.
TEST(BasicScanning, OptionalEqualsTakesOnlyAnEqualsSign) {
  ScanCase with("  =5");
  with.t.core->scan_optional_equals();
  EXPECT_EQ(with.t.nextToken(), otherTok('5'));
  // Without an equals sign the leading blank is still consumed, but the token after it is put
  // back.
  ScanCase without(" 5");
  without.t.core->scan_optional_equals();
  EXPECT_EQ(without.t.nextToken(), otherTok('5'));
}

} // namespace
