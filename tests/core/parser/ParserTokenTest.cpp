// Tokens of LaTeX text: the cutting rules of the string tokeniser, the traits it notices, and the
// backtracking blocks and word counts of the token buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../CoreTestSupport.h"
#include "core/parser/ParserStringTokeniser.h"
#include "core/parser/ParserTokenBuffer.h"
#include "core/parser/ScopeTraits.h"

namespace zd {
namespace {

// Checks the tokeniser, the token buffer and the scope traits on small inputs with exact expected
// results. Most tokeniser tests go through a helper that drains getNext into a vector, so a whole
// token list is compared at once, as a compact string or token by token. The buffer tests swap the
// tokeniser for a source of equal-length tokens, which makes positions, block nesting and word
// counts predictable without any LaTeX. Merging of traits is tested on objects filled by hand.
std::vector<ParserToken> tokeniseForTokenTest(hxc::String const& text,
                                              ParserStringTokeniser::ELanguageType language =
                                                  ParserStringTokeniser::LanguageLatex,
                                              uint32_t offset = 0, std::shared_ptr<ScopeTraits>* traits = nullptr) {
  ParserStringTokeniser tokeniser;
  EXPECT_EQ(tokeniser.init(text, hxc::Range(0, text.length()), offset, language), nullptr);
  std::vector<ParserToken> tokens;
  ParserToken token;
  while (tokeniser.getNext(token)) {
    tokens.push_back(token);
  }
  // Read only after the loop has drained the tokeniser, because traits are noticed while the text
  // is being cut.
  if (traits) {
    *traits = tokeniser.scopeTraits();
  }
  return tokens;
}

// "type:length" of each token, space separated, for compact tables.
std::string describeTokensForTokenTest(std::vector<ParserToken> const& tokens) {
  std::string out;
  for (auto const& t : tokens) {
    // The space goes before every token but the first, so no tokens give an empty string, which is
    // what the table expects for empty text.
    out += (out.empty() ? "" : " ") + std::to_string(t.type) + ":" + std::to_string(t.length);
  }
  return out;
}

struct TokenCutCase {
  char const* text;
  ParserStringTokeniser::ELanguageType language;
  char const* expected;
};

// Lengths count code points, not bytes: three Greek letters are six bytes but give 6:3. The type
// numbers are written out, so renumbering the token types breaks this table.
TEST(ParserTokeniser, CutsTokensByTheTable) {
  auto const L = ParserStringTokeniser::LanguageLatex;
  auto const R = ParserStringTokeniser::LanguageRWovenLatex;
  // A comment token keeps the carriage return but leaves the line feed to the whitespace after it,
  // hence 8:3 0:1 for the text "%b\r\n". With the R language a code chunk is one token up to and
  // including its closing @: header 6, line feed 1, code 6, line feed 1 and @ 1 make 15. An
  // unclosed chunk or header runs to the end of the text, and << in the middle of a line starts no
  // chunk.
  TokenCutCase const cases[] = {
      {"\\section{", L, "1:8 2:1"},
      {"\\\\", L, "1:2"},
      {"\\@x", L, "1:1 6:1 6:1"},
      {"a\\", L, "6:1 1:1"},
      {"\\1 ", L, "1:1 6:1 0:1"},
      {"% no newline", L, "8:12"},
      {"a%b\r\n", L, "6:1 8:3 0:1"},
      {"$x$[]{}", L, "7:1 6:1 7:1 4:1 5:1 2:1 3:1"},
      {"\xCE\xB1\xCE\xB2\xCE\xB3 \xE6\xBC\xA2\xE5\xAD\x97", L, "6:3 0:1 6:2"},
      {"abc123", L, "6:3 6:3"},
      {" \t\n\r x", L, "0:5 6:1"},
      {"\\%comment", L, "1:2 6:7"},
      {"a@b/", L, "6:1 6:1 6:1 6:1"},
      {"<<a>>=\nx <- 1\n@ tail", R, "6:15 0:1 6:4"},
      {"<<a>>=\nx <- 1\n@ tail", L, "6:1 6:1 6:1 6:1 6:1 6:1 0:1 6:1 0:1 6:1 6:1 0:1 6:1 0:1 6:1 0:1 6:4"},
      {"<<lab>>>=\nz\n@", R, "6:13"},
      {"<<a>>=@x", R, "6:7 6:1"},
      {"<<a>>=\nnever closed", R, "6:19"},
      {"<<a>= open header", R, "6:17"},
      {"a << b", R, "6:1 0:1 6:1 6:1 0:1 6:1"},
      {"x\n<<c>>=\n@", R, "6:1 0:1 6:8"},
      {"", L, ""},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(describeTokensForTokenTest(tokeniseForTokenTest(hxc::String(c.text), c.language)), c.expected)
        << "text: " << c.text;
  }
}

TEST(ParserTokeniser, ReadsFullCodePointsAndShiftsByTheOffset) {
  // U+20023 is one CJK letter, never "#" (its low 16 bits); a text token of length 1.
  auto const tokens = tokeniseForTokenTest(hxc::String("\xF0\xA0\x80\xA3#"), ParserStringTokeniser::LanguageLatex, 100);
  // The four bytes of the first letter advance the position by one, so # starts at 101. Both
  // tokens are text, yet they are not joined.
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0], ParserToken(ZDParserTokenTypeText, 100, 1));
  EXPECT_EQ(tokens[1], ParserToken(ZDParserTokenTypeText, 101, 1));

