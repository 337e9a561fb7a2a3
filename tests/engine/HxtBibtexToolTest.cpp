// The hxt-bibtex tool as a user of bibtex meets it: the messages on the standard output, the
// exit code and the .bbl's line breaking, each compared with bibtex's on the same files; among
// them a database line longer than bibtex's first buffer, and nested .aux files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"

namespace hxt::test {
namespace {

struct BibtexToolRun {
  std::string said; // the standard output without its first line (the program's banner)
  int exitCode = -1;
};

BibtexToolRun runBibtexTool(std::string const& program, std::filesystem::path const& folder, std::string const& job) {
  std::string const output = hxc::test::commandOutput("cd '" + folder.string() + "' && " + program + " " + job +
                                                      " 2>/dev/null </dev/null; echo \"exit $?\"");
  BibtexToolRun run;
  size_t const exitAt = output.rfind("exit ");
  if (exitAt == std::string::npos) {
    return run;
  }
  run.exitCode = std::stoi(output.substr(exitAt + 5));
  std::string const text = output.substr(0, exitAt);
  size_t const firstLine = text.find('\n');
  run.said = text.rfind("This is ", 0) == 0 && firstLine != std::string::npos ? text.substr(firstLine + 1) : text;
  return run;
}

TEST(HxtBibtexTool, MessagesExitCodesAndLinesAsBibtex) {
  if (std::system("command -v bibtex >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no bibtex";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("bib");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "good.bib")
      << "@article{good, author={A. Author}, title={Title}, journal={J}, year=2000}\n"
         "@book{nokey, title={No author}, year=1999}\n"
         "@article{long, author={Alpha Beta and Gamma Delta and Epsilon Zeta and Eta Theta and Iota Kappa},"
         " title={A very long title that goes on and on across many many words so that the line must be"
         " broken somewhere}, journal={Journal of Extremely Long Names and Other Things}, year=2000,"
         " pages={1--100}}\n";
  std::ofstream(folder / "broken.bib") << "@article{good, author={A. Author}, title={T}, journal={J}, year=2000}\n"
                                          "@article{x y, title={t}}\n";
  // A missing comma after a Latin-1 byte: the error quotes the line, byte for byte.
  std::ofstream(folder / "latin1.bib") << "@article{a, title = {caf\xe9} year = 1990}\n";
  // A title of 30,000 characters on one line (ours stopped on its 20,000-character buffer).
  std::string title;
  for (int word = 0; title.size() < 30000; ++word) {
    title += "Word" + std::to_string(word) + " ";
  }
  std::ofstream(folder / "longline.bib") << "@article{longline, author={A. Author}, title={" << title
                                         << "}, journal={J}, year=2000}\n";
  // .aux files nested (whose names bibtex shows in its transcript only), one level and 21 levels
  // deep (its fixed limit is 20).
  std::ofstream(folder / "nested-part.aux") << "\\citation{long}\n";
  for (int level = 0; level <= 20; ++level) {
    std::ofstream(folder / ("deep" + std::to_string(level) + ".aux")) << "\\@input{deep" << level + 1 << ".aux}\n";
  }
  struct Case {
    char const* job;
    char const* aux;
    int exitCode; // bibtex's
  };
  Case const cases[] = {
      {"spotless", "\\citation{good}\n\\citation{long}\n\\bibstyle{plain}\n\\bibdata{good}\n", 0},
      {"warnings", "\\citation{good}\n\\citation{nokey}\n\\bibstyle{plain}\n\\bibdata{good}\n", 0},
      {"nodatabase", "\\citation{good}\n\\bibstyle{plain}\n\\bibdata{nosuch}\n", 2},
      {"nostyle", "\\citation{good}\n\\bibstyle{nosuchstyle}\n\\bibdata{good}\n", 2},
      {"syntax", "\\citation{good}\n\\bibstyle{plain}\n\\bibdata{broken}\n", 2},
      {"latin1", "\\citation{*}\n\\bibstyle{plain}\n\\bibdata{latin1}\n", 2},
      {"longline", "\\citation{longline}\n\\bibstyle{plain}\n\\bibdata{longline}\n", 0},
      {"nested", "\\citation{good}\n\\@input{nested-part.aux}\n\\bibstyle{plain}\n\\bibdata{good}\n", 0},
      {"deep", "\\@input{deep0.aux}\n", 3},
      {"noaux", nullptr, 1},
  };
  std::string const ours = "'" + builtTool("hxt-bibtex").string() + "'";
  for (Case const& c : cases) {
    if (c.aux) {
      std::ofstream(folder / (std::string(c.job) + ".aux")) << c.aux;
    }
    BibtexToolRun const theirs = runBibtexTool("bibtex", folder, c.job);
    std::string const theirBbl = readWholeFile(folder / (std::string(c.job) + ".bbl"));
    std::filesystem::remove(folder / (std::string(c.job) + ".bbl"));
    BibtexToolRun const mine = runBibtexTool(ours, folder, c.job);
    EXPECT_EQ(theirs.exitCode, c.exitCode) << c.job << theirs.said;
    EXPECT_EQ(mine.exitCode, theirs.exitCode) << c.job << mine.said;
    EXPECT_EQ(mine.said, theirs.said) << c.job;
    EXPECT_EQ(readWholeFile(folder / (std::string(c.job) + ".bbl")), theirBbl) << c.job;
  }
}

} // namespace
} // namespace hxt::test
