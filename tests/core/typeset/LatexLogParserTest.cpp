// The TeX log parser on hand-made lines: each rule, the file stack on real log shapes, Latin-1
// logs, and resuming from a kept state.
#include <gtest/gtest.h>

#include "core/typeset/LatexLogParser.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// Feeds short hand-written logs to the parser and checks the issues, missing files, file stack and
// offsets it leaves in its state. Most tests go through parserTestParse, which runs one parse from
// a fresh state or from a copy of a given one and returns the final state with the states kept on
// request. Tests that need a project directory, byte lengths or the leftover requests set up a
// parser themselves. In both cases the text and the state must be in place before parse is called.
struct ParsedLog {
  std::shared_ptr<LatexLogParserState> state;
  std::map<uint64_t, std::shared_ptr<LatexLogParserState>> saved;
};

// Sets neither a project directory nor byte lengths, so these parses rest on the log's text alone.
// A request maps a byte offset to the id under which the state is returned in saved.
ParsedLog parserTestParse(std::string const& text, std::map<uint64_t, uint64_t> requests = {},
                          std::shared_ptr<LatexLogParserState> start = nullptr) {
  LatexLogParser parser;
  parser.logText = hxc::String(text);
  if (start) {
    // The copy keeps the caller's state unchanged, so it can be compared or resumed from again.
    parser.state = start->copy();
  } else {
    parser.state = std::make_shared<LatexLogParserState>();
    parser.state->safeInit();
  }
  parser.snapshotRequests = std::move(requests);
  parser.parse();
  return {parser.state, parser.savedStates};
}

