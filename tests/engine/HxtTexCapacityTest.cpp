// The hxt-tex tool beside pdftex and pdflatex on documents that reach the engine's capacities:
// tabulars nested in one another (the semantic nest), a hundred thousand labels after a heavy
// preamble (the hash and its extension), and hyphenation exceptions up to the exception
// dictionary. Ours typesets what pdftex typesets; a document that stops pdftex stops ours with
// the same message, its capacity ours (which is never smaller).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"

namespace hxt::test {
namespace {

struct CapacityRun {
  int exitCode = -1;
  std::string log;
};

std::string capacityQuoted(std::filesystem::path const& path) {
  return "'" + path.string() + "'";
}

// Writes the text as <folder>/<name>.tex and runs hxt-tex over it from our format (latex or
// plain) in batch mode, in that folder.
CapacityRun capacityRunOurs(std::filesystem::path const& folder, std::string const& name, std::string const& format,
                    std::string const& text) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (name + ".tex")) << text;
  std::string const formatFile = (builtTool("resources") / "formats" / (format + ".dgst")).string();
  std::string const command = "cd " + capacityQuoted(folder) + " && " + capacityQuoted(builtTool("hxt-tex")) +
                              " --fmt " + capacityQuoted(formatFile) + " --interaction batchmode " + name +
                              ".tex >/dev/null 2>&1 </dev/null";
  int const status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWholeFile(folder / (name + ".log"))};
}

// The same text through the peer (pdftex or pdflatex) in a folder of its own; exit code -1 when
// the peer is not installed.
CapacityRun capacityRunPeer(std::filesystem::path const& folder, std::string const& name, std::string const& peer,
                    std::string const& text) {
  if (std::system(("command -v " + peer + " >/dev/null 2>&1").c_str()) != 0) {
    return {};
  }
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (name + ".tex")) << text;
  std::string const command = "cd " + capacityQuoted(folder) + " && " + peer + " -interaction=batchmode " + name +
                              ".tex >/dev/null 2>&1 </dev/null";
  int const status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWholeFile(folder / (name + ".log"))};
}

// The capacity error's line up to its "=" ("! TeX capacity exceeded, sorry [grouping levels="),
// or empty when the transcript has none.
std::string capacityStop(std::string const& log) {
  size_t const at = log.find("! TeX capacity exceeded, sorry [");
  if (at == std::string::npos) {
    return {};
  }
  return log.substr(at, log.find('=', at) + 1 - at);
}

std::string capacityNestedTabulars(int count) {
  std::string text = "\\documentclass{article}\n\\begin{document}\n";
  for (int k = 0; k < count; ++k) {
    text += "\\begin{tabular}{l}\n";
  }
  text += "x\n";
  for (int k = 0; k < count; ++k) {
    text += "\\end{tabular}\n";
  }
  return text + "\\end{document}\n";
}

// Thirty tabulars nested take 180 levels of the semantic nest; ours held 80 ("TeX capacity
// exceeded, sorry [semantic nest size=80]" at the fourteenth), pdftex's 1,000. Two hundred stop
// both on the grouping levels.
TEST(HxtTexCapacity, NestedTabularsTypesetAsPdflatex) {
  hxc::test::TestHomeFolder home;
  struct Case {
    int tabulars;
    int exitCode;
    std::string stop;
  };
  for (Case const& c : {Case{30, 0, ""}, Case{200, 1, "! TeX capacity exceeded, sorry [grouping levels="}}) {
    std::string const name = "nested" + std::to_string(c.tabulars);
    std::string const text = capacityNestedTabulars(c.tabulars);
    CapacityRun const ours = capacityRunOurs(home.path(name), "doc", "latex", text);
    EXPECT_EQ(ours.exitCode, c.exitCode) << c.tabulars << "\n" << ours.log;
    EXPECT_EQ(capacityStop(ours.log), c.stop) << c.tabulars << "\n" << ours.log;
    CapacityRun const theirs = capacityRunPeer(home.path(name + "-pdflatex"), "doc", "pdflatex", text);
    if (theirs.exitCode >= 0) {
      EXPECT_EQ(theirs.exitCode, c.exitCode) << c.tabulars << "\n" << theirs.log;
      EXPECT_EQ(capacityStop(theirs.log), c.stop) << c.tabulars << "\n" << theirs.log;
    }
  }
}

