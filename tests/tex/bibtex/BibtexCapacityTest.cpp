// Capacities and fatal stops: every breach of a fixed capacity ends the run through its summary
// with the overflow text, the history says fatal (so a caller can fail its step), and nothing is
// written past a table; the tables that grow with a bibliography grow and give bibtex's output.
// Also the recursion guard and lines longer than the buffer.
#include <gtest/gtest.h>

#include "tests/tex/bibtex/BibtexTestSupport.h"

namespace hxt::bibtest {
namespace {

struct CapacityCase {
  char const* name;
  Files files;
  char const* overflow; // the text after "Sorry---you've exceeded BibTeX's "
};

std::string repeated(std::string const& text, int count) {
  std::string all;
  for (int k = 0; k < count; ++k) {
    all += text;
  }
  return all;
}

std::string numbered(char const* before, char const* after, int count) {
  std::string all;
  for (int k = 0; k < count; ++k) {
    all += before + std::to_string(k) + after;
  }
  return all;
}

// A database whose macros each take two hash locations (the macro and its text, one string),
// enough of them to fill the hash table.
std::string hashFillingDatabase() {
  std::string bib;
  for (int k = 0; k < 100001; ++k) {
    bib += "@string{h" + std::to_string(k) + " = \"h" + std::to_string(k) + "\"}\n";
  }
  return bib;
}

// What is fixed: the hash table (its locations are the names), a function's own body, the string
// globals, the .aux nesting, the line buffer and the call depth.
std::vector<CapacityCase> capacityCases() {
  std::string const aux = "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n";
  std::string const entryStyle = "ENTRY { note } {} {}\nREAD\n";
  std::vector<CapacityCase> cases;
  cases.push_back({"hash", {{"j.aux", aux}, {"s.bst", entryStyle}, {"d.bib", hashFillingDatabase()}}, "hash size 200000"});
  cases.push_back({"single function space",
                   {{"j.aux", aux}, {"s.bst", "FUNCTION {f} { " + repeated("#1 ", 150) + "}\n"}, {"d.bib", ""}},
                   "single function space 150"});
  cases.push_back({"string globals",
                   {{"j.aux", aux}, {"s.bst", "STRINGS { " + numbered("g", " ", 31) + "}\n"}, {"d.bib", ""}},
                   "number of string global-variables 30"});
  cases.push_back({"aux depth",
                   [] {
                     Files files = {{"j.aux", "\\@input{a0.aux}\n"}};
                     for (int k = 0; k < 20; ++k) {
                       files["a" + std::to_string(k) + ".aux"] = "\\@input{a" + std::to_string(k + 1) + ".aux}\n";
                     }
                     return files;
                   }(),
                   "auxiliary file depth 20"});
  cases.push_back({"line longer than the buffer",
                   {{"j.aux", aux}, {"s.bst", entryStyle}, {"d.bib", "@misc{k, note = {" + std::string(20000, 'x') + "}}\n"}},
                   "buffer size 20000"});
  // A style whose entry function calls call.type$ again recurses without end.
  cases.push_back({"recursive style",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nFUNCTION {misc} { call.type$ }\nREAD\nITERATE {call.type$}\n"},
                    {"d.bib", "@misc{k, note = {n}}\n"}},
                   "function call depth 2000"});
  return cases;
}

TEST(BibtexCapacity, EveryBreachIsAFatalStopWithItsOverflowText) {
  for (CapacityCase const& c : capacityCases()) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    materialise(c.files, folder.path());
    RunOutput const run = runOurs(folder.path(), "j", {.stats = false});
    EXPECT_EQ(run.result->code(), BibtexResult::Code::Finished);
    EXPECT_EQ(run.result->history(), BibtexResult::History::Fatal);
    std::string const text = std::string("Sorry---you've exceeded BibTeX's ") + c.overflow + "\n";
    EXPECT_NE(run.blg.find(text), std::string::npos) << run.blg.substr(run.blg.size() > 600 ? run.blg.size() - 600 : 0);
    std::string const last = "(That was a fatal error)\n";
    ASSERT_GE(run.blg.size(), last.size());
    EXPECT_EQ(run.blg.substr(run.blg.size() - last.size()), last);
  }
}

