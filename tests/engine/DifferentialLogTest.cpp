// The engine against the Debian TeX: every input under tests/engine/inputs runs once through an
// INITEX job of our engine (8-bit, e-TeX's extended mode) and once through
// `pdftex -ini -etex -interaction=nonstopmode`; the two transcripts, normalised the same way
// (LogComparison.h), must be equal line for line, and every file the input writes through
// \openout must have the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

std::filesystem::path inputsFolder() {
  return hxc::test::testDataFolder().parent_path() / "engine" / "inputs";
}

std::vector<std::string> inputNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (auto const& entry : std::filesystem::directory_iterator(inputsFolder(), error)) {
    if (entry.path().extension() == ".tex") {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first line where the two texts differ, with a few lines of each around it, so a failure
// names the place instead of printing two whole transcripts.
std::string firstDifference(std::string const& ours, std::string const& theirs) {
  auto split = [](std::string const& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
      lines.push_back(text.substr(start));
    }
    return lines;
  };
  std::vector<std::string> const a = split(ours);
  std::vector<std::string> const b = split(theirs);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    ++i;
  }
  auto excerpt = [i](std::vector<std::string> const& lines) {
    std::string text;
    size_t const from = i >= 3 ? i - 3 : 0;
    for (size_t k = from; k < std::min(lines.size(), i + 6); ++k) {
      text += (k == i ? ">> " : "   ") + lines[k] + "\n";
    }
    return text.empty() ? std::string("   <end>\n") : text;
  };
  return "first difference at normalised line " + std::to_string(i + 1) + "\n--- ours:\n" +
         excerpt(a) + "--- pdftex:\n" + excerpt(b);
}

// The files of the job's folder other than the input, the transcript and the DVI output.
std::vector<std::string> filesWrittenBesides(std::filesystem::path const& folder,
                                             std::string const& name) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string const file = entry.path().filename().string();
    if (file != name + ".tex" && file != name + ".log" && file != name + ".dvi") {
      names.push_back(file);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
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

INSTANTIATE_TEST_SUITE_P(Inputs, DifferentialLogTest, testing::ValuesIn(inputNames()),
                         [](testing::TestParamInfo<std::string> const& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return "input_" + name;
                         });

} // namespace
} // namespace hxt::test
