// Our fontspec package in Unicode mode (resources/tex/zendritex-unicode-fontspec.sty), against
// xelatex with the distribution's fontspec on the same document: each feature of a table sets
// a sample in its font (and formulas in their alphabets), and the sample's width, the font's
// space and stretch and its hyphen character (which tell the face, the size and the TeX
// ligatures apart) must agree; a coloured font draws in its colour, and fonts that exist are
// told from those that do not. Features the package does not offer are package warnings, and
// the run still ends well with its text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/PageComparison.h"
#include "tests/tex/output/PDFPeerSupport.h"

namespace hxt::test {
namespace {

std::filesystem::path const kFontspecLatinModernFolder = "/usr/share/texmf/fonts/opentype/public/lm";

bool fontspecFontsInstalled() {
  return std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf") &&
         std::filesystem::exists(kFontspecLatinModernFolder / "lmsans10-regular.otf");
}

// The document typeset in its folder by the command (given the file's name); the exit status,
// and the transcript.
std::pair<int, std::string> fontspecTypeset(std::filesystem::path const& folder, std::string const& source,
                                            std::string const& command) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "doc.tex", std::ios::binary) << source;
  PeerRun const run =
      runPeer("cd " + shellQuoted(folder.string()) + " && " + command + " doc.tex </dev/null");
  std::ifstream in(folder / "doc.log", std::ios::binary);
  return {run.status, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

std::string fontspecOurEngine() {
  return shellQuoted(builtTool("hxt-tex").string()) + " --interaction nonstopmode --unicode --fmt ulatex.dgst";
}

// The "CASE <name>: w=<width> s=<space> t=<stretch> h=<hyphen char>" lines of a transcript.
std::map<std::string, std::string> fontspecCaseLines(std::string const& log) {
  std::map<std::string, std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("CASE ", 0) == 0) {
      std::size_t const colon = line.find(':');
      lines[line.substr(5, colon - 5)] = line.substr(colon + 2);
    }
  }
  return lines;
}

// The number after "<key>=" in a case line, in points.
double fontspecValue(std::string const& line, char key) {
  std::size_t const at = line.find(std::string(1, key) + "=");
  return at == std::string::npos ? std::nan("") : std::atof(line.c_str() + at + 2);
}

struct FontspecCase {
  char const* name;
  char const* selection; // what selects the font in the text
};

// The preamble's families, used by the table's cases.
constexpr char const* kFontspecPreamble =
    "\\documentclass{article}\n"
    "\\usepackage{fontspec}\n"
    "\\setmainfont{DejaVu Serif}\n"
    "\\setsansfont{DejaVu Sans}[Scale=0.85]\n"
    "\\setmonofont{DejaVu Sans Mono}[Scale=MatchLowercase]\n"
    "\\newfontfamily\\scaled{DejaVu Serif}[Scale=1.3]\n"
    "\\newfontfamily\\nolig{DejaVu Serif}\n"
    "\\newfontfamily\\texlig{DejaVu Serif}[Ligatures=TeX]\n"
    "\\newfontfamily\\faces{DejaVu Sans}[BoldFont=DejaVu Serif Bold,\n"
    "  ItalicFont=DejaVu Sans Mono Oblique, BoldItalicFont=DejaVu Serif Bold Italic]\n"
    "\\newfontfamily\\lmfiles{lmroman10}[Extension=.otf, UprightFont=*-regular,\n"
    "  BoldFont=*-bold, ItalicFont=*-italic, BoldItalicFont=*-bolditalic]\n"
    "\\newfontfamily\\lmfile{lmroman12-regular.otf}\n"
    "\\newfontfamily\\lmpath{mysans}[Path=fonts/, Extension=.otf, Scale=1.1]\n"
    "\\newfontface\\oneface{DejaVu Sans}\n"
    "\\newfontfamily\\coloured{DejaVu Sans}[Color=CC0000]\n"
    "\\newcommand\\measure[2]{{#2\\setbox0\\hbox{Office -- ``fjord'' 0123}%\n"
    "  \\typeout{CASE #1: w=\\the\\wd0\\space s=\\the\\fontdimen2\\font\\space\n"
    "    t=\\the\\fontdimen3\\font\\space h=\\the\\hyphenchar\\font pt}}}\n"
    "\\newcommand\\measuremath[2]{{\\setbox0\\hbox{#2}\\typeout{CASE #1: w=\\the\\wd0\\space s=0pt t=0pt h=0pt}}}\n";

