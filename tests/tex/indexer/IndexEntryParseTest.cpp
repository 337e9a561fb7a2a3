// Raw entry lines: the split of titles into levels, keys, display texts and encapsulators, and
// the frame checks of a line with their messages.
#include <gtest/gtest.h>

#include <string>

#include "tex/indexer/IndexEntry.h"
#include "tex/indexer/IndexerStyle.h"
#include "tex/indexer/ZendriIndexer.h"

namespace hxt {
namespace {

// "key@display" per level joined by "!", then "|" and the encapsulator when there is one; the
// error when the title is refused.
std::string indexEntryParseDescribe(IndexTitleSplit const& split) {
  if (split.error.length() > 0) {
    return split.error.getStdString();
  }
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

// As makeindex 2.16 splits them (each case checked against it).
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
      {"a\\\"b", "a\\\"b"},     // the escape character keeps itself and the quote after it
      {"a\"\"b", "a\"b"},       // a quoted quote
      {"a\\!b", "a\\!b"},       // the escape character does not protect the level character
      {"a\"\\\"!b", "a\\!b"},   // a quoted escape character escapes nothing
      {"a\"", "a"},             // a quote pending at the end is dropped
      {" a b ", " a b "},       // nothing is trimmed
      {"k\\\\\"!x", "k\\\\!x"}, // two escape characters: the quote after them acts
      {"a@b\"!c", "a@b!c"},
      // The quote works after the encapsulator character too: glossaries writes
      // "|setentrycounter[]{page}\"\\glsnumberformat".
      {"alpha|emph\"\\relax", "alpha|emph\\relax"},
      {"x|a\\\"b", "x|a\\\"b"},
      {"x|\"!\"@\"|", "x|!@|"},
      {"x|\"\"", "x|\""},
      // Empty levels and display texts at the end count as none.
      {"a!", "a"},
      {"a!!", "a"},
      {"a@", "a"},
      {"a!|x", "a|x"},
      {"a@b!", "a@b"},
      // What makeindex refuses.
      {"a!@b", "Illegal null field."},
      {"a!!b", "Illegal null field."},
      {"@a", "Illegal null field."},
      {"|x", "Illegal null field."},
      {"", "Illegal null field."},
      {"a@b@c", "Extra `@' at position 4 of first argument."},
      {"a@b|c!d", "Extra `!' at position 6 of first argument."},
      {"e|x|y", "Extra `|' at position 4 of first argument."},
      {"a!b!c!d", "Extra `!' at position 6 of first argument."},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(indexEntryParseDescribe(splitEscaped(hxc::String(c.title), style)), c.split) << c.title;
  }
  // The style's characters take over.
  IndexerStyle custom = style;
  custom.quoteCharacter = U'+';
  custom.actualCharacter = U'=';
  EXPECT_EQ(indexEntryParseDescribe(splitEscaped(hxc::String("a+!b=c@d\"e"), custom)), "a!b@c@d\"e");
  custom.quoteCharacter = U'%'; // nomencl's
  EXPECT_EQ(indexEntryParseDescribe(splitEscaped(hxc::String("a%!b@100\\%\"|x"), custom)),
            "a!b@100\\%\"|x");
  custom.levelCharacter = U'>';
  custom.encapCharacter = U'&';
  custom.escapeCharacter = U'^';
  EXPECT_EQ(indexEntryParseDescribe(splitEscaped(hxc::String("a>b!^%c&x"), custom)), "a!b!^%c|x");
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
      {"\\indexentry{x|)textbf}{3}", "1 2 [textbf] 3"},
      {"\\indexentry{x|(}{3}", "1 1 [] 3"},
      {"\\indexentry{a!b!c}{2-4}", "3 0 [] 2-4"},
      // Braces nest; after the quote or the escape character they do not count.
      {"\\indexentry{a{b}c}{1}", "1 0 [] 1"},
      {"\\indexentry{a\"{b}{1}", "1 0 [] 1"},
      {"\\indexentry{a\\}b}{1}", "1 0 [] 1"},
      // Blanks between the keyword and the arguments, between them and at the end, inside the
      // keyword and around the page, as makeindex reads them (the index package writes
      // "\\indexentry {entry}{page}").
      {"\\indexentry {a}{1}", "1 0 [] 1"},
      {"\\indexentry\t{a} {1} ", "1 0 [] 1"},
      {"  \\index entry{a}{ 1 }\r", "1 0 [] 1"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(parsed(c.line), c.result) << c.line;
  }
}

// makeindex 2.16's verdict for each line: in the processor's own words where its line rules refuse
// the line too, else in makeindex's.
TEST(IndexEntryParse, RejectsMalformedLinesWithTheirMessage) {
  struct Case {
    std::string line;
    std::string message;
  };
  // Refused by the processor's own line rules too: in their words, the line or its part after
  // the keyword enclosed in double quotes.
  Case const cases[] = {
      {"\\index{a}{1}", "Line not an index entry: \"\\index{a}{1}\", expecting prefix '\\indexentry'"},
      {"hello", "Line not an index entry: \"hello\", expecting prefix '\\indexentry'"},
      {"\\indexentry{a}", "Line does not appear to be an index entry: \"\\indexentry{a}\""},
      {"\\indexentry alpha 1}",
       "Line must contain a page number in the form of '{n}' to be an index entry: \"\\indexentry alpha 1}\""},
      {"\\indexentry{a}{}", "Line does not appear to be an index entry: \"\\indexentry{a}{}\""},
      {"\\indexentry{ab}{}", "Line does not contain a page number: \"{ab}{}\""},
      {"\\indexentry{alpha}{1", "Line must end with a '}' to be an index entry: \"\\indexentry{alpha}{1\""},
      {"\\indexentry{\"}{1}", "Line contained no title components "},
      {"\\indexentry{a|b|c", "Line must end with a '}' to be an index entry: \"\\indexentry{a|b|c\""},
      {"\\indexentry{}x{1}", "Line does not contain a valid index entry keyword: \"{}x{1}\""},
      {"\\indexentry{a}{1}x", "Line must end with a '}' to be an index entry: \"\\indexentry{a}{1}x\""},
      {"\\indexentry{a}{{1}}", "Line does not contain a valid index entry keyword: \"{a}{{1}}\""},
      {"\\indexentry{a}{1 2}", "Did not understand page number '1 2'"},
      {"\\indexentry{a|b|c}{x2}", "Did not understand page number 'x2'"},
      {"\\indexentry{@b}{1}", "Line contained no title components "},
      {"\\indexentry{!b}{1}", "Line contained no title components "},
      {"\\indexentry{}{x2}", "Line does not contain a valid index entry keyword: \"{}{x2}\""},
      {"\\indexentry{a}{x2}", "Did not understand page number 'x2'"},
      {"\\indexentry{a}{12a}", "Did not understand page number '12a'"},
      // Refused by makeindex's rules alone: in makeindex's words.
      {"\\indexentry{a{b}{1}", "Incomplete first argument (premature LFD)."},
      {"\\indexentry{a}{1}\\indexentry{b}{2}",
       "No closing delimiter for second argument (illegal character `\\')."},
      {"\\indexentry{a|b|c}{2}", "Extra `|' at position 4 of first argument."},
      {"\\indexentry{a!@b}{1}", "Illegal null field."},
      {"\\indexentry{a}{-5}", "Illegal page number -5 or page_precedence rnaRA."},
      // makeindex leaves the number out of this one.
      {"\\indexentry{a}{99999999999999999999}",
       "Illegal page number 99999999999999999999 or page_precedence rnaRA."},
  };

  for (Case const& c : cases) {
    EXPECT_EQ(parsed(c.line), c.message) << c.line;
  }
}

// An entry of 100,000 levels would take as many steps of the tree and of the output: like
// makeindex, the reader refuses a fourth level where it meets it.
TEST(IndexEntryParse, RefusesAFourthLevel) {
  EXPECT_EQ(parsed("\\indexentry{a!b!c}{1}"), "3 0 [] 1");
  EXPECT_EQ(parsed("\\indexentry{a!b!c!d}{1}"), "Extra `!' at position 6 of first argument.");
  std::string const bangs = "\\indexentry{a" + std::string(100000, '!') + "b}{1}";
  EXPECT_EQ(parsed(bangs), "Extra `!' at position 4 of first argument.");
}

TEST(IndexEntryParse, FollowsTheStylesKeywordAndBraces) {
  IndexerStyle style = IndexerStyle::defaultStyle();
  style.keyword = "\\item";
  EXPECT_EQ(parsed("\\item{a}{1}", style), "1 0 [] 1");
  EXPECT_EQ(parsed("\\indexentry{a}{1}", style),
            "Line not an index entry: \"\\indexentry{a}{1}\", expecting prefix '\\item'");
  style.argumentOpen = U'<';
  style.argumentClose = U'>';
  style.rangeOpen = U'[';
  EXPECT_EQ(parsed("\\item<a{|[x><3>", style), "1 1 [x] 3");
}

} // namespace
} // namespace hxt
