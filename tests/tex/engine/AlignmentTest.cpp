// Tests of \halign and \valign beyond the differential inputs: documents compared with pdfTeX's
// transcript in both character modes (the codes of \span, \cr and \crcr differ between them),
// the fatal end of interwoven preambles, and alignments that reach the engine's capacities.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/SavedState.h"
#include "tex/host/TexResult.h"

namespace hxt::test {
namespace {

constexpr char const* kSetup = "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6 \\catcode`\\&=4 "
                               "\\tracingonline=1 \\showboxdepth=100 \\showboxbreadth=100\n"
                               "\\font\\tenrm=cmr10 \\tenrm \\let\\bgroup={\n";

std::string ourNormalisedLog(std::string const& input, bool unicodeMode) {
  EngineRunner runner(unicodeMode);
  EngineRunner::Options options;
  options.jobName = "doc";
  return normalisedLog(runner.run(input, options).log, "/zendri-test");
}

TEST(Alignment, TranscriptMatchesPdftexInBothCharacterModes) {
  if (!pdftexIsInstalled()) {
    GTEST_SKIP() << "pdftex is not installed";
  }
  std::vector<std::string> const documents = {
      // \span, \cr and \crcr in the preamble, in rows and after rows; a periodic preamble;
      // tabs, \cr and \span outside alignments.
      "\\setbox0\\vbox{\\halign{&\\span\\relax(#)\\cr\\crcr a\\span b&c\\crcr\\crcr d&e&f\\cr}}"
      "\\showbox0\n\\setbox0\\hbox{&\\span\\cr\\crcr}\\showbox0\n\\end\n",
      // Nested alignments: an \halign in a \vbox in an entry, a \valign in an entry, each with
      // \everycr, and the nest shown from the innermost entry.
      "\\everycr{\\noalign{\\kern1pt}}\\setbox0\\vbox{\\halign{#&#\\cr a\\vbox{\\halign{#\\cr"
      "x\\cr y\\showlists\\cr}}&\\valign{\\everycr{}#\\cr\\hbox{p}\\cr}\\cr}}\\showbox0\n\\end\n",
      // A u template that ends while the preamble of an alignment it starts is being read:
      // interwoven preambles end the run.
      "\\setbox0\\vbox{\\halign{\\vbox\\bgroup\\halign\\bgroup#\\cr x\\cr}}\n\\showbox0\n\\end\n",
      // The \endtemplate of a v template kept by \afterassignment and met after the template
      // has been left: interwoven preambles end the run.
      "\\setbox0\\vbox{\\halign{#\\afterassignment\\cr a\\cr\\noalign{\\count1=1 }}}\n"
      "\\showbox0\n\\end\n",
      // \noexpand in front of a v template's end: the row never ends, and the errors go on
      // until there are a hundred.
      "\\setbox0\\vbox{\\halign{#\\noexpand\\cr a\\cr}}\n\\showbox0\n\\end\n",
  };
  for (std::string const& document : documents) {
    SCOPED_TRACE(document);
    std::string const input = kSetup + document;
    hxc::test::TestHomeFolder home;
    std::filesystem::path const folder = home.path("pdftex");
    std::filesystem::create_directories(folder);
    {
      std::ofstream file(folder / "doc.tex", std::ios::binary);
      file << input;
    }
    std::string const theirs = normalisedLog(pdftexLog(folder, "doc"), folder.string());
    for (bool const unicodeMode : {false, true}) {
      SCOPED_TRACE(unicodeMode ? "Unicode mode" : "8-bit mode");
      EXPECT_EQ(ourNormalisedLog(input, unicodeMode), theirs);
    }
  }
}

// A snapshot taken at a line inside an alignment holds the whole alignment in progress (the
// preamble, the rows so far, the open entry): a run started from it ends as the first run did,
// without reading the lines before the snapshot again.
TEST(Alignment, RunStartedFromSnapshotInsideAnAlignmentEndsAsTheFirst) {
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr) << runner.setupError->message.getStdString();
  std::string const input = std::string(kSetup) +
                            "\\setbox0\\vbox{\\tabskip=1pt\\halign to 50pt{#&&(#)\\cr\n"
                            "first&b\\cr\\noalign{\\kern2pt}\n"
                            "c\\span d&e&f\\cr\n"
                            "g&\\omit h\\cr}}\n"
                            "\\showbox0\n\\end\n";
  std::string edited = input;
  edited.replace(edited.find("first"), 5, "FIRST");
  EngineRunner::SnapshotRuns const runs = runner.runAndResumeFromSnapshot(input, edited, 4);
  ASSERT_EQ(runs.first.result->savedStates.size(), 1u) << runs.first.log;
  EXPECT_NE(runs.first.log.find("..\\hbox(0.0+0.0)x"), std::string::npos) << runs.first.log;
  EXPECT_EQ(runs.resumed.log, runs.first.log);
}

// The box displays of a transcript, in order.
std::string boxDisplays(std::string const& log) {
  std::string boxes;
  for (size_t at = log.find("> \\box0="); at != std::string::npos;
       at = log.find("> \\box0=", at + 1)) {
    boxes += log.substr(at, log.find("\n\n", at) - at) + "\n";
  }
  return boxes;
}

// In Unicode mode every character code lies below \span's: a character of code 256 (or 65535)
// with the tab catcode ends entries and templates as & does.
TEST(Alignment, CharactersAbove255AreTabsInUnicodeMode) {
  std::string const body =
      "\\setbox0\\vbox{\\halign{#T(#)\\cr aTb\\cr c\\span d\\cr\\omit eT\\omit f\\cr}}"
      "\\showbox0\n\\end\n";
  auto withTab = [&](std::string const& tab) {
    std::string text = std::string(kSetup) + "\\catcode\"100=4 \\catcode\"FFFF=4\n" + body;
    for (size_t at = text.find('T'); at != std::string::npos;
         at = text.find('T', at + tab.size())) {
      text.replace(at, 1, tab);
    }
    return boxDisplays(ourNormalisedLog(text, true));
  };
  std::string const ampersand = withTab("&");
  EXPECT_NE(ampersand.find("...\\tenrm d\n...\\tenrm )\n"), std::string::npos) << ampersand;
  EXPECT_EQ(withTab("\xC4\x80"), ampersand);     // U+0100
  EXPECT_EQ(withTab("\xEF\xBF\xBF"), ampersand); // U+FFFF
}

// An entry of k columns: "a", then \span\omit until k columns are covered.
std::string spanningEntry(int columns) {
  return std::string(kSetup) +
         "\\count1=1 \\def\\s{\\span\\omit\\advance\\count1 1 \\ifnum\\count1<" +
         std::to_string(columns) + " \\expandafter\\s\\fi}\n" +
         "\\setbox0\\vbox{\\halign{&#\\cr a\\s\\cr b\\cr}}\n\\showthe\\wd0\n\\end\n";
}

// An unset node records at most 1023 further columns; one more ends the run as TeX ends it for
// an entry beyond its span count (an impossible case, "This can't happen (256 spans)") rather
// than walking past the end of the column's span list.
TEST(Alignment, EntrySpanningMoreColumnsThanRecordedStops) {
  std::string const fits = ourNormalisedLog(spanningEntry(1024), false);
  EXPECT_EQ(fits.find("This can't happen"), std::string::npos) << fits;
  EXPECT_NE(fits.find("> 5.00002pt.\n"), std::string::npos) << fits;

  for (bool const unicodeMode : {false, true}) {
    std::string const beyond = ourNormalisedLog(spanningEntry(1025), unicodeMode);
    EXPECT_NE(beyond.find("! This can't happen (256 spans).\n"
                          "<template> \\endtemplate \n"),
              std::string::npos)
        << beyond;
    EXPECT_NE(beyond.find("I'm broken. Please show this to someone who can fix can fix\n"), std::string::npos)
        << beyond;
    EXPECT_EQ(beyond.find("\\wd0"), std::string::npos) << beyond;
  }
}

// Alignments nested in entries until the semantic nest is full: TeX's overflow error names it.
TEST(Alignment, NestingBeyondTheSemanticNestOverflows) {
  std::string const log =
      ourNormalisedLog(std::string(kSetup) +
                           "\\def\\n{\\vbox{\\halign{##\\cr\\n\\cr}}}\\setbox0\\vbox{\\n}\n\\end\n",
                       false);
  EXPECT_NE(log.find("! TeX capacity exceeded, sorry [semantic nest size=" + std::to_string(nest_size) + "].\n"),
            std::string::npos)
      << log;
}

} // namespace
} // namespace hxt::test
