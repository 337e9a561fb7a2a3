// Tests of the conversions into tokens: the convert commands (\number ... \jobname), \the with
// e-TeX's \unexpanded and \detokenize, the categories of the tokens made, and the host's dynamic
// convert commands (argument expansion, their text in both character modes, the string pool
// left as found). Expected texts are those of pdftex -ini -etex on the same input.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tex/engine/ExpansionTestSupport.h"
#include "tex/host/ExpandingCommand.h"
#include "tex/host/ExtensionCommands.h"

namespace hxt::test {
namespace {

struct TextCase {
  char const* input;
  char const* expected;
};

// Joins its arguments with "|": shows exactly what the engine hands a dynamic command.
class JoinCommand final : public ExpandingCommand {
public:
  explicit JoinCommand(int32_t arguments, hxc::String answer = "") : _count(arguments), _answer(answer) {}
  hxc::String commandName() override { return "join"; }
  int32_t numberOfArguments() override { return _count; }
  hxc::String execute(std::vector<hxc::String> const& arguments) override {
    received = arguments;
    if (_answer.length() > 0) {
      return _answer;
    }
    hxc::String out;
    for (size_t i = 0; i < arguments.size(); ++i) {
      out = i == 0 ? arguments[i] : out + hxc::String("|") + arguments[i];
    }
    return out;
  }
  std::vector<hxc::String> received;

private:
  int32_t _count;
  hxc::String _answer;
};

class ConversionsCore : public ExpansionCore {
public:
  explicit ConversionsCore(bool unicodeMode = false) : ExpansionCore(unicodeMode) {
    define("a", "{\\b}");
    define("b", "{B}");
    addDynamic("pdfstrcmp", 6, std::make_shared<StrcmpCommand>());
  }

  void addDynamic(char const* name, int32_t code, std::shared_ptr<ExpandingCommand> command) {
    core->_convertCommandsByCode[code] = std::move(command);
    core->eq_define(csNamed(name), convert, code);
  }

