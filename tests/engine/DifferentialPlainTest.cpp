// The engine against the Debian TeX on paragraphs set by plain TeX: every input under
// tests/engine/plain-inputs runs with the plain macros loaded, once through our engine (8-bit,
// e-TeX's extended mode) and once through `pdftex -interaction=nonstopmode`; the two
// transcripts, normalised the same way (LogComparison.h), must be equal line for line.
//
// How a run starts with plain is decided in one place, `PlainStart` below: both sides start
// from a plain format each dumped the same way, or (switched off) both are INITEX jobs that read
// plain.tex first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/DifferentialSupport.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PdftexFormatSupport.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/fonts/FontPeerSupport.h"

namespace hxt::test {
namespace {

std::filesystem::path differentialPlainInputsFolder() {
  return hxc::test::testDataFolder().parent_path() / "engine" / "plain-inputs";
}

// Whether the installed tree has plain.tex and hyphen.tex (debianInputFolders() serves their
// folders to our engine's \input after the job's own folder).
bool plainIsInstalled() {
  return !kpsewhich("plain.tex").empty() && !kpsewhich("hyphen.tex").empty();
}

// pdftex's plain format (`pdftex -ini -etex` over "\input plain \dump"), dumped once per process
// into a folder of its own, which goes when the process ends. It is made before a test's home
// folder, whose temporary folder goes with the test.
class PdftexPlainFormat {
public:
  // "<folder>/plain.fmt"; empty when the folder could not be made.
  static std::filesystem::path const& path() {
    static PdftexPlainFormat const format;
    return format._format;
  }
  PdftexPlainFormat(PdftexPlainFormat const&) = delete;
  PdftexPlainFormat& operator=(PdftexPlainFormat const&) = delete;

private:
  PdftexPlainFormat() {
    std::string folder =
        (std::filesystem::temp_directory_path() / "hxt-plain-format-XXXXXX").string();
    if (::mkdtemp(folder.data()) != nullptr) {
      _folder = folder;
      (void)pdftexMakePlainFormat(_folder);
      _format = _folder / "plain.fmt";
    }
  }
  ~PdftexPlainFormat() {
    std::error_code ignored;
    if (!_folder.empty()) {
      std::filesystem::remove_all(_folder, ignored);
    }
  }
  std::filesystem::path _folder;
  std::filesystem::path _format;
};

// The one switch point of how a job starts from plain TeX, for both sides. From formats (on):
// ours from our plain format (runFromPlainFormat), pdftex from the plain format it dumped the
// same way (`-fmt`). Off: INITEX runs on both sides whose input begins by reading plain.tex
// (and with it hyphen.tex) from the installed tree, which our engine's \input serves from the
// folders kpsewhich finds them in (debianInputFolders()); the inputs' lines keep their numbers,
// since the reading goes in front of the first line, which the inputs give to a comment.
struct PlainStart {
  static constexpr bool kFromFormats = true;

  // Made once, before any test's home folder (the format is made outside it).
  static void prepare() {
    if (kFromFormats) {
      (void)PdftexPlainFormat::path();
      (void)plainFormat();
    }
  }
  // The text put in front of the input's first line.
  static std::string inputPrefix() { return kFromFormats ? "" : "\\input plain "; }
  // pdftex's transcript of "<folder>/<name>.tex".
  static std::string pdftexTranscript(std::filesystem::path const& folder,
                                      std::string const& name) {
    return kFromFormats ? pdftexLogFromFormat(folder, name, PdftexPlainFormat::path())
                        : pdftexLog(folder, name);
  }
  // Our engine's run over the input.
  static EngineRunner::Outcome ourRun(std::string const& input,
                                      EngineRunner::Options const& options) {
    if (kFromFormats) {
      return runFromPlainFormat(input, options);
    }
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
  std::string const body = readWholeFile(differentialPlainInputsFolder() / (name + ".tex"));
  ASSERT_FALSE(body.empty()) << name;
  std::string const input = PlainStart::inputPrefix() + body;

  PlainStart::prepare();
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

INSTANTIATE_TEST_SUITE_P(Inputs, DifferentialPlainTest, testing::ValuesIn(inputNames(differentialPlainInputsFolder())),
                         inputTestName);

} // namespace
} // namespace hxt::test
