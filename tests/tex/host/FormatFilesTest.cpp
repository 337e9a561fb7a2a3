// Format files: an INITEX run that ends with \dump writes "<job>.dgst", and an engine configured
// with those bytes starts every run from the same tables (macros, registers, fonts, hyphenation).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/core/Streams.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/FormatFile.h"

namespace hxt {
namespace {

bool contains(std::string const& text, std::string const& part) {
  return text.find(part) != std::string::npos;
}

// What the run writes on hxc::cout (the format's fatal report goes there).
class CapturedOutput {
public:
  CapturedOutput() : _previous(hxc::cout.rdbuf(_text.rdbuf())) {}
  ~CapturedOutput() { hxc::cout.rdbuf(_previous); }
  CapturedOutput(CapturedOutput const&) = delete;
  CapturedOutput& operator=(CapturedOutput const&) = delete;
  [[nodiscard]] std::string text() {
    hxc::cout.flush();
    return _text.str();
  }

private:
  std::ostringstream _text;
  std::streambuf* _previous;
};

// A small format of our own: braces, a macro, registers, a font, a font whose parameters were
// changed and extended (as an expl3 integer array's are), a pattern and an exception.
constexpr char kFormatFilesSmallFormat[] =
    "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6 "
    "\\def\\greet#1{Hello #1!}\\count42=-7 \\dimen3=2.5pt \\skip7=1pt plus 2fil minus 3pt "
    "\\toks5={abc} \\defaulthyphenchar=`- \\font\\tenrm=cmr10 \\tenrm \\chardef\\x=65 "
    "\\countdef\\c=100 \\c=12 "
    "\\font\\array=cmr10 at 13sp \\fontdimen300\\array=-32sp \\fontdimen2\\array=11sp "
    "\\lccode`a=`a \\lccode`b=`b \\lccode`c=`c \\lccode`d=`d \\lccode`e=`e "
    "\\patterns{a1b c1d} \\hyphenation{ab-cd-e} \\dump";

TEST(FormatFiles, SmallFormatRoundTrip) {
  test::EngineRunner initex;
  test::EngineRunner::Options options;
  options.jobName = "small";
  auto const dumped = initex.run(kFormatFilesSmallFormat, options);
  EXPECT_EQ(dumped.result->resultCode, 0) << dumped.log;
  EXPECT_TRUE(contains(dumped.log, "Beginning to dump on file small.dgst")) << dumped.log;
  EXPECT_TRUE(contains(dumped.log, "\\font\\tenrm=cmr10")) << dumped.log;
  EXPECT_TRUE(contains(dumped.log, "1 hyphenation exception\n")) << dumped.log;
  auto format = initex.layer->fileAtPath(hxc::String("small.dgst"));
  ASSERT_NE(format, nullptr);
  EXPECT_TRUE(formatTrailerMatches(static_cast<uint8_t const*>(format->ptr()), format->size()));

  test::EngineRunner runner(false, format);
  // Twice: the second run of the same engine loads the format again over the first's tables.
  for (int round = 0; round < 2; ++round) {
    auto const outcome = runner.run(
        "\\show\\greet \\showthe\\count42 \\showthe\\dimen3 \\showthe\\skip7 \\showthe\\toks5 "
        "\\showthe\\c \\showthe\\x \\message{\\greet{you}}"
        "\\setbox0=\\hbox{abcde}\\showthe\\wd0 \\showthe\\fontdimen6\\tenrm "
        "\\message{[\\the\\fontdimen2\\array,\\the\\fontdimen300\\array]}"
        "\\setbox0\\vbox{\\parfillskip0pt \\hsize16383pt \\pretolerance-1 \\tolerance-1 "
        "\\hbadness0 \\showboxdepth0 \\ abcde cdab}\\end");
    std::string const& log = outcome.log;
    SCOPED_TRACE(log);
    EXPECT_TRUE(contains(log, "running in extended mode (preloaded format=small ")) << log;
    EXPECT_TRUE(contains(log, "> \\greet=macro:\n#1->Hello #1!.")) << log;
    EXPECT_TRUE(contains(log, "> -7.")) << log;
    EXPECT_TRUE(contains(log, "> 2.5pt.")) << log;
    EXPECT_TRUE(contains(log, "> 1.0pt plus 2.0fil minus 3.0pt.")) << log;
    EXPECT_TRUE(contains(log, "> abc.")) << log;
    EXPECT_TRUE(contains(log, "> 12.")) << log;
    EXPECT_TRUE(contains(log, "> 65.")) << log;
    EXPECT_TRUE(contains(log, "Hello you!")) << log;
    // cmr10 is made again: widths and parameters come from the font.
    EXPECT_TRUE(contains(log, "> 25.27783pt.")) << log; // abcde in cmr10
    EXPECT_TRUE(contains(log, "> 10.00002pt.")) << log; // \fontdimen6 (quad)
    // The parameters as \dump found them, over those of the metric file.
    EXPECT_TRUE(contains(log, "[0.00017pt,-0.00049pt]")) << log;
    // The exception and the patterns.
    EXPECT_TRUE(contains(log, "[] \\tenrm ab-cd-e c-da-b")) << log;
  }
}

TEST(FormatFiles, CompatibilityModeFormatHasNoETeX) {
  // Dumped without e-TeX's extended mode (as `pdftex -ini` without -etex): the format has no
  // sparse-array roots, and runs from it know no e-TeX primitive and only 256 registers.
  test::EngineRunner initex;
  test::EngineRunner::Options options;
  options.jobName = "tex";
  options.extendedMode = false;
  (void)initex.run("\\catcode`\\{=1 \\catcode`\\}=2 \\count255=3 \\dump", options);
  auto format = initex.layer->fileAtPath(hxc::String("tex.dgst"));
  ASSERT_NE(format, nullptr);
  test::EngineRunner runner(false, format);
  auto const outcome =
      runner.run("\\ifx\\eTeXversion\\undefined \\message{no e-TeX}\\fi \\showthe\\count255 "
                 "\\count256=1 \\end");
  EXPECT_TRUE(contains(outcome.log, "no e-TeX")) << outcome.log;
  EXPECT_TRUE(contains(outcome.log, "> 3.")) << outcome.log;
  EXPECT_TRUE(contains(outcome.log, "! Bad register code (256).")) << outcome.log;
}

TEST(FormatFiles, DumpInsideAGroupIsRefused) {
  auto const outcome = test::runInitexJob("\\catcode`\\{=1 \\catcode`\\}=2 {\\dump}");
  EXPECT_EQ(outcome.result->resultCode, 1);
  EXPECT_TRUE(contains(outcome.log, "! You can't dump inside a group.\n")) << outcome.log;
  EXPECT_TRUE(contains(outcome.log, "`{...\\dump}' is a no-no.")) << outcome.log;
}

TEST(FormatFiles, DumpOutsideInitexEndsTheRun) {
  test::EngineRunner initex;
  test::EngineRunner::Options options;
  options.jobName = "tiny";
  (void)initex.run("\\dump", options);
  auto format = initex.layer->fileAtPath(hxc::String("tiny.dgst"));
  ASSERT_NE(format, nullptr);
  test::EngineRunner runner(false, format);
  auto const outcome = runner.run("\\dump");
  EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
  EXPECT_TRUE(contains(outcome.log, "(\\dump is performed only by INITEX)")) << outcome.log;
  EXPECT_EQ(runner.layer->fileAtPath(hxc::String("job.dgst")), nullptr);
}

TEST(FormatFiles, PlainFormatRunsAndShowsItsTables) {
  if (!test::plainFormat()) {
    GTEST_SKIP() << "no TeX distribution (plain.tex)";
  }
  auto const outcome = test::runFromPlainFormat(
      "\\showthe\\baselineskip \\show\\rm \\message{[\\fmtname]}"
      "\\setbox0\\hbox{Hello world}\\showthe\\wd0 \\showhyphens{hyphenation}\\end");
  EXPECT_EQ(outcome.result->resultCode, 1) << outcome.log; // \\show is an error in nonstop mode
  EXPECT_TRUE(contains(outcome.log, "> 12.0pt.")) << outcome.log;
  EXPECT_TRUE(contains(outcome.log, "> \\rm=macro:\n->\\fam \\z@ \\tenrm .")) << outcome.log;
  EXPECT_TRUE(contains(outcome.log, "[plain]")) << outcome.log;
  EXPECT_TRUE(contains(outcome.log, "> 50.02786pt.")) << outcome.log;
  EXPECT_TRUE(contains(outcome.log, "\\tenrm hy-phen-ation")) << outcome.log;
}

// A job from a format whose file ends without \end goes back to the (empty) terminal line: it
// reads that line's end and then stops, never a character that was not on the line (LaTeX makes
// ^^@ invalid, so a stray one would be reported).
TEST(FormatFiles, AJobEndingWithoutEndStopsAtTheEmptyTerminalLine) {
  if (!test::plainFormat()) {
    GTEST_SKIP() << "no TeX distribution (plain.tex)";
  }
  auto const outcome = test::runFromPlainFormat("\\catcode0=15 Hello\n");
  EXPECT_EQ(outcome.result->resultCode, 1) << outcome.log;
  EXPECT_TRUE(contains(outcome.log, "*** (job aborted, no legal \\end found)")) << outcome.log;
  EXPECT_FALSE(contains(outcome.log, "invalid character")) << outcome.log;
}

} // namespace
} // namespace hxt
