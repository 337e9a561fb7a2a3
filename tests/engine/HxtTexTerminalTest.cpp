// The hxt-tex tool at an interactive terminal (a pseudo-terminal made by `script`): TeX's
// terminal output is shown, and in error-stop or scroll mode the dialogue's responses, the "*"
// prompt and \read take their lines from the terminal, as tex does. Without a terminal (standard
// input not one) the same document ends at its first request for a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"
#include "tex/engine/constants/EquivalentsTable.h"

namespace hxt::test {
namespace {

bool scriptIsInstalled() {
  return std::system("command -v script >/dev/null 2>&1") == 0;
}

// Runs the command in the folder at a pseudo-terminal that receives the typed lines; answers
// what the terminal showed, then "exit N".
std::string runCommandAtTerminal(std::filesystem::path const& folder, std::string const& typed,
                                 std::string const& program) {
  std::ofstream(folder / "typed.txt") << typed;
  std::string const command = "cd '" + folder.string() + "' && timeout 60 script -qec \"" + program +
                              "\" /dev/null < typed.txt 2>&1; echo \"exit $?\"";
  return hxc::test::commandOutput(command);
}

// Runs hxt-tex from the plain format in the folder (over job.tex unless other arguments are
// given) at a pseudo-terminal that receives the typed lines; answers what the terminal showed,
// then "exit N".
std::string runAtTerminal(std::filesystem::path const& folder, std::string const& typed,
                          std::string const& arguments = "job.tex") {
  std::filesystem::path const format = builtTool("resources") / "formats" / "plain.dgst";
  return runCommandAtTerminal(folder, typed,
                              "'" + builtTool("hxt-tex").string() + "' --fmt '" + format.string() +
                                  "' " + arguments);
}

// The part of a transcript from its first error up to the fatal error that ends the run.
std::string dialoguePart(std::string const& log) {
  size_t const start = log.find("\n! ");
  size_t const end = log.find("! Emergency stop.");
  return start == std::string::npos || end == std::string::npos ? log : log.substr(start, end - start);
}

TEST(HxtTexTerminal, ErrorDialogueReadsTheTerminalAsTex) {
  if (!scriptIsInstalled()) {
    GTEST_SKIP() << "no script";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("dialogue");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.tex") << "\\errorstopmode\n\\undefinedA \\undefinedB \\undefinedC\n"
                                       "\\read16 to \\answer \\message{[got \\answer]}\\end\n";
  // Help, an insertion, nothing (go on), a deletion, nothing, then a line that is no response
  // (the menu), and the end of the terminal's input.
  std::string const typed = "H\nI\\message{inserted}\n\n1\n\nyes\n";
  std::string const shown = runAtTerminal(folder, typed);
  std::string const log = readWholeFile(folder / "job.log");
  EXPECT_NE(shown.find("! Undefined control sequence."), std::string::npos) << shown;
  EXPECT_NE(shown.find("exit 1"), std::string::npos) << shown;
  // The transcript echoes each response after its prompt, as tex's does.
  EXPECT_NE(log.find("? H\nThe control sequence at the end of the top line"), std::string::npos) << log;
  EXPECT_NE(log.find("? I\\message{inserted}\ninserted\n"), std::string::npos) << log;
  EXPECT_NE(log.find("H for help, X to quit."), std::string::npos) << log;
  EXPECT_NE(log.find("End of file on the terminal!"), std::string::npos) << log;
  EXPECT_EQ(log.find("debug #"), std::string::npos) << log;
  if (std::system("command -v tex >/dev/null 2>&1") == 0) {
    std::filesystem::path const peer = folder / "tex";
    std::filesystem::create_directories(peer);
    std::filesystem::copy_file(folder / "job.tex", peer / "job.tex");
    std::ofstream(peer / "typed.txt") << typed;
    (void)std::system(("cd '" + peer.string() + "' && timeout 60 script -qec 'tex job.tex' /dev/null < typed.txt >/dev/null 2>&1").c_str());
    EXPECT_EQ(dialoguePart(log), dialoguePart(readWholeFile(peer / "job.log")));
  }
}

// In scroll mode the end of the file asks "*" for more input, and a typed \end ends the run well.
// "D" at the error prompt opens TeX's debugging dialogue (the tool's runs keep their debugging
// information, as tex's): numbers typed are its commands, the words of eqtb and main memory are
// shown in all their readings, and -1 goes back to the error prompt. The dialogue read nothing
// and left at once.
TEST(HxtTexTerminal, DebuggingDialogueShowsWordsAsAsked) {
  if (!scriptIsInstalled()) {
    GTEST_SKIP() << "no script";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("debug");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.tex") << "\\errorstopmode \\count1=1234 \\undefined\n\\end\n";
  int32_t const count1 = hxt::count_base + 1;
  std::string const shown = runAtTerminal(folder, "D\n4 " + std::to_string(count1) + "\n2 0\n5 0\n-1\nX\n");
  std::string const log = readWholeFile(folder / "job.log");
  for (std::string const& text : {std::string("debug # (-1 to exit):1234 0.01883 0.0\n0=0:0;1234 1234:0:0:0\n"),
                                  std::string("debug # (-1 to exit):0\n"), // the info field of mem[0]
                                  std::string("debug # (-1 to exit):?\n"), // font_info, which this engine has not
                                  std::string("debug # (-1 to exit):\n? X\n")}) {
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  }
  EXPECT_NE(shown.find("exit 1\n"), std::string::npos) << shown;
}

TEST(HxtTexTerminal, StarPromptTakesMoreInput) {
  if (!scriptIsInstalled()) {
    GTEST_SKIP() << "no script";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("star");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.tex") << "\\scrollmode Some text.\n";
  std::string const shown = runAtTerminal(folder, "More text.\\end\n");
  // The banner first; the line about the PDF before the transcript's name, as tex's about its DVI.
  EXPECT_LT(shown.find("This is ZendriTeX"), shown.find("(job.tex")) << shown;
  size_t const written = shown.find("Output written on job.pdf (1 page, ");
  EXPECT_NE(written, std::string::npos) << shown;
  EXPECT_LT(written, shown.find("Transcript written on job.log.")) << shown;
  EXPECT_NE(shown.find("exit 0"), std::string::npos) << shown;
  std::string const log = readWholeFile(folder / "job.log");
  EXPECT_NE(log.find("\n*More text.\\end\n"), std::string::npos) << log;
}

// At the terminal a run starts in error-stop mode, as tex's does: the first error asks, and "X"
// ends the run there.
TEST(HxtTexTerminal, StartsInErrorStopModeUnlessAsked) {
  if (!scriptIsInstalled()) {
    GTEST_SKIP() << "no script";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("errorstop");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.tex") << "\\undefined\n\\message{went on}\\end\n";
  std::string const shown = runAtTerminal(folder, "X\n");
  EXPECT_NE(shown.find("exit 1"), std::string::npos) << shown;
  std::string const log = readWholeFile(folder / "job.log");
  EXPECT_NE(log.find("\n? X\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("went on"), std::string::npos) << log;
}

// A name that names no file is asked for again, as tex asks: a typed name that is not there
// either is reported in turn, and one that is there is read as the run's first file, which names
// the job. The tool once refused the name with a usage error.
TEST(HxtTexTerminal, AMissingFileIsAskedForAgain) {
  if (!scriptIsInstalled()) {
    GTEST_SKIP() << "no script";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("asked");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "story.tex") << "Hello.\n\\bye\n";
  std::string const typed = "nonexist2\nstory\n";
  std::string const shown = runAtTerminal(folder, typed, "nonexist");
  EXPECT_NE(shown.find("! I can't find file `nonexist.tex'.\r\n<*> nonexist"), std::string::npos) << shown;
  EXPECT_NE(shown.find("! I can't find file `nonexist2.tex'."), std::string::npos) << shown;
  EXPECT_NE(shown.find("exit 0"), std::string::npos) << shown;
  EXPECT_TRUE(std::filesystem::exists(folder / "story.pdf"));
  EXPECT_NE(readWholeFile(folder / "story.log").find("\n**nonexist\n(story.tex [1] )"), std::string::npos);
  if (std::system("command -v tex >/dev/null 2>&1") == 0) {
    std::filesystem::path const peer = folder / "tex";
    std::filesystem::create_directories(peer);
    std::filesystem::copy_file(folder / "story.tex", peer / "story.tex");
    std::ofstream(peer / "typed.txt") << typed;
    (void)std::system(("cd '" + peer.string() +
                       "' && timeout 60 script -qec 'tex nonexist' /dev/null < typed.txt >/dev/null 2>&1")
                          .c_str());
    EXPECT_NE(readWholeFile(peer / "story.log").find("\n**nonexist\n(./story.tex [1] )"), std::string::npos);
  }
}

// Occurrences of the text in the string.
size_t countOf(std::string const& string, std::string const& text) {
  size_t count = 0;
  for (size_t at = string.find(text); at != std::string::npos; at = string.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// What a transcript holds after its "**" line, up to the line about the output, the names of the
// files read without tex's leading "./".
std::string afterTheFirstLine(std::string log) {
  for (size_t at = log.find("(./"); at != std::string::npos; at = log.find("(./", at)) {
    log.erase(at + 1, 2);
  }
  size_t const first = log.find("\n**");
  size_t const start = first == std::string::npos ? log.size() : log.find('\n', first + 1) + 1;
  size_t end = std::min(log.find("Output written on", start), log.find("No pages of output.", start));
  return log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// With no file or first line on its command line (options alone, or none), the tool asks for the
// first line at the "**" prompt as tex does: a blank line is asked for again, "&name" names the
// format, a name or commands start the run, and the end of the terminal's input ends the run
// before it starts, with no transcript. The tool once refused to run ("no file given").
TEST(HxtTexTerminal, AsksForTheFirstLineWithoutOne) {
  if (!scriptIsInstalled()) {
    GTEST_SKIP() << "no script";
  }
  bool const havePeers = std::system("command -v tex >/dev/null 2>&1 && command -v etex >/dev/null 2>&1") == 0;
  std::string const tool = "'" + builtTool("hxt-tex").string() + "'";
  struct Case {
    std::string arguments;  // hxt-tex's
    std::string typed;
    std::string peer;       // the same at tex's terminal
    std::string peerTyped;
    int exitCode;
    std::string transcript; // the transcript written, empty: none
    int askedAgain;         // how often "Please type the name of your input file." is said
  };
  Case const cases[] = {
      {"", "", "tex", "", 1, "", 0},
      {"--ini", "", "etex -ini", "", 1, "", 0},
      {"--interaction nonstopmode", "\n \n\n", "tex -interaction nonstopmode", "\n \n\n", 1, "", 3},
      {"", "\n  story\n", "tex", "\n  story\n", 0, "story.log", 1},
      {"", "&plain story\n", "tex", "&tex story\n", 0, "story.log", 0},
      {"--ini", "\\relax\n", "etex -ini", "\\relax\n", 1, "texput.log", 0},
  };
  hxc::test::TestHomeFolder home;
  int index = 0;
  for (Case const& c : cases) {
    std::string const label = "[" + c.arguments + "] typed [" + c.typed + "]";
    std::filesystem::path const folder = home.path("asks" + std::to_string(index++));
    std::filesystem::path const peerFolder = folder / "tex";
    std::filesystem::create_directories(peerFolder);
    for (std::filesystem::path const& where : {folder, peerFolder}) {
      std::ofstream(where / "story.tex") << "Hello.\n\\bye\n";
    }
    std::string const shown = runCommandAtTerminal(folder, c.typed, tool + " " + c.arguments);
    EXPECT_NE(shown.find("**"), std::string::npos) << label << shown;
    EXPECT_NE(shown.find("exit " + std::to_string(c.exitCode) + "\n"), std::string::npos) << label << shown;
    EXPECT_EQ(countOf(shown, "Please type the name of your input file."), c.askedAgain) << label << shown;
    EXPECT_EQ(shown.find("usage:"), std::string::npos) << label << shown;
    if (c.transcript.empty()) {
      EXPECT_NE(shown.find("**\r\n! End of file on the terminal... why?"), std::string::npos) << label << shown;
      EXPECT_FALSE(std::filesystem::exists(folder / "texput.log")) << label;
    } else {
      std::string const log = readWholeFile(folder / c.transcript);
      std::string const typedLine = c.typed.substr(c.typed.find_first_not_of(" \n"));
      // The transcript's "**" line is the line typed, its leading blanks dropped.
      EXPECT_NE(log.find("\n**" + typedLine), std::string::npos) << label << log;
    }
    if (!havePeers) {
      continue;
    }
    std::string const peerShown = runCommandAtTerminal(peerFolder, c.peerTyped, c.peer);
    EXPECT_NE(peerShown.find("exit " + std::to_string(c.exitCode) + "\n"), std::string::npos) << label << peerShown;
    EXPECT_EQ(countOf(peerShown, "Please type the name of your input file."), c.askedAgain) << label << peerShown;
    if (c.transcript.empty()) {
      EXPECT_NE(peerShown.find("**\r\n! End of file on the terminal... why?"), std::string::npos) << label << peerShown;
      EXPECT_FALSE(std::filesystem::exists(peerFolder / "texput.log")) << label;
    } else {
      EXPECT_EQ(afterTheFirstLine(readWholeFile(folder / c.transcript)),
                afterTheFirstLine(readWholeFile(peerFolder / c.transcript)))
          << label;
    }
  }
}

} // namespace
} // namespace hxt::test
