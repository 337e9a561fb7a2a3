// One run of the index processor: its files and their failures, the independence of runs, and
// the written index (page lists, ranges, encapsulators, item prefixes, groups and headings).
#include "tex/indexer/ZendriIndexer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/tex/indexer/IndexerTestSupport.h"

namespace hxt {
namespace {

using test::entries;
using test::InMemoryIndexer;

// A write that never lands, as on a full disk.
class ShortWriteFile final : public ProxyWriteFile {
public:
  uint64_t fwrite(void const*, uint64_t, uint64_t) override { return 0; }
};

// Serves nothing but writes, either refusing them or taking them short.
class WriteFailingProvider final : public FileSystemProxyProvider {
public:
  explicit WriteFailingProvider(bool refuse) : _refuse(refuse) {}
  ProxyReadResult readFileAtPath(hxc::String const&) override { return {}; }
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const&, bool) override {
    return _refuse ? nullptr : std::make_shared<ShortWriteFile>();
  }
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const&) override { return nullptr; }
  std::shared_ptr<ProxyCallbackFileProvider>
  providerForId(ProxyCallbackFileRestorationId const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  bool mayServeBelow(std::string_view, std::string_view) override { return true; }

private:
  bool _refuse;
};

TEST(ZendriIndexer, RunsWithAndWithoutItsFiles) {
  {
    // No entry, no index: an empty file, as makeindex writes it ("Nothing written"), also
    // when every line was refused.
    InMemoryIndexer fixture;
    EXPECT_EQ(test::describe(*fixture.run("")), "");
    EXPECT_EQ(fixture.output(), "");
    EXPECT_EQ(test::describe(*fixture.run("junk\n")),
              "2:1:Line not an index entry: \"junk\", expecting prefix '\\indexentry'\n");
    EXPECT_EQ(fixture.output(), "");
  }
  {
    // A missing style file: one record, and the index in the default style.
    InMemoryIndexer fixture;
    auto job = std::make_shared<IndexerJob>();
    fixture.addFile("in.idx", entries({{"a", "1"}}));
    job->inputFileName = "in.idx";
    job->outputFileName = InMemoryIndexer::kOutput;
    job->styleFileName = "missing.ist";
    EXPECT_EQ(test::describe(*fixture.indexer->execute(job)), "1:0:Could not find ist file\n");
    EXPECT_EQ(fixture.body(), "\n  \\item a, 1");
  }
  {
    // A missing input file: the record names the input, and nothing is written.
    InMemoryIndexer fixture;
    auto job = std::make_shared<IndexerJob>();
    job->inputFileName = "missing.idx";
    job->outputFileName = InMemoryIndexer::kOutput;
    std::shared_ptr<IndexerResult> const result = fixture.indexer->execute(job);
    EXPECT_EQ(test::describe(*result), "1:0:Could not find idx file\n");
    EXPECT_TRUE(result->hasFileError());
    EXPECT_EQ(fixture.output(), "<none>");
  }
  {
    // Bytes that are not UTF-8 are read as Latin-1 and the index keeps them as they were, as
    // makeindex's does; a job that names Latin-1 gets them decoded and written as UTF-8.
    InMemoryIndexer fixture;
    std::string const latin1 = "\\indexentry{caf\xe9}{1}\n";
    EXPECT_EQ(test::describe(*fixture.run(latin1)), "");
    EXPECT_EQ(fixture.body(), "\n  \\item caf\xe9, 1");
    auto job = std::make_shared<IndexerJob>();
    fixture.addFile("latin1.idx", latin1);
    job->inputFileName = "latin1.idx";
    job->outputFileName = InMemoryIndexer::kOutput;
    job->encoding = hxc::Encoding::ISOLatin1;
    EXPECT_EQ(test::describe(*fixture.indexer->execute(job)), "");
    EXPECT_EQ(fixture.body(), "\n  \\item caf\xc3\xa9, 1");
  }
  {
    // Only code-1 records fail the caller's step.
    InMemoryIndexer fixture;
    std::shared_ptr<IndexerResult> const result =
        fixture.runStyle(entries({{"a!b!c!d", "1"}, {"x", "*"}}), "quote 1\n");
    EXPECT_EQ(result->errors.size(), 3u) << test::describe(*result);
    EXPECT_FALSE(result->hasFileError());
  }
}

// A job asked to stop before its run (the typesetting step was cancelled): nothing is read or
// written, and the run says so as a file error, never as a whole index.
TEST(ZendriIndexer, AStoppedJobWritesNoIndex) {
  InMemoryIndexer fixture;
  fixture.addFile("in.idx", entries({{"a", "1"}}));
  auto job = std::make_shared<IndexerJob>();
  job->inputFileName = "in.idx";
  job->outputFileName = InMemoryIndexer::kOutput;
  job->requestStop();
  auto const result = fixture.indexer->execute(job);
  EXPECT_EQ(test::describe(*result), "1:0:Indexing was stopped\n");
  EXPECT_TRUE(result->hasFileError());
  EXPECT_EQ(fixture.output(), "<none>");
}

// Records name the line as makeindex's transcript does, counting every line.
TEST(ZendriIndexer, ReadsAnyLineEndAndCountsEveryLine) {
  InMemoryIndexer fixture;
  std::shared_ptr<IndexerResult> const result = fixture.run(
      "\r\n\\indexentry{a}{1}\r\n\r\n\n\\indexentry{a}{2}\r\njunk\n\n\\indexentry{a}{3}\r");
  EXPECT_EQ(test::describe(*result), "2:6:Line not an index entry: \"junk\", expecting prefix '\\indexentry'\n");
  EXPECT_EQ(fixture.body(), "\n  \\item a, 1--3");
}

TEST(ZendriIndexer, RunsDoNotReachEachOther) {
  InMemoryIndexer fixture;
  std::shared_ptr<IndexerResult> const first = fixture.runStyle(
      entries({{"a", "1"}, {"a", "2"}}), "delim_n \"; \"\nitem_0 \"\\n[\"\nheadings_flag 1\n");
  EXPECT_EQ(fixture.output(), "\\begin{theindex}\nA\n[a, 1; 2\n\n\\end{theindex}\n");
  std::shared_ptr<IndexerResult> const second =
      fixture.runStyle(entries({{"a", "1"}, {"a", "2"}, {"@", "1"}}), "preamble \"\"\n");
  EXPECT_EQ(fixture.output(), "\n  \\item a, 1, 2\n\n\\end{theindex}\n");
  // The first run's result keeps its records (none) and the second has its own.
  EXPECT_EQ(test::describe(*first), "");
  EXPECT_EQ(test::describe(*second), "2:3:Line contained no title components \n");
}

TEST(ZendriIndexer, RecordsInStyleInputOutputOrder) {
  auto failing = std::make_shared<WriteFailingProvider>(false);
  InMemoryIndexer fixture({failing});
  std::shared_ptr<IndexerResult> const result =
      fixture.runStyle(entries({{"a!b!c!d", "1"}, {"", "1"}}) + "junk\n" + entries({{"ok", "1"}}),
                       "actual 1\n");
  EXPECT_EQ(test::describe(*result),
            "3:1:Command 'actual' requires a char argument\n"
            "2:1:Extra `!' at position 6 of first argument.\n"
            "2:2:Line does not appear to be an index entry: \"\\indexentry{}{1}\"\n"
            "2:3:Line not an index entry: \"junk\", expecting prefix '\\indexentry'\n"
            "1:0:Unable to write output file\n");
}

TEST(ZendriIndexer, ReportsAnOutputThatCannotBeWritten) {
  {
    // A short write (a full disk) is a failure of the run, not a success.
    InMemoryIndexer fixture({std::make_shared<WriteFailingProvider>(false)});
    std::shared_ptr<IndexerResult> const result = fixture.run(entries({{"a", "1"}}));
    EXPECT_EQ(test::describe(*result), "1:0:Unable to write output file\n");
    EXPECT_TRUE(result->hasFileError());
  }
  {
    // No provider takes the write.
    auto provider = std::make_shared<WriteFailingProvider>(true);
    auto layer = std::make_shared<ReadWriteFileSystemProxy>();
    ASSERT_EQ(layer->safeInit(), nullptr);
    auto proxy = std::make_shared<FileSystemProxy>();
    ASSERT_EQ(proxy->init({provider}), nullptr);
    auto paths = std::make_shared<SearchPaths>();
    ASSERT_EQ(paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, PathRewrites{}), nullptr);
    auto job = std::make_shared<IndexerJob>();
    job->inputFileName = "in.idx";
    job->outputFileName = "out.ind";
    EXPECT_EQ(test::describe(*Indexer::create(paths)->execute(job)),
              "1:0:Could not find idx file\n");
  }
}

