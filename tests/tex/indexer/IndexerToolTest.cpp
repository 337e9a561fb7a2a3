// The hxt-indexer tool: its exit codes, its input and output names as makeindex takes them, and
// that a failed run leaves no output file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/indexer/IndexerTestSupport.h"

namespace hxt {
namespace {

int exitCode(std::string const& arguments) {
  std::string const command =
      std::string("'") + test::indexerTool() + "' " + arguments + " >/dev/null 2>&1; echo $?";
  return std::stoi(hxc::test::commandLine(command.c_str()));
}

std::string readWhole(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IndexerTool, ExitCodesAndOutputFiles) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("tool");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.idx") << "\\indexentry{a}{1}\n\\indexentry{bad}\n";
  std::string const job = "'" + (folder / "job.idx").string() + "'";

  // Bad lines do not fail the run; the output takes the input's name with "ind".
  EXPECT_EQ(exitCode(job), 0);
  std::ifstream written(folder / "job.ind");
  std::stringstream text;
  text << written.rdbuf();
  EXPECT_EQ(text.str(), "\\begin{theindex}\n\n  \\item a, 1\n\n\\end{theindex}\n");

  // A missing style file fails the run but still writes the index.
  EXPECT_EQ(exitCode("-s '" + (folder / "none.ist").string() + "' -o '" +
                     (folder / "other.ind").string() + "' " + job),
            1);
  EXPECT_TRUE(std::filesystem::exists(folder / "other.ind"));

  // A missing input writes nothing.
  EXPECT_EQ(exitCode("-o '" + (folder / "missing.ind").string() + "' '" +
                     (folder / "missing.idx").string() + "'"),
            1);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.ind"));

  // A name without an extension is the ".idx" file when no file has that name, as makeindex
  // takes it; a file of that very name comes first.
  std::filesystem::remove(folder / "job.ind");
  EXPECT_EQ(exitCode("'" + (folder / "job").string() + "'"), 0);
  EXPECT_EQ(readWhole(folder / "job.ind"), "\\begin{theindex}\n\n  \\item a, 1\n\n\\end{theindex}\n");
  std::ofstream(folder / "plain") << "\\indexentry{b}{2}\n";
  std::ofstream(folder / "plain.idx") << "\\indexentry{c}{3}\n";
  EXPECT_EQ(exitCode("'" + (folder / "plain").string() + "'"), 0);
  EXPECT_NE(readWhole(folder / "plain.ind").find("\\item b, 2"), std::string::npos);
  // A name with an extension is taken as it stands.
  std::ofstream(folder / "v1.2.idx") << "\\indexentry{d}{4}\n";
  EXPECT_EQ(exitCode("'" + (folder / "v1.2").string() + "'"), 1);

  EXPECT_EQ(exitCode(""), 2);
  EXPECT_EQ(exitCode("-x " + job), 2);
  EXPECT_EQ(exitCode(job + " -s"), 2);
}

// An index-entry file that is not UTF-8 (a Latin-1 document's, or one holding an encoded
// surrogate or an overlong form, which UTF-8 cannot carry back out) is read byte by byte and its
// index written with the same bytes, as makeindex writes it; a missing input is named as the
// input.
TEST(IndexerTool, InputThatIsNotUTF8KeepsItsBytesAsMakeindex) {
  struct Case {
    char const* name;
    char const* input;
    char const* item; // a line of the index
  };
  Case const cases[] = {
      {"latin1", "\\indexentry{apple}{1}\n\\indexentry{caf\xe9}{2}\n\\indexentry{\xe9t\xe9|textbf}{3}\n",
       "\\item caf\xe9, 2"},
      {"surrogate", "\\indexentry{a\xed\xa0\x80" "b}{1}\n", "\\item a\xed\xa0\x80" "b, 1"},
      {"overlong", "\\indexentry{x\xc0\xafy}{4}\n\\indexentry{\xc3\xa9t\xc3\xa9}{5}\n", "\\item x\xc0\xafy, 4"},
  };
  hxc::test::TestHomeFolder home;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path const folder = home.path(c.name);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "job.idx", std::ios::binary) << c.input;
    std::string const job = "'" + (folder / "job.idx").string() + "'";
    EXPECT_EQ(exitCode(job), 0);
    std::ifstream written(folder / "job.ind", std::ios::binary);
    std::stringstream ours;
    ours << written.rdbuf();
    EXPECT_NE(ours.str().find(c.item), std::string::npos) << ours.str();
    if (std::system("command -v makeindex >/dev/null 2>&1") == 0) {
      std::string const command = "cd '" + folder.string() + "' && makeindex -q -o theirs.ind job.idx >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0);
      std::ifstream theirsFile(folder / "theirs.ind", std::ios::binary);
      std::stringstream theirs;
      theirs << theirsFile.rdbuf();
      EXPECT_EQ(ours.str(), theirs.str());
    }
  }
  std::filesystem::path const folder = home.path("latin1");
  std::string const said = hxc::test::commandOutput("'" + std::string(test::indexerTool()) + "' '" +
                                                    (folder / "none.idx").string() + "' 2>&1");
  EXPECT_NE(said.find("Could not find idx file"), std::string::npos) << said;
}

} // namespace
} // namespace hxt
