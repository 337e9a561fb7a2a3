// Raw entry lines: the split of titles into levels, keys, display texts and encapsulators, and
// the frame checks of a line with their messages.
#include <gtest/gtest.h>

#include <string>

#include "tex/indexer/IndexEntry.h"
#include "tex/indexer/IndexerStyle.h"
#include "tex/indexer/ZendriIndexer.h"

namespace hxt {
namespace {

// "key@display" per level joined by "!", then "|" and the encapsulator when there is one.
std::string indexEntryParseDescribe(IndexTitleSplit const& split) {
  std::string text;
  for (IndexEntryComponent const& component : split.components) {
    text += (text.empty() ? "" : "!") + component.sortKey().getStdString();
    if (component.displayText().length() > 0) {
      text += "@" + component.displayText().getStdString();
    }
  }
  if (split.encapsulator.length() > 0) {
    text += "|" + split.encapsulator.getStdString();
  }
  return text;
}

TEST(IndexEntryParse, SplitsTitlesIntoLevels) {
  IndexerStyle const style = IndexerStyle::defaultStyle();
  struct Case {
    char const* title;
    char const* split;
  };
  Case const cases[] = {
      {"alpha", "alpha"},
      {"a!b@B!c", "a!b@B!c"},
      {"x|textbf", "x|textbf"},
      {"x|(textbf", "x|(textbf"},
      {"a\"!b", "a!b"},         // the quote makes the level character literal
      {"a\\\"b", "a\\\"b"},     // a backslash keeps itself and the quote after it
      {"a\"\"b", "a\"b"},       // a quoted quote
      {"a\\!b", "a\\!b"},       // a backslash does not protect the level character
      {"a!@b", "a!@b"},         // a second level with an empty key and display text b
      {"a@b@c", "a@b@c"},       // the actual character inside a display text is text
      {"a@b|c!d", "a@b|c!d"},   // everything after the encapsulator character is encapsulator
      {"a\"", "a"},             // a quote pending at the end is dropped
      {" a b ", " a b "},       // nothing is trimmed
      {"k\\\\\"!x", "k\\\\!x"}, // two backslashes switch quoting off and on again
  };
  for (Case const& c : cases) {
    EXPECT_EQ(indexEntryParseDescribe(splitEscaped(hxc::String(c.title), style)), c.split) << c.title;
  }
  // The style's quote and actual characters take over.
  IndexerStyle custom = style;
  custom.quoteCharacter = U'+';
  custom.actualCharacter = U'=';
  EXPECT_EQ(indexEntryParseDescribe(splitEscaped(hxc::String("a+!b=c@d\"e"), custom)), "a!b@c@d\"e");
}

// "kind encapsulator page" or the rejection message.
std::string parsed(std::string const& line,
                   IndexerStyle const& style = IndexerStyle::defaultStyle()) {
  auto const [entry, error] = ZendriIndexer::parseRawLineWithStyle(hxc::String(line), 7, style);
  if (!error.isOk()) {
    EXPECT_EQ(error.code, IndexError::Code::InputLine);
    EXPECT_EQ(error.line, 7u);
    EXPECT_TRUE(entry.components.empty() && entry.occurrences.empty());
    return error.message.getStdString();
  }
  EXPECT_EQ(entry.occurrences.size(), 1u);
  IndexEntryOccurrence const& occurrence = entry.occurrences.front();
  return std::to_string(entry.components.size()) + " " + std::to_string(occurrence.kind) + " [" +
         occurrence.encapsulator.getStdString() + "] " +
         occurrence.page.stringVersion().getStdString();
}

TEST(IndexEntryParse, AcceptsEntriesAndReadsTheirOccurrence) {
  struct Case {
    char const* line;
    char const* result;
  };
  Case const cases[] = {
      {"\\indexentry{alpha}{3}", "1 0 [] 3"},
      {"\\indexentry{x|textbf}{iv}", "1 0 [textbf] iv"},
      {"\\indexentry{x|(textbf}{3}", "1 1 [textbf] 3"},
      {"\\indexentry{x|)textbf}{3}", "1 2 [] 3"},
      {"\\indexentry{x|(}{3}", "1 1 [] 3"},
      {"\\indexentry{a!b!c}{2-4}", "3 0 [] 2-4"},
      // Braces inside the title need not balance: the last "{" starts the page.
      {"\\indexentry{a{b}{1}", "1 0 [] 1"},
      {"\\indexentry{a!@b}{1}", "2 0 [] 1"},
      // Blanks between the keyword and the arguments, between them and at the end, as makeindex
      // reads them (the index package writes "\\indexentry {entry}{page}").
      {"\\indexentry {a}{1}", "1 0 [] 1"},
      {"\\indexentry\t{a} {1} ", "1 0 [] 1"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(parsed(c.line), c.result) << c.line;
  }
}

TEST(IndexEntryParse, RejectsMalformedLinesWithTheirMessage) {
  struct Case {
    std::string line;
    std::string message;
  };
  Case const cases[] = {
      {"\\index{a}{1}",
       "Line not an index entry: \"\\index{a}{1}\", expecting prefix '\\indexentry'"},
      {"hello", "Line not an index entry: \"hello\", expecting prefix '\\indexentry'"},
      {"\\indexentry{a}{}", "Line does not appear to be an index entry: \"\\indexentry{a}{}\""},
      {"\\indexentry{ab}{}", "Line does not contain a page number: \"{ab}{}\""},
      {"\\indexentry{alpha}{1",
       "Line must end with a '}' to be an index entry: \"\\indexentry{alpha}{1\""},
      {"\\indexentry alpha 1}", "Line must contain a page number in the form of '{n}' to be an "
                                "index entry: \"\\indexentry alpha 1}\""},
      {"\\indexentry{alpha 1}", "Line must contain a page number in the form of '{n}' to be an "
                                "index entry: \"\\indexentry{alpha 1}\""},
      {"\\indexentry{}x{1}", "Line does not contain a valid index entry keyword: \"{}x{1}\""},
      {"\\indexentry{@b}{1}", "Line contained no title components "},
      {"\\indexentry{!b}{1}", "Line contained no title components "},
      {"\\indexentry{\"}{1}", "Line contained no title components "},
      {"\\indexentry{a}{x2}", "Did not understand page number 'x2'"},
      {"\\indexentry{a}{12a}", "Did not understand page number '12a'"},
      {"\\indexentry{a}{99999999999999999999}",
       "Did not understand page number '99999999999999999999'"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(parsed(c.line), c.message) << c.line;
  }
}

// An entry of 100,000 levels would take as many steps of the tree and of the output: more than
// 32 levels are refused as a malformed line.
TEST(IndexEntryParse, RefusesMoreThanThirtyTwoLevels) {
  std::string deep = "a";
  for (int i = 0; i < 31; ++i) {
    deep += "!a";
  }
  EXPECT_EQ(parsed("\\indexentry{" + deep + "}{1}"), "32 0 [] 1");
  std::string const deeper = "\\indexentry{" + deep + "!a}{1}";
  EXPECT_EQ(parsed(deeper),
            "Line has more than 32 levels to be an index entry: \"" + deeper + "\"");
  std::string const bangs = "\\indexentry{a" + std::string(100000, '!') + "}{1}";
  EXPECT_EQ(parsed(bangs).rfind("Line has more than 32 levels", 0), 0u);
}

TEST(IndexEntryParse, FollowsTheStyleKeyword) {
  IndexerStyle style = IndexerStyle::defaultStyle();
  style.keyword = "\\item";
  EXPECT_EQ(parsed("\\item{a}{1}", style), "1 0 [] 1");
  EXPECT_EQ(parsed("\\indexentry{a}{1}", style),
            "Line not an index entry: \"\\indexentry{a}{1}\", expecting prefix '\\item'");
}

} // namespace
} // namespace hxt
