// Capacities and fatal stops: every breach ends the run through its summary with the overflow
// text, the history says fatal (so a caller can fail its step), and nothing is written past a
// table. Also the recursion guard and lines longer than the buffer.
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

std::vector<CapacityCase> capacityCases() {
  std::string const aux = "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n";
  std::string const entryStyle = "ENTRY { note } {} {}\nREAD\n";
  std::vector<CapacityCase> cases;
  cases.push_back({"literal stack",
                   expressionFiles("\"\" p p p", "FUNCTION {p} { " + repeated("#1 ", 100) + "}\n"),
                   "literal-stack size 200"});
  cases.push_back({"pool", expressionFiles("\"0123456789\" #0 'i := { i #20 < } { duplicate$ * i #1 + 'i := } while$"),
                   "pool size 100000"});
  cases.push_back({"strings", {{"j.aux", aux}, {"s.bst", entryStyle}, {"d.bib", numbered("@string{m", " = \"x\"}\n", 7600)}},
                   "number of strings 7500"});
  // A macro whose text is its own name shares one string between two hash locations.
  {
    std::string bib;
    for (int k = 0; k < 5000; ++k) {
      bib += "@string{h" + std::to_string(k) + " = \"h" + std::to_string(k) + "\"}\n";
    }
    cases.push_back({"hash", {{"j.aux", aux}, {"s.bst", entryStyle}, {"d.bib", bib}}, "hash size 9500"});
  }
  cases.push_back({"cite keys", {{"j.aux", aux}, {"s.bst", entryStyle}, {"d.bib", numbered("@misc{k", ", note={n}}\n", 2001)}},
                   "number of cite keys 2000"});
  cases.push_back({"fields",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { " + numbered("f", " ", 40) + "} {} {}\nREAD\n"},
                    {"d.bib", numbered("@misc{k", ", f1={n}}\n", 1200)}},
                   "total number of fields 46000"});
  cases.push_back({"integer entry variables",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } { " + numbered("v", " ", 5) + "} {}\nREAD\n"},
                    {"d.bib", numbered("@misc{k", ", note={n}}\n", 901)}},
                   "total number of integer entry-variables 4500"});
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
  cases.push_back({"database files",
                   [] {
                     Files files = {{"j.aux", "\\bibdata{" + numbered("d", ",", 20) + "d20}\n"}};
                     for (int k = 0; k <= 20; ++k) {
                       files["d" + std::to_string(k) + ".bib"] = "";
                     }
                     return files;
                   }(),
                   "number of database files 20"});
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
               {"d.bib", numbered("@string{m", " = \"x\"}\n", 7600)}},
              folder.path());
  RunOutput const run = runOurs(folder.path(), "j", {.stats = false});
  EXPECT_NE(run.blg.find("Aborted at line "), std::string::npos);
  EXPECT_NE(run.blg.find(" of file d.bib\n(That was a fatal error)\n"), std::string::npos);
}

} // namespace
} // namespace hxt::bibtest
