// Our index processor against Debian's makeindex: every .idx and .ist pair under
// tests/data/indexer (among them the files the glossaries and nomencl packages write, with the
// styles those packages use), every style file the distribution has, and generated indexes, run
// once through the hxt-indexer tool and once through `makeindex`; the written indexes must be
// byte-equal and both must refuse the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/indexer/GeneratedIndex.h"
#include "tests/tex/indexer/IndexerTestSupport.h"

namespace hxt {
namespace {

std::filesystem::path dataFolder() {
  return hxc::test::testDataFolder() / "indexer";
}

bool makeindexIsInstalled() {
  return !hxc::test::commandLine("command -v makeindex 2>/dev/null").empty();
}

std::string readFile(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string("<missing>");
}

// The line numbers that a transcript or an error stream names, by a pattern with one group.
std::set<int> lineNumbers(std::string const& text, std::regex const& pattern) {
  std::set<int> lines;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    lines.insert(std::stoi((*it)[1].str()));
  }
  return lines;
}

// The first line where the two indexes differ, with a few lines of each around it, so that a
// failure names the place instead of printing two whole indexes.
std::string firstDifference(std::string const& ours, std::string const& theirs) {
  auto split = [](std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
      lines.push_back(line);
    }
    return lines;
  };
  std::vector<std::string> const a = split(ours);
  std::vector<std::string> const b = split(theirs);
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    ++i;
  }
  auto excerpt = [i](std::vector<std::string> const& lines) {
    std::string text;
    for (std::size_t k = i >= 2 ? i - 2 : 0; k < std::min(lines.size(), i + 3); ++k) {
      text += (k == i ? ">> " : "   ") + lines[k] + "\n";
    }
    return text.empty() ? std::string("   <end>\n") : text;
  };
  return "first difference at line " + std::to_string(i + 1) + "\n--- ours:\n" + excerpt(a) +
         "--- makeindex:\n" + excerpt(b);
}

std::string quoted(std::filesystem::path const& path) {
  return "'" + path.string() + "'";
}

struct Comparison {
  std::string ours;
  std::string theirs;
  std::set<int> oursRefused;
  std::set<int> theirsRefused;
};

// Runs both processors in a fresh folder holding the two files.
Comparison compare(std::string const& input, std::string const& style, std::string const& flags) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("index");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.idx", std::ios::binary) << input;
  std::ofstream(folder / "job.ist", std::ios::binary) << style;
  // makeindex writes only below its working folder, so it is given bare names.
  std::string const makeindex = "cd " + quoted(folder) + " && makeindex -q" + flags +
                                " -s job.ist -o theirs.ind job.idx >/dev/null 2>&1";
  std::string const ours = "'" + test::indexerTool() + "'" + flags + " -s " +
                           quoted(folder / "job.ist") + " -o " + quoted(folder / "ours.ind") + " " +
                           quoted(folder / "job.idx") + " 2>&1";
  (void)hxc::test::commandOutput(makeindex);
  std::string const oursErrors = hxc::test::commandOutput(ours);
  return {readFile(folder / "ours.ind"), readFile(folder / "theirs.ind"),
          lineNumbers(oursErrors, std::regex("hxt-indexer: 2: ([0-9]+): ")),
          lineNumbers(readFile(folder / "job.ilg"),
                      std::regex("!! Input index error \\(file = job.idx, line = ([0-9]+)\\)"))};
}

struct Pair {
  char const* name;
  char const* flags;
};

class MakeindexComparison : public testing::TestWithParam<Pair> {};

TEST_P(MakeindexComparison, WritesTheSameIndexAndRefusesTheSameLines) {
  if (!makeindexIsInstalled()) {
    GTEST_SKIP() << "makeindex (texlive-binaries) is not installed";
  }
  Pair const pair = GetParam();
  std::string const input = readFile(dataFolder() / (std::string(pair.name) + ".idx"));
  std::string const style = readFile(dataFolder() / (std::string(pair.name) + ".ist"));
  Comparison const result = compare(input, style, pair.flags);
  EXPECT_TRUE(result.ours == result.theirs)
      << pair.name << ": " << firstDifference(result.ours, result.theirs);
  EXPECT_EQ(result.oursRefused, result.theirsRefused) << pair.name;
}

