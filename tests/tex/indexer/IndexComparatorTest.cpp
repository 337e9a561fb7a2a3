// The order of index entries: classes of keys, numbers by value, case folding, and the letter
// and german orderings.
#include "tex/indexer/IndexComparator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tex/indexer/IndexEntry.h"
#include "tex/indexer/IndexEntryTree.h"

namespace hxt {
namespace {

// The top-level entries after adding the keys in order, each written as its display text when
// it has one (so that merged entries show which key made them).
std::string orderOf(std::vector<std::pair<char const*, char const*>> const& keys,
                    IndexComparator comparator) {
  IndexEntryTree tree(comparator);
  for (auto const& [key, display] : keys) {
    IndexEntry entry;
    entry.components.emplace_back(hxc::String(key), hxc::String(display));
    tree.addEntry(entry);
  }
  std::string text;
  for (auto const& [component, child] : tree.root.children) {
    text += (&component == &tree.root.children.begin()->first ? "" : "|") +
            (component.displayText().length() ? component.displayText() : component.sortKey())
                .getStdString();
  }
  return text;
}

TEST(IndexComparator, OrdersSymbolsThenNumbersThenLetters) {
  IndexComparator const word;
  IndexComparator const letter(true, false);
  IndexComparator const german(false, true);
  struct Case {
    std::vector<std::pair<char const*, char const*>> keys;
    IndexComparator comparator;
    char const* order;
  };
  Case const cases[] = {
      {{{"apple", ""}, {"12", ""}, {"9", ""}, {"!x", ""}}, word, "!x|9|12|apple"},
      {{{"ab", ""}, {"abc", ""}, {"", ""}}, word, "|ab|abc"},
      // Keys that differ only in case are two entries, upper case first (lower case first
      // under german ordering); in letter ordering, so are keys that differ only in spaces.
      {{{"apple", ""}, {"Apple", ""}, {"apple", ""}}, word, "Apple|apple"},
      {{{"Apple", ""}, {"apple", ""}}, german, "apple|Apple"},
      {{{"ab", ""}, {"a b", ""}}, word, "a b|ab"},
      {{{"ab", ""}, {"a b", ""}, {"A b", ""}}, letter, "A b|a b|ab"},
      // Numbers compare by value: 01 and 1 are one entry. A digit key with a letter is a
      // symbol, after those that begin with punctuation; symbols go by their bytes, case and
      // all, as makeindex orders them ("[B" before "[a").
      {{{"1", ""}, {"01", ""}, {"1a", ""}, {"b", ""}}, word, "1a|1|b"},
      {{{"1a", ""}, {"~a", ""}, {"[a", ""}, {"[B", ""}, {"*~", ""}, {"*z", ""}}, word,
       "*z|*~|[B|[a|~a|1a"},
      // A quote first makes letters under german ordering, ordered before the plain letter.
      {{{"a", ""}, {"\"a", ""}, {"!", ""}}, german, "!|\"a|a"},
      {{{"a", ""}, {"\"a", ""}, {"!", ""}}, word, "!|\"a|a"},
      // Bytes from 128 on order after every ASCII letter.
      {{{"\xc3\xa9t\xc3\xa9", ""}, {"zeta", ""}, {"eta", ""}}, word, "eta|zeta|\xc3\xa9t\xc3\xa9"},
      // The same key with two display texts: two entries, by display text.
      {{{"x", "Y"}, {"x", "X"}, {"x", "X"}}, word, "X|Y"},
      // A leading space orders among the letters, before them.
      {{{"b", ""}, {" b", ""}, {"*", ""}}, word, "*| b|b"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(orderOf(c.keys, c.comparator), c.order) << c.order;
  }
}

TEST(IndexComparator, ClassifiesKeys) {
  IndexComparator const word;
  IndexComparator const german(false, true);
  using Class = IndexComparator::KeyClass;
  EXPECT_EQ(word.classifyIndexKey(hxc::String("")), Class::Letters);
  EXPECT_EQ(word.classifyIndexKey(hxc::String("~a")), Class::Symbol);
  EXPECT_EQ(word.classifyIndexKey(hxc::String("123")), Class::Number);
  EXPECT_EQ(word.classifyIndexKey(hxc::String("12\"3")), Class::Symbol);
  EXPECT_EQ(word.classifyIndexKey(hxc::String("1st")), Class::Symbol);
  EXPECT_EQ(german.classifyIndexKey(hxc::String("12\"3")), Class::Number);
  EXPECT_EQ(german.classifyIndexKey(hxc::String("\"!")), Class::Letters);
  EXPECT_EQ(word.classifyIndexKey(hxc::String(" 1")), Class::Letters);
  EXPECT_EQ(word.classifyIndexKey(hxc::String("\xc3\xa9")), Class::Letters);
}

TEST(IndexComparator, NumbersPastTheLimitCompareAsTheLargestValue) {
  IndexComparator const word;
  EXPECT_TRUE(
      word.cmpIndexStringAlphaNumeric(hxc::String("9"), hxc::String("99999999999999999999999")));
  EXPECT_FALSE(word.cmpIndexStringAlphaNumeric(hxc::String("99999999999999999999999"),
                                               hxc::String("99999999999999999999998")));
}

} // namespace
} // namespace hxt
