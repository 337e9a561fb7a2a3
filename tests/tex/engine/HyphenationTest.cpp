// Tests of the hyphenation patterns and exceptions (\patterns, \hyphenation, the packing of the
// trie) and of the hyphen positions they give a word. Words hyphenated with Debian's hyphen.tex
// are compared with what pdftex -ini -etex shows for the same patterns: the words were set one
// by one in \vbox{\noindent\hskip0pt <word>\par} with \pretolerance-1, \tolerance-1 and
// \hbadness0 after \input hyphen, and the hyphens read off the reported underfull boxes.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tex/engine/EngineStackSupport.h"
#include "tests/tex/engine/InputTestSupport.h"
#include "tests/tex/fonts/FontPeerSupport.h"

namespace hxt::test {
namespace {

// An INITEX core with braces and ^ as plain TeX has them and the hyphenation tables at their start.
class HyphenationCore : public InputCore {
public:
  explicit HyphenationCore(bool unicodeMode = false) : InputCore(unicodeMode, true) {
    core->cat_code('{') = left_brace;
    core->cat_code('}') = right_brace;
    core->cat_code('^') = sup_mark;
    core->initialiseHyphenationTables();
  }

  // Performs the assignments in text and returns what they wrote to the log.
  std::string run(std::string const& text) {
    logSinceMark();
    pushInputText(text + "\\par");
    int const exitCode = exitCodeOf([&] { core->do_assignments(); });
    EXPECT_EQ(exitCode, -1) << text << "\n" << log();
    return logSinceMark();
  }