TEST(LatexLogParser, RulesOfTheLines) {
  auto empty = parserTestParse("");
  EXPECT_TRUE(empty.state->issues.empty());
  EXPECT_TRUE(empty.state->fileStack.empty());

  // The file comes from the line itself, as no "(" has opened one, and loses its "./". The context
  // line after it adds the source text to the message as " (\foo ...)". Log lines are numbered
  // from 1 in an issue, whereas the state's lineIndex counts from 0.
  auto fileLine = parserTestParse("./main.tex:12: Undefined control sequence.\nl.12 \\foo\n");
  ASSERT_EQ(fileLine.state->issues.size(), 1u);
  auto const& issue = *fileLine.state->issues[0];
  EXPECT_EQ(issue.text(), hxc::String("Undefined control sequence. (\\foo ...)"));
  EXPECT_EQ(issue.file(), hxc::String("main.tex"));
  EXPECT_EQ(issue.texLineNumber(), 12);
  EXPECT_EQ(issue.logLineNumber(), 1);
  EXPECT_EQ(issue.type(), hxt::kError);

  // The context line amends an error up to six lines above it, and nothing further away.
  for (int gap : {1, 2, 3, 4, 5, 6, 7}) {
    std::string text = "(./main.tex\n! LaTeX Error: Environment foo undefined.\n";
    // gap is the distance from the error to its context line: 1 adds no filler, 6 adds five and is
    // still in reach, 7 adds six and leaves the line at -1.
    for (int i = 1; i < gap; ++i) {
      text += "filler\n";
    }
    text += "l.5 \\begin{foo}\n";
    auto parsed = parserTestParse(text);
    ASSERT_EQ(parsed.state->issues.size(), 1u);
    bool amended = gap <= 6;
    EXPECT_EQ(parsed.state->issues[0]->texLineNumber(), amended ? 5 : -1) << gap;
    EXPECT_EQ(parsed.state->issues[0]->file(), hxc::String("main.tex"));
  }

  // One line feeds two results: the name between the quotes goes to missingFiles, and the message
  // becomes an issue.
  auto missingPackage = parserTestParse("(./main.tex\n! LaTeX Error: File `foo.sty' not found.\n");
  EXPECT_EQ(missingPackage.state->missingFiles, std::set<hxc::String>{"foo.sty"});
  ASSERT_EQ(missingPackage.state->issues.size(), 1u);
  EXPECT_EQ(missingPackage.state->issues[0]->text(), hxc::String("LaTeX Error: File `foo.sty' not found."));

  auto warning = parserTestParse("(./main.tex\nLaTeX Warning: Reference `x' on page 1 undefined on input line 12.\n");
  ASSERT_EQ(warning.state->issues.size(), 1u);
  EXPECT_EQ(warning.state->issues[0]->type(), hxt::kWarning);
  EXPECT_EQ(warning.state->issues[0]->texLineNumber(), 12);
  // The full stop that ends the log line is dropped from the text.
  EXPECT_TRUE(warning.state->issues[0]->text().hasSuffix("line 12"));

  // The text ends before "in paragraph", and of the range 5--6 the first number is kept. TeX
  // prints the contents of the box on the next line, so that line is passed over even though it
  // looks like an error here.
  auto overfull = parserTestParse("Overfull \\hbox (1.2pt too wide) in paragraph at lines 5--6\n! Skipped.\n");
  ASSERT_EQ(overfull.state->issues.size(), 1u);
  EXPECT_EQ(overfull.state->issues[0]->text(), hxc::String("Overfull \\hbox (1.2pt too wide)"));
  EXPECT_EQ(overfull.state->issues[0]->texLineNumber(), 5);
  EXPECT_EQ(overfull.state->issues[0]->type(), hxt::kSplitHairs);

  // A box reported while \output is active has no source line and gives no issue. The line after
  // it must then be read as usual, so its error is the only issue.
  auto underfull = parserTestParse(
      "Underfull \\vbox (badness 10000) has occurred while \\output is active\n! Next line parsed.\n");
  ASSERT_EQ(underfull.state->issues.size(), 1u);
  EXPECT_EQ(underfull.state->issues[0]->text(), hxc::String("Next line parsed."));

  // Both names count as missing, but only chapter.tex is an issue: a .bbl file is normally absent
  // until the bibliography has been processed.
  auto noFile = parserTestParse("No file main.bbl.\nNo file chapter.tex.\n");
  EXPECT_EQ(noFile.state->missingFiles, (std::set<hxc::String>{"chapter.tex", "main.bbl"}));
  ASSERT_EQ(noFile.state->issues.size(), 1u);
  EXPECT_EQ(noFile.state->issues[0]->text(), hxc::String("No file chapter.tex."));

  // Our engine's fatal stops are written as TeX writes them, each an error at the line of its
  // context, also after a file closed on the line before.
  for (char const* stop : {"! Infinite loop detected in definition.", "! TeX capacity exceeded, sorry [expansion depth=10000].",
                           "! This can't happen (free_node: freeing node from avail area)."}) {
    auto fatal = parserTestParse(std::string("(./main.tex\n(./chapter.tex)\n") + stop +
                                 "\n\\a ->\\a \n        \nl.4 \\def\\a{\\a}\\a\n                \n");
    ASSERT_EQ(fatal.state->issues.size(), 1u) << stop;
    EXPECT_EQ(fatal.state->issues[0]->type(), hxt::kError);
    // stop + 2 skips the "! ". Only the beginning is compared, as the context is appended to the
    // message.
    EXPECT_TRUE(fatal.state->issues[0]->text().hasPrefix(hxc::String(stop + 2))) << fatal.state->issues[0]->text();
    EXPECT_EQ(fatal.state->issues[0]->texLineNumber(), 4);
    EXPECT_EQ(fatal.state->issues[0]->file(), hxc::String("main.tex"));
  }

  // The missing file is the name between "=" and " at" with .tfm added: "=cmr10 at 10.0pt" gives
  // cmr10.tfm.
  auto font = parserTestParse("! Font \\OT1/cmr/m/n/10=cmr10 at 10.0pt not loadable: Metric (TFM) file not found.\n");
  EXPECT_EQ(font.state->missingFiles.count("cmr10.tfm"), 1u);
  ASSERT_EQ(font.state->issues.size(), 1u);
  EXPECT_TRUE(font.state->issues[0]->text().hasPrefix("Font \\OT1/cmr/m/n/10=cmr10"));
}

// Regression: plain text in a new document listed only "Emergency stop.", without the reason
// TeX gives on the line after it.
TEST(LatexLogParser, AnEmergencyStopSaysWhy) {
  // The reason stands three lines below the stop here, after the "<*>" line and an empty one. It
  // is joined to the message without its stars and makes no issue of its own.
  auto parsed = parserTestParse("(./main.tex\n! Emergency stop.\n<*> main.tex\n\n*** (job aborted, no legal \\end found)\n\n");
  ASSERT_EQ(parsed.state->issues.size(), 1u);
  EXPECT_EQ(parsed.state->issues[0]->text().getStdString(), "Emergency stop. (job aborted, no legal \\end found)");
  // Another error's lines are not amended.
  auto other = parserTestParse("(./main.tex\n! Undefined control sequence.\n*** (job aborted, no legal \\end found)\n");
  ASSERT_EQ(other.state->issues.size(), 1u);
  EXPECT_EQ(other.state->issues[0]->text().getStdString(), "Undefined control sequence.");
}