// A line of 19999 bytes is read; a line of 20000 is the overflow.
TEST(BibtexCapacity, LineOfBufferSizeOverflowsAndOneLessIsRead) {
  for (int length : {19999, 20000}) {
    TemporaryFolder folder;
    materialise({{"j.aux", "%" + std::string(static_cast<std::size_t>(length - 1), 'x') +
                               "\n\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n"},
                 {"s.bst", "ENTRY { note } {} {}\nREAD\n"},
                 {"d.bib", ""}},
                folder.path());
    RunOutput const run = runOurs(folder.path(), "j", {.stats = false});
    bool const overflowed = run.blg.find("Sorry---you've exceeded BibTeX's buffer size 20000\n") != std::string::npos;
    EXPECT_EQ(overflowed, length == 20000) << length;
    EXPECT_EQ(run.result->history() == BibtexResult::History::Fatal, length == 20000);
  }
}

// Lines with white space at their end are read without it: the bad-line display shows none.
TEST(BibtexCapacity, OverflowReportsOfTheDatabaseNameTheAbortedLine) {
  TemporaryFolder folder;
  materialise({{"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n"},
               {"s.bst", "ENTRY { note } {} {}\nREAD\n"},
               {"d.bib", hashFillingDatabase()}},
              folder.path());
  RunOutput const run = runOurs(folder.path(), "j", {.stats = false});
  EXPECT_NE(run.blg.find("Aborted at line "), std::string::npos);
  EXPECT_NE(run.blg.find(" of file d.bib\n(That was a fatal error)\n"), std::string::npos);
}

// The tables that grow: each input once overflowed a fixed table (the old limit in the name) and
// so lost the user's bibliography with an empty .bbl. Now each finishes like Debian's bibtex.
struct GrowthCase {
  char const* name;
  Files files;
};

std::vector<GrowthCase> growthCases() {
  std::string const aux = "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n";
  std::string const listing = "ENTRY { note } {} {}\nFUNCTION {misc} { cite$ write$ newline$ }\nREAD\nITERATE {call.type$}\n";
  std::vector<GrowthCase> cases;
  cases.push_back({"literal stack beyond 200",
                   expressionFiles("\"\" p p p q q q",
                                   "FUNCTION {p} { " + repeated("#1 ", 100) + "}\nFUNCTION {q} { " + repeated("pop$ ", 100) + "}\n")});
  cases.push_back({"pool beyond 100,000 characters",
                   expressionFiles("\"0123456789\" #0 'i := { i #14 < } { duplicate$ * i #1 + 'i := } while$ text.length$ int.to.str$")});
  cases.push_back({"strings beyond 7,500",
                   {{"j.aux", aux}, {"s.bst", listing}, {"d.bib", numbered("@string{m", " = \"x\"}\n", 7600) + "@misc{s, note = m7599}\n"}}});
  cases.push_back({"cite keys beyond 2,000",
                   {{"j.aux", aux}, {"s.bst", listing}, {"d.bib", numbered("@misc{k", ", note={n}}\n", 2001)}}});
  cases.push_back({"fields beyond 46,000",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { " + numbered("f", " ", 40) + "} {} {}\nFUNCTION {misc} { f1 write$ newline$ }\nREAD\nITERATE {call.type$}\n"},
                    {"d.bib", numbered("@misc{k", ", f1={n}}\n", 1200)}}});
  cases.push_back({"integer entry variables beyond 4,500",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } { " + numbered("v", " ", 5) + "} {}\nFUNCTION {misc} { v4 int.to.str$ write$ newline$ }\nREAD\nITERATE {call.type$}\n"},
                    {"d.bib", numbered("@misc{k", ", note={n}}\n", 901)}}});
  cases.push_back({"database files beyond 20", [&] {
                     Files files = {{"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{" + numbered("d", ",", 20) + "d20}\n"},
                                    {"s.bst", listing}};
                     for (int k = 0; k <= 20; ++k) {
                       files["d" + std::to_string(k) + ".bib"] = "@misc{k" + std::to_string(k) + ", note={n}}\n";
                     }
                     return files;
                   }()});
  // Each brace group of a body is a function of its own: 20,000 of them nested once crashed the
  // reader of the definition on its own recursion.
  cases.push_back({"function body 20,000 groups deep",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nFUNCTION {deep} {\n" + repeated(repeated("{ ", 1000) + "\n", 20) +
                                  repeated(repeated("}", 1000) + "\n", 20) + "}\n" +
                                  "FUNCTION {misc} { cite$ write$ newline$ }\nREAD\nITERATE {call.type$}\n"},
                    {"d.bib", "@misc{k, note={n}}\n"}}});
  cases.push_back({"preambles beyond 20",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nREAD\nFUNCTION {p} { preamble$ write$ newline$ }\nEXECUTE {p}\n"},
                    {"d.bib", numbered("@preamble{\"p", "\"}\n", 25)}}});
  return cases;
}