TEST(ZendriIndexer, WritesPageListsAndRanges) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> lines;
    char const* body;
  };
  Case const cases[] = {
      {{{"a", "3"}, {"a", "4"}, {"a", "5"}}, "\n  \\item a, 3--5"},
      {{{"a", "3"}, {"a", "4"}}, "\n  \\item a, 3, 4"},
      {{{"a", "7"}, {"a", "4"}, {"a", "3"}, {"a", "5"}}, "\n  \\item a, 3--5, 7"},
      {{{"a", "3"}, {"a", "3"}}, "\n  \\item a, 3"},
      {{{"a|(", "2"}, {"a|)", "9"}, {"a", "5"}}, "\n  \\item a, 2--9"},
      // Pages indexed plainly inside a range do not part it from its closing.
      {{{"a|(", "3"}, {"a", "4"}, {"a|)", "8"}}, "\n  \\item a, 3--8"},
      {{{"a|(", "3"}, {"a|)", "3"}}, "\n  \\item a, 3"},
      {{{"a|)", "3"}}, "\n  \\item a, 3"},
      // A closing's own encapsulator counts only when no range is open.
      {{{"a|)y", "3"}}, "\n  \\item a, \\y{3}"},
      {{{"a|(x", "1"}, {"a|)y", "3"}}, "\n  \\item a, \\x{1--3}"},
      // A range takes in the pages and ranges next to it; two plain pages stay two.
      {{{"a", "16"}, {"a|(", "17"}, {"a|)", "19"}, {"a", "20"}}, "\n  \\item a, 16--20"},
      {{{"a", "16"}, {"a|(", "17"}, {"a|)", "17"}}, "\n  \\item a, 16--17"},
      {{{"a|(", "3"}, {"a|)", "5"}, {"a|(", "6"}, {"a|)", "8"}, {"a", "10"}}, "\n  \\item a, 3--8, 10"},
      {{{"a|textbf", "5"}, {"a|textit", "6"}}, "\n  \\item a, \\textbf{5}, \\textit{6}"},
      {{{"a|textbf", "5"}, {"a|textbf", "6"}}, "\n  \\item a, \\textbf{5, 6}"},
      {{{"a|textbf", "5"}, {"a|textbf", "6"}, {"a|textbf", "7"}}, "\n  \\item a, \\textbf{5--7}"},
      {{{"a|textbf", "5"}, {"a|textbf", "8"}}, "\n  \\item a, \\textbf{5}, \\textbf{8}"},
      {{{"a", "2"}, {"a|textbf", "3"}}, "\n  \\item a, 2, \\textbf{3}"},
      {{{"a|textbf", "5"}, {"a", "5"}}, "\n  \\item a, 5, \\textbf{5}"},
      {{{"a|(textbf", "3"}, {"a|)", "6"}}, "\n  \\item a, \\textbf{3--6}"},
      // Lower-case roman, arabic, letters, upper-case roman, upper-case letters.
      {{{"a", "1"}, {"a", "iv"}, {"a", "v"}, {"a", "vi"}, {"a", "IV"}, {"a", "2"}, {"a", "b"},
        {"a", "B"}},
       "\n  \\item a, iv--vi, 1, 2, b, IV, B"},
      // Pages are written as the entries wrote them; pages of one value are one page.
      {{{"a", "007"}, {"a", "7"}, {"a", "08"}, {"a", "9"}}, "\n  \\item a, 007--9"},
      {{{"a", "e"}, {"a", "f"}, {"a", "g"}}, "\n  \\item a, e--g"},
      // Fields before the last must agree for pages to follow one another.
      {{{"a", "1-2"}, {"a", "2-3"}, {"a", "3-4"}}, "\n  \\item a, 1-2, 2-3, 3-4"},
      {{{"a", "1-2"}, {"a", "2-2"}}, "\n  \\item a, 1-2, 2-2"},
      {{{"a", "3-12"}, {"a", "3-13"}, {"a", "3-14"}}, "\n  \\item a, 3-12--3-14"},
      // A range closed before it was opened is no range: both pages stand alone, and nothing
      // between them is swallowed.
      {{{"a|(", "9"}, {"a|)", "2"}}, "\n  \\item a, 2, 9"},
      {{{"a|(", "9"}, {"a|)", "2"}, {"a", "3"}, {"a", "4"}}, "\n  \\item a, 2--4, 9"},
      {{{"a", "9223372036854775806"}, {"a", "9223372036854775807"}},
       "\n  \\item a, 9223372036854775806, 9223372036854775807"},
  };
  for (Case const& c : cases) {
    InMemoryIndexer fixture;
    EXPECT_EQ(test::describe(*fixture.run(entries(c.lines))), "");
    EXPECT_EQ(fixture.body(), c.body) << c.body;
  }
}