  // The tokens that reading text with expansion yields up to \END.
  std::vector<int32_t> expandedTokens(std::string const& text) {
    pushInputText(text + "\\END");
    std::vector<int32_t> out;
    for (;;) {
      core->get_x_token();
      if (st().cur_cs == endCs) {
        return out;
      }
      out.push_back(st().cur_tok);
    }
  }
};

std::vector<int32_t> otherTokens(std::u32string const& text) {
  std::vector<int32_t> out;
  for (char32_t c : text) {
    out.push_back(c == U' ' ? space_token : other_token + static_cast<int32_t>(c));
  }
  return out;
}

TEST(Conversions, ConvertCommandsAndTheGivePdftexText) {
  TextCase const cases[] = {
      {"\\number-17", "-17"},
      {"\\number 007", "7"},
      {"\\romannumeral0", ""},
      {"\\romannumeral-5", ""},
      {"\\romannumeral1984", "mcmlxxxiv"},
      {"\\string\\relax", "\\relax"},
      {"\\string\\ ", "\\ "},
      {"\\string a", "a"},
      {"\\string\\a", "\\a"},
      {"\\meaning\\ifx", "\\ifx"},
      {"\\meaning\\a", "macro:->\\b "},
      {"\\meaning a", "the letter a"},
      {"\\eTeXrevision", ".6"},
      {"\\fontname\\nullfont", "nullfont"},
      {"\\detokenize{\\a #}", "\\a ##"},
      {"\\detokenize{}", ""},
      {"\\unexpanded{\\relax}", "\\relax "},
      {"\\the\\catcode`\\a", "11"},
      {"\\the\\font", "\\nullfont "},
      {"\\the\\toks0", ""},
      {"\\the\\dimen0", "0.0pt"},
      {"\\the\\skip0", "0.0pt"},
      {"\\the\\thinmuskip", "0.0mu"},
  };
  for (TextCase const& c : cases) {
    ConversionsCore t;
    t.core->_state->fontStack.resize(1);
    t.core->_state->fontStack[0].font_name =
        t.core->insertStringIntoStringPool(hxc::String("nullfont"), std::nullopt);
    EXPECT_EQ(t.expandText(c.input), c.expected) << c.input << "\n" << t.log();
    EXPECT_EQ(t.st().history, spotless) << c.input << "\n" << t.log();
  }
}

TEST(Conversions, TextBecomesOtherAndSpaceTokens) {
  ConversionsCore t;
  EXPECT_EQ(t.expandedTokens("\\string\\relax"), otherTokens(U"\\relax"));
  EXPECT_EQ(t.expandedTokens("\\detokenize{\\a #}"), otherTokens(U"\\a ##"));
  EXPECT_EQ(t.expandedTokens("\\number-12"), otherTokens(U"-12"));
  ConversionsCore u(true);
  // One token of the full code for a character above 255 in Unicode mode.
  EXPECT_EQ(u.expandedTokens("\\string \xC4\x80"), otherTokens(U"\u0100"));
}

TEST(Conversions, TheOfRegistersAndValues) {
  ConversionsCore t;
  t.core->count(0) = -5;
  t.core->dimen(0) = 98304; // 1.5pt
  int32_t const g = t.core->new_spec(zero_glue);
  t.core->width(g) = 65536;
  t.core->stretch(g) = 2 * 65536;
  t.core->stretch_order(g) = fil;
  t.core->shrink(g) = 3 * 65536;
  t.core->eq_define(skip_base, glue_ref, g);
  EXPECT_EQ(t.expandText("\\the\\count0,\\the\\dimen0,\\the\\skip0"),
            "-5,1.5pt,1.0pt plus 2.0fil minus 3.0pt");

  // \the\toks0 gives a copy: the register's own list and its reference count stay.
  t.pushInputText("{ab\\relax}");
  (void)t.core->scan_toks(false, false);
  int32_t const list = t.st().def_ref;
  t.core->end_file_reading();
  t.core->eq_define(toks_base, assign_toks, list);
  int32_t const refs = t.core->token_ref_count(list);
  EXPECT_EQ(t.expandText("\\the\\toks0"), "ab\\relax ");
  EXPECT_EQ(t.core->toks(0), list);
  EXPECT_EQ(t.core->token_ref_count(list), refs);
  EXPECT_EQ(t.renderList(t.core->link(list)), "ab\\relax ");
}

TEST(Conversions, TheAndUnexpandedInsideEdefStayUnexpanded) {
  ConversionsCore t;
  t.pushInputText("{\\a}");
  (void)t.core->scan_toks(false, false);
  t.core->end_file_reading();
  t.core->eq_define(toks_base, assign_toks, t.st().def_ref);
  // The blank ends the register number, so no token is backed up when define closes its text.
  int32_t const x = t.define("x", "{\\unexpanded{\\a}\\a\\the\\toks0 }", call, false, true);
  // The body after the parameter text's end: \a kept, \a expanded, the register's \a kept.
  EXPECT_EQ(t.renderList(t.core->link(t.core->link(t.core->equiv(x)))), "\\aB\\a");
}

TEST(Conversions, FontnameAddsTheSizeOnlyWhenNotTheDesignSize) {
  ConversionsCore t;
  auto& fonts = t.core->_state->fontStack;
  fonts.resize(3);
  int32_t const name = t.core->insertStringIntoStringPool(hxc::String("cmr10"), std::nullopt);
  fonts[1].font_name = name;
  fonts[1].font_size = fonts[1].font_dsize = 10 * 65536;
  fonts[2].font_name = name;
  fonts[2].font_size = 12 * 65536;
  fonts[2].font_dsize = 10 * 65536;
  t.core->eq_define(t.csNamed("fa"), set_font, 1);
  t.core->eq_define(t.csNamed("fb"), set_font, 2);
  EXPECT_EQ(t.expandText("\\fontname\\fa,\\fontname\\fb"), "cmr10,cmr10 at 12.0pt");
}

TEST(Conversions, JobnameGivesTheJobName) {
  ConversionsCore t;
  t.st().job_name = t.core->insertStringIntoStringPool(hxc::String("myjob"), std::nullopt);
  EXPECT_EQ(t.expandText("\\jobname"), "myjob");
}

TEST(Conversions, PdfstrcmpComparesExpandedArguments) {
  TextCase const cases[] = {
      {"\\pdfstrcmp{abc}{abd}", "-1"}, {"\\pdfstrcmp{b}{a}", "1"},
      {"\\pdfstrcmp{x}{x}", "0"},      {"\\pdfstrcmp{ab}{abc}", "-1"},
      {"\\pdfstrcmp{abc}{ab}", "1"},   {"\\pdfstrcmp{\\a}{B}", "0"},
      {"\\pdfstrcmp{}{}", "0"},        {"\\pdfstrcmp{\\relax}{\\relax }", "0"},
  };
  for (TextCase const& c : cases) {
    ConversionsCore t;
    EXPECT_EQ(t.expandText(c.input), c.expected) << c.input << "\n" << t.log();
  }
}

TEST(Conversions, DynamicCommandGetsArgumentsAsShownTokenLists) {
  ConversionsCore t;
  auto join = std::make_shared<JoinCommand>(3);
  t.addDynamic("join", 7, join);
  // A control word is followed by a blank, a parameter character is doubled, \a is expanded.
  EXPECT_EQ(t.expandText("\\join{\\relax x}{#}{\\a}"), "\\relax x|##|B");
  ASSERT_EQ(join->received.size(), 3u);
  EXPECT_EQ(join->received[0].getStdString(), "\\relax x");
  EXPECT_EQ(t.st().history, spotless) << t.log();
}

TEST(Conversions, DynamicCommandTextAboveLatin1IsUtf8InEightBitMode) {
  // An 8-bit engine has no character token above 255; such text used to become tokens no
  // later stage could print or typeset.
  std::u32string const answer = U"\u00e9\u20ac";
  ConversionsCore eight;
  eight.addDynamic("join", 7, std::make_shared<JoinCommand>(0, hxc::String("\xC3\xA9\xE2\x82\xAC")));
  EXPECT_EQ(eight.expandedTokens("\\join"), otherTokens(U"\u00e9\u00e2\u0082\u00ac"));
  ConversionsCore unicode(true);
  unicode.addDynamic("join", 7, std::make_shared<JoinCommand>(0, hxc::String("\xC3\xA9\xE2\x82\xAC")));
  EXPECT_EQ(unicode.expandedTokens("\\join"), otherTokens(answer));
}

TEST(Conversions, DynamicCommandArgumentsAreUtf8InEightBitMode) {
  // The input's UTF-8 bytes are one character each in an 8-bit engine: the command is given
  // the characters they spell, so that \pdffilesize{caf\xC3\xA9.tex} finds that file.
  ConversionsCore t;
  auto join = std::make_shared<JoinCommand>(1);
  t.addDynamic("join", 7, join);
  (void)t.expandedTokens("\\join{caf\xC3\xA9.tex}");
  ASSERT_EQ(join->received.size(), 1u);
  EXPECT_EQ(join->received[0], hxc::String("caf\xC3\xA9.tex"));
}

TEST(Conversions, DynamicCommandLeavesTheStringUnderConstructionIntact) {
  // Regression: the string under construction was closed and reopened by number around the
  // arguments' expansion; when \csname in an argument made a new name, that name was reopened
  // instead, and the characters under construction were lost to a closed string.
  ConversionsCore t;
  t.addDynamic("join", 7, std::make_shared<JoinCommand>(1));
  t.pushInputText("\\join{\\expandafter\\noexpand\\csname brandnew\\endcsname}\\END");
  t.core->str_room(3);
  for (char c : std::string("abc")) {
    t.core->append_char(static_cast<uint32_t>(c));
  }
  int32_t const strings = t.core->str_ptr();
  EXPECT_EQ(t.expandToEnd(), "\\brandnew ");
  EXPECT_EQ(t.core->getStringPoolTopString().getStdString(), "abc");
  EXPECT_EQ(t.core->str_ptr(), strings + 1); // the new name, made while "abc" was set aside
  int32_t const made = t.core->make_string();
  EXPECT_EQ(t.core->getStringPoolString(made).getStdString(), "abc");
  int32_t const cs = t.csNamed("brandnew");
  EXPECT_EQ(t.core->getStringPoolString(t.core->text(cs)).getStdString(), "brandnew");

  // Without new strings the pool ends exactly where it was.
  ConversionsCore plain;
  plain.addDynamic("join", 7, std::make_shared<JoinCommand>(2));
  plain.pushInputText("\\join{x}{y}\\END");
  plain.core->str_room(2);
  plain.core->append_char('q');
  plain.core->append_char('r');
  int32_t const pool = plain.core->pool_ptr();
  int32_t const count = plain.core->str_ptr();
  EXPECT_EQ(plain.expandToEnd(), "x|y");
  EXPECT_EQ(plain.core->pool_ptr(), pool);
  EXPECT_EQ(plain.core->str_ptr(), count);
  EXPECT_EQ(plain.core->getStringPoolTopString().getStdString(), "qr");
}

} // namespace
} // namespace hxt::test