// A hundred thousand \label and \ref pairs after the preamble of a large document make some
// 150,000 names; ours held 80,000 and stopped at the 23,193rd label ("[hash size=80000]"). The
// names past the hash's own go on in its extension.
TEST(HxtTexCapacity, AHundredThousandLabelsAfterAHeavyPreambleTypesetAsPdflatex) {
  for (char const* file : {"amsmath.sty", "tikz.sty", "pgfplots.sty", "hyperref.sty", "siunitx.sty", "listings.sty"}) {
    if (std::system(("kpsewhich " + std::string(file) + " >/dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << "no " << file;
    }
  }
  std::string text = "\\documentclass{article}\n\\usepackage{amsmath,tikz,pgfplots,hyperref,siunitx,listings}\n"
                     "\\pgfplotsset{compat=1.18}\n\\begin{document}\n";
  for (int k = 0; k < 100000; ++k) {
    text += (k % 1000 == 0 ? "\n\\section{Part " + std::to_string(k) + "}" : std::string()) + "\\label{l" +
            std::to_string(k) + "}\\ref{l" + std::to_string(k) + "} ";
  }
  text += "\n\\end{document}\n";
  hxc::test::TestHomeFolder home;
  CapacityRun const ours = capacityRunOurs(home.path("labels"), "doc", "latex", text);
  EXPECT_EQ(ours.exitCode, 0) << ours.log.substr(0, 4000);
  EXPECT_EQ(capacityStop(ours.log), "") << ours.log.substr(0, 4000);
  CapacityRun const theirs = capacityRunPeer(home.path("labels-pdflatex"), "doc", "pdflatex", text);
  if (theirs.exitCode >= 0) {
    EXPECT_EQ(theirs.exitCode, 0);
    EXPECT_EQ(capacityStop(theirs.log), "");
  }
}

// An initialisation job that defines 100,000 names beyond the hash's own dumps them with the
// format, which grows by the names in use only (their equivalents, hash entries and strings); a
// run from the format finds the last of them and the first.
TEST(HxtTexCapacity, NamesBeyondTheHashAreKeptByTheFormat) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("names");
  std::filesystem::create_directories(folder);
  std::string const setup = "\\catcode`\\{=1 \\catcode`\\}=2 \\count1=0\n";
  std::string const names = "\\def\\a{\\expandafter\\edef\\csname n\\number\\count1\\endcsname{\\number\\count1}"
                            "\\advance\\count1 by 1 \\ifnum\\count1<100000 \\expandafter\\a\\fi}\\a\n";
  std::ofstream(folder / "few.tex") << setup << "\\dump\n";
  std::ofstream(folder / "many.tex") << setup << names << "\\dump\n";
  std::string const tool = capacityQuoted(builtTool("hxt-tex"));
  for (char const* name : {"few", "many"}) {
    std::string const command = "cd " + capacityQuoted(folder) + " && " + tool + " --ini --interaction batchmode " +
                                name + ".tex >/dev/null 2>&1 </dev/null; echo $?";
    EXPECT_EQ(hxc::test::commandLine(command.c_str()), "0") << readWholeFile(folder / (std::string(name) + ".log"));
  }
  // The \dump report counts them (with the primitives).
  std::string const many = readWholeFile(folder / "many.log");
  size_t const counted = many.find(" multiletter control sequences\n");
  ASSERT_NE(counted, std::string::npos) << many;
  EXPECT_GT(std::stol(many.substr(many.rfind('\n', counted) + 1)), 100000) << many;
  // About a hundred bytes a name: its string, its macro's tokens, its equivalent and its entry.
  uint64_t const grown = std::filesystem::file_size(folder / "many.dgst") - std::filesystem::file_size(folder / "few.dgst");
  EXPECT_LT(grown, 100000u * 120) << grown;
  std::ofstream(folder / "job.tex") << "\\message{[\\csname n99999\\endcsname][\\csname n0\\endcsname]}\\end\n";
  std::string const command = "cd " + capacityQuoted(folder) + " && " + tool +
                              " --fmt many.dgst --interaction batchmode job.tex >/dev/null 2>&1 </dev/null; echo $?";
  EXPECT_EQ(hxc::test::commandLine(command.c_str()), "0");
  EXPECT_NE(readWholeFile(folder / "job.log").find("[99999][0]"), std::string::npos) << readWholeFile(folder / "job.log");
}

// count different words of five letters, ten to a \hyphenation line; the first line's third word
// and the last word shown by \showhyphens.
std::string capacityHyphenationExceptions(int count, std::string& lastWord) {
  std::string text;
  std::vector<std::string> words;
  for (int index = 0; index < count; ++index) {
    std::string word = "q";
    for (int value = index, place = 0; place < 4; ++place, value /= 26) {
      word += static_cast<char>('a' + value % 26);
    }
    words.push_back(word);
  }
  for (size_t index = 0; index < words.size(); index += 10) {
    text += "\\hyphenation{";
    for (size_t word = index; word < words.size() && word < index + 10; ++word) {
      text += words[word].substr(0, 2) + "-" + words[word].substr(2) + " ";
    }
    text += "}\n";
  }
  lastWord = words.back();
  return text + "\\showhyphens{" + words[2] + " " + lastWord + "}\\bye\n";
}

// The exception dictionary holds 14,983 words (pdftex's 8,191): the plain format's 14 and 14,969
// of the document's are all entered and found, where pdftex stops; 14,983 of the document's stop
// both engines with the same message, ours at the 14,970th. Ours held 8,191.
TEST(HxtTexCapacity, HyphenationExceptionsUpToTheDictionarysSize) {
  hxc::test::TestHomeFolder home;
  struct Case {
    int words;
    int exitCode;
    std::string stop;     // ours
    std::string stopLine; // the line ours stops on
  };
  for (Case const& c : {Case{14969, 0, "", ""},
                        Case{14983, 1, "! TeX capacity exceeded, sorry [exception dictionary=14983].\n",
                             "l.1497 ...-dwa qp-dwa qq-dwa qr-dwa qs-dwa qt-dwa \n"}}) {
    std::string lastWord;
    std::string const text = capacityHyphenationExceptions(c.words, lastWord);
    std::string const name = "exceptions" + std::to_string(c.words);
    CapacityRun const ours = capacityRunOurs(home.path(name), "doc", "plain", text);
    EXPECT_EQ(ours.exitCode, c.exitCode) << c.words;
    if (c.stop.empty()) {
      EXPECT_EQ(capacityStop(ours.log), "") << ours.log;
      EXPECT_NE(ours.log.find("\\tenrm qc-aaa " + lastWord.substr(0, 2) + "-" + lastWord.substr(2)), std::string::npos)
          << ours.log;
    } else {
      EXPECT_NE(ours.log.find(c.stop + c.stopLine), std::string::npos) << ours.log;
    }
    CapacityRun const theirs = capacityRunPeer(home.path(name + "-pdftex"), "doc", "pdftex", text);
    if (theirs.exitCode >= 0) {
      EXPECT_EQ(theirs.exitCode, 1);
      EXPECT_NE(theirs.log.find("! TeX capacity exceeded, sorry [exception dictionary=8191].\n"), std::string::npos);
    }
  }
}

} // namespace
} // namespace hxt::test