TEST(ZendriIndexer, WritesLevelsGroupsAndHeadings) {
  std::string const itemStyle =
      "item_01 \"[01]\"\nitem_x1 \"[x1]\"\nitem_12 \"[12]\"\nitem_x2 \"[x2]\"\n"
      "item_1 \"[1]\"\nitem_2 \"[2]\"\n";
  std::string const headingStyle = "heading_prefix \"<\"\nheading_suffix \">\"\ngroup_skip \"/\"\n";
  struct Case {
    std::vector<std::pair<std::string, std::string>> lines;
    std::string style;
    char const* body;
  };
  Case const cases[] = {
      // The worked example: a group per initial letter, item x1 below a parent without pages.
      {{{"alpha", "3"}, {"alpha", "4"}, {"alpha", "5"}, {"beta!gamma|textbf", "7"}},
       "",
       "\n  \\item alpha, 3--5\n\n  \\indexspace\n\n  \\item beta\n    \\subitem gamma, "
       "\\textbf{7}"},
      {{{"a", "1"},
        {"a!b", "2"},
        {"a!c", "3"},
        {"d!e", "4"},
        {"d!e!f", "5"},
        {"d!e!g", "6"},
        {"d!h!i", "7"}},
       itemStyle,
       "\n  \\item a, 1[01]b, 2[1]c, 3\n\n  \\indexspace\n\n  \\item d[x1]e, 4[12]f, 5[2]g, "
       "6[1]h[x2]i, 7"},
      // As in makeindex, a parent with more than one page record gets item 1 (item 2) before
      // its first sub-entry; the same page twice is one record.
      {{{"a", "1"}, {"a", "2"}, {"a!b", "3"}, {"a!b", "4"}, {"a!b!c", "5"}, {"d", "1"}, {"d", "1"},
        {"d!e", "2"}, {"d!e!f", "3"}},
       itemStyle,
       "\n  \\item a, 1, 2[1]b, 3, 4[2]c, 5\n\n  \\indexspace\n\n  \\item d, 1[01]e, 2[12]f, 3"},
      {{{"a!b", "2"}, {"a!b@B", "3"}, {"a@A", "1"}},
       "",
       "\n  \\item a\n    \\subitem b, 2\n    \\subitem B, 3\n  \\item A, 1"},
      // Headings: one group for apple and Avocado, one for the keys without a letter.
      // Headings: one group for apple and Avocado, one for the symbols (1st among them), one
      // for the numbers, each named by the style.
      {{{"apple", "1"}, {"Avocado", "2"}, {"*", "3"}, {"7", "4"}, {"zeta", "5"}, {"1st", "6"}},
       headingStyle + "headings_flag 1\n",
       "<Symbols>\n  \\item *, 3\n  \\item 1st, 6/<Numbers>\n  \\item 7, 4/<A>\n  \\item apple, "
       "1\n  \\item Avocado, 2/<Z>\n  \\item zeta, 5"},
      {{{"+", "1"}, {"2", "1"}},
       headingStyle + "headings_flag 1 symhead_positive \"glssymbols\" numhead_positive \"glsnumbers\"",
       "<glssymbols>\n  \\item +, 1/<glsnumbers>\n  \\item 2, 1"},
      {{{"apple", "1"}, {"7", "4"}},
       headingStyle + "headings_flag -1\n",
       "<numbers>\n  \\item 7, 4/<a>\n  \\item apple, 1"},
      {{{"apple", "1"}, {" b", "4"}},
       headingStyle + "headings_flag 1\n",
       "< >\n  \\item  b, 4/<A>\n  \\item apple, 1"},
      // Delimiters per level and the trailing delimiter.
      {{{"a", "1"}, {"a!b", "2"}, {"a!b!c", "3"}, {"a!b!c", "4"}},
       "delim_0 \"(0)\"\ndelim_1 \"(1)\"\ndelim_2 \"(2)\"\ndelim_n \"(n)\"\ndelim_t \".\"\n",
       "\n  \\item a(0)1.\n    \\subitem b(1)2.\n      \\subsubitem c(2)3(n)4."},
  };
  for (Case const& c : cases) {
    InMemoryIndexer fixture;
    std::shared_ptr<IndexerResult> const result = fixture.runStyle(entries(c.lines), c.style);
    EXPECT_EQ(fixture.body(), c.body) << c.body;
  }
}

