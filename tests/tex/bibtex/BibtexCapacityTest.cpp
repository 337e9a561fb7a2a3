// Capacities and fatal stops: every breach of a fixed capacity ends the run through its summary
// with the overflow text, the history says fatal (so a caller can fail its step), nothing is
// written past a table, and where bibtex has the same capacity it stops at the same place with
// the same report; the tables and buffers that grow with a bibliography grow and give bibtex's
// output. Also the recursion guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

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

// A database of entries whose keys have a capital (so that a key and its lower-cased form are two
// strings and two hash locations).
std::string entriesDatabase(int count) { return numbered("@misc{K", ", note={n}}\n", count); }

// What is fixed, in bibtex too: the hash table (its locations are the names) and the .aux
// nesting. And our own ceilings, where bibtex has none to compare with: the recursion of a style
// that calls itself without end (bibtex's stack overflows, and it crashes), and a line beyond the
// largest buffer (bibtex would grow its own for hours).
struct FatalCase {
  char const* name;
  Files files;
  char const* overflow; // the text after "Sorry---you've exceeded BibTeX's "
  bool bibtexStops;     // bibtex stops at the same place with the same report (else it is not run)
};

std::vector<FatalCase> fatalCases() {
  std::string const aux = "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n";
  std::string const entryStyle = "ENTRY { note } {} {}\nFUNCTION {misc} { }\nREAD\n";
  std::vector<FatalCase> cases;
  cases.push_back({"hash filled by macros",
                   {{"j.aux", aux}, {"s.bst", entryStyle}, {"d.bib", hashFillingDatabase()}},
                   "hash size 200000",
                   true});
  // Each entry takes two strings and two hash locations, so the hash is full just as the string
  // count is reached: ours stopped two lines earlier, on the string count, while it defined
  // three names fewer than bibtex and stopped four strings short of the count.
  cases.push_back({"hash filled by entries",
                   {{"j.aux", aux}, {"s.bst", entryStyle}, {"d.bib", entriesDatabase(120000)}},
                   "hash size 200000",
                   true});
  cases.push_back({"aux depth",
                   [&] {
                     Files files = {{"j.aux", "\\@input{a0.aux}\n"}, {"s.bst", entryStyle}, {"d.bib", ""}};
                     for (int k = 0; k < 20; ++k) {
                       files["a" + std::to_string(k) + ".aux"] = "\\@input{a" + std::to_string(k + 1) + ".aux}\n";
                     }
                     files["a20.aux"] = aux;
                     return files;
                   }(),
                   "auxiliary file depth 20",
                   true});
  // A style whose entry function calls call.type$ again recurses without end.
  cases.push_back({"recursive style",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nFUNCTION {misc} { call.type$ }\nREAD\nITERATE {call.type$}\n"},
                    {"d.bib", "@misc{k, note = {n}}\n"}},
                   "function call depth 262144",
                   false});
  cases.push_back({"line beyond the largest buffer",
                   {{"j.aux", aux},
                    {"s.bst", entryStyle},
                    {"d.bib", "@misc{k, note = {" + std::string(std::size_t{1} << 26, 'x') + "}}\n"}},
                   "buffer size 67108864",
                   false});
  return cases;
}

