// The engine against the Debian TeX on paragraphs set by plain TeX: every input under
// tests/engine/plain-inputs runs with the plain macros loaded, once through our engine (8-bit,
// e-TeX's extended mode) and once through `pdftex -etex -interaction=nonstopmode`; the two
// transcripts, normalised the same way (LogComparison.h), must be equal line for line.
//
// How a run starts with plain is decided in one place, `PlainStart` below: for now both sides
// are INITEX jobs whose first line begins by reading plain.tex (and with it hyphen.tex) from the
// installed TeX tree, which our engine's input search path serves from the folders kpsewhich
// finds them in (debianInputFolders()). The inputs' lines keep their numbers, since the reading
// is put in front of the first line, which the inputs give to a comment.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/DifferentialSupport.h"
#include "tests/engine/LogComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/fonts/FontPeerSupport.h"

namespace hxt::test {
namespace {

std::filesystem::path inputsFolder() {
  return hxc::test::testDataFolder().parent_path() / "engine" / "plain-inputs";
}

// Whether the installed tree has plain.tex and hyphen.tex (debianInputFolders() serves their
// folders to our engine's \input after the job's own folder).
bool plainIsInstalled() {
  return !kpsewhich("plain.tex").empty() && !kpsewhich("hyphen.tex").empty();
}

// The one switch point of how a job starts from plain TeX, for both sides: for now INITEX runs
// whose input begins by reading plain.tex. Starting from formats instead means an empty prefix,
// `pdftexTranscript` running pdftex from a plain format it dumped once per process
// (`pdftex -ini -etex` over "\input plain \dump", kept outside the test's home folder, whose
// temporary folder goes with each test) with `-fmt`, and `ourRun` starting from our plain format
// made the same way.
struct PlainStart {
  // The text put in front of the input's first line.
  static std::string inputPrefix() { return "\\input plain "; }
  // pdftex's transcript of "<folder>/<name>.tex".
  static std::string pdftexTranscript(std::filesystem::path const& folder,
                                      std::string const& name) {
    return pdftexLog(folder, name);
  }
  // Our engine's run over the input.
  static EngineRunner::Outcome ourRun(std::string const& input,
                                      EngineRunner::Options const& options) {
    EngineRunner runner;
    return runner.run(input, options);
  }
};

// The transcript with the installed tree's folders of plain.tex and hyphen.tex taken out of the
// names of the files read, as the job's own folder is.
std::string withoutTreeFolders(std::string log) {
  for (std::string const& folder : debianInputFolders()) {
    if (folder == ".") {
      continue;
    }
    std::string const prefix = "(" + folder + "/";
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
      log.replace(at, prefix.size(), "(");
    }
  }
  return log;
}

class DifferentialPlainTest : public testing::TestWithParam<std::string> {};

TEST_P(DifferentialPlainTest, NormalisedLogMatchesPdftex) {
  if (!pdftexIsInstalled()) {
    GTEST_SKIP() << "pdftex (texlive-binaries) is not installed";
  }
  if (!plainIsInstalled()) {
    GTEST_SKIP() << "plain.tex and hyphen.tex are not installed";
  }
  std::string const name = GetParam();
  std::string const body = readWholeFile(inputsFolder() / (name + ".tex"));
  ASSERT_FALSE(body.empty()) << name;
  std::string const input = PlainStart::inputPrefix() + body;

  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pdftex");
  std::filesystem::create_directories(folder);
  {
    std::ofstream out(folder / (name + ".tex"), std::ios::binary);
    out << input;
  }
  std::string const theirs = normalisedLog(
      withoutTreeFolders(PlainStart::pdftexTranscript(folder, name)), folder.string());
  ASSERT_NE(theirs.find('('), std::string::npos)
      << "pdftex wrote no usable log for " << name << ":\n"
      << theirs;

  EngineRunner::Options options;
  options.jobName = name;
  options.statistics = true;
  EngineRunner::Outcome const outcome = PlainStart::ourRun(input, options);
  std::string const ours = normalisedLog(withoutTreeFolders(outcome.log), "/zendri-test");

  EXPECT_EQ(ours, theirs) << firstDifference(ours, theirs);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DifferentialPlainTest,
                         testing::ValuesIn(inputNames(inputsFolder())),
                         [](testing::TestParamInfo<std::string> const& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return "input_" + name;
                         });

} // namespace
} // namespace hxt::test