TEST(LatexLogParser, FileStackFollowsRealLogs) {
  struct Case {
    // The files still open at the end of the log, outermost first. Unlike an issue's file, a name
    // on the stack keeps its "./".
    char const* log;
    std::vector<char const*> stack;
  };
  // The difficulty is telling which parentheses open files. In "(./main.tex (./a.tex) (./b.tex [1]
  // (./c.tex))" a.tex opens and closes, then the last two ")" close c.tex and b.tex, which leaves
  // main.tex. In "(./my dir/chap (1).tex" the inner pair belongs to the name, so the file is still
  // open at the end; one more ")" closes it.
  Case const cases[] = {
      {"(./main.tex (./chap1.tex) [1]", {"./main.tex"}},
      // hyperref and lualatex open files on lines that begin with a space.
      {"(./main.tex\n (/usr/share/texmf/tex/latex/hyperref/nameref.sty\n)", {"./main.tex"}},
      {"(./main.tex\n (/usr/share/texmf/a.sty", {"./main.tex", "/usr/share/texmf/a.sty"}},
      // Package message continuations are text, and parentheses after a word balance.
      {"(./main.tex\n(fontspec)             Font family 'LatinModernRoman(0)' created for font\n"
       "(fontspec)             'Latin Modern Roman' with options [Ligatures=TeX].",
       {"./main.tex"}},
      // A parenthesis that opens no file closes with its own ")".
      {"(./main.tex (see the transcript file for additional information)", {"./main.tex"}},
      {"(./main.tex\n(./my dir/chap (1).tex", {"./main.tex", "./my dir/chap (1).tex"}},
      {"(./main.tex\n(./my dir/chap (1).tex)", {"./main.tex"}},
      {"(\"./my dir/a b.tex\"", {"./my dir/a b.tex"}},
      {"(./main.tex (./a.tex) (./b.tex [1] (./c.tex))", {"./main.tex"}},
      {"(./main.tex\n) [1]\n", {}},
  };
  for (auto const& c : cases) {
    auto parsed = parserTestParse(c.log);
    std::vector<hxc::String> expected(c.stack.begin(), c.stack.end());
    EXPECT_EQ(parsed.state->fileStack, expected) << c.log;
  }
}

// Regression: LuaTeX's error in Lua code begins with the chunk's bracketed name, and was read as
// a page opening ("[1"): a syntax error in \directlua was not listed at all.
TEST(LatexLogParser, AnErrorInLuaCodeIsAnIssueAtItsLine) {
  auto parsed = parserTestParse(
      "(./main.tex\n"
      "[\\directlua]:1: syntax error near 'is'.\n"
      "l.5 \\directlua{this is bad}\n"
      "                         \n"
      "The lua interpreter ran into a problem, so the\n"
      "remainder of this lua chunk will be ignored.\n"
      "\n"
      "[1] )\n");
  ASSERT_EQ(parsed.state->issues.size(), 1u);
  auto const& issue = *parsed.state->issues[0];
  EXPECT_EQ(issue.type(), hxt::kError);
  EXPECT_EQ(issue.file(), hxc::String("main.tex"));
  // The line comes from "l.5" in the TeX source, not from the ":1:" after the chunk's name, which
  // counts lines inside the Lua code.
  EXPECT_EQ(issue.texLineNumber(), 5);
  EXPECT_TRUE(issue.text().hasPrefix("syntax error near 'is'.")) << issue.text();
  EXPECT_TRUE(parsed.state->fileStack.empty());
  // The terminal's shape: the error follows the files closed before it on their line.
  auto terminal = parserTestParse(
      "(./main.tex (/usr/share/texlive/texmf-dist/tex/latex/base/ts1cmr.fd)[\\directlua]:1: syntax error near 'is'.\n"
      "l.5 \\directlua{this is bad}\n"
      "                         \n"
      "[1{/var/lib/texmf/fonts/map/pdftex/updmap/pdftex.map}] (./main.aux))\n");
  ASSERT_EQ(terminal.state->issues.size(), 1u);
  EXPECT_EQ(terminal.state->issues[0]->file(), hxc::String("main.tex"));
  EXPECT_EQ(terminal.state->issues[0]->texLineNumber(), 5);
  // The path in braces inside the page mark opens no file. main.aux opens and closes, and the last
  // ")" closes main.tex.
  EXPECT_TRUE(terminal.state->fileStack.empty());
}