// Long page lists wrap as makeindex wraps them (line_max, indent_space, indent_length): a
// piece (a page, or the consecutive pages that share an encapsulator, with it) that would
// reach line_max starts a new line after the delimiter before it. The line counts from the item
// text less one, plus the trailing delimiter of the entry before in the same group; a wrapped
// line from indent_length less one plus the indent's own length. Checked against makeindex 2.16.
TEST(ZendriIndexer, WrapsLongPageListsAsMakeindex) {
  auto pages = [](std::string const& key, std::vector<std::string> const& list) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (std::string const& page : list) {
      lines.emplace_back(key, page);
    }
    return lines;
  };
  std::string const k56(56, 'k');
  std::string const k57(57, 'k');
  std::string const k58(58, 'k');
  std::string const k61(61, 'k');
  struct Case {
    char const* what;
    std::vector<std::pair<std::string, std::string>> lines;
    std::string style;
    std::string body;
  };
  Case const cases[] = {
      {"a page that reaches 72", pages(k58, {"1", "3"}), "",
       "\n  \\item " + k58 + ", 1, \n\t\t3"},
      {"one that stays below", pages(k57, {"1", "3"}), "", "\n  \\item " + k57 + ", 1, 3"},
      {"consecutive pages are one piece", pages(k58, {"1", "2", "4"}), "",
       "\n  \\item " + k58 + ", \n\t\t1, 2, 4"},
      {"so is an encapsulator around them",
       {{k56 + "|textbf", "1"}, {k56 + "|textbf", "2"}, {k56, "5"}}, "",
       "\n  \\item " + k56 + ", \n\t\t\\textbf{1, 2}, 5"},
      // After a wrap: indent_length 16 less one plus two tabs, so 101 to 119 and "V" do not fit.
      {"a wrapped line",
       pages(k61, {"11", "101", "103", "105", "107", "109", "111", "113", "115", "117", "119", "V"}),
       "",
       "\n  \\item " + k61 + ", \n\t\t11, 101, 103, 105, 107, 109, 111, 113, 115, 117, 119, \n\t\tV"},
      {"its own indent", pages(k61, {"11", "101", "103", "105", "107"}),
       "line_max 20 indent_space \"..\" indent_length 1",
       "\n  \\item " + k61 + ", \n..11, 101, 103, 105, \n..107"},
      {"the delimiter the entry before ends with",
       {{"k", "1"}, {std::string(64, 'k'), "3"}, {std::string(64, 'k'), "5"}},
       "item_0 \"\\n\" delim_t \"}}\"",
       "\nk, 1}}\n" + std::string(64, 'k') + ", 3, \n\t\t5}}"},
      // A line may start over before its first page; after a wrap the indent alone may pass
      // line_max.
      {"line_max", pages("k", {"1", "3", "5"}), "line_max 10",
       "\n  \\item k, \n\t\t1, \n\t\t3, \n\t\t5"},
  };
  for (Case const& c : cases) {
    InMemoryIndexer fixture;
    EXPECT_EQ(test::describe(*fixture.runStyle(entries(c.lines), c.style)), "") << c.what;
    EXPECT_EQ(fixture.body(), c.body) << c.what;
  }
}

