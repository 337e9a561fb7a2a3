// The figures a DVI converter could not find, listed from what dvips, dvipdfmx and dvipdfm
// print (tests/data/converter-logs, their real standard error; provenance in its README).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/typeset/ConverterLogIssues.h"
#include "core/typeset/TypesetLog.h"
#include "tests/common/TestSupport.h"

namespace zd {
namespace {

std::string converterFixture(char const* name) {
  std::ifstream file(hxc::test::testDataFolder() / "converter-logs" / name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The run's log after a LaTeX step that only warned about the figure, then the converter.
std::shared_ptr<TypesetLog> converterRunLog(TexTool tool, std::string const& converterOutput) {
  auto log = std::make_shared<TypesetLog>();
  log->safeInit();
  auto latex = std::make_shared<TypesetOperationOutcome>();
  latex->safeInit(TexToolLatex);
  latex->appendToLog("(./missing-figure.tex\nLaTeX Warning: File `missingfig.eps' not found on input line 5.\n\n[1] )\n");
  log->logTypesetOperationOutcome(latex);
  auto converter = std::make_shared<TypesetOperationOutcome>();
  converter->safeInit(tool);
  converter->appendBoldToLog("converter missing-figure.dvi");
  converter->appendToLog(hxc::String(converterOutput.c_str()));
  log->logTypesetOperationOutcome(converter);
  return log;
}

TEST(ConverterLogIssues, AMissingFigureIsAnErrorOfTheRun) {
  struct Case {
    char const* fixture;
    TexTool tool;
    char const* text;
  };
  for (Case const& c : {Case{"dvips.txt", TexToolDviPs, "dvips: Could not find figure file missingfig.eps"},
                        Case{"dvipdfmx.txt", TexToolDviPdfmx, "dvipdfmx: Could not find figure file missingfig.eps"},
                        Case{"dvipdfm.txt", TexToolDviPdf, "dvipdfm: Could not find figure file missingfig.eps"}}) {
    SCOPED_TRACE(c.fixture);
    std::string const output = converterFixture(c.fixture);
    ASSERT_FALSE(output.empty());
    auto const log = converterRunLog(c.tool, output);
    auto const errors = log->errors();
    ASSERT_EQ(errors.size(), 1U) << "the LaTeX warning stays hidden at the errors-only level";
    EXPECT_EQ(errors[0]->text().getStdString(), c.text);
    EXPECT_EQ(errors[0]->type(), hxt::kError);
    EXPECT_EQ(errors[0]->texLineNumber(), -1);
    EXPECT_EQ(errors[0]->logLineNumber(), -1) << "no line of the TeX log";
    EXPECT_TRUE(log->hasAnyIssue());
    EXPECT_EQ(log->copy()->errors().size(), 1U);
    // A LaTeX pass after the converter leaves its issues standing; a reset drops them.
    log->parseLatexLog();
    EXPECT_EQ(log->errors().size(), 1U);
    log->reset();
    EXPECT_TRUE(log->errors().empty());
  }
}

TEST(ConverterLogIssues, OnlyTheConvertersOwnMessagesCount) {
  std::string const dvips = converterFixture("dvips.txt");
  // The message mid-line (dvips was printing a page marker), with a CR LF, and twice.
  std::string const joined =
      "[1dvips: Could not find figure file a b.eps; continuing.\r\n] [2\ndvips: Could not find figure file c.eps; continuing.\n]";
  auto const issues = converterLogIssues(TexToolDviPs, hxc::String(joined.c_str()));
  ASSERT_EQ(issues.size(), 2U);
  EXPECT_EQ(issues[0]->text().getStdString(), "dvips: Could not find figure file a b.eps");
  EXPECT_EQ(issues[1]->text().getStdString(), "dvips: Could not find figure file c.eps");
  // Another tool's log with the same words, or a log of a clean run, lists nothing.
  EXPECT_TRUE(converterLogIssues(TexToolPs2Pdf, hxc::String(dvips.c_str())).empty());
  EXPECT_TRUE(converterLogIssues(TexToolDviPdfmx, hxc::String(dvips.c_str())).empty());
  EXPECT_TRUE(converterLogIssues(TexToolDviPs, hxc::String("[1] \n")).empty());
  EXPECT_TRUE(converterLogIssues(TexToolDviPs, hxc::String("dvips: Could not find figure file \n")).empty());
}

} // namespace
} // namespace zd
