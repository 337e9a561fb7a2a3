// Unicode mode end to end through the hxt-tex tool, against XeTeX on the same documents: text
// in a system font found through fontconfig is set as native words, which \showbox lists with
// the dimensions XeTeX gives them, which are hyphenated at the same places (English and German
// patterns; a font may also be named by its file) and whose PDF text layer holds the same characters (accented Latin, Greek,
// Cyrillic, and "fi" and "ffi" set with the font's ligatures) at the same places. Besides: the
// Unicode LaTeX format's own input-encoding package, and input that is not valid UTF-8.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/PageComparison.h"
#include "tests/tex/output/PDFPeerSupport.h"

namespace hxt::test {
namespace {

std::string unicodeModeHxtTexTool() {
  return builtTool("hxt-tex").string();
}

bool haveDejaVu() {
  return std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
}

std::string readFile(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The document typeset in its own folder by the command (given the file's name); the transcript.
std::string unicodeModeTypeset(std::filesystem::path const& folder, std::string const& job,
                    std::string const& source, std::string const& command) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (job + ".tex"), std::ios::binary) << source;
  (void)runPeer("cd " + shellQuoted(folder.string()) + " && " + command + " " + job + ".tex");
  return readFile(folder / (job + ".log"));
}

// pdftotext's text with every run of white space made one blank.
std::string pdfText(std::filesystem::path const& pdf) {
  std::string const text = runPeer("pdftotext " + shellQuoted(pdf.string()) + " -").output;
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The words must be the same, at the same places within 1 pt: left and right edges and the
// bottom of the box (baseline and the font's descent). The top of pdftotext's box is not
// compared: it is the baseline less the ascent that the PDF's font descriptor gives, which the
// PDF library takes from the font's horizontal header where XeTeX's driver takes the
// typographic ascender.
void expectSameWords(std::filesystem::path const& ours, std::filesystem::path const& theirs) {
  std::vector<TextWord> const a = textWords(ours.string());
  std::vector<TextWord> const b = textWords(theirs.string());
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].text);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].page, b[i].page);
    EXPECT_NEAR(a[i].xMin, b[i].xMin, 1.0);
    EXPECT_NEAR(a[i].xMax, b[i].xMax, 1.0);
    EXPECT_NEAR(a[i].yMax, b[i].yMax, 1.0);
  }
}

// A \showbox of a box of native words: the box's height, depth and width, and its words.
struct ShownBox {
  double height = 0, depth = 0, width = 0;
  std::vector<std::string> words;
};

// Our display names a native word "Native word node 'text'", XeTeX's "\font text".
ShownBox shownBox(std::string const& log, std::string const& box) {
  ShownBox shown;
  std::size_t const at = log.find("> \\" + box + "=\n");
  if (at == std::string::npos) {
    return shown;
  }
  std::smatch match;
  std::string const rest = log.substr(at);
  if (std::regex_search(rest, match, std::regex(R"(\\hbox\(([-0-9.]+)\+([-0-9.]+)\)x([-0-9.]+))"))) {
    shown.height = std::stod(match[1]);
    shown.depth = std::stod(match[2]);
    shown.width = std::stod(match[3]);
  }
  std::regex const word(R"(^\.(?:Native word node '(.*)'|\\x (.*))$)");
  std::istringstream lines(rest.substr(0, rest.find("\n\n")));
  std::string line;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, word)) {
      shown.words.push_back(match[1].matched ? match[1].str() : match[2].str());
    }
  }
  return shown;
}