FontspecCase const kFontspecCases[] = {
    {"main", "\\rmfamily"},
    {"main bold", "\\bfseries"},
    {"main italic", "\\itshape"},
    {"main bold italic", "\\bfseries\\itshape"},
    {"main slanted", "\\slshape"},
    {"sans scaled", "\\sffamily"},
    {"sans bold", "\\sffamily\\bfseries"},
    {"mono matched", "\\ttfamily"},
    {"scale factor", "\\scaled"},
    {"no TeX ligatures", "\\nolig"},
    {"TeX ligatures", "\\texlig"},
    {"bold font by name", "\\faces\\bfseries"},
    {"italic font by name", "\\faces\\itshape"},
    {"bold italic font by name", "\\faces\\bfseries\\itshape"},
    {"files upright", "\\lmfiles"},
    {"files bold", "\\lmfiles\\bfseries"},
    {"files italic", "\\lmfiles\\itshape"},
    {"files bold italic", "\\lmfiles\\bfseries\\itshape"},
    {"file without bold", "\\lmfile\\bfseries"},
    {"path", "\\lmpath"},
    {"one face bold", "\\oneface\\bfseries"},
    {"fontspec command", "\\fontspec{DejaVu Sans}[Scale=1.5]"},
    {"added scale", "\\sffamily\\addfontfeatures{Scale=2}"},
    {"added ligatures", "\\nolig\\addfontfeatures{Ligatures=TeX}"},
    {"added bold face", "\\lmfile\\addfontfeatures{BoldFont=lmroman10-bold.otf}\\bfseries"},
    {"colour", "\\coloured"},
};

// Formulas whose alphabets and operator names take the document's families, and whose
// digits, punctuation, upright Greek, accents and delimiters keep the kernel's fonts. Letters
// are chosen so that no pair kerns: our engine sets a formula's native-font letters as words,
// which the font kerns, where xelatex sets each on its own.
FontspecCase const kFontspecMathCases[] = {
    {"maths roman", "$\\mathrm{Of\\ abc}$"},
    {"maths italic", "$\\mathit{Of\\ abc}$"},
    {"maths bold", "$\\mathbf{Of\\ abc}$"},
    {"maths bold version", "\\boldmath$\\mathrm{Of}\\mathit{abc}\\mathbf{xyz}$"},
    {"maths sans-serif", "$\\mathsf{Of\\ abc}$"},
    {"maths typewriter", "$\\mathtt{Of\\ abc}$"},
    {"operator names", "$\\sin x+\\log y$"},
    {"digits and punctuation", "$(2+3)=\\Gamma!\\colon\\mathdollar$"},
    {"accents", "$\\hat{a}\\acute{e}\\tilde{n}\\bar{x}\\dot{y}\\ddot{u}\\check{c}\\breve{g}\\grave{a}\\mathring{A}$"},
    {"delimiters", "$\\left(\\frac{a}{b}\\right]\\lbrack x\\rbrack$"},
    {"operators in the bold version", "\\boldmath$\\sin 2\\Omega$"},
};

