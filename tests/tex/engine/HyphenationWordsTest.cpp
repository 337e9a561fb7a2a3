// Tests of the finder of the word after a glue node: the box is built by main control in an
// INITEX job with cmr10 (whose f-ligatures make ligature nodes), then the finder runs from the
// box's first node, a glue, and the collected word and whether hyphenate was reached are checked.
#include <gtest/gtest.h>

#include <string>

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
