// Included files in the LaTeX parser: include commands ask the projects for include scopes (the
// approver may refuse them), the files nobody finds are recorded as missing once per place and
// name, and the dependency comment asks the same way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/documents/DocumentLinks.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/LatexParser.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScopes.h"

namespace zd {
namespace {

class LatexIncludesSubfile : public DocumentSubfileLink {
public:
  [[nodiscard]] int32_t type() const override { return 0; }
};

// Resolves the names it is given (each to a plain scope on the request's location), records every
// request, and refuses the subfiles it is told to.
struct LatexIncludesProject {
  std::vector<std::string> known;
  std::vector<std::string> refused;
  std::vector<Parser::IncludeRequest> requests;
  std::vector<std::shared_ptr<LatexIncludesSubfile>> refusedSubfiles;

  Parser::ResolvedInclude resolve(Parser::IncludeRequest const& request) {
    requests.push_back(request);
    std::string const name = request.path.getStdString();
    Parser::ResolvedInclude resolved;
    for (auto const* list : {&known, &refused}) {
      if (std::find(list->begin(), list->end(), name) != list->end()) {
        resolved.scope = std::make_shared<ParserScope>();
        resolved.scope->safeInit(request.location);
        auto subfile = std::make_shared<LatexIncludesSubfile>();
        if (list == &refused) {
          refusedSubfiles.push_back(subfile);
        }
        resolved.subfile = subfile;
      }
    }
    return resolved;
  }
};

struct LatexIncludesRun {
  std::shared_ptr<DocumentModel> model;
  std::shared_ptr<LatexParser> parser;
  std::shared_ptr<ParserScope> root;
  std::vector<MissingParserFile> missing;
};

LatexIncludesRun latexIncludesParse(std::string const& text, LatexIncludesProject* project,
                                    std::vector<hxc::Range> const& carets = {}) {
  LatexIncludesRun run;
  run.model = std::make_shared<DocumentModelLatex>();
  run.model->safeInit();
  run.model->setContents(hxc::String(text));
  run.parser = std::make_shared<LatexParser>();
  run.parser->safeInit(run.model, false);
  run.parser->setTolerant(true);
  if (project) {
    run.parser->setIncludeResolver([project](Parser::IncludeRequest const& request) { return project->resolve(request); });
    run.parser->setSubfileApprover([project](std::shared_ptr<DocumentSubfileLink> const& subfile) {
      for (auto const& refused : project->refusedSubfiles) {
        if (refused == subfile) {
          return false;
        }
      }
      return true;
    });
  }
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
  };
  for (auto const& c : cases) {
    auto const run = latexIncludesParse(c.text, nullptr);
    EXPECT_EQ(latexIncludesMissingText(run), c.missing) << c.text;
  }
  auto const parameter = latexIncludesParse("\\input{#1}", nullptr);
  ASSERT_EQ(parameter.root->subscopes().size(), 1u);
  auto command = std::dynamic_pointer_cast<ParserCommand>(parameter.root->subscopes()[0]);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->command(), "input");
}

TEST(LatexIncludes, AnIncludeBeingTypedAtTheCaretIsNotMissing) {
  std::string const text = "\\input{chap}\n\\input{other}";
  EXPECT_EQ(latexIncludesMissingText(latexIncludesParse(text, nullptr, {hxc::Range(11, 0)})), "other:0@13+13");
  EXPECT_EQ(latexIncludesMissingText(latexIncludesParse(text, nullptr, {hxc::Range(12, 0)})),
            "chap:0@0+12 other:0@13+13")
      << "a caret just after the command does not count";
}

TEST(LatexIncludes, ProjectsMakeTheIncludeScopesAndTheApproverMayRefuseThem) {
  LatexIncludesProject project;
  project.known = {"a", "b"};
  project.refused = {"self"};
  std::string const text = "\\bibliography{a,b}\\input{self}\\input{gone}";
  auto const run = latexIncludesParse(text, &project);
  EXPECT_EQ(latexIncludesMissingText(run), "gone:0@30+12") << "a refused file was found: it is not missing";
  ASSERT_EQ(run.root->subscopes().size(), 3u);
  auto bibliography = std::dynamic_pointer_cast<ParserCommand>(run.root->subscopes()[0]);
  ASSERT_NE(bibliography, nullptr);
  auto const scopes = bibliography->subscopes();
  ASSERT_EQ(scopes.size(), 2u) << "one include scope per file name";
  for (auto const& scope : scopes) {
    EXPECT_EQ(scope->location()->range(), hxc::Range(0, 18)) << "each on the whole command";
  }
  EXPECT_TRUE(run.root->subscopes()[1]->subscopes().empty()) << "the refused file gets no scope";
  ASSERT_GE(project.requests.size(), 4u);
  EXPECT_EQ(project.requests[0].path, "a");
  EXPECT_EQ(project.requests[0].type, 1);
  EXPECT_EQ(project.requests[3].path, "gone");
  EXPECT_EQ(project.requests[3].type, 0);

  // The results take the missing files (the tree is pruned then).
  auto results = std::make_shared<ParseResults>();
  results->safeInit();
  run.parser->actOnParseResults(results);
  ASSERT_EQ(results->allMissingFiles().size(), 1u);
  EXPECT_EQ(results->allMissingFiles()[0].path, "gone");
}

TEST(LatexIncludes, TheDependencyCommentAsksLikeAnInclude) {
  LatexIncludesProject project;
  project.known = {"data.bib"};
  std::string const text = "% force-zendri-dependency: data.bib\n% Force-Zendri-Dependency: notes.tex\n"
                           "% force-zendri-dependency: $HOME/x.tex\n";
  auto const run = latexIncludesParse(text, &project);
  EXPECT_EQ(latexIncludesMissingText(run), "notes.tex:0@37+9");
  ASSERT_GE(project.requests.size(), 2u);
  EXPECT_EQ(project.requests[0].type, 1) << "the type follows the extension";
  ASSERT_FALSE(run.root->subscopes().empty());
  EXPECT_EQ(run.root->subscopes()[0]->location()->range(), hxc::Range(1, 8));
}

} // namespace
} // namespace zd