TEST(UnicodeMode, PlainNativeWordsMatchXetex) {
  if (!haveDejaVu() || !havePeer("xetex") || !havePeer("pdftotext")) {
    GTEST_SKIP() << "the DejaVu fonts, xetex or pdftotext are not installed";
  }
  std::string const source =
      "\\font\\x=\"DejaVu Serif\" at 10pt \\font\\xb=\"DejaVu Serif/B\" at 10pt\n"
      "\\font\\xi=\"DejaVu Serif/I\" at 10pt \\font\\xf=\"[DejaVuSans.ttf]\" at 10pt \\x\n"
      "\\showboxdepth=1 \\showboxbreadth=100\n"
      "\\setbox0\\hbox{\\x Tschüß café Ωμέγα Привет office}\\showbox0\n"
      "\\hsize=2in \\parindent=0pt\n"
      "Internationalization demonstrates the hyphenation of extraordinarily long words; "
      "naïve Straße, {\\xb bold fish}, {\\xf a file} and {\\xi italic fjord}. Ελληνικά κείμενα και Русский "
      "текст, characteristically incomprehensible.\\par\n"
      "\\bye\n";
  hxc::test::TestHomeFolder home;
  std::filesystem::path const ours = home.path("ours");
  std::filesystem::path const theirs = home.path("xetex");
  std::string const ourLog =
      unicodeModeTypeset(ours, "plain", source, shellQuoted(unicodeModeHxtTexTool()) + "  --interaction nonstopmode --unicode --fmt uplain.dgst");
  std::string const theirLog = unicodeModeTypeset(theirs, "plain", source, "xetex -interaction=nonstopmode");
  ASSERT_TRUE(std::filesystem::exists(ours / "plain.pdf")) << ourLog;
  ASSERT_TRUE(std::filesystem::exists(theirs / "plain.pdf")) << theirLog;

  ShownBox const a = shownBox(ourLog, "box0");
  ShownBox const b = shownBox(theirLog, "box0");
  EXPECT_EQ(a.words, (std::vector<std::string>{"Tschüß", "café", "Ωμέγα", "Привет", "office"}))
      << ourLog;
  EXPECT_EQ(a.words, b.words) << theirLog;
  EXPECT_NEAR(a.height, b.height, 1.0);
  EXPECT_NEAR(a.depth, b.depth, 1.0);
  EXPECT_NEAR(a.width, b.width, 1.0);

  // The words and the hyphens at the ends of the narrow lines.
  std::string const text = pdfText(ours / "plain.pdf");
  EXPECT_NE(text.find("Ελληνικά κείμενα και Русский"), std::string::npos) << text;
  EXPECT_EQ(text, pdfText(theirs / "plain.pdf"));
  expectSameWords(ours / "plain.pdf", theirs / "plain.pdf");
  bool hyphenated = false;
  for (TextWord const& word : textWords((ours / "plain.pdf").string())) {
    hyphenated = hyphenated || (word.text.size() > 1 && word.text.back() == '-');
  }
  EXPECT_TRUE(hyphenated);
}