  ParserStringTokeniser part;
  hxc::String const text("abc def");
  // The range is a location and a length, here "def". Starts are counted from the beginning of the
  // whole text, so the token begins at 4 and not at 0.
  part.init(text, hxc::Range(4, 3), 0, ParserStringTokeniser::LanguageLatex);
  ParserToken token;
  ASSERT_TRUE(part.getNext(token));
  EXPECT_EQ(token, ParserToken(ZDParserTokenTypeText, 4, 3));
  EXPECT_FALSE(part.getNext(token));
  // Asking again after the end must keep answering false.
  EXPECT_FALSE(part.getNext(token));
}

TEST(ParserTokeniser, NoticesJapaneseAndCombiningCharactersAnywhere) {
  std::shared_ptr<ScopeTraits> traits;
  // The Japanese letter stands inside a comment, so comment text has to be examined as well.
  tokeniseForTokenTest(hxc::String("x % \xE3\x81\x82\n"), ParserStringTokeniser::LanguageLatex, 0, &traits);
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitJapaneseText));
  // A trait that was not noticed stays undecided; the tokeniser does not turn absence into a no.
  EXPECT_EQ(traits->scopeRequires(ZDScopeTraitCombiningCharacters), FuzzyUndecided);
  tokeniseForTokenTest(hxc::String("e\xCC\x81"), ParserStringTokeniser::LanguageLatex, 0, &traits);
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitCombiningCharacters));
  EXPECT_EQ(traits->scopeRequires(ZDScopeTraitJapaneseText), FuzzyUndecided);
  tokeniseForTokenTest(hxc::String(""), ParserStringTokeniser::LanguageLatex, 0, &traits);
  EXPECT_TRUE(traits->states().empty());
}

// Every code point of every LaTeX base source lies in exactly one token, in order.
TEST(ParserTokeniser, TokensTileEveryBaseLatexSource) {
  std::filesystem::path const base("/usr/share/texlive/texmf-dist/tex/latex/base");
  if (!std::filesystem::is_directory(base)) {
    GTEST_SKIP() << "no LaTeX base folder installed";
  }
  int files = 0;
  for (auto const& entry : std::filesystem::directory_iterator(base)) {
    if (entry.path().extension() != ".tex") {
      continue;
    }
    std::string const bytes = test::readFile(entry.path().string());
    hxc::String const text(bytes.data(), bytes.size());
    // The R rules join whole chunks into single tokens, so tiling is checked for them separately.
    for (auto const language : {ParserStringTokeniser::LanguageLatex, ParserStringTokeniser::LanguageRWovenLatex}) {
      auto const tokens = tokeniseForTokenTest(text, language);
      uint64_t expectedStart = 0;
      for (auto const& token : tokens) {
        // Each start must equal the previous end: a larger one means a gap, a smaller one an
        // overlap. The check after the loop catches a lost tail.
        ASSERT_EQ(token.start, expectedStart) << entry.path();
        ASSERT_GT(token.length, 0u) << entry.path();
        expectedStart = token.end();
      }
      EXPECT_EQ(expectedStart, text.length()) << entry.path();
    }
    ++files;
  }
  // Guards against a pass that compared nothing because hardly any file matched.
  EXPECT_GE(files, 5);
}

// Hands out count text tokens of length 2 that touch each other: three tokens start at 0, 2 and 4
// and end at 6.
class FixedTokenSourceForBufferTest : public ParserTokenSource {
public:
  explicit FixedTokenSourceForBufferTest(int count) : _count(count) {}
  bool getNext(ParserToken& token) override {
    if (_next >= _count) {
      return false;
    }
    token = ParserToken(ZDParserTokenTypeText, static_cast<uint32_t>(_next * 2), 2);
    ++_next;
    return true;
  }
  [[nodiscard]] std::shared_ptr<ScopeTraits> scopeTraits() const override { return _traits; }

private:
  int _count;
  int _next = 0;
  std::shared_ptr<ScopeTraits> _traits = std::make_shared<ScopeTraits>();
};

