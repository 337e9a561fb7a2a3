// Index style files: the unescaping of string values, and the reading of a style file token by
// token with its records, as a run sees them (each case checked against makeindex 2.16).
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
      {"\\t\\r\\n", "\tr\n"}, // only n and t name a control character
      {"\\q", "q"},
      {"\\\"", "\""},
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
                                 "postamble \"a\\\"b\"\n");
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
      {"headings_flag\n", "3:1:Command 'headings_flag' requires a number argument\n"},
      {"line_max 0\nline_max x\n",
       "3:1:line_max must be positive (got 0)\n3:2:line_max must be positive (got 0)\n"},
      {"actual \"=\"\n", "3:1:Command 'actual' requires a char argument\n"},
      {"quote 'ab'\n", "3:1:Command 'quote' requires a char argument\n"},
      {"preamble\n", "3:1:Command 'preamble' requires an string argument\n"},
      // An unterminated string.
      {"preamble \"abc\n", "3:1:Command 'preamble' requires an string argument\n"},
      // Every line counts, and a bad attribute costs the rest of its line.
      {"\n\nline_max 1\n\n% c\n   \nitem_0 x preamble \"x\"\n",
       "3:7:Command 'item_0' requires an string argument\n"},
      // The quote and escape characters must differ; both go back to their defaults.
      {"quote '\\\\'\n", "3:0:Quote and escape symbols must be distinct (both `\\' now)\n"},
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

// nomencl.ist and the glossaries package's styles write several specifiers on a line, a comment
// right after a string, strings over several lines and specifiers makeindex does not know.
TEST(IndexerStyle, ReadsSpecifiersTokenByToken) {
  StyleRun const run = readStyle("keyword    \"\\\\nomenclatureentry\"\n"
                                 "quote '%'\n"
                                 "preamble   \"\\n\\\\begin{thenomenclature} \\n\"%\n"
                                 "postamble  \"\\n\\n\\\\end{thenomenclature}\\n\" group_skip \"\\n\"\n"
                                 "lethead_prefix \"\\\\nomgroup{\" delim_0 \"lost\"\n"
                                 "headings_flag  1 heading_prefix \"[\"heading_suffix \"]\"\n"
                                 "DELIM_N \"; \" delim_r\n\"two\nlines\"\n"
                                 "item_0 \"\\%\\n\" page_compositor \".\" level '>' escape '\\\\'\n"
                                 "symhead_positive \"glssymbols\" line_max 1000 suffix_2p \"f.\"\n");
  EXPECT_EQ(run.records, "");
  IndexerStyle const& style = run.style;
  EXPECT_EQ(style.keyword.getStdString(), "\\nomenclatureentry");
  EXPECT_EQ(style.quoteCharacter, U'%');
  EXPECT_EQ(style.preamble.getStdString(), "\n\\begin{thenomenclature} \n");
  EXPECT_EQ(style.postamble.getStdString(), "\n\n\\end{thenomenclature}\n");
  EXPECT_EQ(style.groupSkip.getStdString(), "\n");
  // An unknown specifier costs the rest of its line.
  EXPECT_EQ(style.delim0.getStdString(), ", ");
  EXPECT_EQ(style.headingsFlag, 1);
  EXPECT_EQ(style.headingPrefix.getStdString(), "[");
  EXPECT_EQ(style.headingSuffix.getStdString(), "]");
  EXPECT_EQ(style.delimN.getStdString(), "; "); // specifiers in any case
  EXPECT_EQ(style.delimR.getStdString(), "two\nlines");
  EXPECT_EQ(style.item0.getStdString(), "%\n");
  EXPECT_EQ(style.pageCompositor.getStdString(), ".");
  EXPECT_EQ(style.levelCharacter, U'>');
  EXPECT_EQ(style.escapeCharacter, U'\\');
  EXPECT_EQ(style.symheadPositive.getStdString(), "glssymbols");
  EXPECT_EQ(style.lineMax, 1000);
  EXPECT_EQ(style.suffix2p.getStdString(), "f.");
  // A comment where an attribute should stand leaves the field alone and costs its line; the
  // next line's first word is then taken for a specifier.
  StyleRun const comment = readStyle("preamble %c\n\"X\" postamble \"Y\"\nitem_0 \"I\"\n");
  EXPECT_EQ(comment.records, "");
  EXPECT_EQ(comment.style.preamble.getStdString(), "\\begin{theindex}\n");
  EXPECT_EQ(comment.style.postamble.getStdString(), "\n\n\\end{theindex}\n");
  EXPECT_EQ(comment.style.item0.getStdString(), "I");
}

TEST(IndexerStyle, ReadsCarriageReturnLineEnds) {
  StyleRun const run = readStyle("delim_0 \": \"\r\ndelim_n \"; \"\r\n");
  EXPECT_EQ(run.records, "");
  EXPECT_EQ(run.style.delim0.getStdString(), ": ");
  EXPECT_EQ(run.style.delimN.getStdString(), "; ");
}

} // namespace
} // namespace hxt