// A LaTeX document that chooses a native font through the font selection scheme (the TU
// encoding and font shapes naming the font in quotes), with English and German hyphenation,
// typeset by the Unicode LaTeX format and by xelatex.
TEST(UnicodeMode, LatexNativeFontsThroughTheFontSelectionMatchXelatex) {
  if (!haveDejaVu() || !havePeer("xelatex") || !havePeer("pdftotext") ||
      runPeer("kpsewhich ngerman.ldf").output.empty()) {
    GTEST_SKIP() << "the DejaVu fonts, xelatex, pdftotext or babel's German are not installed";
  }
  std::string const source =
      "\\documentclass{article}\n"
      "\\usepackage[utf8]{inputenc}\n"
      "\\usepackage[TU]{fontenc}\n"
      "\\usepackage[ngerman,english]{babel}\n"
      "\\DeclareFontFamily{TU}{dejavuserif}{}\n"
      "\\DeclareFontShape{TU}{dejavuserif}{m}{n}{<-> \"DejaVu Serif\"}{}\n"
      "\\DeclareFontShape{TU}{dejavuserif}{b}{n}{<-> \"DejaVu Serif/B\"}{}\n"
      "\\DeclareFontShape{TU}{dejavuserif}{m}{it}{<-> \"DejaVu Serif/I\"}{}\n"
      "\\renewcommand\\rmdefault{dejavuserif}\n"
      "\\begin{document}\n"
      "Hello café Straße über naïve. Ελληνικά κείμενα και Русский текст.\n"
      "\\textbf{Bold office} and \\emph{emphasised fjord}.\n\n"
      "\\selectlanguage{ngerman}\n"
      "Die Donaudampfschifffahrtsgesellschaftskapitänsmütze ist Gegenstand ausführlicher "
      "Untersuchungen über Silbentrennung und Grundsätze der Rechtschreibung.\n\n"
      "\\selectlanguage{english}\n"
      "Internationalization demonstrates the hyphenation of extraordinarily long words in "
      "paragraphs; characteristically, representatives acknowledge uncharacteristically "
      "incomprehensible circumstances.\n"
      "\\end{document}\n";
  hxc::test::TestHomeFolder home;
  std::filesystem::path const ours = home.path("ours");
  std::filesystem::path const theirs = home.path("xelatex");
  std::string const ourLog =
      unicodeModeTypeset(ours, "native", source, shellQuoted(unicodeModeHxtTexTool()) + "  --interaction nonstopmode --unicode --fmt ulatex.dgst");
  std::string const theirLog = unicodeModeTypeset(theirs, "native", source, "xelatex -interaction=nonstopmode");
  ASSERT_TRUE(std::filesystem::exists(ours / "native.pdf")) << ourLog;
  ASSERT_TRUE(std::filesystem::exists(theirs / "native.pdf")) << theirLog;
  EXPECT_EQ(ourLog.find("\n! "), std::string::npos) << ourLog;
  EXPECT_EQ(ourLog.find("Missing character"), std::string::npos) << ourLog;
  // The Unicode-mode input-encoding package stood in for the distribution's.
  EXPECT_NE(ourLog.find("Package: inputenc 2026/12/14 v1.0 Input encoding of the engine's Unicode mode"),
            std::string::npos)
      << ourLog;
  EXPECT_EQ(pdfText(ours / "native.pdf"), pdfText(theirs / "native.pdf"));
  expectSameWords(ours / "native.pdf", theirs / "native.pdf");
}

