// Hyphenation in Unicode mode against XeTeX: the Unicode formats' character codes (read by the
// patterns of every language the system's language.dat names, Greek and Cyrillic included), the
// places where a paragraph's native words may break (after the font's hyphen character and after
// en and em dashes, with an empty discretionary, as XeTeX's main loop does; \- with a visible
// hyphen; a word continued after \relax is one word), and the hyphens of words of every installed
// language with patterns, set by our Unicode LaTeX format and by xelatex.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/PageComparison.h"
#include "tests/tex/output/PDFPeerSupport.h"

namespace hxt::test {
namespace {

std::string hyphenationTestRead(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The document typeset in its own folder by the command (given the file's name); the transcript.
std::string hyphenationTestTypeset(std::filesystem::path const& folder, std::string const& job,
                                   std::string const& source, std::string const& command) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (job + ".tex"), std::ios::binary) << source;
  (void)runPeer("cd " + shellQuoted(folder.string()) + " && " + command + " " + job + ".tex </dev/null");
  return hyphenationTestRead(folder / (job + ".log"));
}

std::string ourUnicodeLatex() {
  return shellQuoted(builtTool("hxt-tex").string()) + " --interaction nonstopmode --unicode --fmt ulatex.dgst";
}

// A transcript's lists with each native word as "W text" (ours says "Native word node 'text'",
// XeTeX "\TU/lmr/m/n/10 text"), each discretionary as "D", each box as "B", keeping the dots
// of the nesting; other nodes are left out.
std::vector<std::string> listedWordsAndBreaks(std::string const& log, std::string const& from,
                                              std::string const& to) {
  std::vector<std::string> lines;
  std::size_t const start = log.find(from);
  if (start == std::string::npos) {
    return lines;
  }
  std::size_t const end = log.find(to, start + from.size());
  std::istringstream in(log.substr(start, end == std::string::npos ? std::string::npos : end - start));
  std::regex const ours(R"(^(\.*)Native word node '(.*)'$)");
  std::regex const theirs(R"(^(\.*)\\TU/\S+ (.*)$)");
  std::regex const disc(R"(^(\.*)\\discretionary.*$)");
  std::regex const box(R"(^(\.*)\\hbox\(.*$)");
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, match, ours) || std::regex_match(line, match, theirs)) {
      lines.push_back(match[1].str() + "W " + match[2].str());
    } else if (std::regex_match(line, match, disc)) {
      lines.push_back(match[1].str() + "D");
    } else if (std::regex_match(line, match, box)) {
      lines.push_back(match[1].str() + "B");
    }
  }
  return lines;
}

// The text of each line box of a paragraph listed by listedWordsAndBreaks: its words joined
// (the hyphen of a break included), whether the engine keeps them as one node or as pieces.
std::vector<std::string> lineTexts(std::vector<std::string> const& listed) {
  std::vector<std::string> lines;
  for (std::string const& item : listed) {
    if (item == ".B") {
      lines.emplace_back();
    } else if (item.rfind("..W ", 0) == 0 && !lines.empty()) {
      lines.back() += item.substr(4);
    }
  }
  return lines;
}

std::string joinedLines(std::vector<std::string> const& lines) {
  std::string text;
  for (std::string const& line : lines) {
    text += line + "\n";
  }
  return text;
}

// Every character's category, lowercase, uppercase and space factor codes, written to a file by a
// run of the format: the set-up a Unicode engine's formats give them, which their patterns are
// read with. (XeTeX's plain format leaves \lccode 1 at 13, from a trick of its own set-up file;
// that character is not compared.)
TEST(UnicodeHyphenation, FormatsSetCharacterCodesAsXetexFormatsDo) {
  if (!havePeer("xetex") || !havePeer("xelatex")) {
    GTEST_SKIP() << "xetex is not installed";
  }
  std::string const body = "\\newcount\\c \\newwrite\\out\n"
                           "\\immediate\\openout\\out=\\jobname-codes.txt\n"
                           "\\c=0\n"
                           "\\loop\n"
                           "  \\immediate\\write\\out{\\the\\c: \\the\\catcode\\c\\space\\the\\lccode\\c"
                           "\\space\\the\\uccode\\c\\space\\the\\sfcode\\c}%\n"
                           "  \\advance\\c by 1\n"
                           "\\ifnum\\c<65536 \\repeat\n"
                           "\\immediate\\closeout\\out\n";
  struct Case {
    char const* name;
    std::string source;
    std::string ours;
    std::string theirs;
  };
  for (Case const& c : {
           Case{"latex", body + "\\csname @@end\\endcsname\\end\n", ourUnicodeLatex(),
                "xelatex -interaction=nonstopmode"},
           Case{"plain", body + "\\end\n", shellQuoted(builtTool("hxt-tex").string()) + " --interaction nonstopmode --unicode --fmt uplain.dgst",
                "xetex -interaction=nonstopmode"},
       }) {
    SCOPED_TRACE(c.name);
    hxc::test::TestHomeFolder home;
    (void)hyphenationTestTypeset(home.path("ours"), c.name, c.source, c.ours);
    (void)hyphenationTestTypeset(home.path("theirs"), c.name, c.source, c.theirs);
    std::istringstream ours(hyphenationTestRead(std::filesystem::path(home.path("ours")) / (std::string(c.name) + "-codes.txt")));
    std::istringstream theirs(hyphenationTestRead(std::filesystem::path(home.path("theirs")) / (std::string(c.name) + "-codes.txt")));
    int compared = 0;
    int differing = 0;
    for (std::string a, b; std::getline(ours, a) && std::getline(theirs, b);) {
      ++compared;
      if (a != b && a.rfind("1: ", 0) != 0 && ++differing <= 10) {
        ADD_FAILURE() << "ours " << a << ", theirs " << b;
      }
    }
    EXPECT_EQ(compared, 65536);
    EXPECT_EQ(differing, 0);
  }
}

