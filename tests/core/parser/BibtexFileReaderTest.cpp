// The BibTeX file reader: entries, fields and values with their ranges, the lines it skips, and
// the databases of the installed TeX distribution.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../CoreTestSupport.h"
#include "core/parser/BibtexFileReader.h"

namespace zdb {
namespace {

// Keeps the parser's return flag beside the entries, since the tests check both.
struct BibReadForTest {
  bool complete = false;
  std::vector<ParserReturn<ParserEntry>> entries;
};

BibReadForTest readBibForTest(hxc::String const& text) {
  BibReadForTest read;
  // The range spans the whole text, so the ranges in the results can be applied directly to the
  // string passed in.
  Parser parser(text, hxc::Range(0, text.length()), Parser::ModeTolerant);
  read.complete = parser.bibtexEntries(read.entries);
  return read;
}

std::string keysOfBibForTest(BibReadForTest const& read) {
  std::string out;
  for (auto const& e : read.entries) {
    // A space goes in front of each key but the first, so two entries read "x y" and none gives an
    // empty string.
    out += (out.empty() ? "" : " ") + e.value.key.value.getStdString();
  }
  return out;
}

TEST(BibtexFileReader, ReadsEntriesFieldsAndRanges) {
  hxc::String const text("junk line\n  @Article{k1,\n author = \"A {B} {\\\"C}\",\n title={T {x} \\{y},"
                         " year = 2001 # \"a\" # {b}, month=jan, note={}}\n");
  auto const read = readBibForTest(text);
  EXPECT_TRUE(read.complete);
  ASSERT_EQ(read.entries.size(), 1u);
  auto const& e = read.entries[0];
  EXPECT_EQ(e.value.type.value, hxc::String("Article"));
  // The value and the range of a type differ: the value is "Article", while the range also covers
  // the at sign.
  EXPECT_EQ(text.substringFromRange(e.value.type.range), hxc::String("@Article"));
  EXPECT_EQ(text.substringFromRange(e.value.key.range), hxc::String("k1"));
  // The entry's range leaves out the junk line and the indentation before it. It ends just past
  // the closing brace, one short of the text's length because of the final line feed.
  EXPECT_EQ(text[static_cast<uint64_t>(e.range.location)], U'@');
  EXPECT_EQ(text[static_cast<uint64_t>(e.range.rangeEnd() - 1)], U'}');
  EXPECT_EQ(e.range.rangeEnd() + 1, static_cast<int64_t>(text.length()));
  ASSERT_EQ(e.value.fields.size(), 5u);
  // The value is the cleaned text, while the written form is what the range covers, delimiters
  // included. Grouping braces vanish from the value, so "T {x}" gives "T x". An escaped brace
  // stays as a plain one and doesn't count towards nesting, but \" keeps its backslash. Parts
  // joined by # run together: 2001, "a" and {b} give "2001ab".
  struct FieldCase {
    char const* name;
    char const* value;
    char const* written;
  } const fields[] = {
      {"author", "A B \\\"C", "\"A {B} {\\\"C}\""},
      {"title", "T x {y", "{T {x} \\{y}"},
      {"year", "2001ab", "2001 # \"a\" # {b}"},
      {"month", "jan", "jan"},
      {"note", "", "{}"},
  };
  for (size_t i = 0; i < 5; ++i) {
    auto const& f = e.value.fields[i];
    EXPECT_EQ(f.key.value, hxc::String(fields[i].name));
    EXPECT_EQ(text.substringFromRange(f.key.range), hxc::String(fields[i].name));
    EXPECT_EQ(f.value.value, hxc::String(fields[i].value)) << fields[i].name;
    EXPECT_EQ(text.substringFromRange(f.value.range), hxc::String(fields[i].written)) << fields[i].name;
  }
}

struct BibSkipCase {
  char const* text;
  bool complete;
  char const* keys;
};

// Unreadable input costs only the entry concerned, and the read still reports complete. Doubled
// commas and a missing comma between fields are tolerated, while an entry with no comma after its
// key is dropped. In the unbalanced case the first entry never closes, so reading resumes on the
// next line and finds j. A percent sign hides the rest of its line, and @string and @preamble give
// no entries.
TEST(BibtexFileReader, SkipsWhatItCannotReadLineByLine) {
  BibSkipCase const cases[] = {
      {"", true, ""},
      {"@a{x,}@b{y,}", true, "x y"},
      {"@a{x,,t=1,,}\n@b{y, t=1 u=2}", true, "x y"},
      {"% comment @a{hidden,}\n@a{shown,}", true, "shown"},
      {"@string{foo = \"bar\"}\n@preamble{\"x\"}\n@a{k,}", true, "k"},
      {"@a{nocomma}\n@a{k,}", true, "k"},
      {"@a{k, t={unbalanced}\n@a{j,}", true, "j"},
      {"@a{baez/article, }\n@b{westfahl:space,}\n@c{x?y+z.w-v_u,}", true, "baez/article westfahl:space x?y+z.w-v_u"},
      // The end of the text ends the last line: what was read before it stays.
      {"@a{k,}\n@b{unfinished, title={x", true, "k"},
      {"@a{k,}\ntrailing words", true, "k"},
      {"@a{k,}\n@b{j, t = \"open", true, "k"},
      // Full code points: U+20023 is a letter of a key, not "#" (its low 16 bits).
      {"@a{\xF0\xA0\x80\xA3, t = x}", true, "\xF0\xA0\x80\xA3"},
      {"@a{\xC3\xA9t\xC3\xA9, t = {\xE2\x82\xAC}}", true, "\xC3\xA9t\xC3\xA9"},
  };
  for (auto const& c : cases) {
    auto const read = readBibForTest(hxc::String(c.text));
    EXPECT_EQ(read.complete, c.complete) << c.text;
    EXPECT_EQ(keysOfBibForTest(read), c.keys) << c.text;
  }
}

// Fields are neither merged nor overwritten: all three stay in the order written, and the second
// keeps its capital letter. Code that wants one value per name must choose for itself.
TEST(BibtexFileReader, KeepsEveryFieldOfARepeatedName) {
  auto const read = readBibForTest(hxc::String("@a{k, note = {one}, Note = {two}, note = {three}}"));
  ASSERT_EQ(read.entries.size(), 1u);
  ASSERT_EQ(read.entries[0].value.fields.size(), 3u);
  EXPECT_EQ(read.entries[0].value.fields[2].value.value, hxc::String("three"));
  EXPECT_EQ(read.entries[0].value.fields[1].key.value, hxc::String("Note"));
}

// The exact counts are tied to the installed distribution, so a different release of these files
// may need new numbers.
TEST(BibtexFileReader, ReadsTheDistributionDatabases) {
  struct DatabaseCase {
    char const* path;
    size_t entries;
    char const* someKey;
  } const databases[] = {
      {"/usr/share/texlive/texmf-dist/bibtex/bib/biblatex/biblatex/biblatex-examples.bib", 92, "westfahl:space"},
      {"/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib", 36, "whole-set"},
      {"/usr/share/doc/texlive-doc/bibtex/base/btxdoc.bib", 9, "van-leunen"},
  };
  for (auto const& d : databases) {
    if (!std::filesystem::exists(d.path)) {
      // A missing database fails the test instead of being passed over, and the loop goes on so
      // that the others are still checked.
      ADD_FAILURE() << "missing from the TeX distribution: " << d.path;
      continue;
    }
    std::string const bytes = zd::test::readFile(d.path);
    // The size is passed along, so the text doesn't depend on a terminating zero.
    auto const read = readBibForTest(hxc::String(bytes.data(), bytes.size()));
    EXPECT_TRUE(read.complete) << d.path;
    EXPECT_EQ(read.entries.size(), d.entries) << d.path;
    bool found = false;
    for (auto const& e : read.entries) {
      found = found || e.value.key.value == hxc::String(d.someKey);
      // An entry's type keeps the case of the file, so it is lowercased to catch forms like
      // "@String" as well.
      EXPECT_NE(e.value.type.value.lowercase(), hxc::String("string")) << d.path;
      EXPECT_NE(e.value.type.value.lowercase(), hxc::String("preamble")) << d.path;
    }
    EXPECT_TRUE(found) << d.someKey << " in " << d.path;
  }
}

} // namespace
} // namespace zdb