// The input-encoding package of the Unicode format switches the engine's decoding: a Latin-1
// document reads right, and an encoding the engine cannot decode is an error that names it.
TEST(UnicodeMode, InputEncodingPackageSelectsTheEnginesDecoding) {
  if (!haveDejaVu() || !havePeer("pdftotext")) {
    GTEST_SKIP() << "the DejaVu fonts or pdftotext are not installed";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("latin1");
  std::string const log = unicodeModeTypeset(
      folder, "latin", "\\documentclass{article}\\usepackage[latin1]{inputenc}\n"
                       "\\usepackage[TU]{fontenc}\n"
                       "\\begin{document}Caf\xE9, na\xEFve, Stra\xDF" "e.\n"
                       "\\inputencoding{koi8-r}\\end{document}\n",
      shellQuoted(unicodeModeHxtTexTool()) + "  --interaction nonstopmode --unicode --fmt ulatex.dgst");
  EXPECT_EQ(log.find("Invalid UTF-8"), std::string::npos) << log;
  EXPECT_NE(log.find("Encoding `koi8-r' is not available in Unicode mode"), std::string::npos) << log;
  EXPECT_NE(pdfText(folder / "latin.pdf").find("Café, naïve, Straße."), std::string::npos);
}

// Bytes that are not UTF-8 are read as U+FFFD (drawn by the font as the replacement glyph) and
// reported once for the file, with its name and the line; the run goes on to its end. In 8-bit
// mode the same bytes are characters as they are, without a report.
TEST(UnicodeMode, InvalidUtf8IsReplacedAndReportedOncePerFile) {
  if (!haveDejaVu() || !havePeer("pdftotext")) {
    GTEST_SKIP() << "the DejaVu fonts or pdftotext are not installed";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("bad");
  std::string const source = "\\font\\x=\"DejaVu Serif\" at 10pt \\x\n"
                             "ok line\n"
                             "caf\xE9 d\xE9j\xE0\n"
                             "again \xFF here\n"
                             "\\bye\n";
  std::string const log =
      unicodeModeTypeset(folder, "bad", source, shellQuoted(unicodeModeHxtTexTool()) + "  --interaction nonstopmode --unicode --fmt uplain.dgst");
  std::string const message = "Invalid UTF-8 byte or sequence in bad.tex at line 3 replaced by U+FFFD";
  std::size_t const at = log.find(message);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("Invalid UTF-8", at + 1), std::string::npos) << log;
  EXPECT_NE(log.find("[1] )"), std::string::npos) << log; // the run went on to its end
  EXPECT_NE(pdfText(folder / "bad.pdf").find("caf\uFFFD d\uFFFDj\uFFFD again \uFFFD here"),
            std::string::npos)
      << pdfText(folder / "bad.pdf");

  std::filesystem::path const eightBit = home.path("eight");
  std::string const plainLog =
      unicodeModeTypeset(eightBit, "bad", "\\font\\x=cmr10 \\x\n" + source.substr(source.find('\n') + 1),
              shellQuoted(unicodeModeHxtTexTool()) + "  --interaction nonstopmode --fmt plain.dgst");
  EXPECT_EQ(plainLog.find("Invalid"), std::string::npos) << plainLog;
  EXPECT_NE(plainLog.find("[1] )"), std::string::npos) << plainLog;
}

// XeTeX's ^^^^ and ^^^^^^ forms (four or six superscript characters and as many lower-case
// hexadecimal digits) name any character, one above U+FFFF included, in text and in
// control-sequence names; a form with too few digits is read as ^^ forms, and control
// characters are shown in their ^^ forms (the log showed the raw byte 0x1E). Each line the two
// engines write must be the same.
TEST(UnicodeMode, CaretFormsNameEveryCharacterAsXetex) {
  if (!havePeer("xetex")) {
    GTEST_SKIP() << "xetex is not installed";
  }
  std::string const source =
      "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\^=7\n"
      "\\immediate\\write16{[1 ^^^^00e9 ^^^^^^01f600 ^^^^^^0000e9]}\n"
      "\\immediate\\write16{[2 a^^^^^^01f600b^^^^0041c^^^^^^01f600^^^^^^01f601]}\n"
      "\\def\\^^^^00e9{E}\\immediate\\write16{[3 \\meaning\\\xC3\xA9]}\n"
      "\\catcode`\\\xC3\xA9=11 \\def\\x^^^^00e9y{XY}\\immediate\\write16{[4 "
      "\\meaning\\x\xC3\xA9y]}\n"
      "\\immediate\\write16{[5 ^^^^00e9^^^^00e9 ^^41 ^^^^00E9x ^^80^^9f^^a0^^09]}\n"
      "\\end\n";
  auto lines = [](std::string const& log) {
    std::string shown;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("[", 0) == 0) {
        shown += line + "\n";
      }
    }
    return shown;
  };
  hxc::test::TestHomeFolder home;
  std::string const ours = lines(unicodeModeTypeset(
      home.path("ours"), "carets", source,
      shellQuoted(unicodeModeHxtTexTool()) + "  --interaction nonstopmode --ini --unicode </dev/null"));
  std::string const theirs = lines(unicodeModeTypeset(
      home.path("xetex"), "carets", source, "xetex -ini -interaction=nonstopmode </dev/null"));
  EXPECT_NE(theirs.find("[1 \u00E9 \U0001F600 \u00E9]"), std::string::npos) << theirs;
  EXPECT_EQ(ours, theirs);
}