TEST(BibtexCapacity, GrowingTablesFinishLikeDebianBibtex) {
  for (GrowthCase const& c : growthCases()) {
    SCOPED_TRACE(c.name);
    Comparison const run = compareWithReference(c.files);
    EXPECT_EQ(run.ours.result->code(), BibtexResult::Code::Finished);
    EXPECT_EQ(run.ours.result->history(), BibtexResult::History::Spotless) << run.ours.blg;
    EXPECT_FALSE(run.ours.bbl.empty());
    if (run.hasReference) {
      EXPECT_EQ(run.ours.bbl, run.reference.bbl);
      EXPECT_EQ(filteredTranscript(run.ours.blg), filteredTranscript(run.reference.blg));
    }
  }
}

// plain.bst with its name loops made endless (the "-" of "namesleft #1 -" become an unknown "m"):
// every pass leaves strings behind, and the run stops on the string count where Debian's bibtex
// stops, with a transcript of about its size, rather than on the literal stack minutes later.
TEST(BibtexCapacity, EndlessStyleLoopStopsOnTheStringCountAsBibtex) {
  std::string const plain = treeFile("plain.bst");
  if (plain.empty()) {
    GTEST_SKIP() << "plain.bst is not installed";
  }
  std::string style = readFile(plain);
  std::string const step = "namesleft #1 -";
  for (std::size_t at = style.find(step); at != std::string::npos; at = style.find(step, at)) {
    style.replace(at + step.size() - 1, 1, "m");
  }
  Comparison const run = compareWithReference(
      {{"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n"},
       {"s.bst", style},
       {"d.bib", "@article{k1, author = {A. One and B. Two and C. Three}, title = {T}, journal = {J}, year = 1990}\n"}},
      {.stats = false});
  std::string const overflow = "Sorry---you've exceeded BibTeX's number of strings 200000\n";
  EXPECT_EQ(run.ours.result->code(), BibtexResult::Code::Finished);
  EXPECT_EQ(run.ours.result->history(), BibtexResult::History::Fatal);
  EXPECT_NE(run.ours.blg.find(overflow), std::string::npos);
  if (run.hasReference) {
    EXPECT_NE(run.reference.blg.find(overflow), std::string::npos);
    EXPECT_LT(run.ours.blg.size(), run.reference.blg.size() * 11 / 10);
    EXPECT_GT(run.ours.blg.size(), run.reference.blg.size() * 9 / 10);
  }
}

// A container runs many jobs: a large run's tables go back to their first sizes, and a small job
// after it sees nothing of it.
TEST(BibtexCapacity, SmallJobAfterALargeOneOnTheSameContainer) {
  std::shared_ptr<Bibtex> bibtex = Bibtex::create(diskSearchPaths());
  std::string const aux = "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n";
  std::string const listing = "ENTRY { note } {} {}\nFUNCTION {misc} { cite$ write$ newline$ }\nREAD\nITERATE {call.type$}\n";
  TemporaryFolder large;
  materialise({{"j.aux", aux}, {"s.bst", listing}, {"d.bib", numbered("@misc{k", ", note={n}}\n", 3000)}}, large.path());
  RunOutput const first = runOurs(large.path(), "j", {.stats = false}, bibtex);
  EXPECT_EQ(first.result->history(), BibtexResult::History::Spotless);
  EXPECT_EQ(first.bbl, numbered("k", "\n", 3000));
  TemporaryFolder small;
  materialise({{"j.aux", aux}, {"s.bst", listing}, {"d.bib", "@misc{only, note={n}}\n"}}, small.path());
  RunOutput const second = runOurs(small.path(), "j", {.stats = false}, bibtex);
  EXPECT_EQ(second.result->history(), BibtexResult::History::Spotless);
  EXPECT_EQ(second.bbl, "only\n");
}

} // namespace
} // namespace hxt::bibtest
