// Tests of the finder of the word after a glue node: the box is built by main control in an
// INITEX job with cmr10 (whose f-ligatures make ligature nodes), then the finder runs from the
// box's first node, a glue, and the collected word and whether hyphenate was reached are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

TEST(HyphenationWords, CollectsTheWordAfterTheGlue) {
  if (debianFontFolders().empty()) {
    GTEST_SKIP() << "no TeX fonts";
  }
  struct Case {
    char const* box; // the box's contents after \hskip1pt
    int32_t uchyph;
    char const* word; // hu[1..hn] when hyphenate was reached, "" when the finder gave up
    int32_t language; // cur_lang afterwards
  };
  // A word of 64 letters: 63 are collected and the 64th, a character, is passed over.
  std::string const longBox = std::string(64, 'a') + "\\penalty0";
  std::string const longWord(63, 'a');
  for (Case const& c : {
           Case{longBox.c_str(), 0, longWord.c_str(), 0},
           Case{"(office)\\penalty0", 0, "office", 0},
           Case{"``hyphenation''\\kern1pt", 0, "hyphenation", 0}, Case{"Word\\penalty0", 0, "", 0},
           Case{"Words\\penalty0", 1, "Words", 0},
           Case{"abcd\\penalty0", 0, "", 0},             // fewer letters than the two minima
           Case{"abcdef\\hbox{}", 0, "", 0},             // a box after the word
           Case{"abcdef\\vrule", 0, "", 0},              // a rule after the word
           Case{"abcdef\\-ghi", 0, "", 0},               // a discretionary after the word
           Case{"abcdef\\mark{}ghi", 0, "abcdef", 0},    // a mark ends the word and permits
           Case{"\\kern1pt abcdef\\penalty0", 0, "", 0}, // an explicit kern before the word
           Case{"\\vrule abcdef\\penalty0", 0, "", 0},
           Case{"\\setlanguage3 abcdef\\penalty0", 0, "abcdef", 3},
           Case{"\\setlanguage4 ab\\penalty0", 0, "ab", 4}, // its minima are 1 and 1
           Case{"abc\\char`\\-def\\penalty0", 0, "", 0},    // the hyphen ends the word early
       }) {
    SCOPED_TRACE(c.box);
    EngineRunner runner;
    auto outcome = runner.run(std::string("\\catcode`\\{=1 \\catcode`\\}=2 \\font\\x=cmr10 \\x"
                                          "\\lccode`\\-=0 \\setbox0\\hbox{\\hskip1pt ") +
                              c.box + "}\\end");
    HXTexCore& core = *runner.core;
    ntexstate& s = core.st();
    int32_t const glue = core.box(0) == null ? null : core.list_ptr(core.box(0));
    ASSERT_NE(glue, null) << outcome.log;
    ASSERT_EQ(core.type(glue), glue_node);
    core.init_trie();
    core.uc_hyph() = c.uchyph;
    s.cur_lang = 0;
    s.l_hyf = 2;
    s.r_hyf = 3;
    s.hyph_index = 0;
    s.hyf[0] = 99; // hyphenate clears hyf[0..hn] first
    s.cur_p = glue;
    core.hyphenateFollowingWord();
    std::string word;
    if (s.hyf[0] == 0) {
      for (int32_t j = 1; j <= s.hn; ++j) {
        word += static_cast<char>(s.hu[j]);
      }
    }
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(s.cur_lang, c.language);
  }
}

} // namespace
} // namespace hxt::test