// Like makeindex, a run refuses a fourth level where it reads it; a tree that has one anyway
// (built by hand) records every entry below or right after the third level when written.
TEST(ZendriIndexer, ReportsEveryEntryBelowOrAfterTheThirdLevel) {
  InMemoryIndexer fixture;
  std::shared_ptr<IndexerResult> const result =
      fixture.run(entries({{"a!b!c!d", "1"}, {"a!b!c!d!e", "1"}, {"b", "1"}, {"c", "1"}}));
  std::string const refused = "2:1:Extra `!' at position 6 of first argument.\n"
                              "2:2:Extra `!' at position 6 of first argument.\n";
  EXPECT_EQ(test::describe(*result), refused);
  EXPECT_EQ(fixture.body(), "\n  \\item b, 1\n\n  \\indexspace\n\n  \\item c, 1");

  auto const indexer = std::static_pointer_cast<ZendriIndexer>(fixture.indexer);
  IndexComparator const comparator;
  IndexEntryTree tree(comparator);
  IndexEntryOccurrence occurrence;
  occurrence.page = IndexEntryPage::parsePage(hxc::String("1"));
  for (char const* path : {"a!b!c!d", "a!b!c!d!e", "b"}) {
    IndexEntry entry;
    for (hxc::String const& level : hxc::String(path).splitOnSeparator(hxc::String("!"))) {
      entry.components.emplace_back(level, hxc::String());
    }
    entry.occurrences.push_back(occurrence);
    tree.addEntry(entry);
  }
  hxc::String output;
  indexer->formatLeaf(output, tree.root, 0);
  std::string const record = "4:0:There is a maximum of 3 levels of items in an index\n";
  // The records go to the last run's result.
  EXPECT_EQ(test::describe(*indexer->result()), refused + record + record + record);
  EXPECT_EQ(output.getStdString(), "\n  \\item a\n    \\subitem b\n      \\subsubitem c\n  \\item d1"
                                   "\n  \\item e1\n\n  \\indexspace\n\n  \\item b, 1");
}