TEST(BibtexCapacity, EveryBreachIsAFatalStopWithItsOverflowText) {
  for (FatalCase const& c : fatalCases()) {
    SCOPED_TRACE(c.name);
    Comparison run;
    if (c.bibtexStops) {
      run = compareWithReference(c.files);
    } else {
      TemporaryFolder folder;
      materialise(c.files, folder.path());
      run.ours = runOurs(folder.path());
    }
    EXPECT_EQ(run.ours.result->code(), BibtexResult::Code::Finished);
    EXPECT_EQ(run.ours.result->history(), BibtexResult::History::Fatal);
    std::string const text = std::string("Sorry---you've exceeded BibTeX's ") + c.overflow + "\n";
    EXPECT_NE(run.ours.blg.find(text), std::string::npos)
        << run.ours.blg.substr(run.ours.blg.size() > 600 ? run.ours.blg.size() - 600 : 0);
    std::string const last = "(That was a fatal error)\n";
    ASSERT_GE(run.ours.blg.size(), last.size());
    EXPECT_EQ(run.ours.blg.substr(run.ours.blg.size() - last.size()), last);
    if (run.hasReference && c.bibtexStops) {
      EXPECT_EQ(firstDifference(filteredTranscript(run.ours.blg), filteredTranscript(run.reference.blg)), "");
      EXPECT_EQ(firstDifference(run.ours.bbl, run.reference.bbl), "");
    }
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

// Lines, fields, keys and strings longer than the old buffers, and calls deeper than the old
// guard. Each of these inputs bibtex reads, and ours stopped on it with a fatal error (the old
// capacity in the name: the line and scratch buffers of 20,000 characters, a function body of
// 150 slots, 30 string globals of 2,000 characters, a literal stack of 1,048,576, a call depth
// of 2,000, file names of 1,024 characters), or cut a string where bibtex keeps it (entry
// strings of 100). Now each gives bibtex's .bbl and transcript.
struct LongInputCase {
  char const* name;
  Files files;
  BibtexResult::History history = BibtexResult::History::Spotless;
};

std::string words(int count) {
  std::string all;
  for (int k = 0; k < count; ++k) {
    all += (k == 0 ? "w" : " w") + std::to_string(k);
  }
  return all;
}

std::vector<LongInputCase> longInputCases() {
  using History = BibtexResult::History;
  std::string const aux = "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n";
  // Writes each entry's key and note.
  std::string const listing =
      "ENTRY { note } {} {}\nFUNCTION {misc} { cite$ write$ newline$ note write$ newline$ }\nREAD\nITERATE {call.type$}\n";
  auto entry = [](std::string const& key, std::string const& note) { return "@misc{" + key + ", note = {" + note + "}}\n"; };
  // "0123456789" doubled `times` times, as a style expression.
  auto doubled = [](int times) {
    return "\"0123456789\" #0 'i := { i #" + std::to_string(times) + " < } { duplicate$ * i #1 + 'i := } while$";
  };
  std::vector<LongInputCase> cases;
  // The line buffer.
  cases.push_back({".bib line of 30,000 characters without a space",
                   {{"j.aux", aux}, {"s.bst", listing}, {"d.bib", entry("k", std::string(30000, 'x'))}}});
  cases.push_back({".bib line of 100,000 characters of words",
                   {{"j.aux", aux}, {"s.bst", listing}, {"d.bib", entry("k", words(14000))}}});
  cases.push_back({"field of 60 lines and 40,000 characters", [&] {
                     std::string note;
                     for (int line = 0; line < 60; ++line) {
                       note += words(100) + "\n";
                     }
                     return Files{{"j.aux", aux}, {"s.bst", listing}, {"d.bib", entry("k", note)}};
                   }()});
  cases.push_back({"entry key of 25,000 characters, cross-referenced with other capitals", [&] {
                     std::string const parent = "Parent" + std::string(25000, 'p');
                     std::string upper = parent;
                     for (char& c : upper) {
                       c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                     }
                     return Files{{"j.aux", "\\citation{a}\n\\citation{b}\n\\bibstyle{s}\n\\bibdata{d}\n"},
                                  {"s.bst", "ENTRY { note } {} {}\nFUNCTION {misc} { cite$ text.length$ int.to.str$ write$ "
                                            "newline$ note write$ newline$ }\nREAD\nITERATE {call.type$}\n"},
                                  {"d.bib", "@misc{a, crossref = {" + upper + "}}\n@misc{b, crossref = {" + parent + "}}\n" +
                                                entry(parent, "inherited")}};
                   }()});
  cases.push_back({".aux line of 40,000 characters",
                   {{"j.aux", "\\citation{" + numbered("c", ",", 5999) + "c5999}\n\\bibstyle{s}\n\\bibdata{d}\n"},
                    {"s.bst", listing},
                    {"d.bib", numbered("@misc{c", ", note={n}}\n", 6000)}}});
  cases.push_back({".aux comment of 20,000 characters (the old buffer size)",
                   {{"j.aux", "%" + std::string(19999, 'x') + "\n" + aux}, {"s.bst", listing}, {"d.bib", entry("k", "n")}}});
  cases.push_back({".bst line of 40,000 characters",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nFUNCTION {misc} { cite$ write$ newline$ " + repeated("\"a\" pop$ ", 5000) +
                                  "}\nREAD\nITERATE {call.type$}\n"},
                    {"d.bib", entry("k", "n")}}});
  cases.push_back({"database path of 1,500 characters", [&] {
                     std::string folders;
                     for (int k = 0; k < 300; ++k) {
                       folders += "d" + std::to_string(100 + k) + "/";
                     }
                     return Files{{"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{" + folders + "b}\n"},
                                  {"s.bst", listing},
                                  {folders + "b.bib", entry("k", "n")}};
                   }()});
  // The scratch and output buffers.
  cases.push_back({"text built-ins on a field of 55,000 characters",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nFUNCTION {misc} { note \"u\" change.case$ write$ newline$ note purify$ "
                              "write$ newline$ note add.period$ write$ newline$ note #5 #30000 substring$ write$ newline$ "
                              "note #30000 text.prefix$ write$ newline$ note width$ int.to.str$ write$ newline$ note "
                              "text.length$ int.to.str$ write$ newline$ }\nREAD\nITERATE {call.type$}\n"},
                    {"d.bib", entry("k", numbered("{\\\"o}W", ". ", 5000))}}});
  cases.push_back({"preambles of 45,000 characters",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nREAD\nFUNCTION {p} { preamble$ text.length$ int.to.str$ write$ newline$ }\n"
                              "EXECUTE {p}\n"},
                    {"d.bib", repeated("@preamble{\"" + std::string(15000, 'p') + "\"}\n", 3)}}});
  cases.push_back({"a macro three times in a field of 45,000 characters",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nFUNCTION {misc} { note text.length$ int.to.str$ write$ newline$ }\n"
                              "READ\nITERATE {call.type$}\n"},
                    {"d.bib", "@string{m = \"" + std::string(15000, 'q') + "\"}\n@misc{k, note = m # m # m}\n"}}});
  cases.push_back({"sort keys cut from fields of 25,000 characters",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nFUNCTION {p} { note 'sort.key$ := }\nFUNCTION {misc} { cite$ write$ "
                              "newline$ }\nREAD\nITERATE {p}\nSORT\nITERATE {call.type$}\n"},
                    {"d.bib", entry("k2", std::string(25000, 'z') + "2") + entry("k1", std::string(25000, 'z') + "1")}},
                   History::Warnings});
  // Names.
  cases.push_back({"3,000 names in one field",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { author } {} {}\nFUNCTION {misc} { author num.names$ int.to.str$ write$ newline$ "
                              "author #2999 \"{ff~}{vv~}{ll}{, jj}\" format.name$ write$ newline$ }\nREAD\n"
                              "ITERATE {call.type$}\n"},
                    {"d.bib", "@misc{k, author = {" + numbered("First von Last", " and ", 2999) + "First von Last}}\n"}}});
  std::string const nameFormats = "ENTRY { author } {} {}\nFUNCTION {misc} { author #1 \"{ff~}{vv~}{ll}{, jj}\" "
                                   "format.name$ write$ newline$ author #1 \"{f.}{ll}\" format.name$ write$ newline$ author "
                                   "purify$ write$ newline$ }\nREAD\nITERATE {call.type$}\n";
  cases.push_back({"one name of 5,000 tokens",
                   {{"j.aux", aux}, {"s.bst", nameFormats}, {"d.bib", "@misc{k, author = {" + words(5000) + "}}\n"}}});
  cases.push_back({"a name 12,000 braces deep",
                   {{"j.aux", aux},
                    {"s.bst", nameFormats},
                    {"d.bib", "@misc{k, author = {A " + std::string(12000, '{') + "x" + std::string(12000, '}') + " B}}\n"}}});
  // The style's own capacities.
  cases.push_back({"function body of 150 slots",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nFUNCTION {f} { " + repeated("#1 ", 150) + "}\nFUNCTION {misc} { f " +
                                  repeated("pop$ ", 150) + "cite$ write$ newline$ }\nREAD\nITERATE {call.type$}\n"},
                    {"d.bib", entry("k", "n")}}});
  cases.push_back({"5,000 string globals",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nSTRINGS {\n" + numbered("g", "\n", 5000) +
                                  "}\nREAD\nFUNCTION {t} { \"x\" 'g4999 := \"y\" 'g30 := g4999 g30 * write$ newline$ }\n"
                                  "EXECUTE {t}\n"},
                    {"d.bib", ""}}});
  cases.push_back({"string global of 150,000 characters",
                   expressionFiles(doubled(14) + " 's := s text.length$ int.to.str$ \" \" * s #-1 #5 substring$ *")});
  cases.push_back({"string global beyond global.max$", expressionFiles(doubled(15) + " 's := s text.length$ int.to.str$"),
                   History::Warnings});
  cases.push_back({"global.max$ and entry.max$",
                   expressionFiles("global.max$ int.to.str$ \" \" * entry.max$ int.to.str$ *")});
  cases.push_back({"literal stack of 1,100,000", expressionFiles("#0 'i := { i #1100000 < } { i #1 + 'i := i } while$ "
                                                                 "{ i #0 > } { pop$ i #1 - 'i := } while$ \"ok\"")});
  cases.push_back({"call.type$ 10,000 levels deep",
                   {{"j.aux", aux},
                    {"s.bst", "ENTRY { note } {} {}\nINTEGERS { i }\nFUNCTION {misc} { i #1 + 'i := i #10000 < "
                              "{ call.type$ } { i int.to.str$ write$ newline$ } if$ }\nREAD\nITERATE {call.type$}\n"},
                    {"d.bib", entry("k", "n")}}});
  return cases;
}

TEST(BibtexCapacity, LongLinesStringsAndDeepCallsFinishLikeDebianBibtex) {
  for (LongInputCase const& c : longInputCases()) {
    SCOPED_TRACE(c.name);
    Comparison const run = compareWithReference(c.files);
    EXPECT_EQ(run.ours.result->code(), BibtexResult::Code::Finished);
    EXPECT_EQ(run.ours.result->history(), c.history)
        << run.ours.blg.substr(0, std::min<std::size_t>(run.ours.blg.size(), 2000));
    EXPECT_FALSE(run.ours.bbl.empty());
    if (run.hasReference) {
      EXPECT_EQ(firstDifference(run.ours.bbl, run.reference.bbl), "");
      EXPECT_EQ(firstDifference(filteredTranscript(run.ours.blg), filteredTranscript(run.reference.blg)), "");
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
