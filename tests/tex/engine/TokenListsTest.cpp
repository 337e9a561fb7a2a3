// Tests of the token-list builders: definitions with their parameter errors, expanded
// definitions, e-TeX's general text, and \read/\readline from streams and from the absent
// terminal (results and texts as pdfTeX gives them for the same input).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/engine/ExpansionTestSupport.h"

namespace {

using hxt::test::ExpansionCore;

// A macro's list as \meaning shows it: #1.. for match tokens, "->" for end_match, ## for a
// parameter character in the body, #k for an out-parameter token.
std::string renderDefinition(ExpansionCore& t, int32_t ref) {
  std::string out;
  int32_t n = 0;
  for (int32_t p = t.core->link(ref); p != 0; p = t.core->link(p)) {
    int32_t const token = t.core->info(p);
    int32_t const cmd = token >> 21;
    if (token < hxt::cs_token_flag && cmd == hxt::match) {
      out += "#" + std::to_string(++n);
    } else if (token == hxt::end_match_token) {
      out += "->";
    } else if (token < hxt::cs_token_flag && cmd == hxt::mac_param) {
      out += "##";
    } else if (token < hxt::cs_token_flag && cmd == hxt::out_param) {
      out += "#" + std::to_string(token & 0x1FFFFF);
    } else {
      out += t.render(token);
    }
  }
  return out;
}

TEST(TokenLists, DefinitionsAndTheirErrorsGiveTeXsLists) {
  struct Case {
    char const* text; // after \def\a
    char const* list;
    char const* message;
  };
  std::vector<Case> const cases = {
      {"#1#2{(#2#1)}", "#1#2->(#2#1)", ""},
      // The 2 is read again and becomes a delimiter after the first parameter.
      {"#2{}", "#12->", "! Parameters must be numbered consecutively.\n<to be read again> \n"},
      // The token after a tenth # is kept as an ordinary token.
      {"#1#2#3#4#5#6#7#8#9#0{}", "#1#2#3#4#5#6#7#8#90->", "! You already have nine parameters."},
      {"#1{#2}", "#1->##2", "! Illegal parameter number in definition of \\a."},
      {"{##}", "->##", ""},
      // #{ ends the parameter text; the brace is also put after the body.
      {"#1#{x}", "#1{->x{", ""},
      {"#1}", "#1->", "! Missing { inserted."},
  };
  for (Case const& c : cases) {
    ExpansionCore t;
    t.logSinceMark();
    t.define("a", c.text);
    EXPECT_EQ(renderDefinition(t, t.core->equiv(t.csNamed("a"))), c.list) << c.text;
    std::string const log = t.logSinceMark();
    if (*c.message == 0) {
      EXPECT_EQ(log.find("! "), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    EXPECT_EQ(t.st().scanner_status, hxt::normal);
  }
}

TEST(TokenLists, ExpandedDefinitionsKeepProtectedMacrosAndTheResults) {
  ExpansionCore t;
  t.define("x", "{X}", hxt::call, true);
  t.define("y", "{Y}");
  t.define("z", "#1{[#1]}");
  struct Case {
    char const* text;
    char const* list;
  };
  std::vector<Case> const cases = {
      {"{\\x\\y\\z q}", "->\\xY[q]"},
      {"#1{\\z{#1}##}", "#1->[#1]##"},
      {"{\\unexpanded{\\y}\\y}", "->\\yY"},
      {"{\\noexpand\\y}", "->\\y"},
  };
  for (Case const& c : cases) {
    t.define("e", c.text, hxt::call, false, true);
    EXPECT_EQ(renderDefinition(t, t.core->equiv(t.csNamed("e"))), c.list) << c.text;
  }
}

TEST(TokenLists, GeneralTextIsAbsorbedWithoutExpansion) {
  ExpansionCore t;
  t.define("y", "{Y}");
  t.st().scanner_status = hxt::aligning;
  t.st().warning_index = 77;
  t.st().def_ref = 88;
  t.pushInputText("{a{\\y}c}{}");
  t.core->scan_general_text();
  EXPECT_EQ(t.renderList(t.core->link(hxt::temp_head)), "a{\\y}c");
  EXPECT_EQ(t.core->info(t.st().cur_val), (hxt::letter << 21) + 'c');
  EXPECT_EQ(t.st().scanner_status, hxt::aligning);
  EXPECT_EQ(t.st().warning_index, 77);
  EXPECT_EQ(t.st().def_ref, 88);
  t.core->flush_list(t.core->link(hxt::temp_head));
  // An empty text: the tail is temp_head itself.
  t.core->scan_general_text();
  EXPECT_EQ(t.st().cur_val, hxt::temp_head);
  EXPECT_EQ(t.core->link(hxt::temp_head), 0);
}

class ReadStreams {
public:
  explicit ReadStreams(ExpansionCore& core) : t(core) {
    for (int k = 0; k <= 16; ++k) {
      t.st().read_open[k] = hxt::closed;
    }
  }
  void open(int32_t m, std::string const& text) {
    std::string const name = "read" + std::to_string(m) + ".tex";
    t.layer->addTextFile(hxc::String(text.c_str()), hxc::String(name.c_str()));
    t.st().read_file[m] = t.proxy->fopen(name.c_str(), hxt::EFileSystemProxyMode::Read);
    ASSERT_NE(t.st().read_file[m], 0u);
    t.st().read_open[m] = hxt::just_open;
  }
  // \read (j = 0) or \readline (j = 1) from stream n: the tokens after end_match.
  std::string read(int32_t n, int32_t j = 0) {
    t.core->read_toks(n, t.csNamed("x"), j);
    int32_t const ref = t.st().cur_val;
    EXPECT_EQ(t.core->info(t.core->link(ref)), hxt::end_match_token);
    return t.renderList(t.core->link(t.core->link(ref)));
  }
  ExpansionCore& t;
};

TEST(TokenLists, ReadTakesBalancedLinesFromAStream) {
  ExpansionCore t;
  t.core->end_line_char() = '\r';
  ReadStreams streams(t);
  streams.open(3, "a}b\nc\na{b\nc}d\ne\n\n");
  t.pushInputText("\\END");
  // A } that closes nothing drops the rest of its line; an open { continues on the next.
  EXPECT_EQ(streams.read(3), "a");
  EXPECT_EQ(streams.read(3), "c ");
  EXPECT_EQ(streams.read(3), "a{b c}d ");
  EXPECT_EQ(t.st().align_state, 1000000);
  // \readline: every character other, the end-of-line character included (unless inactive).
  EXPECT_EQ(streams.read(3, 1), "e<13>");
  for (int32_t inactive : {-1, 256}) {
    streams.open(5, "{a b}\n\n");
    t.core->end_line_char() = inactive;
    EXPECT_EQ(streams.read(5), "{a b}") << inactive;
    EXPECT_EQ(streams.read(5, 1), "") << inactive;
  }
}

TEST(TokenLists, ReadEndingInsideBracesReportsAndClosesTheStream) {
  ExpansionCore t;
  t.core->end_line_char() = '\r';
  ReadStreams streams(t);
  streams.open(4, "x{y\n");
  t.pushInputText("\\END");
  t.logSinceMark();
  EXPECT_EQ(streams.read(4), "x{y \\par ");
  std::string const log = t.logSinceMark();
  EXPECT_NE(log.find("Runaway definition?\n->x{y \n! File ended within \\read.\n<read 4> "),
            std::string::npos)
      << log;
  EXPECT_EQ(t.st().read_open[4], hxt::closed);
}

// Regression (for 16 and -1): a terminal entry left normal in read_open made \read read a
// file handle past the end of the stream table.
TEST(TokenLists, ReadFromTheTerminalEndsTheRunInNonstopMode) {
  for (int32_t n : {16, -1, 2}) {
    ExpansionCore t;
    ReadStreams streams(t);
    t.st().read_open[16] = hxt::normal;
    t.pushInputText("\\END");
    EXPECT_EQ(t.exitCodeOf([&] { streams.read(n); }), 1) << n;
    EXPECT_NE(t.log().find("*** (cannot \\read from terminal in nonstop modes)"),
              std::string::npos);
  }
}

} // namespace