// Where a paragraph's words may break, as XeTeX's main loop lists them: after the font's hyphen
// character and after an en or em dash an empty discretionary follows the word (in a paragraph,
// not in a box); \- keeps its hyphen; a word continued after \relax or an empty group is one
// word. A narrow paragraph then breaks and hyphenates its words at the same places.
TEST(UnicodeHyphenation, ParagraphWordsBreakAfterHyphensAndDashesAsXelatexDoes) {
  if (!havePeer("xelatex") || runPeer("kpsewhich lmroman10-regular.otf").output.empty()) {
    GTEST_SKIP() << "xelatex or the Latin Modern OpenType fonts are not installed";
  }
  std::string const source =
      "\\documentclass{article}\n\\begin{document}\n"
      "\\showboxdepth=10 \\showboxbreadth=1000\n"
      "\\setbox0\\vbox{\\noindent abc-def ghi\u2013jkl m---n x- -y a\u2014\u2014b "
      "x\\discretionary{\\char45}{}{}y\\discretionary{-}{-}{--}z\\showlists}\n"
      "\\setbox0\\hbox{abc-def ghi\u2014jkl\\showlists}\n"
      "\\setbox0\\vbox{\\noindent\\hyphenchar\\font=`\\x gxi-j\u2013k\\showlists}\n"
      "\\setbox0\\vbox{\\hsize=1em \\parindent=0pt \\hbadness=10000 \\hfuzz=\\maxdimen "
      "\\pretolerance=-1 \\tolerance=10000 \\lefthyphenmin=1 \\righthyphenmin=1\n"
      "\\hskip0pt hyphenation-programming hyphenation--programming hyph\\-enation "
      "hyphenation\\relax programming hyphenation{}programming (hyphenation) "
      "hyphenation\u2019s soft\u00adware\\par}\n"
      "\\showbox0\n"
      "\\end{document}\n";
  hxc::test::TestHomeFolder home;
  std::string const ours = hyphenationTestTypeset(home.path("ours"), "breaks", source, ourUnicodeLatex());
  std::string const theirs =
      hyphenationTestTypeset(home.path("xelatex"), "breaks", source, "xelatex -interaction=nonstopmode");
  ASSERT_NE(theirs.find("### horizontal mode"), std::string::npos) << theirs;
  EXPECT_EQ(ours.find("\n! ", 0), ours.find("\n! OK")) << ours; // no error but \showlists' and \showbox's
  std::vector<std::string> const ourLists = listedWordsAndBreaks(ours, "### horizontal mode", "> \\box0=");
  std::vector<std::string> const theirLists = listedWordsAndBreaks(theirs, "### horizontal mode", "> \\box0=");
  EXPECT_EQ(joinedLines(ourLists), joinedLines(theirLists));
  // The paragraph's lines: each line box with its words (the hyphens of the breaks included).
  std::vector<std::string> const ourLines = listedWordsAndBreaks(ours, "> \\box0=", "! OK");
  std::vector<std::string> const theirLines = listedWordsAndBreaks(theirs, "> \\box0=", "! OK");
  EXPECT_EQ(joinedLines(ourLines), joinedLines(theirLines));
  EXPECT_GT(ourLines.size(), 20u);
}

