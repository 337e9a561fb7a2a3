// Tests of hxc::ParserBase: reading a range, saved positions, white space, characters and
// identifiers, and a subclass's own identifier set.
#include "common/core/ParserBase.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/core/CharacterSet.h"
#include "common/core/String.h"

namespace {

using hxc::CharacterSet;
using hxc::ParserBase;
using hxc::Range;
using hxc::String;

// A Range is a start and a length: (2, 3) covers the indices 2 to 4, which are c, d and e.
TEST(ParserBase, ReadsOnlyItsRange) {
  ParserBase parser(String("abcdefg"), Range(2, 3));
  std::u32string read;
  while (!parser.endOfInput()) {
    read += parser.currentChar();
    parser.advance(1);
  }
  EXPECT_EQ(read, U"cde");
  EXPECT_EQ(parser.currentChar(), U'\0');
  parser.advance(10); // no bound check, and still nothing read past the end
  EXPECT_TRUE(parser.endOfInput());
  EXPECT_EQ(parser.currentChar(), U'\0');
}

// Regression: a range reaching past the text must not let the cursor read outside it.
TEST(ParserBase, RangeBeyondTheTextIsCutToIt) {
  ParserBase parser(String("ab\u00E9"), Range(1, 100));
  EXPECT_EQ(parser.end(), 3u);
  EXPECT_EQ(parser.currentChar(), U'b');
  parser.advance(1);
  EXPECT_EQ(parser.currentChar(), U'\u00E9');
  parser.advance(1);
  EXPECT_TRUE(parser.endOfInput());
  // A start beyond the text must leave the parser at the end of its input, just as an empty text
  // does.
  EXPECT_TRUE(ParserBase(String("ab"), Range(7, 1)).endOfInput());
  EXPECT_TRUE(ParserBase(String(), Range(0, 0)).endOfInput());
}

// Saved positions nest like a stack. In the second part the outer save is at 3 and the inner one
// at 5; reject() goes back to 5 and drops only the inner one, so accept() still finds 3 and
// returns length 5 - 3 = 2 without moving the cursor.
TEST(ParserBase, AcceptReturnsConsumedRangeAndRejectGoesBack) {
  ParserBase parser(String("abcdef"), Range(0, 6));
  parser.save();
  parser.advance(3);
  EXPECT_EQ(parser.accept(), Range(0, 3));
  EXPECT_EQ(parser.position(), 3u);

  parser.save();
  parser.advance(2);
  parser.save(); // nested rule
  parser.advance(1);
  parser.reject();
  EXPECT_EQ(parser.position(), 5u);
  EXPECT_EQ(parser.accept(), Range(3, 2));

  ParserBase again(String("abcdef"), Range(0, 6));
  again.save();
  again.advance(3);
  again.reject();
  EXPECT_EQ(again.position(), 0u);
}

// Each call runs in a child process of its own, so the panic of the first does not keep the second
// from being tested.
TEST(ParserBaseDeathTest, AcceptOrRejectWithoutSavePanics) {
  ParserBase parser(String("abc"), Range(0, 3));
  EXPECT_EXIT(parser.accept(), ::testing::ExitedWithCode(1), "ParserBase::accept: no saved position");
  EXPECT_EXIT(parser.reject(), ::testing::ExitedWithCode(1), "ParserBase::reject: no saved position");
}

TEST(ParserBase, EatWhitespaceSkipsSpacesTabsAndNewlines) {
  ParserBase parser(String(" \t\nx"), Range(0, 4));
  // The result is the number of characters skipped, so 0 means that the cursor was not on white
  // space.
  EXPECT_EQ(parser.eatWhitespace(), 3u);
  EXPECT_EQ(parser.currentChar(), U'x');
  EXPECT_EQ(parser.eatWhitespace(), 0u);
  ParserBase blank(String("  "), Range(0, 1));
  EXPECT_EQ(blank.eatWhitespace(), 1u); // stops at the end of the range
}

// A failed match leaves the cursor in place, so a caller can try one character after another
// without saving the position.
TEST(ParserBase, MatchCharacterMovesOnlyOnAMatch) {
  ParserBase parser(String("a{"), Range(0, 2));
  EXPECT_FALSE(parser.matchCharacter(U'{'));
  EXPECT_EQ(parser.position(), 0u);
  EXPECT_TRUE(parser.matchCharacter(U'a'));
  EXPECT_TRUE(parser.matchCharacter(U'{'));
  // At the end nothing matches, not even the 0 that currentChar() reports there.
  EXPECT_FALSE(parser.matchCharacter(U'\0'));
  EXPECT_EQ(parser.position(), 2u);
}

TEST(ParserBase, IdentifierReadsTheLongestRunOfItsCharacters) {
  // The identifier is the first 12 characters and the space at index 12 ends it. The old content
  // of word must be replaced, not extended.
  ParserBase parser(String("a/b.c-d:e_f9 rest"), Range(0, 17));
  String word("stale");
  EXPECT_TRUE(parser.identifier(word));
  EXPECT_EQ(word, String("a/b.c-d:e_f9"));
  EXPECT_EQ(parser.currentChar(), U' ');
  // With no identifier character at the cursor the call fails, empties word and does not move.
  EXPECT_FALSE(parser.identifier(word));
  EXPECT_EQ(word, String());
  EXPECT_EQ(parser.position(), 12u);

  ParserBase accented(String("ab\u00E9c"), Range(0, 4));
  EXPECT_TRUE(accented.identifier(word));
  EXPECT_EQ(word, String("ab"));
}

// A subclass's set applies through the virtual call.
class DigitParser : public ParserBase {
public:
  using ParserBase::ParserBase;
  // Returns a reference, so an override must hand out a set that outlives the call.
  // ParserBase::identifier() asks for it here, which is how "123abc" yields just "123".
  [[nodiscard]] CharacterSet const& identifierCharacters() const override {
    return CharacterSet::digitCharacterSet();
  }
};

TEST(ParserBase, SubclassIdentifierSetApplies) {
  DigitParser digits(String("123abc"), Range(0, 6));
  String word;
  EXPECT_TRUE(digits.identifier(word));
  EXPECT_EQ(word, String("123"));
  // Calling through a base pointer shows that the subclass's set is found by the object's real
  // type, not by the type of the pointer.
  std::unique_ptr<ParserBase> base = std::make_unique<DigitParser>(String("42x"), Range(0, 3));
  EXPECT_TRUE(base->identifier(word));
  EXPECT_EQ(word, String("42"));
}

// The caller's string is changed both by an append and by a write through the index. The parser
// must still see the a at the start and the old length.
TEST(ParserBase, ParsesAPrivateCopyOfTheText) {
  String text("abc");
  ParserBase parser(text, Range(0, 3));
  text.appendCharacter(U'!');
  text[0] = U'z';
  EXPECT_EQ(parser.currentChar(), U'a');
  EXPECT_EQ(parser.text(), String("abc"));
}

} // namespace