TEST(ParserTokenBuffer, EmptySourceAndPositions) {
  FixedTokenSourceForBufferTest empty(0);
  ParserTokenBuffer buffer;
  buffer.initFrom(empty);
  ParserToken token;
  EXPECT_FALSE(buffer.getNext(token));
  EXPECT_TRUE(buffer.noMoreTokens());
  EXPECT_EQ(buffer.currentPosition(), 0u);
  EXPECT_EQ(buffer.wordCount(), 0u);
  // The buffer passes on the source's own traits object, not a copy; this compares pointers.
  EXPECT_EQ(buffer.scopeTraits(), empty.scopeTraits());

  FixedTokenSourceForBufferTest three(3);
  ParserTokenBuffer full;
  full.initFrom(three);
  ParserToken peeked;
  ASSERT_TRUE(full.peekNextToken(peeked));
  EXPECT_EQ(full.currentPosition(), 0u);
  ASSERT_TRUE(full.getNext(token));
  EXPECT_EQ(token, peeked);
  // The position is an offset in the text, not a token index: one token of length 2 has been read.
  EXPECT_EQ(full.currentPosition(), 2u);
  while (full.getNext(token)) {
  }
  EXPECT_EQ(full.currentPosition(), 6u); // the end of the last token
}

TEST(ParserTokenBuffer, BlocksNestLikeTransactions) {
  FixedTokenSourceForBufferTest source(300);
  ParserTokenBuffer buffer;
  buffer.initFrom(source);
  ParserToken token;
  EXPECT_EQ(buffer.blockCapacity(), 100u);
  // One block more than the initial capacity of 100, which forces the block storage to grow while
  // blocks are open. Each round reads one token and counts one word.
  for (int i = 0; i < 101; ++i) {
    buffer.startBlock();
    buffer.getNext(token);
    buffer.incrementWordCountForThisBlock(1);
  }
  EXPECT_EQ(buffer.blockCapacity(), 200u);
  EXPECT_EQ(buffer.wordCount(), 101u);
  for (int i = 100; i >= 0; --i) {
    buffer.rejectBlock();
    // Block i was opened after i tokens had been read, so rejecting it returns to index i. The
    // first rejection undoes block 100 and goes from index 101 back to 100.
    EXPECT_EQ(buffer.nextTokenIndex(), static_cast<uint64_t>(i));
  }
  EXPECT_EQ(buffer.wordCount(), 0u);

  // An inner block accepted inside an outer one that is rejected leaves nothing behind.
  buffer.startBlock();
  buffer.getNext(token);
  buffer.startBlock();
  buffer.getNext(token);
  buffer.incrementWordCountForThisBlock(3);
  buffer.acceptBlock();
  // The words of the accepted inner block already show in the total while the outer block is still
  // undecided.
  EXPECT_EQ(buffer.wordCount(), 3u);
  buffer.rejectBlock();
  EXPECT_EQ(buffer.nextTokenIndex(), 0u);
  EXPECT_EQ(buffer.wordCount(), 0u);

  // Accepted blocks carry their words outward; words outside any block count directly.
  buffer.startBlock();
  buffer.startBlock();
  buffer.incrementWordCountForThisBlock(2);
  buffer.acceptBlock();
  buffer.acceptBlock();
  buffer.incrementWordCountForThisBlock(1);
  EXPECT_EQ(buffer.wordCount(), 3u);
  EXPECT_EQ(buffer.blockDepth(), 0u);
}

// Covers a state held by one side only, which survives from either side, and a conflict over
// Biber, where the merged-in requirement beats the suppression. The title is taken over here
// because the receiver has none.
TEST(ParserScopeTraits, MergeCombinesStatesAndKeepsTheFirstTitle) {
  auto const a = std::make_shared<ScopeTraits>();
  auto const b = std::make_shared<ScopeTraits>();
  a->forceScopeToSuppress(ZDScopeTraitHiddenDirectory);
  a->forceScopeToSuppress(ZDScopeTraitBiber);
  b->forceScopeToRequire(ZDScopeTraitBiber);
  b->forceScopeToSuppress(ZDScopeTraitLuaTeX);
  b->setTitle(hxc::String("B"));
  b->addGraphicsPath(hxc::String("figs/"));
  a->mergeInTraits(b);
  EXPECT_EQ(a->scopeRequires(ZDScopeTraitHiddenDirectory), FuzzyNo);
  EXPECT_EQ(a->scopeRequires(ZDScopeTraitBiber), FuzzyYes);
  EXPECT_EQ(a->scopeRequires(ZDScopeTraitLuaTeX), FuzzyNo);
  EXPECT_EQ(a->scopeRequires(ZDScopeTraitPdfTeX), FuzzyUndecided);
  EXPECT_EQ(a->title(), hxc::String("B"));
  EXPECT_EQ(a->graphicsPaths().size(), 1u);
}

} // namespace
} // namespace zd