// The TU encoding's default fonts (Latin Modern, from its OpenType files) ask for TeX's ligature
// characters ("mapping=tex-text"): dashes and quotes come out as xelatex sets them, while the
// commands that want the plain character (\textquotedbl) and typewriter text keep it.
// TU is the Unicode LaTeX format's default encoding, as it is xelatex's: without asking for it,
// accented letters come out in the default Latin Modern OpenType fonts.
TEST(UnicodeMode, LatexDefaultUnicodeFontsMapTeXLigaturesAsXelatex) {
  if (!havePeer("xelatex") || !havePeer("pdftotext") || runPeer("kpsewhich lmroman10-regular.otf").output.empty()) {
    GTEST_SKIP() << "xelatex, pdftotext or the Latin Modern OpenType fonts are not installed";
  }
  std::string const source =
      "\\documentclass{article}\n\\begin{document}\n"
      "Gr\u00f6\u00dfe, na\u00efve.\n\n``Quoted'' text -- an en dash --- an em dash, `single' quotes, !`Hola! ?`Qu\u00e9? "
      "\\textquotedbl{} and \\textquotesingle{} stay. Pages 10--20. \\texttt{``tt''} \\textit{it's}\n"
      "\\end{document}\n";
  hxc::test::TestHomeFolder home;
  std::filesystem::path const ours = home.path("ours");
  std::filesystem::path const theirs = home.path("xelatex");
  std::string const ourLog =
      unicodeModeTypeset(ours, "quotes", source, shellQuoted(unicodeModeHxtTexTool()) + "  --interaction nonstopmode --unicode --fmt ulatex.dgst");
  std::string const theirLog = unicodeModeTypeset(theirs, "quotes", source, "xelatex -interaction=nonstopmode");
  ASSERT_TRUE(std::filesystem::exists(ours / "quotes.pdf")) << ourLog;
  ASSERT_TRUE(std::filesystem::exists(theirs / "quotes.pdf")) << theirLog;
  EXPECT_EQ(ourLog.find("\n! "), std::string::npos) << ourLog;
  std::string const text = pdfText(ours / "quotes.pdf");
  EXPECT_NE(text.find("Gr\u00f6\u00dfe, na\u00efve. \u201cQuoted\u201d text \u2013 an en dash \u2014 an em dash"), std::string::npos) << text;
  EXPECT_EQ(text, pdfText(theirs / "quotes.pdf"));
  expectSameWords(ours / "quotes.pdf", theirs / "quotes.pdf");
}

// A native font's size as XeTeX keeps it: a size given stands exactly (\fontname names it, the
// quad is it), a font without one is 10pt and the same font as one asked for at 10pt, and
// "scaled" scales those 10pt. The lines the two engines write must be the same.
TEST(UnicodeMode, NativeFontSizesAsXetex) {
  if (!haveDejaVu() || !havePeer("xetex")) {
    GTEST_SKIP() << "the DejaVu fonts (fonts-dejavu-core) or xetex are not installed";
  }
  std::string source = "\\catcode`\\{=1 \\catcode`\\}=2\n";
  struct Case {
    char const* name;
    char const* size;
  };
  for (Case const c : {Case{"a", " at 9pt"}, Case{"b", " at 10pt"}, Case{"c", " at 11pt"},
                       Case{"d", ""}, Case{"e", " at 11.5pt"}, Case{"f", " scaled 1200"}}) {
    source += std::string("\\font\\") + c.name + "=\"DejaVu Sans\"" + c.size +
              " \\immediate\\write16{[\\fontname\\" + c.name + ", quad \\the\\fontdimen6\\" + c.name +
              "]}\n";
  }
  source += "\\immediate\\write16{[\\ifx\\b\\d one font\\else two fonts\\fi]}\\end\n";
  auto lines = [](std::string const& log) {
    std::string shown;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("[", 0) == 0) {
        shown += line + "\n";
      }
    }
    return shown;
  };
  hxc::test::TestHomeFolder home;
  std::string const ours = lines(unicodeModeTypeset(
      home.path("ours"), "sizes", source,
      shellQuoted(unicodeModeHxtTexTool()) + " --interaction nonstopmode --ini --unicode </dev/null"));
  std::string const theirs = lines(unicodeModeTypeset(
      home.path("xetex"), "sizes", source, "xetex -ini -interaction=nonstopmode </dev/null"));
  EXPECT_NE(theirs.find("[\"DejaVu Sans\" at 9.0pt, quad 9.0pt]"), std::string::npos) << theirs;
  EXPECT_EQ(ours, theirs);
}

} // namespace
} // namespace hxt::test
