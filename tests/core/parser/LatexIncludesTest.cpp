// Included files in the LaTeX parser that no project finds: recorded as missing once per place and
// name, only where the user would want to hear of them, also for the dependency comment. (The
// include scopes that projects make are shown end to end in SubfileProjectTest.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/LatexParser.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScopes.h"

namespace zd {
namespace {

struct LatexIncludesRun {
  std::shared_ptr<DocumentModel> model;
  std::shared_ptr<LatexParser> parser;
  std::shared_ptr<ParserScope> root;
  std::vector<MissingParserFile> missing;
};

LatexIncludesRun latexIncludesParse(std::string const& text, std::vector<hxc::Range> const& carets = {}) {
  LatexIncludesRun run;
  run.model = std::make_shared<DocumentModelLatex>();
  run.model->safeInit();
  run.model->setContents(hxc::String(text));
  run.parser = std::make_shared<LatexParser>();
  run.parser->safeInit(run.model, false);
  run.parser->setTolerant(true);
  for (hxc::Range const& caret : carets) {
    run.parser->avoidFileInclusionFromRange(caret);
  }
  run.root = run.parser->parseResult();
  run.missing = run.parser->missingFiles();
  return run;
}

std::string latexIncludesMissingText(LatexIncludesRun const& run) {
  std::string text;
  for (auto const& file : run.missing) {
    hxc::Range const range = file.location->range();
    text += (text.empty() ? "" : " ") + file.path.getStdString() + ":" + std::to_string(file.includeFileType) + "@" +
            std::to_string(range.location) + "+" + std::to_string(range.length);
  }
  return text;
}

TEST(LatexIncludes, FilesNobodyFindsAreRecordedWhenTheUserWouldWantToKnow) {
  struct Case {
    char const* text;
    char const* missing;
  } const cases[] = {
      {"\\input{chapter}", "chapter:0@0+15"},
      {"a \\include{partone}", "partone:0@2+17"},
      {"\\bibliography{refs,more}", "refs:1@0+24 more:1@0+24"},
      // Pictures, packages and classes are the distribution's business, not the user's.
      {"\\includegraphics{pic}\\usepackage{foo}\\documentclass{article}", ""},
      // A macro parameter or a command names no file, yet the include command is read.
      {"\\input{#1}", ""},
      {"\\input{\\jobname.x}", ""},
      {"\\input{a$b}\\input{x@y}", ""},
      // Backtracking reads an include inside an unclosed environment twice: one record.
      {"\\begin{x}\\input{inner}", "inner:0@9+13"},
      // Only the reading that stands counts: the maths that would have held this include never
      // closes, so the parse stops at its dollar sign and never reads the include.
      {"$ a \\input{gone}", ""},
  };
  for (auto const& c : cases) {
    auto const run = latexIncludesParse(c.text);
    EXPECT_EQ(latexIncludesMissingText(run), c.missing) << c.text;
  }
  auto const parameter = latexIncludesParse("\\input{#1}");
  ASSERT_EQ(parameter.root->subscopes().size(), 1u);
  auto command = std::dynamic_pointer_cast<ParserCommand>(parameter.root->subscopes()[0]);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->command(), "input");
}

// The TeX Live guide's "\path|\|ls -1LAR ./ >ls-R": the path ends at the bar after the
// backslash. Read up to the next bar instead, it swallowed the include commands up to the first
// bar anywhere further down (past the example's \input in the guide).
TEST(LatexIncludes, AnIncludeAfterAPathEndingInABackslashBarIsRead) {
  auto const run = latexIncludesParse("\\path|\\|ls -1LAR ./ >ls-R\n\\input{gone}\na | b\n");
  EXPECT_EQ(latexIncludesMissingText(run), "gone:0@26+12");
  EXPECT_TRUE(run.parser->completeParse());
}

TEST(LatexIncludes, AnIncludeBeingTypedAtTheCaretIsNotMissing) {
  std::string const text = "\\input{chap}\n\\input{other}";
  EXPECT_EQ(latexIncludesMissingText(latexIncludesParse(text, {hxc::Range(11, 0)})), "other:0@13+13");
  EXPECT_EQ(latexIncludesMissingText(latexIncludesParse(text, {hxc::Range(12, 0)})),
            "chap:0@0+12 other:0@13+13")
      << "a caret just after the command does not count";
}

TEST(LatexIncludes, TheDependencyCommentAsksLikeAnInclude) {
  std::string const text = "% force-zendri-dependency: data.bib\n% Force-Zendri-Dependency: notes.tex\n"
                           "% force-zendri-dependency: $HOME/x.tex\n% force-zendri-dependency: pic.png\n";
  auto const run = latexIncludesParse(text);
  // The type follows the extension; the location starts after the percent sign, as long as the
  // name.
  EXPECT_EQ(latexIncludesMissingText(run), "data.bib:1@1+8 notes.tex:0@37+9");
}

// The results take the parse's missing files.
TEST(LatexIncludes, TheResultsListTheMissingFiles) {
  auto const run = latexIncludesParse("\\input{gone}");
  auto results = std::make_shared<ParseResults>();
  results->safeInit();
  run.parser->actOnParseResults(results);
  ASSERT_EQ(results->allMissingFiles().size(), 1u);
  EXPECT_EQ(results->allMissingFiles()[0].path, "gone");
}

} // namespace
} // namespace zd