TEST(UnicodeFontspec, FeaturesMatchXelatex) {
  if (!fontspecFontsInstalled() || !havePeer("xelatex") || !havePeer("pdftoppm")) {
    GTEST_SKIP() << "the DejaVu or Latin Modern OpenType fonts, xelatex or pdftoppm are not installed";
  }
  std::string source = std::string(kFontspecPreamble) + "\\begin{document}\n";
  for (FontspecCase const& c : kFontspecCases) {
    source += std::string("\\measure{") + c.name + "}{" + c.selection + "}\n";
  }
  for (FontspecCase const& c : kFontspecMathCases) {
    source += std::string("\\measuremath{") + c.name + "}{" + c.selection + "}\n";
  }
  // Whether fonts exist, by name and by file.
  for (char const* font : {"DejaVu Serif", "lmroman10-regular.otf", "No Such Font Anywhere", "nosuchfont.otf"}) {
    source += std::string("\\IfFontExistsTF{") + font + "}{\\typeout{EXISTS " + font + ": yes}}{\\typeout{EXISTS " +
              font + ": no}}\n";
  }
  // The page's only text, in the coloured font (the measures set nothing).
  source += "\\coloured\\fontsize{60}{70}\\selectfont MMMM\n\\end{document}\n";

  hxc::test::TestHomeFolder home;
  std::filesystem::path const ours = home.path("ours");
  std::filesystem::path const theirs = home.path("xelatex");
  for (std::filesystem::path const& folder : {ours, theirs}) {
    std::filesystem::create_directories(folder / "fonts");
    std::filesystem::copy_file(kFontspecLatinModernFolder / "lmsans10-regular.otf", folder / "fonts" / "mysans.otf");
  }
  auto const [ourStatus, ourLog] = fontspecTypeset(ours, source, fontspecOurEngine());
  auto const [theirStatus, theirLog] = fontspecTypeset(theirs, source, "xelatex -interaction=nonstopmode");
  ASSERT_EQ(theirStatus, 0) << theirLog;
  EXPECT_EQ(ourStatus, 0) << ourLog;
  EXPECT_EQ(ourLog.find("\n! "), std::string::npos) << ourLog;
  EXPECT_NE(ourLog.find("Package: fontspec 2026/12/15 v1.0 Font selection of the engine's Unicode mode"),
            std::string::npos)
      << ourLog;

  std::map<std::string, std::string> const a = fontspecCaseLines(ourLog);
  std::map<std::string, std::string> const b = fontspecCaseLines(theirLog);
  std::vector<FontspecCase> cases(std::begin(kFontspecCases), std::end(kFontspecCases));
  cases.insert(cases.end(), std::begin(kFontspecMathCases), std::end(kFontspecMathCases));
  for (FontspecCase const& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(a.count(c.name) && b.count(c.name)) << ourLog;
    std::string const& mine = a.at(c.name);
    std::string const& peer = b.at(c.name);
    EXPECT_NEAR(fontspecValue(mine, 'w'), fontspecValue(peer, 'w'), 0.05) << mine << " / " << peer;
    EXPECT_NEAR(fontspecValue(mine, 's'), fontspecValue(peer, 's'), 0.01) << mine << " / " << peer;
    EXPECT_NEAR(fontspecValue(mine, 't'), fontspecValue(peer, 't'), 0.01) << mine << " / " << peer;
    EXPECT_EQ(fontspecValue(mine, 'h'), fontspecValue(peer, 'h')) << mine << " / " << peer;
  }

  for (char const* answer : {"EXISTS DejaVu Serif: yes", "EXISTS lmroman10-regular.otf: yes",
                             "EXISTS No Such Font Anywhere: no", "EXISTS nosuchfont.otf: no"}) {
    EXPECT_NE(ourLog.find(answer), std::string::npos) << answer;
    EXPECT_NE(theirLog.find(answer), std::string::npos) << answer;
  }

  // The coloured font's glyphs are drawn in the colour.
  auto redPixels = [](PixelMap const& map) {
    int count = 0;
    for (int y = 0; y < map.height; ++y) {
      for (int x = 0; x < map.width; ++x) {
        PixelMap::RGB const pixel = map.at(x, y);
        count += pixel.r > 150 && pixel.g < 60 && pixel.b < 60 ? 1 : 0;
      }
    }
    return count;
  };
  int const ourRed = redPixels(renderPage((ours / "doc.pdf").string(), 1, (ours / "page").string()));
  int const peerRed = redPixels(renderPage((theirs / "doc.pdf").string(), 1, (theirs / "page").string()));
  EXPECT_GT(peerRed, 500);
  EXPECT_NEAR(ourRed, peerRed, peerRed / 10);
}