namespace hxt::test {
namespace {

bool haveDejaVu() {
  return std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
}

// The texts of the native word nodes and the discretionaries (as "|pre") of a list.
std::vector<std::string> nativePieces(HXTexCore& core, int32_t p) {
  std::vector<std::string> pieces;
  auto text = [&core](int32_t q) { return core.nativeWordAsString(q).getStdString(); };
  for (; p != null; p = core.link(p)) {
    if (core.is_char_node(p)) {
      continue;
    }
    if (core.type(p) == whatsit_node && core.subtype(p) == native_word_node) {
      pieces.push_back(text(p));
    } else if (core.type(p) == disc_node) {
      int32_t const pre = core.pre_break(p);
      pieces.push_back("|" + (pre == null ? std::string() : text(pre)));
    }
  }
  return pieces;
}

// The finder's native path: the node that holds the word is cut around its letters (each part
// measured by itself), the letters go to hu, and hyphenate replaces the word's node by fragments
// with a discretionary holding the hyphen character after each allowed position.
TEST(HyphenationWords, NativeWordsAreCutAroundTheirLettersAndHyphenated) {
  if (!haveDejaVu()) {
    GTEST_SKIP() << "the DejaVu fonts are not installed";
  }
  struct Case {
    char const* box;  // after \hskip1pt
    char const* word; // hu[1..hn] when hyphenate was reached, "" when the finder gave up
    std::vector<std::string> pieces;
  } const cases[] = {
      // Patterns: a hyphen may stand before "ple" and after "ex" (\patterns{x1a 1ple}).
      {"(example)\\penalty0", "example", {"(", "ex", "|-", "am", "|-", "ple", ")"}},
      {"(word)\\penalty0", "", {"(", "word", ")"}},     // four letters: fewer than 2 + 3
      {"--x\\penalty0", "", {"--x"}},                   // only its last character is a letter
      {"x\\penalty0", "", {"x"}},                       // one character: passed over
      {"example\\hbox{}", "", {"example"}},             // a box after the word refuses
      {"example\\kern1pt", "example", {"ex", "|-", "am", "|-", "ple"}},
      {"examples!\\penalty0", "examples", {"ex", "|-", "am", "|-", "ples", "!"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.box);
    EngineRunner runner(true);
    auto outcome = runner.run(std::string("\\catcode`\\{=1 \\catcode`\\}=2 "
                                          "\\lccode`\\-=0 \\lccode`\\!=0 \\lccode`\\(=0 \\lccode`\\)=0 "
                                          "\\patterns{x1a 1ple}"
                                          "\\font\\x=\"DejaVu Serif\" at 10pt \\x \\hyphenchar\\x=`- "
                                          "\\setbox0\\hbox{\\hskip1pt ") +
                              c.box + "}\\end");
    HXTexCore& core = *runner.core;
    ntexstate& s = core.st();
    int32_t const glue = core.box(0) == null ? null : core.list_ptr(core.box(0));
    ASSERT_NE(glue, null) << outcome.log;
    for (int32_t k = 'a'; k <= 'z'; ++k) {
      core.lc_code(k) = k;
    }
    core.init_trie();
    s.cur_lang = 0;
    s.l_hyf = 2;
    s.r_hyf = 3;
    s.hyph_index = 0;
    s.hyf[0] = 99; // hyphenate clears hyf[0..hn] first
    s.cur_p = glue;
    core.hyphenateFollowingWord();
    std::string word;
    if (s.hyf[0] == 0) {
      for (int32_t j = 1; j <= s.hn; ++j) {
        word += static_cast<char>(s.hu[j]);
      }
    }
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(nativePieces(core, core.link(glue)), c.pieces);
    // Every piece carries the width the font gives for its own characters.
    for (int32_t p = core.link(glue); p != null; p = core.link(p)) {
      if (!core.is_char_node(p) && core.type(p) == whatsit_node && core.subtype(p) == native_word_node) {
        EXPECT_GT(core.width(p), 0);
      }
    }
  }
}

// A word longer than a node holds (32,767 characters) becomes several nodes, none truncated, and
// hpack joins pieces of a word only as far as one node holds them.
TEST(HyphenationWords, NativeWordLongerThanANodeHoldsIsSplitIntoNodes) {
  if (!haveDejaVu()) {
    GTEST_SKIP() << "the DejaVu fonts are not installed";
  }
  EngineRunner runner(true);
  // Box 0: 70,000 letters in one word, two full nodes and one of 4,466. Box 1: 700 pieces of
  // 100 letters, ended by \relax, which hpack joins while the joined word still fits a node.
  // The font is small enough for the boxes to stay below TeX's largest dimension.
  std::string word;
  for (int i = 0; i < 700; ++i) {
    word += std::string(100, 'a') + "\\relax "; // \relax ends a native word: many pieces to merge
  }
  // The line reader holds 100,000 characters: the word is made of lines joined by comments.
  std::string longInput;
  for (int i = 0; i < 7; ++i) {
    longInput += std::string(10000, 'b') + "%\n";
  }
  EngineRunner::Outcome const outcome = runner.run(
      "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\%=14 \\font\\x=\"DejaVu Serif\" at 0.3pt \\x\n"
      "\\setbox0\\hbox{%\n" + longInput + "}\n"
      "\\setbox1\\hbox{" + word + "}\\end\n");
  HXTexCore& core = *runner.core;
  for (int box : {0, 1}) {
    SCOPED_TRACE(box);
    ASSERT_NE(core.box(box), null) << outcome.log;
    std::vector<int32_t> lengths;
    int64_t total = 0;
    for (int32_t p = core.list_ptr(core.box(box)); p != null; p = core.link(p)) {
      ASSERT_FALSE(core.is_char_node(p));
      ASSERT_EQ(core.type(p), whatsit_node);
      ASSERT_EQ(core.subtype(p), native_word_node);
      int32_t const length = core.nativeWordNodeStringLength(p);
      EXPECT_LE(length, core.nativeWordNodeStringCapacity(p));
      EXPECT_EQ(core.nativeWordNodeSize(p), core.nativeWordNodeStringCapacity(p) + 6);
      lengths.push_back(length);
      total += length;
    }
    EXPECT_EQ(total, 70000);
    if (box == 0) {
      EXPECT_EQ(lengths, (std::vector<int32_t>{32767, 32767, 4466}));
    } else {
      EXPECT_EQ(lengths, (std::vector<int32_t>{32700, 32700, 4600}));
    }
  }
  EXPECT_EQ(outcome.log.find("! "), std::string::npos) << outcome.log;
}

} // namespace
} // namespace hxt::test