INSTANTIATE_TEST_SUITE_P(Pairs, MakeindexComparison,
                         testing::Values(Pair{"basic", ""}, Pair{"levels", ""}, Pair{"encap", ""},
                                         Pair{"ranges", ""}, Pair{"roman", ""}, Pair{"display", ""},
                                         Pair{"custom", ""}, Pair{"headings", ""},
                                         Pair{"numbers", ""}, Pair{"malformed", ""},
                                         Pair{"letter", ""}, Pair{"letter", " -l"},
                                         Pair{"german", " -g"}),
                         [](testing::TestParamInfo<Pair> const& info) {
                           std::string const flags = info.param.flags;
                           return std::string(info.param.name) + (flags == " -l"   ? "_flag_l"
                                                                  : flags == " -g" ? "_flag_g"
                                                                                   : "");
                         });

// The files glossaries and nomencl write, with the styles those packages use (several specifiers
// on a line, "quote '%'", strings followed by a comment, an "actual '?'", "page_compositor
// \".\"", quotes after the encapsulator, lines makeindex wraps), and entries of our own that
// quote, escape and refuse in the glossaries form. The index must be makeindex 2.16's, kept
// beside the input (NAME.ind), and the same lines refused; when makeindex is installed, both
// again against it.
TEST(MakeindexComparison, WritesWhatMakeindexWritesForGlossariesAndNomencl) {
  struct Case {
    char const* name;
    char const* style;
    std::set<int> refused;
  };
  Case const cases[] = {
      {"glossaries", "glossaries", {}},
      {"glossaries-acronyms", "glossaries", {}},
      {"glossaries-symbols", "glossaries", {}},
      {"glossaries-sections", "glossaries", {}},
      {"nomencl", "nomencl", {4}},
      {"quoting", "glossaries", {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
  };
  bool const withMakeindex = makeindexIsInstalled();
  for (Case const& c : cases) {
    std::string const input = readFile(dataFolder() / (std::string(c.name) + ".idx"));
    std::string const style = readFile(dataFolder() / (std::string(c.style) + ".ist"));
    std::string const expected = readFile(dataFolder() / (std::string(c.name) + ".ind"));
    ASSERT_NE(expected, "<missing>") << c.name;
    Comparison const result = compare(input, style, "");
    EXPECT_TRUE(result.ours == expected) << c.name << ": " << firstDifference(result.ours, expected);
    EXPECT_EQ(result.oursRefused, c.refused) << c.name;
    if (withMakeindex) {
      EXPECT_TRUE(result.theirs == expected) << c.name << ": makeindex itself writes otherwise";
      EXPECT_EQ(result.theirsRefused, c.refused) << c.name;
    }
  }
}

// Every style file the distribution has (there are about thirty), on entries that use the
// characters those styles give a meaning (quote, escape, actual, level, encapsulator, braces),
// under the keywords they set, with pages of every kind, compared with makeindex.
TEST(MakeindexComparison, ReadsEveryInstalledStyleAsMakeindex) {
  if (!makeindexIsInstalled()) {
    GTEST_SKIP() << "makeindex (texlive-binaries) is not installed";
  }
  std::string const distribution =
      hxc::test::commandLine("kpsewhich -var-value TEXMFDIST 2>/dev/null");
  std::filesystem::path const folder = std::filesystem::path(distribution) / "makeindex";
  std::error_code error;
  if (distribution.empty() || !std::filesystem::is_directory(folder, error)) {
    GTEST_SKIP() << "the distribution has no makeindex styles";
  }
  std::vector<std::filesystem::path> styles;
  for (auto const& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.path().extension() == ".ist") {
      styles.push_back(entry.path());
    }
  }
  std::sort(styles.begin(), styles.end());
  ASSERT_FALSE(styles.empty());
  char const* const titles[] = {
      "alpha",           "Alpha",          "alpha!beta",      "alpha!beta!gamma", "a@\\emph{a}",
      "q\"!uote",        "f\\\"ur",        "e\"@x",           "x|textbf",
      "sub>level",       "sort=shown",     "k?v|see{x}",      "a%!b",             "+plus",
      "1st",             "10",
      "9",               "~tilde",         " space",          "br{ace}",          "un{balanced",
      "a!!b",            "@empty",         "x|a|b",           "a!b!c!d",          "zeta|emph\"\\x",
      "over 1 line|e",   "last",
  };
  char const* const pages[] = {"1",  "2",   "3",   "4",  "iv", "v",   "IV", "a",
                               "A",  "2.1", "2-1", "-5", "",   "x2",  "12", "13",
                               "14", "1.1", "1.2", "Z",  "V",  "1-3", "ii", "iii"};
  char const* const keywords[] = {"\\indexentry", "\\glossaryentry", "\\nomenclatureentry",
                                  "\\xdocindexentry"};
  std::string input;
  std::size_t k = 0;
  for (char const* keyword : keywords) {
    for (char const* title : titles) {
      for (int repeat = 0; repeat < 3; ++repeat) {
        input += std::string(keyword) + "{" + title + "}{" + pages[k++ % std::size(pages)] + "}\n";
      }
    }
    // Ranges as documents open and close them (where our pairing and makeindex's agree).
    for (char const* range : {"r|(textbf}{3", "r|)}{6", "s!t|(}{ii", "s!t|)}{iv", "u|(e}{1.1",
                              "u|)}{1.4"}) {
      input += std::string(keyword) + "{" + range + "}\n";
    }
  }
  for (std::filesystem::path const& path : styles) {
    Comparison const result = compare(input, readFile(path), "");
    EXPECT_TRUE(result.ours == result.theirs)
        << path << ": " << firstDifference(result.ours, result.theirs);
    EXPECT_EQ(result.oursRefused, result.theirsRefused) << path;
  }
}

// Keys that differ in case alone, throughout a book-sized index.
TEST(MakeindexComparison, WritesTheSameGeneratedIndexWithKeysDifferingInCase) {
  if (!makeindexIsInstalled()) {
    GTEST_SKIP() << "makeindex (texlive-binaries) is not installed";
  }
  std::string const input = test::GeneratedIndex::entries(5000, 20261228, true);
  ASSERT_NE(input.find("{W"), std::string::npos);
  Comparison const result = compare(input, "line_max 10000\n", "");
  EXPECT_TRUE(result.ours == result.theirs) << firstDifference(result.ours, result.theirs);
  EXPECT_TRUE(result.oursRefused.empty());
  EXPECT_TRUE(result.theirsRefused.empty());
}

// The index of amsldoc (the amsmath user's guide, from the distribution's documentation) as
// pdflatex writes it: entries such as Bmatrix and bmatrix, and pages next to ranges.
TEST(MakeindexComparison, WritesTheSameIndexOfAmsldoc) {
  if (!makeindexIsInstalled()) {
    GTEST_SKIP() << "makeindex (texlive-binaries) is not installed";
  }
  std::string const input = readFile(dataFolder() / "amsldoc.idx");
  ASSERT_NE(input.find("\\indexentry{Bmatrix"), std::string::npos) << input.substr(0, 200);
  Comparison const result = compare(input, "line_max 10000\n", "");
  EXPECT_TRUE(result.ours == result.theirs) << firstDifference(result.ours, result.theirs);
  EXPECT_NE(result.ours.find("{Bmatrix} environment"), std::string::npos);
  EXPECT_TRUE(result.oursRefused.empty());
}

TEST(MakeindexComparison, WritesTheSameGeneratedIndex) {
  if (!makeindexIsInstalled()) {
    GTEST_SKIP() << "makeindex (texlive-binaries) is not installed";
  }
  Comparison const result = compare(test::GeneratedIndex::entries(3000), "line_max 10000\n", "");
  EXPECT_TRUE(result.ours == result.theirs) << firstDifference(result.ours, result.theirs);
  EXPECT_TRUE(result.oursRefused.empty());
  EXPECT_TRUE(result.theirsRefused.empty());
}

// Keys that differ only in case are two entries, sorted case-blind, and a range takes in the
// pages and ranges next to it and the plain pages indexed inside it, as makeindex writes them
// (amsldoc's index has Bmatrix beside bmatrix, and a page before a range); symbols and numbers
// are two groups, pages of every kind are ordered and refused as makeindex does, and so are
// entries it refuses. Pinned, and checked against makeindex when it is there.
TEST(MakeindexComparison, AgreesOnKeysGroupsPagesAndRanges) {
  struct Case {
    char const* what;
    std::vector<std::pair<std::string, std::string>> lines;
    char const* flags;
    char const* expected;
  };
  Case const cases[] = {
      {"case", {{"apple", "1"}, {"Apple", "2"}, {"APPLE", "3"}, {"apple", "4"}}, "",
       "  \\item APPLE, 3\n  \\item Apple, 2\n  \\item apple, 1, 4"},
      {"case among longer keys", {{"bmatrix", "1"}, {"Bmatrix", "2"}, {"bmatri", "3"}, {"Bmatrixx", "4"}}, "",
       "  \\item bmatri, 3\n  \\item Bmatrix, 2\n  \\item bmatrix, 1\n  \\item Bmatrixx, 4"},
      {"case at a lower level", {{"x!Y", "1"}, {"x!y", "2"}, {"X!z", "3"}}, "",
       "  \\item X\n    \\subitem z, 3\n  \\item x\n    \\subitem Y, 1\n    \\subitem y, 2"},
      {"case and spaces in letter ordering", {{"ab", "1"}, {"a b", "2"}, {"A b", "3"}}, " -l",
       "  \\item A b, 3\n  \\item a b, 2\n  \\item ab, 1"},
      {"a page before a range", {{"a|(", "17"}, {"a|)", "19"}, {"a", "16"}}, "", "  \\item a, 16--19"},
      {"a page after a range", {{"a|(", "3"}, {"a|)", "6"}, {"a", "7"}}, "", "  \\item a, 3--7"},
      {"two ranges end to end", {{"a|(textbf", "3"}, {"a|)", "5"}, {"a|(textbf", "6"}, {"a|)", "8"}}, "",
       "  \\item a, \\textbf{3--8}"},
      {"a range of one page beside a page", {{"a", "16"}, {"a|(", "17"}, {"a|)", "17"}}, "",
       "  \\item a, 16--17"},
      {"two plain pages stay two", {{"a", "16"}, {"a", "17"}}, "", "  \\item a, 16, 17"},
      {"a plain page inside a range", {{"a|(", "3"}, {"a", "4"}, {"a|)", "8"}}, "", "  \\item a, 3--8"},
      {"a closing without an opening", {{"a|)", "3"}}, "", "  \\item a, 3"},
      {"symbols and numbers are two groups", {{"*", "1"}, {"7", "2"}}, "",
       "  \\item *, 1\n\n  \\indexspace\n\n  \\item 7, 2"},
      {"arabic pages come before upper-case roman ones", {{"a", "1"}, {"a", "IV"}, {"a", "iv"}}, "",
       "  \\item a, iv, 1, IV"},
      {"letters are page numbers", {{"a", "A-1"}, {"a", "2"}}, "", "  \\item a, 2, A-1"},
      {"a fourth level is refused", {{"a!b!c!d", "1"}, {"e", "2"}}, "", "  \\item e, 2"},
      {"braces inside a title must balance", {{"a{", "1"}, {"b", "2"}}, "", "  \\item b, 2"},
      {"a lower level must have a key", {{"a!@b", "1"}, {"c", "2"}}, "", "  \\item c, 2"},
      {"a page of dashes is refused", {{"a", "-"}, {"a", "-5"}, {"a", "5"}}, "", "  \\item a, 5"},
  };
  auto body = [](std::string const& text) {
    std::string const preamble = "\\begin{theindex}\n\n";
    std::string const postamble = "\n\n\\end{theindex}\n";
    if (text.size() < preamble.size() + postamble.size()) {
      return text;
    }
    return text.substr(preamble.size(), text.size() - preamble.size() - postamble.size());
  };
  bool const withMakeindex = makeindexIsInstalled();
  for (Case const& c : cases) {
    Comparison const result = compare(test::entries(c.lines), "line_max 10000\n", c.flags);
    EXPECT_EQ(body(result.ours), c.expected) << c.what;
    if (withMakeindex) {
      EXPECT_EQ(result.ours, result.theirs) << c.what;
    }
  }
}

// Where our rules and makeindex's part ways, both outputs are pinned: ours must stay as it is,
// and makeindex's shows that the case is a real difference (checked when makeindex is there).
TEST(MakeindexComparison, KnownDifferences) {
  struct Case {
    char const* what;
    std::vector<std::pair<std::string, std::string>> lines;
    char const* ours;
    char const* theirs;
  };
  Case const cases[] = {
      {"numbers of one value are one entry",
       {{"007", "1"}, {"7", "2"}},
       "  \\item 007, 1, 2",
       "  \\item 007, 1\n  \\item 7, 2"},
      {"a range covers only pages of its own encapsulator",
       {{"a|(textbf", "3"}, {"a|)", "6"}, {"a", "4"}},
       "  \\item a, 4, \\textbf{3--6}",
       "  \\item a, \\textbf{3--6}"},
  };
  auto body = [](std::string const& text) {
    std::string const preamble = "\\begin{theindex}\n\n";
    std::string const postamble = "\n\n\\end{theindex}\n";
    if (text.size() < preamble.size() + postamble.size()) {
      return text;
    }
    return text.substr(preamble.size(), text.size() - preamble.size() - postamble.size());
  };
  bool const withMakeindex = makeindexIsInstalled();
  for (Case const& c : cases) {
    Comparison const result = compare(test::entries(c.lines), "line_max 10000\n", "");
    EXPECT_EQ(body(result.ours), c.ours) << c.what;
    if (withMakeindex) {
      EXPECT_EQ(body(result.theirs), c.theirs) << c.what;
    }
  }
  // German ordering: case decides at the first letter that differs in case, and a quoted letter
  // sorts before the same letter unquoted.
  std::string const german = "line_max 10000\nquote '+'\n";
  struct GermanCase {
    char const* what;
    std::vector<std::pair<std::string, std::string>> lines;
    char const* ours;
    char const* theirs;
  };
  GermanCase const germanCases[] = {
      {"lower case first wherever the case differs first",
       {{"Banana", "1"}, {"bandana", "2"}},
       "  \\item bandana, 2\n  \\item Banana, 1",
       "  \\item Banana, 1\n  \\item bandana, 2"},
      {"a quoted letter first",
       {{"\"apfel", "1"}, {"ab", "2"}},
       "  \\item \"apfel, 1\n  \\item ab, 2",
       "  \\item ab, 2\n  \\item \"apfel, 1"},
  };
  for (GermanCase const& c : germanCases) {
    Comparison const result = compare(test::entries(c.lines), german, " -g");
    EXPECT_EQ(body(result.ours), c.ours) << c.what;
    if (withMakeindex) {
      EXPECT_EQ(body(result.theirs), c.theirs) << c.what;
    }
  }
  // Blanks around the arguments (the index package writes "\\indexentry {a}{1}") are read as
  // makeindex reads them.
  Comparison const blanks = compare("\\indexentry {a}{1}\n\\indexentry{b}{2} \n\\indexentry\t{c} {3}\n",
                                    "line_max 10000\n", "");
  EXPECT_TRUE(blanks.oursRefused.empty());
  EXPECT_EQ(body(blanks.ours), "  \\item a, 1\n\n  \\indexspace\n\n  \\item b, 2\n\n  \\indexspace\n\n  \\item c, 3");
  if (withMakeindex) {
    EXPECT_TRUE(blanks.theirsRefused.empty());
    EXPECT_EQ(blanks.ours, blanks.theirs);
  }
}

} // namespace
} // namespace hxt
