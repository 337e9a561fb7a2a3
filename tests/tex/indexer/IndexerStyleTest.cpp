// Index style files: the unescaping of string values, and the reading of a style file's lines
// with their records, as a run sees them.
#include "tex/indexer/IndexerStyle.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tex/indexer/IndexerTestSupport.h"
#include "tex/indexer/ZendriIndexer.h"

namespace hxt {
namespace {

TEST(IndexerStyle, UnescapesStringOperands) {
  struct Case {
    char const* text;
    char const* unescaped;
  };
  Case const cases[] = {
      {"\\\\begin{theindex}\\n", "\\begin{theindex}\n"},
      {"a\\{\\}\\%b", "a{}%b"},
      {"\\t\\r\\n", "\t\r\n"},
      {"\\q", "\\q"},
      {"\\\"", "\\\""}, // a quote keeps its backslash
      {"ab\\", "ab"},   // a final lone backslash is dropped
      {"\\\\\\", "\\"},
      {"", ""},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(escapeStringOperand(hxc::String(c.text)).getStdString(), c.unescaped) << c.text;
  }
}

// The run's style after reading the style text, and the records of the run.
struct StyleRun {
  IndexerStyle style;
  std::string records;
};

StyleRun readStyle(std::string const& styleText) {
  test::InMemoryIndexer fixture;
  std::shared_ptr<IndexerResult> const result = fixture.runStyle("", styleText);
  return {std::static_pointer_cast<ZendriIndexer>(fixture.indexer)->style(),
          test::describe(*result)};
}

TEST(IndexerStyle, ReadsKeysOfEveryKind) {
  StyleRun const run = readStyle("% a comment\n"
                                 "preamble \"\\\\begin{theindex}\\n\"\n"
                                 "\n"
                                 "  item_1\t\"\\n  \\\\sub \"  \n"
                                 "delim_0 \"\"\n"
                                 "quote '+'\n"
                                 "actual '='\n"
                                 "headings_flag -1\n"
                                 "line_max 72\n"
                                 "page_precedence \"rnaRA\"\n"
                                 "keyword \"\\\\idx\"\n"
                                 "postamble \"a\"b\"\n");
  EXPECT_EQ(run.records, "");
  EXPECT_EQ(run.style.preamble.getStdString(), "\\begin{theindex}\n");
  EXPECT_EQ(run.style.item1.getStdString(), "\n  \\sub ");
  // Setting item_1 leaves the fields that default to it alone.
  EXPECT_EQ(run.style.item01.getStdString(), "\n    \\subitem ");
  EXPECT_EQ(run.style.itemX1.getStdString(), "\n    \\subitem ");
  EXPECT_EQ(run.style.delim0.getStdString(), "");
  EXPECT_EQ(run.style.quoteCharacter, U'+');
  EXPECT_EQ(run.style.actualCharacter, U'=');
  EXPECT_EQ(run.style.headingsFlag, 2);
  EXPECT_EQ(run.style.keyword.getStdString(), "\\idx");
  // Only the first and last characters enclose a value.
  EXPECT_EQ(run.style.postamble.getStdString(), "a\"b");
  EXPECT_EQ(readStyle("headings_flag 7\n").style.headingsFlag, 1);
  EXPECT_EQ(readStyle("headings_flag 1\nheadings_flag 0\n").style.headingsFlag, 0);
}

TEST(IndexerStyle, RecordsBadLinesAndKeepsTheirFields) {
  struct Case {
    char const* text;
    char const* records;
  };
  Case const cases[] = {
      {"headings_flag one\n", "3:1:Bad character found in headings_flag\n"},
      {"headings_flag\n", "3:1:Bad character found in headings_flag\n"},
      {"actual \"=\"\n", "3:1:Command 'actual' requires a char argument\n"},
      {"quote 'ab'\n", "3:1:Command 'quote' requires a char argument\n"},
      {"preamble\n", "3:1:Command 'preamble' requires an string argument\n"},
      // An unterminated string, and a comment after a string.
      {"preamble \"abc\n", "3:1:Command 'preamble' requires an string argument\n"},
      {"delim_n \", \" % between pages\n", "3:1:Command 'delim_n' requires an string argument\n"},
      // Empty lines are not counted; a line of blanks is.
      {"\n\nline_max 1\n\n% c\n   \nitem_0 x\n",
       "3:4:Command 'item_0' requires an string argument\n"},
      // Unknown keys and the ignored ones are passed over without a record.
      {"no_such_key \"x\"\nindent_space \"\\t\"\nindent_length 16\n", ""},
  };
  for (Case const& c : cases) {
    StyleRun const run = readStyle(c.text);
    EXPECT_EQ(run.records, c.records) << c.text;
    EXPECT_EQ(run.style.preamble.getStdString(), "\\begin{theindex}\n") << c.text;
    EXPECT_EQ(run.style.actualCharacter, U'@') << c.text;
    EXPECT_EQ(run.style.headingsFlag, 0) << c.text;
  }
}

TEST(IndexerStyle, ReadsCarriageReturnLineEnds) {
  StyleRun const run = readStyle("delim_0 \": \"\r\ndelim_n \"; \"\r\n");
  EXPECT_EQ(run.records, "");
  EXPECT_EQ(run.style.delim0.getStdString(), ": ");
  EXPECT_EQ(run.style.delimN.getStdString(), "; ");
}

} // namespace
} // namespace hxt