// The programming interface packages call (polyglossia asks whether the font has a script and a
// language before it adds them as features): each question asked of the same fonts answers as
// xelatex's fontspec answers it.
TEST(UnicodeFontspec, ProgrammingInterfaceAnswersAsXelatex) {
  if (!fontspecFontsInstalled() || !havePeer("xelatex")) {
    GTEST_SKIP() << "the DejaVu fonts or xelatex are not installed";
  }
  char const* const questions[] = {
      "\\fontspec_if_fontspec_font:TF",
      "\\fontspec_if_opentype:TF",
      "\\fontspec_if_script:nTF{cyrl}",
      "\\fontspec_if_script:nTF{grek}",
      "\\fontspec_if_script:nTF{deva}",
      "\\fontspec_if_language:nTF{ROM}",
      "\\fontspec_if_language:nTF{DEU}",
      "\\fontspec_if_language:nnTF{cyrl}{SRB}",
      "\\fontspec_if_language:nnTF{cyrl}{RUS}",
      "\\fontspec_if_feature:nTF{liga}",
      "\\fontspec_if_feature:nTF{smcp}",
      "\\fontspec_if_feature:nnnTF{latn}{dflt}{kern}",
      "\\fontspec_if_current_script:nTF{latn}",
      "\\fontspec_if_current_language:nTF{dflt}",
  };
  // Each question in the main font, in a family with Script and Language, and in a TFM font.
  char const* const fonts[] = {"\\rmfamily", "\\serbian", "\\fontencoding{OT1}\\fontfamily{cmr}\\selectfont"};
  std::string source =
      "\\documentclass{article}\n\\usepackage{fontspec}\n\\setmainfont{DejaVu Serif}\n"
      "\\newfontfamily\\serbian{DejaVu Sans}[Script=Cyrillic, Language=Serbian]\n"
      "\\ExplSyntaxOn\n\\begin{document}\n";
  for (std::size_t f = 0; f < std::size(fonts); ++f) {
    for (std::size_t q = 0; q < std::size(questions); ++q) {
      // fontspec's conditionals are not expandable: each branch writes its own answer.
      std::string const answer = "\\typeout{ANSWER~" + std::to_string(f) + "~" + std::to_string(q) + ":~";
      source += std::string("{") + fonts[f] + questions[q] + "{" + answer + "yes}}{" + answer + "no}}}\n";
    }
  }
  source += "\\ExplSyntaxOff\n\\end{document}\n";
  hxc::test::TestHomeFolder home;
  auto const [ourStatus, ourLog] = fontspecTypeset(home.path("ours"), source, fontspecOurEngine());
  auto const [theirStatus, theirLog] =
      fontspecTypeset(home.path("xelatex"), source, "xelatex -interaction=nonstopmode");
  ASSERT_EQ(theirStatus, 0) << theirLog;
  EXPECT_EQ(ourStatus, 0) << ourLog;
  auto answers = [](std::string const& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("ANSWER ", 0) == 0) {
        lines.push_back(line);
      }
    }
    return lines;
  };
  std::vector<std::string> const peer = answers(theirLog);
  std::vector<std::string> const mine = answers(ourLog);
  ASSERT_EQ(peer.size(), std::size(fonts) * std::size(questions));
  ASSERT_EQ(mine.size(), peer.size()) << ourLog;
  for (std::size_t i = 0; i < peer.size(); ++i) {
    EXPECT_EQ(mine[i], peer[i]) << questions[i % std::size(questions)] << " in " << fonts[i / std::size(questions)];
  }
}

