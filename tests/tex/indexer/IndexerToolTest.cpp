// The hxt-indexer tool: its exit codes, its input and output names as makeindex takes them, that
// a failed run leaves no output file behind, and that it opens no hidden file.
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

// Every file the tool opens (the input, the style, the output, the transcript) is judged by the
// engine's read rule: a name with a hidden component, or a link to one, stops the run with exit
// code 1 and a message naming the file as given, and nothing is written (makeindex refuses the
// same names).
TEST(IndexerTool, OpensNoHiddenFile) {
  struct Case {
    char const* arguments;
    char const* message;   // what the error stream says
    char const* untouched; // a file that must not appear
  };
  Case const cases[] = {
      {"-o .latexmkrc i.idx", "I can't write on file `.latexmkrc' (a hidden file).", ".latexmkrc"},
      {"-o .git/j.ind i.idx", "I can't write on file `.git/j.ind' (a hidden file).", ".git/j.ind"},
      {"-o sub/../.envrc i.idx", "I can't write on file `sub/../.envrc' (a hidden file).", ".envrc"},
      {"-t .log i.idx", "I can't write on file `.log' (a hidden file).", ".log"},
      {"-t git/i.ilg i.idx", "I can't write on file `git/i.ilg' (a link to a hidden file).", ".git/i.ilg"},
      {"-o git/j.ind i.idx", "I can't write on file `git/j.ind' (a link to a hidden file).", ".git/j.ind"},
      {"-s .sty.ist i.idx", "I can't read from file `.sty.ist' (a hidden file).", "i.ind"},
      {"-s sty.ist i.idx", "I can't read from file `sty.ist' (a link to a hidden file).", "i.ind"},
      {".h.idx", "I can't read from file `.h.idx' (a hidden file).", ".h.ind"},
      {".h", "I can't read from file `.h.idx' (a hidden file).", ".h.ind"},
      {"-o h.ind .git/../i.idx", "I can't read from file `.git/../i.idx' (a hidden file).", "h.ind"},
      {"-o k.ind key.idx", "I can't read from file `key.idx' (a link to a hidden file).", "k.ind"},
  };
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("hidden");
  std::filesystem::create_directories(folder / ".git");
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "i.idx") << "\\indexentry{a}{1}\n";
  std::ofstream(folder / ".h.idx") << "\\indexentry{a}{1}\n";
  std::ofstream(folder / ".sty.ist") << "preamble \"\\\\begin{hidden}\"\n";
  std::filesystem::create_directory_symlink(".git", folder / "git");
  std::filesystem::create_symlink(".sty.ist", folder / "sty.ist");
  std::filesystem::create_symlink(".h.idx", folder / "key.idx");
  for (Case const& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string const said = hxc::test::commandOutput("cd '" + folder.string() + "' && '" + test::indexerTool() +
                                                      "' " + c.arguments + " 2>&1; echo \"rc=$?\"");
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_NE(said.find("rc=1"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(folder / c.untouched));
  }
  // "." and ".." are no hidden names, and the folder's own location is not held against a name.
  std::string const said = hxc::test::commandOutput("cd '" + folder.string() + "/sub' && '" + test::indexerTool() +
                                                    "' -o ./../j.ind -t ../j.ilg ../i.idx 2>&1; echo \"rc=$?\"");
  EXPECT_NE(said.find("rc=0"), std::string::npos) << said;
  EXPECT_NE(readWhole(folder / "j.ind").find("\\item a, 1"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder / "j.ilg"));
}

} // namespace
} // namespace hxt
