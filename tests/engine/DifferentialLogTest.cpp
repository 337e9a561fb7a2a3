// The engine against the Debian TeX: every input under tests/engine/inputs runs once through an
// INITEX job of our engine (8-bit, e-TeX's extended mode) and once through
// `pdftex -ini -etex -interaction=nonstopmode`; the two transcripts, normalised the same way
// (LogComparison.h), must be equal line for line, and every file the input writes through
// \openout must have the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/DifferentialSupport.h"
#include "tests/engine/LogComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

std::filesystem::path inputsFolder() {
  return hxc::test::testDataFolder().parent_path() / "engine" / "inputs";
}

class DifferentialLogTest : public testing::TestWithParam<std::string> {};

TEST_P(DifferentialLogTest, NormalisedLogMatchesPdftex) {
  if (!pdftexIsInstalled()) {
    GTEST_SKIP() << "pdftex (texlive-binaries) is not installed";
  }
  std::string const name = GetParam();
  std::string const input = readWholeFile(inputsFolder() / (name + ".tex"));
  ASSERT_FALSE(input.empty()) << name;

  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pdftex");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(inputsFolder() / (name + ".tex"), folder / (name + ".tex"));
  std::string const theirs = normalisedLog(pdftexLog(folder, name), folder.string());
  ASSERT_NE(theirs.find('('), std::string::npos) << "pdftex wrote no usable log for " << name;

  EngineRunner::Options options;
  options.jobName = name;
  options.statistics = true; // pdftex keeps statistics: \tracingassigns and friends trace
  EngineRunner runner;
  EngineRunner::Outcome const outcome = runner.run(input, options);
  std::string const ours = normalisedLog(outcome.log, "/zendri-test");

  EXPECT_EQ(ours, theirs) << firstDifference(ours, theirs);

  // Every other file pdftex wrote (by \openout and \write) must have been written by our run
  // too, byte for byte.
  for (std::string const& written : filesWrittenBesides(folder, name)) {
    EXPECT_EQ(runner.file(written), readWholeFile(folder / written)) << written;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DifferentialLogTest, testing::ValuesIn(inputNames(inputsFolder())),
                         inputTestName);

} // namespace
} // namespace hxt::test