  // The word's hyphenation with "-" at every position found (its letters are their own codes).
  std::string hyphenated(std::string const& word, int32_t language = 0, int32_t left = 2,
                         int32_t right = 3) {
    std::vector<int32_t> codes(word.begin(), word.end());
    std::vector<int32_t> const positions =
        core->hyphenPositionsOfWord(codes, language, left, right);
    std::string text;
    size_t next = 0;
    for (size_t j = 0; j < word.size(); ++j) {
      text += word[j];
      if (next < positions.size() && positions[next] == static_cast<int32_t>(j + 1)) {
        text += '-';
        ++next;
      }
    }
    return text;
  }
};

bool hyphenationContains(std::string const& log, std::string const& text) {
  return log.find(text) != std::string::npos;
}

std::string hyphenTex() {
  std::string const path = kpsewhich("hyphen.tex");
  if (path.empty()) {
    return {};
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Hyphenation, DebianPatternsGiveThePositionsPdftexFinds) {
  std::string const patterns = hyphenTex();
  if (patterns.empty()) {
    GTEST_SKIP() << "no hyphen.tex in the TeX tree";
  }
  HyphenationCore engine;
  std::string const log = engine.run(patterns);
  EXPECT_FALSE(hyphenationContains(log, "! ")) << log;
  EXPECT_EQ(engine.st().hyph_count, 14);

  struct Case {
    char const* expected;
    int32_t left, right;
  };
  for (Case const& c : {Case{"hy-phen-ation", 2, 3},
                        Case{"type-set-ting", 2, 3},
                        Case{"al-go-rithm", 2, 3},
                        Case{"para-graph", 2, 3},
                        Case{"char-ac-ter-is-ti-cally", 2, 3},
                        Case{"ta-ble", 2, 3},
                        Case{"in-for-ma-tion", 2, 3},
                        Case{"math-e-mat-ics", 2, 3},
                        Case{"com-puter", 2, 3},
                        Case{"demon-stra-tion", 2, 3},
                        Case{"su-per-cal-ifrag-ilis-tic-ex-pi-ali-do-cious", 2, 3},
                        Case{"elec-troen-cephalo-graph-i-cally", 2, 3},
                        Case{"pneu-monoul-tra-mi-cro-scop-ic-sil-i-co-vol-canoco-nio-sis", 2, 3},
                        Case{"pro-gram-ming", 2, 3},
                        Case{"na-tional", 2, 3},
                        Case{"present", 2, 3},
                        Case{"record", 2, 3},
                        Case{"as-so-ciate", 2, 3},
                        Case{"phi-los-o-phy", 2, 3},
                        Case{"uni-ver-sity", 2, 3},
                        Case{"ex-traor-di-nary", 2, 3},
                        Case{"in-com-pre-hen-si-bil-i-ties", 2, 3},
                        Case{"de-vel-op-ment", 2, 3},
                        Case{"en-cy-clo-pe-dia", 2, 3},
                        Case{"hy-phen-ation", 1, 1},
                        Case{"char-ac-ter-is-ti-cal-ly", 1, 1},
                        Case{"ab", 1, 1}}) {
    std::string word;
    for (char const* p = c.expected; *p != '\0'; ++p) {
      if (*p != '-') {
        word += *p;
      }
    }
    EXPECT_EQ(engine.hyphenated(word, 0, c.left, c.right), c.expected);
  }
  // Language 1 has neither patterns nor exceptions.
  EXPECT_EQ(engine.hyphenated("hyphenation", 1), "hyphenation");
  // The packed trie is exactly as long as pdftex's: "Hyphenation trie of length 6075 has 181
  // ops" when it dumps a format after \input hyphen.
  EXPECT_EQ(engine.st().trie_max, 6075);
  EXPECT_EQ(engine.st().trie_op_ptr, 181);
}

TEST(Hyphenation, OnePatternAndLanguagesWithout) {
  HyphenationCore engine;
  EXPECT_EQ(engine.run("\\patterns{ab1c}"), "");
  EXPECT_EQ(engine.hyphenated("abc", 0, 1, 1), "ab-c");
  EXPECT_EQ(engine.hyphenated("abcabc", 0, 1, 1), "ab-cab-c");
  EXPECT_EQ(engine.hyphenated("abc", 1, 1, 1), "abc");
  EXPECT_EQ(engine.hyphenated("abc", 0, 3, 1), "abc");
  EXPECT_EQ(engine.hyphenated("abc", 0, 1, 2), "abc");
}

TEST(Hyphenation, ExceptionsBelongToTheirLanguageAndTheNewestWins) {
  HyphenationCore engine;
  std::string const log =
      engine.run("\\patterns{a1b}\\hyphenation{ab-cd ab-cdef a} \\language=5 \\hyphenation{abc-d}"
                 "\\language=0 \\hyphenation{abcd-ef}");
  EXPECT_FALSE(hyphenationContains(log, "! ")) << log;
  // "a" alone enters nothing; abcdef said twice keeps one entry, with the newest hyphens (as
  // tex, which takes a word said again in the place of the first saying).
  EXPECT_EQ(engine.st().hyph_count, 3);
  EXPECT_EQ(engine.hyphenated("abcd", 0, 1, 1), "ab-cd"); // the patterns are not consulted
  EXPECT_EQ(engine.hyphenated("abcd", 5, 1, 1), "abc-d");
  EXPECT_EQ(engine.hyphenated("abcd", 6, 1, 1), "abcd");
  EXPECT_EQ(engine.hyphenated("abcdef", 0, 1, 1), "abcd-ef");
  // The minima still apply to exceptions; a word not in the table takes the patterns.
  EXPECT_EQ(engine.hyphenated("abcd", 0, 3, 1), "abcd");
  EXPECT_EQ(engine.hyphenated("abab", 0, 1, 1), "a-ba-b");
}

// Regression: a word said again took a second entry, so that saying a document's exceptions
// over filled the table. Thousands of words of many lengths, whose starts in the table lie close
// together and whose runs of slots mix, said three times with the hyphens moved each time: one
// entry each, the last saying's hyphens found for every word, and every word found.
TEST(Hyphenation, AWordSaidAgainKeepsOneEntryWithTheLastHyphens) {
  HyphenationCore engine;
  std::vector<std::string> words;
  uint32_t state = 12345;
  for (int index = 0; index < 3000; ++index) {
    std::string word;
    size_t const length = 4 + index % 9;
    for (size_t letter = 0; letter < length; ++letter) {
      state = state * 1664525u + 1013904223u;
      word += static_cast<char>('a' + (state >> 24) % 4); // four letters: many alike words
    }
    words.push_back(word);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  for (int round = 0; round < 3; ++round) {
    for (size_t first = 0; first < words.size(); first += 500) {
      std::string text;
      for (size_t index = first; index < std::min(words.size(), first + 500); ++index) {
        std::string const& word = words[index];
        size_t const cut = 1 + static_cast<size_t>(round) % (word.size() - 1);
        text += "\\hyphenation{" + word.substr(0, cut) + "-" + word.substr(cut) + "}\n";
      }
      EXPECT_FALSE(hyphenationContains(engine.run(text), "! ")) << round;
    }
    EXPECT_EQ(engine.st().hyph_count, static_cast<int32_t>(words.size())) << round;
  }
  for (std::string const& word : words) {
    size_t const cut = 1 + size_t{2} % (word.size() - 1);
    EXPECT_EQ(engine.hyphenated(word, 0, 1, 1), word.substr(0, cut) + "-" + word.substr(cut));
  }
}

TEST(Hyphenation, ExceptionsWithLargeCodesInUnicodeMode) {
  HyphenationCore engine(true);
  engine.core->lc_code(0x8001) = 0x8001;
  engine.core->lc_code(0xFFF0) = 0xFFF0;
  std::string const log = engine.run("\\hyphenation{\\char\"8001\\char\"FFF0-\\char\"8001}");
  EXPECT_FALSE(hyphenationContains(log, "! ")) << log;
  EXPECT_EQ(engine.core->hyphenPositionsOfWord({0x8001, 0xFFF0, 0x8001}, 0, 1, 1),
            std::vector<int32_t>{2});
}

TEST(Hyphenation, PatternsWithLargeCodesInUnicodeMode) {
  // Codes above 32767 are trie characters compared as unsigned values.
  HyphenationCore engine(true);
  engine.core->lc_code(0x8001) = 0x8001;
  engine.core->lc_code(0xFFF0) = 0xFFF0;
  // Pattern letters stand for their \lccode.
  std::string const log = engine.run("\\lccode`\\Q=\"8001 \\lccode`\\R=\"FFF0 \\patterns{Q1R}");
  EXPECT_FALSE(hyphenationContains(log, "! ")) << log;
  EXPECT_EQ(engine.core->hyphenPositionsOfWord({0x8001, 0xFFF0}, 0, 1, 1), std::vector<int32_t>{1});
  EXPECT_EQ(engine.core->hyphenPositionsOfWord({0xFFF0, 0x8001}, 0, 1, 1), std::vector<int32_t>{});
}

// Regression: packing the trie recursed once per member of a family (a letter's siblings), so
// patterns beginning with 20,000 different letters (Unicode mode) ran the stack out as the trie
// was packed. The family is gone through in a loop now: packed on a stack of 256 KiB, the patterns
// give their hyphens.
TEST(Hyphenation, AFamilyOfTwentyThousandLettersIsPackedOnASmallStack) {
  HyphenationCore engine(true);
  std::string patterns = "\\patterns{";
  for (char32_t c = 0x100; c < 0x5000; ++c) {
    engine.core->lc_code(static_cast<int32_t>(c)) = static_cast<int32_t>(c);
    // The letter in UTF-8 (three bytes from U+0800 on), with a hyphen after it.
    if (c < 0x800) {
      patterns += static_cast<char>(0xC0 | (c >> 6));
    } else {
      patterns += static_cast<char>(0xE0 | (c >> 12));
      patterns += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    patterns += static_cast<char>(0x80 | (c & 0x3F));
    patterns += c % 1000 == 0 ? "1\n" : "1 ";
  }
  std::string const log = engine.run(patterns + "}");
  EXPECT_FALSE(hyphenationContains(log, "! ")) << log.substr(0, 2000);
  runOnEngineStack([&] { engine.core->init_trie(); }, 256 * 1024);
  EXPECT_FALSE(engine.st().trie_not_ready);
  EXPECT_EQ(engine.core->hyphenPositionsOfWord({0x100, 0x101}, 0, 1, 1), std::vector<int32_t>{1});
  EXPECT_EQ(engine.core->hyphenPositionsOfWord({0x4FFF, 0x4E00, 0x100}, 0, 1, 1),
            (std::vector<int32_t>{1, 2}));
}

TEST(Hyphenation, StoredCodesCoverOnlyTheFirst256Codes) {
  HyphenationCore engine(true);
  engine.core->lc_code(0x430) = 0x430;
  engine.run("\\savinghyphcodes=1 \\patterns{a1b}");
  engine.core->init_trie();
  std::string const log = engine.run("\\hyphenation{\\char\"430 a-b}");
  EXPECT_TRUE(hyphenationContains(log, "! Not a letter.")) << log;
  EXPECT_EQ(engine.hyphenated("ab", 0, 1, 1), "a-b");
}

TEST(Hyphenation, PackedTrieSizes) {
  {
    HyphenationCore engine;
    engine.core->init_trie();
    EXPECT_EQ(engine.st().trie_max, 256);
    EXPECT_FALSE(engine.st().trie_not_ready);
  }
  {
    HyphenationCore engine(true);
    engine.run("\\patterns{a1b}");
    engine.core->init_trie();
    EXPECT_GE(engine.st().trie_max, 65537);
    EXPECT_EQ(engine.hyphenated("ab", 0, 1, 1), "a-b");
  }
  {
    // A family whose smallest character is the largest code.
    HyphenationCore engine;
    engine.core->lc_code(255) = 255;
    engine.run("\\patterns{^^ff1^^ff}");
    EXPECT_EQ(engine.core->hyphenPositionsOfWord({255, 255}, 0, 1, 1), std::vector<int32_t>{1});
  }
}

TEST(Hyphenation, PackedLengthsEqualPdftex) {
  // pdftex -ini -etex, dumping a format after the same assignments, reports these lengths.
  struct Case {
    char const* input;
    int32_t trieMax, ops;
  };
  for (Case const& c :
       {Case{"", 256, 0},
        Case{"\\lccode`\\A=`a \\savinghyphcodes=1 \\patterns{a1b}\\language=2 \\patterns{.x2y1z}",
             321, 3}}) {
    SCOPED_TRACE(c.input);
    HyphenationCore engine;
    engine.run(c.input);
    engine.core->init_trie();
    EXPECT_EQ(engine.st().trie_max, c.trieMax);
    EXPECT_EQ(engine.st().trie_op_ptr, c.ops);
  }
}

TEST(Hyphenation, SavedHyphenationCodes) {
  HyphenationCore engine;
  std::string const log =
      engine.run("\\lccode`\\A=`a \\savinghyphcodes=1 \\patterns{a1b}\\lccode`\\A=0 \\language=1 "
                 "\\patterns{x1y}");
  EXPECT_FALSE(hyphenationContains(log, "! ")) << log;
  engine.core->init_trie();
  ntexstate& s = engine.st();
  s.cur_lang = 0;
  engine.core->set_hyph_index();
  EXPECT_NE(s.hyph_index, 0);
  EXPECT_EQ(engine.core->setLcCode('A'), 'a');
  EXPECT_EQ(engine.core->setLcCode('z'), 'z');
  EXPECT_EQ(engine.core->setLcCode('@'), 0);
  // Language 1's codes were stored after \lccode`A went back to 0.
  s.cur_lang = 1;
  engine.core->set_hyph_index();
  EXPECT_EQ(engine.core->setLcCode('A'), 0);
  // Exceptions read after packing use the stored codes: A is a letter in language 0 only.
  std::string const exceptions =
      engine.run("\\language=0 \\hyphenation{A-b} \\language=1 \\hyphenation{A-b}");
  EXPECT_TRUE(hyphenationContains(exceptions, "! Not a letter.")) << exceptions;
  EXPECT_EQ(engine.st().hyph_count, 1);
}

TEST(Hyphenation, PatternsAfterPackingAreTooLate) {
  HyphenationCore engine;
  engine.run("\\patterns{a1b}");
  engine.core->init_trie();
  std::string const log = engine.run("\\patterns{b1c \\x}\\hyphenation{b-c}");
  EXPECT_TRUE(hyphenationContains(log, "! Too late for \\patterns.")) << log;
  EXPECT_TRUE(hyphenationContains(log, "All patterns must be given before typesetting begins.")) << log;
  EXPECT_FALSE(hyphenationContains(log, "Undefined control sequence")) << log; // the group is not expanded
  EXPECT_EQ(engine.hyphenated("abc", 0, 1, 1), "a-bc");
  EXPECT_EQ(engine.hyphenated("bc", 0, 1, 1), "b-c"); // exceptions are still taken
}

TEST(Hyphenation, FullTablesEndTheRunWithTheOverflowError) {
  struct Case {
    char const* input;
    std::string message;
    void (*fill)(ntexstate&);
  };
  std::string const patternMemory = "[pattern memory=" + std::to_string(trie_size) + "]";
  for (Case const& c : {
           Case{"\\patterns{ab}", patternMemory,
                [](ntexstate& s) { s.trie_ptr = trie_size; }},
           Case{"\\savinghyphcodes=1 \\patterns{}", patternMemory,
                [](ntexstate& s) { s.trie_ptr = trie_size; }},
           Case{"\\patterns{a1b}", "[pattern memory ops=" + std::to_string(trie_op_size) + "]",
                [](ntexstate& s) { s.trie_op_ptr = trie_op_size; }},
           Case{"\\language=7 \\patterns{a1b}", "[pattern memory ops per language=1023]",
                [](ntexstate& s) { s.trie_used[7] = 1023; }},
           Case{"\\hyphenation{ab-c}", "[exception dictionary=14983]",
                [](ntexstate& s) { s.hyph_count = kHyphenationExceptionCapacity; }},
       }) {
    SCOPED_TRACE(c.input);
    HyphenationCore engine;
    c.fill(engine.st());
    int32_t const nodes = engine.st().trie_ptr;
    engine.logSinceMark();
    engine.pushInputText(std::string(c.input) + "\\par");
    EXPECT_EQ(engine.exitCodeOf([&] { engine.core->do_assignments(); }), 1);
    std::string const log = engine.logSinceMark();
    EXPECT_TRUE(hyphenationContains(log, std::string("! TeX capacity exceeded, sorry ") + c.message)) << log;
    EXPECT_EQ(engine.st().trie_ptr, nodes); // nothing was entered past the table
  }
}

} // namespace
} // namespace hxt::test