TEST(LatexLogParser, IssuesInTeXTreeFilesGoToTheInnermostProjectFile) {
  auto parsed = parserTestParse(
      "(./main.tex (/usr/share/texlive/texmf-dist/tex/latex/xcolor/xcolor.sty\n"
      "! LaTeX Error: Unknown option `bad' for package `xcolor'.\n"
      "\n"
      "See the LaTeX manual or LaTeX Companion for explanation.\n"
      "Type  H <return>  for immediate help.\n"
      " ...                                              \n"
      "                                                  \n"
      "l.300 \\ProcessOptions\\relax\n");
  ASSERT_EQ(parsed.state->issues.size(), 1u);
  EXPECT_EQ(parsed.state->issues[0]->file(), hxc::String("main.tex"));
  // "l.300" is six lines below the error, so it is within reach, but it counts lines of
  // xcolor.sty. Once the issue has been moved to main.tex that number would point to a wrong
  // place, so the line stays at -1.
  EXPECT_EQ(parsed.state->issues[0]->texLineNumber(), -1);
}

TEST(LatexLogParser, OurEnginesBareNamesAreTheProjectsOnlyWhenItHasThem) {
  test::ScratchFolder folder;
  // Only the presence of these files matters here, not their contents. size10.clo is left out on
  // purpose, so it counts as a file from outside the project.
  test::writeFile(folder.path("main.tex"), "x");
  test::writeFile(folder.path("my dir/chap (1).tex"), "x");
  test::writeFile(folder.path("my dir/inner.tex"), "x");
  LatexLogParser parser;
  parser.logText = "(main.tex (size10.clo\n! Undefined control sequence.\nl.2 \\x\n)\n"
                   " (my dir/chap (1).tex (my dir/inner.tex\n! Undefined control sequence.\nl.2 \\y\n";
  parser.projectDirectory = hxc::String(folder.root());
  parser.state = std::make_shared<LatexLogParserState>();
  parser.parse();
  ASSERT_EQ(parser.state->issues.size(), 2u);
  EXPECT_EQ(parser.state->issues[0]->file(), hxc::String("main.tex"));
  EXPECT_EQ(parser.state->issues[0]->texLineNumber(), -1);
  EXPECT_EQ(parser.state->issues[1]->file(), hxc::String("my dir/inner.tex"));
  EXPECT_EQ(parser.state->issues[1]->texLineNumber(), 2);
  EXPECT_EQ(parser.state->fileStack,
            (std::vector<hxc::String>{"main.tex", "my dir/chap (1).tex", "my dir/inner.tex"}));
}

TEST(LatexLogParser, Latin1LogsDecodeByteForByte) {
  // The byte e9 followed by a backslash is not valid UTF-8, which is what makes the decoder read
  // the log as Latin-1.
  std::string bytes = "(./main.tex\n! Undefined control sequence.\nl.4 caf\xe9\\foo\n";
  std::vector<uint8_t> lengths;
  auto text = LatexLogParser::decodeLogBytes(bytes.data(), bytes.size(), &lengths);
  EXPECT_EQ(lengths.size(), text.length());
  EXPECT_GE(text.findSubstring(hxc::String("caf\u00e9")), 0);
  LatexLogParser parser;
  parser.logText = text;
  // The é is one byte in this log but two in UTF-8; without the lengths an offset into the log
  // could not be told from the decoded text.
  parser.codepointByteLengths = lengths;
  parser.state = std::make_shared<LatexLogParserState>();
  parser.state->safeInit();
  parser.parse();
  EXPECT_EQ(parser.state->byteOffset, bytes.size() - 1); // the final line feed is not counted
  ASSERT_EQ(parser.state->issues.size(), 1u);
  EXPECT_EQ(parser.state->issues[0]->text(), hxc::String("Undefined control sequence. (caf\u00e9\\foo ...)"));
  // Valid UTF-8 stays as it is.
  std::string utf8 = "caf\xc3\xa9";
  EXPECT_EQ(LatexLogParser::decodeLogBytes(utf8.data(), utf8.size()), hxc::String("caf\u00e9"));
}

