// The zendri-pdfinfo tool (built beside the test binary) as a person runs it: characters, text,
// a selection, links and sync queries both ways on a pdflatex document and on our engine's.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/core/CoreTestSupport.h"
#include "tests/core/display/DisplayTestSupport.h"

namespace zd {
namespace {

// The folder comes from the link to the running test binary, so the tool is found whatever the
// working directory is. The error_code overload does not throw: if the link cannot be read, the
// path is empty and the result is the bare name "zendri-pdfinfo".
std::string pdfinfoTool() {
  std::error_code error;
  return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "zendri-pdfinfo").string();
}

// Only the tool's own path is quoted here. The arguments go to the command line as given, so
// callers quote each file path themselves.
displaytest::CommandRun pdfinfoRun(std::string const& arguments) {
  return displaytest::runCommand(displaytest::quoted(pdfinfoTool()) + " " + arguments);
}

TEST(PdfinfoTool, AnswersForAPdflatexDocument) {
  test::ScratchFolder folder;
  // "first", "office" and "Fluffy" are set with ligatures; the two glyph lines make pdflatex write
  // the maps that turn them back into letters, without which the text comparison below could fail.
  // The \input puts words of a second file on the page, so a sync answer has to name the right
  // file.
  displaytest::writeText(folder.path("main.tex"), "\\documentclass{article}\n\\input glyphtounicode\n\\pdfgentounicode=1\n"
                                                  "\\begin{document}\nThe first office files.\n\n\\input{part}\n\\end{document}\n");
  displaytest::writeText(folder.path("part.tex"), "Fluffy words from the second file.\n");
  ASSERT_TRUE(displaytest::runPdflatex(folder.path("main.tex")));
  std::string const pdf = displaytest::quoted(folder.path("main.pdf"));
  displaytest::CommandRun const text = pdfinfoRun("text " + pdf + " 1");
  EXPECT_EQ(text.status, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test: whatever follows
  // on the page, such as its number, does not matter.
  EXPECT_EQ(text.output.rfind("The first office files. Fluffy words from the second file.", 0), 0u) << text.output;
  displaytest::CommandRun const chars = pdfinfoRun("chars " + pdf + " 1");
  EXPECT_NE(chars.output.find(" U+0066 f "), std::string::npos) << chars.output;
  // Source to output and back: the box of part.tex line 1, then a click in its middle.
  displaytest::CommandRun const view = pdfinfoRun("view " + pdf + " part.tex 1");
  ASSERT_EQ(view.status, 0) << view.output;
  double x = 0, y = 0, w = 0, h = 0;
  // All four numbers must be read, since every click below is computed from them.
  ASSERT_EQ(std::sscanf(view.output.c_str(), "page 1 box %lf %lf %lf %lf", &x, &y, &w, &h), 4) << view.output;
  // The click is a quarter of the way across and halfway down: a box at x 100, 200 wide, is
  // clicked at x 150.
  displaytest::CommandRun const edit =
      pdfinfoRun("edit " + pdf + " 1 " + std::to_string(x + w / 4) + " " + std::to_string(y + h / 2));
  EXPECT_EQ(edit.status, 0);
  EXPECT_NE(edit.output.find("part.tex:1"), std::string::npos) << edit.output;
  // Start and end are the same point, so the selection has no length of its own; "word" has to
  // widen it to the whole word under the point.
  displaytest::CommandRun const word = pdfinfoRun("select " + pdf + " 1 " + std::to_string(x + 2) + " " +
                                                  std::to_string(y + h / 2) + " " + std::to_string(x + 2) + " " +
                                                  std::to_string(y + h / 2) + " word");
  EXPECT_EQ(word.output.rfind("Fluffy\n", 0), 0u) << word.output;
  // The exit status tells two failures apart: 1 when the document opens but has no place for the
  // source line, 2 when the page or the file itself is not there.
  EXPECT_EQ(pdfinfoRun("view " + pdf + " nowhere.tex 1").status, 1);
  EXPECT_EQ(pdfinfoRun("chars " + pdf + " 7").status, 2);
  EXPECT_EQ(pdfinfoRun("chars " + displaytest::quoted(folder.path("missing.pdf")) + " 1").status, 2);
}

TEST(PdfinfoTool, AnswersForOurEngine) {
  test::ScratchFolder folder;
  displaytest::writeText(folder.path("doc.tex"), "\\documentclass{article}\n\\begin{document}\n"
                                                 "Engine words here.\n\\end{document}\n");
  // The tool is given the .tex file itself; no PDF has been made beforehand.
  displaytest::CommandRun const text = pdfinfoRun("text " + displaytest::quoted(folder.path("doc.tex")) + " 1");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.output.rfind("Engine words here.", 0), 0u) << text.output;
  displaytest::CommandRun const view = pdfinfoRun("view " + displaytest::quoted(folder.path("doc.tex")) + " doc.tex 2");
  EXPECT_EQ(view.status, 0) << view.output;
}

} // namespace
} // namespace zd
