// Math mode where the comparison with pdftex cannot reach: math codes of the Unicode mode
// (characters above 255, the active code 32768 and the codes above it that only the Unicode
// mode's 65536 characters have), native fonts in formulas and before displays, and a snapshot
// taken inside a display. How 8-bit
// formulas are built, entered and left is compared with pdftex by the differential inputs
// (tests/engine/plain-inputs/80-84).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/SavedState.h"
#include "tex/host/TexResult.h"

namespace hxt::test {
namespace {

// The transcript of an INITEX job in the Unicode mode whose formulas are shown by \showlists
// (and then deleted for want of math fonts).
std::string unicodeLog(std::string const& body) {
  EngineRunner runner(true);
  EngineRunner::Options options;
  options.jobName = "math";
  return runner
      .run("\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\$=3 \\catcode`\\^=7 \\catcode`\\_=8 "
           "\\tracingonline=1 \\showboxdepth=100 \\showboxbreadth=100 \\fam=-1 " +
               body + "\n\\end\n",
           options)
      .log;
}

TEST(MathLists, UnicodeCharactersTakeTheirMathCodes) {
  struct Case {
    std::string body;
    std::vector<std::string> expected; // consecutive lines of the transcript
  };
  std::vector<Case> const cases = {
      // U+4E41 keeps its initial math code 0x4E41: an open noad, family 14, position 0x41.
      {"\\setbox0\\hbox{$\xE4\xB9\x81\\showlists$}", {"\\mathopen", ".\\fam14 A"}},
      // A code from 0x7000 to 0x7FFF is of the variable family: \fam when it lies in 0..15.
      {"\\setbox0\\hbox{$\\fam=3 \xE7\x81\x81\\showlists$}", {"\\mathord", ".\\fam3 A"}},
      {"\\setbox0\\hbox{$\\fam=16 \xE7\x81\x81\\showlists$}", {"\\mathord", ".\\fam0 A"}},
      // In a script, a code above 32768 is taken as a variable-family code.
      {"\\setbox0\\hbox{$\\fam=5 x^\xE8\x81\x81\\showlists$}",
       {"\\mathord", ".\\fam5 x", "^\\fam5 A"}},
      {"\\setbox0\\hbox{$x^\xE8\x81\x81\\showlists$}", {"\\mathord", ".\\fam1 x", "^\\fam0 A"}},
      // \char reaches the whole Unicode range.
      {"\\setbox0\\hbox{$\\char\"4E42 \\showlists$}", {"\\mathopen", ".\\fam14 B"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.body);
    std::string expected;
    for (std::string const& line : c.expected) {
      expected += line + "\n";
    }
    std::string const log = unicodeLog(c.body);
    EXPECT_NE(log.find("### math mode entered at line 1\n" + expected), std::string::npos) << log;
  }
}

// U+8000 and above start with math codes of 32768 or more: in a formula the character stands
// for its active meaning, and so does U+8000 itself in a script.
TEST(MathLists, UnicodeCharactersFrom0x8000AreActive) {
  std::string const log =
      unicodeLog("\\catcode\"8000=13 \\catcode\"8002=13 \\def\xE8\x80\x80{A}\\def\xE8\x80\x82{B}"
                 "\\setbox0\\hbox{$\xE8\x80\x82 x^\xE8\x80\x80\\showlists$}");
  EXPECT_NE(log.find("### math mode entered at line 1\n\\mathord\n.\\fam1 B\n\\mathord\n"
                     ".\\fam1 x\n^\\fam1 A\n"),
            std::string::npos)
      << log;
  // Without an active meaning the character is an undefined control sequence.
  EXPECT_NE(unicodeLog("\\setbox0\\hbox{$\xE8\x80\x85$}").find("! Undefined control sequence."),
            std::string::npos);
}

bool haveNativeAndTexFonts() {
  return std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf") &&
         !debianFontFolders().empty();
}

constexpr char const* kNativeSetup =
    "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\$=3 \\catcode`\\^=7 \\catcode`\\#=6 "
    "\\font\\x=\"DejaVu Serif\" at 10pt \\font\\sy=cmsy10 \\font\\ex=cmex10 "
    "\\textfont2=\\sy \\scriptfont2=\\sy \\scriptscriptfont2=\\sy \\textfont3=\\ex "
    "\\scriptfont3=\\ex \\scriptscriptfont3=\\ex \\hsize=300pt \\tolerance=10000 "
    "\\parfillskip=0pt plus 1fil\n";

// A native font has 7 parameters: as a symbol font it deletes every formula, until its
// parameter table has been extended to the 22 that a symbol font needs, which (as in TeX) only
// the most recently loaded font's table can be: for the older \x the extension is refused.
TEST(MathLists, NativeSymbolFontNeedsItsTableExtended) {
  if (!haveNativeAndTexFonts()) {
    GTEST_SKIP() << "the DejaVu or the Debian TeX fonts are not installed";
  }
  EngineRunner runner(true);
  std::string const log =
      runner
          .run(std::string(kNativeSetup) +
               "\\scriptfont2=\\x \\setbox0\\hbox{$\\mathchar\"220$}\\message{[\\the\\wd0]}"
               "\\fontdimen22\\x=1pt \\setbox0\\hbox{$\\mathchar\"220$}\\message{[\\the\\wd0]}"
               "\\font\\y=\"DejaVu Serif\" at 9pt \\fontdimen22\\y=1pt \\scriptfont2=\\y "
               "\\setbox0\\hbox{$\\mathchar\"220$}\\message{[\\the\\wd0]}\\end\n")
          .log;
  std::string const deleted = "! Math formula deleted: Insufficient symbol fonts.";
  size_t const first = log.find(deleted);
  ASSERT_NE(first, std::string::npos) << log;
  size_t const refused = log.find("! Font \\x has only 7 fontdimen parameters.", first);
  ASSERT_NE(refused, std::string::npos) << log;
  size_t const second = log.find(deleted, refused);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_EQ(log.find("! ", second + 1), std::string::npos) << log;
  // The deleted formulas leave empty boxes; the last one holds cmsy10's arrow.
  EXPECT_NE(log.find("[0.0pt] [10.00002pt]"), std::string::npos) << log;
}

// The last line before a display, set in a native font: its native word nodes are visible text
// and count with their widths, as characters do, so \predisplaysize is the line's natural width
// (indentation, words and spaces) plus two quads of the current font, with or without the
// indentation box.
TEST(MathLists, NativeWordsCountInThePredisplaySize) {
  if (!haveNativeAndTexFonts()) {
    GTEST_SKIP() << "the DejaVu or the Debian TeX fonts are not installed";
  }
  EngineRunner runner(true);
  std::string const log =
      runner
          .run(std::string(kNativeSetup) +
               "\\x \\parindent=10pt \\setbox1\\hbox{Words in a native font}"
               "\\dimen1=\\fontdimen6\\x \\multiply\\dimen1 2 \\advance\\dimen1 \\wd1 "
               "\\dimen0=\\dimen1 \\advance\\dimen0 10pt "
               "\\setbox0\\vbox{Words in a native font $$\\message{[\\the\\predisplaysize]}"
               "\\ifdim\\predisplaysize=\\dimen0 \\message{[indent, words and quads]}\\fi$$\\par}"
               "\\setbox0\\vbox{\\noindent Words in a native font "
               "$$\\ifdim\\predisplaysize=\\dimen1 \\message{[words and quads]}\\fi$$\\par}\\end\n")
          .log;
  EXPECT_NE(log.find("[indent, words and quads]"), std::string::npos) << log;
  EXPECT_NE(log.find("[words and quads]"), std::string::npos) << log;
  EXPECT_EQ(log.find("! "), std::string::npos) << log;
}

// A snapshot taken at a line inside a display holds the formula in progress (the paragraph
// broken before it, a \\left group, an incomplete fraction, a \\mathchoice): a run started from
// it ends as the first run did, without reading the lines before the snapshot again.
TEST(MathLists, RunStartedFromSnapshotInsideADisplayEndsAsTheFirst) {
  if (debianFontFolders().empty()) {
    GTEST_SKIP() << "the Debian TeX fonts are not installed";
  }
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr) << runner.setupError->message.getStdString();
  std::string const input =
      "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\$=3 \\catcode`\\^=7 \\catcode`\\#=6\n"
      "\\font\\rm=cmr10 \\font\\mi=cmmi10 \\font\\sy=cmsy10 \\font\\ex=cmex10 \\rm\n"
      "\\textfont0=\\rm \\scriptfont0=\\rm \\scriptscriptfont0=\\rm \\textfont1=\\mi "
      "\\scriptfont1=\\mi \\scriptscriptfont1=\\mi \\textfont2=\\sy \\scriptfont2=\\sy "
      "\\scriptscriptfont2=\\sy \\textfont3=\\ex \\scriptfont3=\\ex \\scriptscriptfont3=\\ex\n"
      "\\hsize=100pt \\tolerance=10000 \\parfillskip=0pt plus 1fil \\showboxdepth=100 "
      "\\showboxbreadth=100 \\delcode`(=\"028300 \\delcode`)=\"029301\n"
      "\\setbox0\\vbox{first line $$\\left(a\\over\n"
      "b^{2\\mathchoice{x}{y}{z}{w}\n"
      "}\\right)\\eqno(1)$$ after\\par}\n"
      "\\showbox0\n\\end\n";
  std::string edited = input;
  edited.replace(edited.find("first"), 5, "FIRST");
  EngineRunner::SnapshotRuns const runs = runner.runAndResumeFromSnapshot(input, edited, 5);
  ASSERT_EQ(runs.first.result->savedStates.size(), 1u) << runs.first.log;
  EXPECT_NE(runs.first.log.find(", display\n"), std::string::npos) << runs.first.log;
  EXPECT_EQ(runs.first.log.find("! "), runs.first.log.find("! OK.")) << runs.first.log;
  EXPECT_EQ(runs.resumed.log, runs.first.log);
}

} // namespace
} // namespace hxt::test