TEST(LatexLogParser, ResumingFromAKeptStateEqualsAWholeParse) {
  std::string log;
  // Each round writes five lines, with an error and a warning, and closes main.tex again, so the
  // stack is empty between rounds.
  for (int i = 0; i < 60; ++i) {
    log += "(./main.tex\n! Undefined control sequence.\nl." + std::to_string(i) + " \\foo\n";
    log += "LaTeX Warning: Citation `a' on page 1 undefined on input line " + std::to_string(i) + ".\n)\n";
  }
  auto whole = parserTestParse(log);
  // A request inside the line with index 40 keeps the state before that line.
  uint64_t offset = 0;
  // Steps over 40 line feeds, that is eight rounds, and ends at the first byte of the ninth
  // "(./main.tex".
  for (int line = 0; line < 40; ++line) {
    offset = log.find('\n', offset) + 1;
  }
  // The request points three bytes into that line, and the prefix ends 20 bytes after its start.
  // The line takes 12 bytes with its line feed, so it is complete in the prefix and the cut falls
  // in the line after it.
  auto first = parserTestParse(log.substr(0, offset + 20), {{offset + 3, 7}});
  ASSERT_EQ(first.saved.count(7), 1u);
  EXPECT_EQ(first.saved[7]->lineIndex, 40);
  EXPECT_EQ(first.saved[7]->byteOffset, offset);
  // The whole log is passed again, not the rest of it: the kept state holds the position to go on
  // from, and the issues found before it.
  auto resumed = parserTestParse(log, {}, first.saved[7]);
  ASSERT_EQ(resumed.state->issues.size(), whole.state->issues.size());
  for (size_t i = 0; i < whole.state->issues.size(); ++i) {
    EXPECT_TRUE(*resumed.state->issues[i] == *whole.state->issues[i]) << i;
    // Compared apart from ==. The numbers agree only if a resumed parse goes on counting from the
    // kept line index instead of from zero.
    EXPECT_EQ(resumed.state->issues[i]->logLineNumber(), whole.state->issues[i]->logLineNumber());
  }
  EXPECT_EQ(resumed.state->fileStack, whole.state->fileStack);
  EXPECT_EQ(resumed.state->byteOffset, whole.state->byteOffset);
  // A request beyond the text stays unserved.
  LatexLogParser parser;
  // Four bytes never reach offset 100, so the request must still be in the map after the parse.
  parser.logText = "abc\n";
  parser.state = std::make_shared<LatexLogParserState>();
  parser.snapshotRequests = {{100, 1}};
  parser.parse();
  EXPECT_EQ(parser.snapshotRequests.size(), 1u);
}

// No time is measured: a rule that backtracks without bound would show as a test that hangs, and
// deep recursion as a crash.
TEST(LatexLogParser, AdversarialLinesStayCheap) {
  // Long lines of every shape the rules look at; the patterns must neither crash nor run away.
  std::string shapes[] = {std::string(100000, '('), std::string(100000, ')'), "! " + std::string(100000, ':'),
                          std::string(50000, 'a') + ": " + std::string(50000, 'b'),
                          "Overfull \\hbox (" + std::string(100000, '1'),
                          "Warning: " + std::string(100000, ' ') + "on input line",
                          "No file " + std::string(100000, '.'), "(./a" + std::string(100000, '('),
                          [] {
                            // 10,000 copies of a ten-character piece, each with one parenthesis
                            // that opens a file and one that does not, and none of them closed.
                            std::string line;
                            while (line.size() < 100000) {
                              line += "((./a.tex ";
                            }
                            return line;
                          }(),
                          [] {
                            // Names with a space and a short extension, so that the end of each
                            // name has to be searched for again and again.
                            std::string line;
                            while (line.size() < 100000) {
                              line += "(a b.c ";
                            }
                            return line;
                          }()};
  for (auto const& line : shapes) {
    auto parsed = parserTestParse(line + "\n");
    // The line must be consumed whole and counted once; the line feed at the end does not begin a
    // second line.
    EXPECT_EQ(parsed.state->lineIndex, 1);
  }
}

} // namespace
} // namespace zd