// What the package does not offer is reported with a warning naming it; the run goes on, ends
// well and sets its text.
TEST(UnicodeFontspec, WhatIsNotOfferedIsAWarning) {
  if (!fontspecFontsInstalled() || !havePeer("pdftotext")) {
    GTEST_SKIP() << "the DejaVu fonts or pdftotext are not installed";
  }
  struct Case {
    char const* code;    // in the preamble
    char const* warning; // in the transcript
  };
  Case const cases[] = {
      {"\\setmainfont{DejaVu Serif}[Numbers=OldStyle]",
       "Font feature `Numbers=OldStyle' is not supported in the engine's Unicode mode and is ignored"},
      {"\\newfontfamily\\fsa{DejaVu Sans}[Ligatures={TeX,Rare}]", "Font feature `Ligatures=Rare' is not supported"},
      {"\\newfontfamily\\fsb{DejaVu Sans}[Scale=MatchUppercase]", "Font feature `Scale=MatchUppercase' is not supported"},
      {"\\newfontfamily\\fsc{DejaVu Sans}[Color=notacolour]", "Font feature `Color=notacolour' is not supported"},
      {"\\newfontfamily\\fsd{DejaVu Sans}[SmallCapsFeatures={Letters=SmallCaps}]",
       "Font feature `SmallCapsFeatures=Letters=SmallCaps' is not supported"},
      {"\\newfontfamily\\fse{DejaVu Sans}[Script=Klingon]", "Font feature `Script=Klingon' is not supported"},
      {"\\newfontfamily\\fsg{DejaVu Sans}[Script=Devanagari]",
       "Font \"DejaVu Sans\" does not contain requested Script \"Devanagari\"."},
      {"\\newfontfamily\\fsh{DejaVu Sans}[Language=Sanskrit]",
       "Language 'Sanskrit' not available for font 'DejaVu Sans' with script 'latn'."},
      {"\\newfontfamily\\fsf{DejaVuSans}[Path=/usr/share/fonts/truetype/dejavu/, Extension=.ttf]",
       "Path=/usr/share/fonts/truetype/dejavu/ is outside the document's folder: the font files are looked "
       "for by name"},
      {"\\setmathrm{DejaVu Serif}", "Font feature `\\setmathrm' is not supported"},
      {"\\defaultfontfeatures[DejaVu Serif]{Scale=2}",
       "Font feature `\\defaultfontfeatures[DejaVu Serif]' is not supported"},
  };
  std::string source = "\\documentclass{article}\n\\usepackage[bogus]{fontspec}\n";
  for (Case const& c : cases) {
    source += std::string(c.code) + "\n";
  }
  source += "\\begin{document}\nText in {\\fsf the file font}, {\\fsa Rare} and "
            "{\\fontfamily{lmr}\\selectfont\\addfontfeatures{Scale=2}more}.\n\\end{document}\n";
  hxc::test::TestHomeFolder home;
  std::filesystem::path const ours = home.path("ours");
  auto const [status, log] = fontspecTypeset(ours, source, fontspecOurEngine());
  EXPECT_EQ(status, 0) << log;
  // The transcript's lines joined, where a long line may be broken.
  std::string joined = log;
  std::erase(joined, '\n');
  for (Case const& c : cases) {
    EXPECT_NE(joined.find(std::string("Package fontspec Warning: ") + c.warning), std::string::npos)
        << c.code << "\n" << log;
  }
  EXPECT_NE(joined.find("Option `bogus' is not supported"), std::string::npos) << log;
  EXPECT_NE(joined.find("\\addfontfeatures ignored: the current font family (lmr) was not chosen with fontspec"),
            std::string::npos)
      << log;
  std::string const text = runPeer("pdftotext " + shellQuoted((ours / "doc.pdf").string()) + " -").output;
  EXPECT_NE(text.find("Text in the file font, Rare and more."), std::string::npos) << text;
}

// A font the engine cannot find is fontspec's error, as with xelatex; the run goes on and sets
// the family's text in the default font.
TEST(UnicodeFontspec, AFontThatCannotBeFoundIsAnErrorAndTheTextFallsBack) {
  if (!havePeer("pdftotext")) {
    GTEST_SKIP() << "pdftotext is not installed";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const ours = home.path("ours");
  auto const [status, log] = fontspecTypeset(ours,
                                             "\\documentclass{article}\n\\usepackage{fontspec}\n"
                                             "\\setmainfont{No Such Font Anywhere}\n"
                                             "\\newfontfamily\\other{nosuchfont.otf}[Scale=MatchLowercase]\n"
                                             "\\begin{document}\nHello {\\other world}.\n\\end{document}\n",
                                             fontspecOurEngine());
  EXPECT_NE(status, 0);
  EXPECT_NE(log.find("! Package fontspec Error: The font \"No Such Font Anywhere\" cannot be found."), std::string::npos)
      << log;
  EXPECT_NE(log.find("! Package fontspec Error: The font \"nosuchfont.otf\" cannot be found."), std::string::npos)
      << log;
  EXPECT_EQ(log.find("not loadable"), std::string::npos) << log;
  std::string const text = runPeer("pdftotext " + shellQuoted((ours / "doc.pdf").string()) + " -").output;
  EXPECT_NE(text.find("Hello world."), std::string::npos) << text;
}

} // namespace
} // namespace hxt::test