TEST(ZendriIndexer, OrdersByTheJobsOptions) {
  // A doubled quote puts one quote character into the key.
  std::string const input = entries({{"ab", "1"}, {"a b", "2"}, {"Ab", "3"}, {"\"\"a", "4"}});
  struct Case {
    bool letter;
    bool german;
    char const* body;
  };
  Case const cases[] = {
      {false, false, "\n  \\item \"a, 4\n\n  \\indexspace\n\n  \\item a b, 2\n  \\item Ab, 3\n  \\item ab, 1"},
      {true, false, "\n  \\item \"a, 4\n\n  \\indexspace\n\n  \\item Ab, 3\n  \\item a b, 2\n  \\item ab, 1"},
      {false, true, "\n  \\item \"a, 4\n  \\item a b, 2\n  \\item ab, 1\n  \\item Ab, 3"},
  };
  for (Case const& c : cases) {
    InMemoryIndexer fixture;
    IndexerOptions options;
    options.letterOrdering = c.letter;
    options.germanOrdering = c.german;
    (void)fixture.run(input, nullptr, options);
    EXPECT_EQ(fixture.body(), c.body) << c.letter << c.german;
  }
}

// Bad lines in either file are recorded (where the rules have a record for them) and skipped;
// the rest of the index is written all the same.
TEST(ZendriIndexer, KeepsWritingPastMalformedInput) {
  std::string const good = entries({{"alpha", "1"}, {"beta", "2"}});
  struct Case {
    char const* what;
    std::string input;
    std::string style;
    char const* records;
    char const* body;
  };
  Case const cases[] = {
      {"a missing closing brace", "\\indexentry{bad}{3\n" + good, "",
       "2:1:Line must end with a '}' to be an index entry: \"\\indexentry{bad}{3\"\n",
       "\n  \\item alpha, 1\n\n  \\indexspace\n\n  \\item beta, 2"},
      {"a missing page argument", good + "\\indexentry{badly}\n", "",
       "2:3:Line must contain a page number in the form of '{n}' to be an index entry: \"\\indexentry{badly}\"\n",
       "\n  \\item alpha, 1\n\n  \\indexspace\n\n  \\item beta, 2"},
      // An empty level at the end is none; an empty key anywhere else refuses the entry.
      {"an empty key", good + "\\indexentry{}{3}\n\\indexentry{@x}{3}\n\\indexentry{beta!}{4}\n",
       "", "2:3:Line does not appear to be an index entry: \"\\indexentry{}{3}\"\n2:4:Line contained no title components \n",
       "\n  \\item alpha, 1\n\n  \\indexspace\n\n  \\item beta, 2, 4"},
      // An encapsulator is not judged beyond its braces: an empty one is none, anything else
      // is written as given.
      {"an empty or odd encapsulator",
       good + "\\indexentry{alpha|}{3}\n\\indexentry{beta|see{x}y}{5}\n", "", "",
       "\n  \\item alpha, 1, 3\n\n  \\indexspace\n\n  \\item beta, 2, \\see{x}y{5}"},
      {"an unbalanced title", good + "\\indexentry{beta|see{x}{5}\n", "",
       "2:3:Incomplete first argument (premature LFD).\n",
       "\n  \\item alpha, 1\n\n  \\indexspace\n\n  \\item beta, 2"},
      // A closing without its opening keeps its page.
      {"a closing without its opening",
       good + "\\indexentry{beta|)}{7}\n\\indexentry{gamma|)}{7}\n", "", "",
       "\n  \\item alpha, 1\n\n  \\indexspace\n\n  \\item beta, 2, 7\n\n  \\indexspace\n\n  \\item "
       "gamma, 7"},
      // An unknown specifier costs the rest of its line, as in makeindex.
      {"an unknown style keyword", good, "no_such_keyword \"x\" delim_n \"; \"\ndelim_0 \": \"\n",
       "", "\n  \\item alpha: 1\n\n  \\indexspace\n\n  \\item beta: 2"},
      // A string runs over lines up to its closing quote, or to the end of the file.
      {"a string over two lines", good, "delim_0 \": \ndelim_n \";\"\n", "",
       "\n  \\item alpha: \ndelim_n 1\n\n  \\indexspace\n\n  \\item beta: \ndelim_n 2"},
      {"an unterminated style string", good, "delim_n \";\" delim_0 \": \n",
       "3:1:Command 'delim_0' requires an string argument\n",
       "\n  \\item alpha, 1\n\n  \\indexspace\n\n  \\item beta, 2"},
  };
  for (Case const& c : cases) {
    InMemoryIndexer fixture;
    std::shared_ptr<IndexerResult> const result = fixture.runStyle(c.input, c.style);
    EXPECT_EQ(test::describe(*result), c.records) << c.what;
    EXPECT_EQ(fixture.body(), c.body) << c.what;
  }
}

} // namespace
} // namespace hxt