// The patterns' fragments of the language (letters of its patterns, without the digits and
// dots), from the patterns file beside its loader in the distribution, or none.
std::vector<std::string> patternFragments(std::string const& loader) {
  std::vector<std::string> fragments;
  std::string const prefix = "loadhyph-";
  if (loader.rfind(prefix, 0) != 0 || loader.size() < prefix.size() + 4) {
    return fragments;
  }
  std::string const code = loader.substr(prefix.size(), loader.size() - prefix.size() - 4);
  std::string path = runPeer("kpsewhich hyph-" + code + ".pat.txt").output;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
    path.pop_back();
  }
  if (path.empty()) {
    return fragments;
  }
  std::istringstream in(hyphenationTestRead(path));
  for (std::string pattern; in >> pattern;) {
    std::string letters;
    for (char const c : pattern) {
      if (!(c >= '0' && c <= '9') && c != '.') {
        letters += c;
      }
    }
    if (letters.size() >= 2) {
      fragments.push_back(letters);
    }
  }
  return fragments;
}

// Words of every language of language.dat that has a patterns file, made of its patterns'
// fragments (so that they meet many of its patterns), each word a paragraph of its own in a
// measure too narrow for any fragment, with left and right minima of one: every hyphen its
// patterns allow breaks a line. Languages whose letters DejaVu Serif lacks (xelatex reports a
// missing character) are left out.
TEST(UnicodeHyphenation, WordsOfEveryInstalledLanguageHyphenateAsXelatexDoes) {
  if (!havePeer("xelatex") || !std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")) {
    GTEST_SKIP() << "xelatex or the DejaVu fonts are not installed";
  }
  std::string languageDat = runPeer("kpsewhich language.dat").output;
  while (!languageDat.empty() && languageDat.back() == '\n') {
    languageDat.pop_back();
  }
  std::istringstream dat(hyphenationTestRead(languageDat));
  std::mt19937 random(82);
  std::string body;
  std::vector<std::string> languages;
  std::map<std::string, std::string> words; // each language's words, for failure messages
  for (std::string line; std::getline(dat, line);) {
    std::istringstream fields(line);
    std::string name, loader;
    if (!(fields >> name >> loader) || name[0] == '%' || name[0] == '=') {
      continue;
    }
    std::vector<std::string> const fragments = patternFragments(loader);
    if (fragments.empty()) {
      continue;
    }
    languages.push_back(name);
    body += "\\typeout{LANGUAGE " + name + "}\n\\setbox0\\vbox{\\language=\\csname l@" + name +
            "\\endcsname\n";
    for (int word = 0; word < 25; ++word) {
      std::string text;
      for (std::uint32_t parts = 2 + random() % 3; parts > 0; --parts) {
        text += fragments[random() % fragments.size()];
      }
      body += "\\hskip0pt " + text + "\\par\n";
      words[name] += text + " ";
    }
    body += "}\\showbox0\n";
  }
  ASSERT_FALSE(languages.empty()) << languageDat;
  std::string const source =
      "\\documentclass{article}\n\\usepackage{fontspec}\n\\setmainfont{DejaVu Serif}\n"
      "\\begin{document}\n\\showboxdepth=10 \\showboxbreadth=100000\n"
      "\\hsize=1em \\parindent=0pt \\hbadness=10000 \\hfuzz=\\maxdimen \\pretolerance=-1 "
      "\\tolerance=10000 \\lefthyphenmin=1 \\righthyphenmin=1\n" +
      body + "\\end{document}\n";
  hxc::test::TestHomeFolder home;
  std::string const ours = hyphenationTestTypeset(home.path("ours"), "languages", source, ourUnicodeLatex());
  std::string const theirs =
      hyphenationTestTypeset(home.path("xelatex"), "languages", source, "xelatex -interaction=nonstopmode");
  int compared = 0;
  for (std::size_t i = 0; i < languages.size(); ++i) {
    std::string const from = "LANGUAGE " + languages[i] + "\n";
    std::string const to = i + 1 < languages.size() ? "LANGUAGE " + languages[i + 1] + "\n" : "\\end{document}";
    std::size_t const at = theirs.find(from);
    ASSERT_NE(at, std::string::npos) << theirs;
    if (theirs.substr(at, theirs.find(to, at) - at).find("Missing character") != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(languages[i]);
    ++compared;
    EXPECT_EQ(joinedLines(lineTexts(listedWordsAndBreaks(ours, from, to))),
              joinedLines(lineTexts(listedWordsAndBreaks(theirs, from, to))))
        << words[languages[i]];
  }
  std::cout << "[languages] " << compared << " of " << languages.size() << " compared\n";
  EXPECT_GT(compared, 0);
}

} // namespace
} // namespace hxt::test
