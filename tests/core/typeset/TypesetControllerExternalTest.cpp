// Full runs on TeX Live through the typeset controller, with the configuration the autosensor
// derives from hand-set traits: plain TeX, LaTeX with a bibliography and an index, and the
// sensed engines (fontspec on xelatex, luacode on lualatex, pstricks on latex, dvips, ps2pdf);
// passes that settle at pdflatex's page numbers or stop at five, the index package's indexes, and
// the steps a re-typeset of an unchanged project skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/texdist/TexliveTypesetter.h"
#include "core/typeset/TypesetConfigAutosensor.h"
#include "core/typeset/TypesetRuns.h"
#include "tests/core/typeset/SettlingDocuments.h"
#include "tests/core/typeset/TypesetControllerTestSupport.h"

namespace zd::test {
namespace {

std::string controllerExternalRun(std::string const& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, count);
    }
    pclose(pipe);
  }
  return output;
}

std::string controllerExternalPdfText(std::string const& pdf) {
  return controllerExternalRun("pdftotext -enc UTF-8 '" + pdf + "' -");
}

class TypesetControllerExternal : public ::testing::Test {
protected:
  std::shared_ptr<TypesetJob> typeset(std::string const& rootName, std::string const& source,
                                      std::vector<ETypesetTrait> const& required,
                                      std::function<void(HandSetTypesetTraits&)> const& more = {}) {
    root = folder.path(rootName);
    writeFile(root, source);
    auto settings = controllerTestSettings();
    controller = std::make_shared<TypesetController>();
    TypesetControllerEnvironment environment;
    environment.jobFactory = [](std::shared_ptr<WorkspaceFileSet> const& fileSet,
                                std::shared_ptr<TypesetConfig> const& config) -> std::shared_ptr<TypesetJob> {
      auto job = std::make_shared<LocalTypesetJob>();
      job->safeInit(fileSet, config);
      job->setTypesetter(std::make_shared<TexliveTypesetter>());
      return job;
    };
    EXPECT_EQ(controller->safeInit(settings, delegate, environment), nullptr);
    auto traits = std::make_shared<HandSetTypesetTraits>();
    for (ETypesetTrait trait : required) {
      traits->require(trait);
    }
    if (more) {
      more(*traits);
    }
    auto sensor = controller->typesetConfigAutosensor();
    sensor->setTraits(traits);
    TypesetControllerConfig config;
    config.typesetConfig = sensor->config();
    if (route) {
      route(*config.typesetConfig->params());
    }
    if (!smartTypesetting) {
      auto plain = std::make_shared<TypesetConfig>();
      plain->safeInit();
      EXPECT_EQ(plain->init(config.typesetConfig->params(), false, false), nullptr);
      config.typesetConfig = plain;
    }
    config.fileSet = typesetTestFileSet(workspace, {hxc::String(root)});
    config.workspaceFolder = hxc::String(folder.root());
    controller->setConfiguration(config);
    std::shared_ptr<TypesetJob> finished;
    bool done = false;
    controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](std::shared_ptr<TypesetJob> const& job) {
      finished = job;
      done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }, std::chrono::milliseconds(60000)));
    controller->waitForResultHandling();
    return finished;
  }

  // When set, the route chosen by hand after sensing.
  std::function<void(TypesetParams&)> route;
  bool smartTypesetting = true;
  ScratchFolder folder;
  std::string root;
  std::shared_ptr<ControllerRecordingDelegate> delegate = std::make_shared<ControllerRecordingDelegate>();
  std::shared_ptr<ControllerHashWorkspace> workspace = std::make_shared<ControllerHashWorkspace>();
  std::shared_ptr<TypesetController> controller;
};

TEST_F(TypesetControllerExternal, PlainTeXRunsOnPdftex) {
  auto job = typeset("plain.tex", "Hello from plain \\TeX.\\bye\n", {});
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->configuration()->params()->typesetEngine(), TypesetEnginePdf);
  EXPECT_EQ(job->configuration()->params()->format(), TypesetFormatPlainTex);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  EXPECT_NE(controllerExternalPdfText(folder.path("plain.pdf")).find("Hello from plain"), std::string::npos);
  std::lock_guard<std::mutex> lock(delegate->mutex);
  ASSERT_EQ(delegate->viewerOutputs.size(), 1u);
  EXPECT_EQ(delegate->viewerOutputs[0]->pdfPath(), hxc::String(folder.path("plain.pdf")));
}

TEST_F(TypesetControllerExternal, LatexWithABibliographyAndAnIndexRunsBibtexAndMakeindex) {
  writeFile(folder.path("refs.bib"),
            "@book{knuth, author = {Donald E. Knuth}, title = {The {\\TeX}book}, publisher = {Addison-Wesley},"
            " year = {1984}}\n");
  auto job = typeset("book.tex",
                     "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n\\begin{document}\n"
                     "Knuth\\index{Knuth} wrote~\\cite{knuth}.\n\\bibliographystyle{plain}\n\\bibliography{refs}\n"
                     "\\printindex\n\\end{document}\n",
                     {kTraitLatex}, [](HandSetTypesetTraits& traits) {
                       traits.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
                       traits.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex("")});
                     });
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  std::string const text = controllerExternalPdfText(folder.path("book.pdf"));
  EXPECT_NE(text.find("The TEXbook"), std::string::npos) << text;
  EXPECT_NE(text.find("Knuth, 1"), std::string::npos) << text;
}

// A named imakeidx index (\makeindex[name=aa]) is written to aa.idx, in the intermediate
// folder: makeindex was run on "<job>-aa.idx" instead ("Input index file ... not found"), the
// index was missing and the run still completed. Both indexes now have their pages, as with
// pdflatex and makeindex run by hand.
TEST_F(TypesetControllerExternal, NamedImakeidxIndexesHaveTheirPages) {
  std::string const source = "\\documentclass{article}\n\\usepackage{imakeidx}\n\\makeindex\n"
                             "\\makeindex[name=aa,title={Authors}]\n\\begin{document}\n"
                             "Knuth\\index[aa]{Knuth} wrote on fonts\\index{fonts}.\n\\newpage\n"
                             "Lamport\\index[aa]{Lamport} wrote on macros\\index{macros}.\n"
                             "\\printindex\n\\printindex[aa]\n\\end{document}\n";
  route = [](TypesetParams& params) {
    params.setTypesetEngine(TypesetEnginePdf);
    params.setIndexingEngine(IndexingEngineMakeindex);
    params.setHiddenDirectory(true);
  };
  auto job = typeset("named.tex", source, {kTraitLatex}, [](HandSetTypesetTraits& traits) {
    // What the parse of the document gives (\makeindex[name=aa], \index[aa], \printindex[aa]).
    traits.setIndexerRuns(
        {IndexerRun::makeindexBasedIndexForSubindex(""), IndexerRun::makeindexBasedIndexForSubindex("aa")});
  });
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  std::string const reference = folder.path("reference");
  std::filesystem::create_directories(reference);
  writeFile(reference + "/named.tex", source);
  (void)controllerExternalRun("cd '" + reference +
                              "' && pdflatex -no-shell-escape -interaction=nonstopmode named.tex && makeindex named && "
                              "makeindex aa && pdflatex -no-shell-escape -interaction=nonstopmode named.tex");
  std::string const expected = controllerExternalPdfText(reference + "/named.pdf");
  ASSERT_NE(expected.find("Authors"), std::string::npos) << expected;
  ASSERT_NE(expected.find("Lamport, 2"), std::string::npos) << expected;
  EXPECT_EQ(controllerExternalPdfText(folder.path("named.pdf")), expected);
  for (auto const& issue : job->result()->log()->allIssues()) {
    EXPECT_LT(issue->text().findSubstring("not found"), 0) << issue->text();
  }
}

// A makeindex run that failed (here: a style file that is not there) said nothing in the issue
// list; it is now an error naming the step and how it ended.
TEST_F(TypesetControllerExternal, AFailedIndexStepIsAnIssue) {
  route = [](TypesetParams& params) {
    params.setTypesetEngine(TypesetEnginePdf);
    params.setIndexingEngine(IndexingEngineMakeindex);
  };
  auto job = typeset("styled.tex",
                     "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n\\begin{document}\n"
                     "Knuth\\index{Knuth}.\n\\printindex\n\\end{document}\n",
                     {kTraitLatex}, [](HandSetTypesetTraits& traits) {
                       auto run = std::make_shared<IndexerRun>();
                       run->safeInit("index", "ilg", "idx", "ind", "zdnosuchstyle.ist", "");
                       traits.setIndexerRuns({run});
                     });
  ASSERT_NE(job, nullptr);
  bool reported = false;
  for (auto const& issue : job->result()->log()->errors()) {
    reported = reported || (issue->text().findSubstring("makeindex(idx/ind/word ordering) ended with status 1") >= 0);
  }
  std::string logs;
  for (auto const& record : job->result()->log()->plainLog()) {
    logs += record.fullText().getStdString() + "\n--\n";
  }
  EXPECT_TRUE(reported) << logs;
}

// dvips carries on without a figure it could not find, and says so only on its standard error:
// the figure is now an error of the run, where LaTeX had only warned.
TEST_F(TypesetControllerExternal, AFigureDvipsCouldNotFindIsAnIssue) {
  route = [](TypesetParams& params) { params.setTypesetEngine(TypesetEngineDviPsPdf); };
  auto job = typeset("figure.tex",
                     "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\nText.\n"
                     "\\includegraphics[bb=0 0 100 100]{missingfig.eps}\n\\end{document}\n",
                     {kTraitLatex, kTraitPostScript});
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->configuration()->params()->typesetEngine(), TypesetEngineDviPsPdf);
  std::vector<std::string> errors;
  for (auto const& issue : job->result()->log()->errors()) {
    errors.push_back(issue->text().getStdString());
  }
  EXPECT_NE(std::find(errors.begin(), errors.end(), "dvips: Could not find figure file missingfig.eps"), errors.end())
      << ::testing::PrintToString(errors);
}

std::string controllerExternalManagerLines(std::shared_ptr<TypesetJob> const& job) {
  std::string lines;
  for (auto const& record : job->result()->log()->plainLog()) {
    if (record.title == hxc::String("Typeset Manager")) {
      lines += record.fullText().getStdString();
    }
  }
  return lines;
}

// The chain's two pdflatex passes left a contents list two pages long, and every page number
// behind it, one pass behind pdflatex's settled result ("2" for "3"). The run goes on to the
// third pass pdflatex needs, with smart typesetting on or off, and stops at five passes with an
// issue when the passes never settle.
TEST_F(TypesetControllerExternal, ThePassesSettleAtPdflatexsPageNumbersOrStopAtFive) {
  route = [](TypesetParams& params) { params.setTypesetEngine(TypesetEnginePdf); };
  std::string const reference = folder.path("reference");
  writeFile(reference + "/contents.tex", settlingContentsDocument());
  (void)controllerExternalRun("cd '" + reference + "' && " + settlingPdflatexCommand("contents"));
  std::string const expected = controllerExternalPdfText(reference + "/contents.pdf");
  ASSERT_NE(expected.find("Contents\n1 Section 1\n\n3\n"), std::string::npos) << expected;
  for (bool const smart : {true, false}) {
    SCOPED_TRACE(smart ? "smart typesetting on" : "smart typesetting off");
    smartTypesetting = smart;
    std::filesystem::remove_all(folder.path(".zendritmp"));
    auto job = typeset("contents.tex", settlingContentsDocument(), {kTraitLatex});
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
    EXPECT_EQ(controllerExternalPdfText(folder.path("contents.pdf")), expected);
    EXPECT_NE(controllerExternalManagerLines(job).find("Typesetting settled after 3 engine passes."), std::string::npos)
        << controllerExternalManagerLines(job);
  }
  smartTypesetting = true;
  auto job = typeset("moving.tex", settlingMovingLabelDocument(), {kTraitLatex});
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  bool listed = false;
  for (auto const& issue : job->result()->log()->allIssues()) {
    listed = listed || issue->text().hasPrefix("Typesetting did not settle in 5 engine passes");
  }
  EXPECT_TRUE(listed);
}

// A project whose run reads a file of its own folder that is not one of its documents (a package
// of its own here; an image alike) typeset every step again when nothing had changed: smart
// typesetting counted that input as changed because the clean run stored no hash for it. The run
// after a clean one now skips every step, and an edit of that input runs them again.
TEST_F(TypesetControllerExternal, AnUnchangedProjectWithAnInputOfItsOwnSkipsItsSteps) {
  route = [](TypesetParams& params) { params.setTypesetEngine(TypesetEnginePdf); };
  writeFile(folder.path("mine.sty"), "\\newcommand{\\mine}{Mine}\n");
  std::string const source =
      "\\documentclass{article}\n\\usepackage{mine}\n\\begin{document}\n\\mine{} text.\n\\end{document}\n";
  auto statuses = [](std::shared_ptr<TypesetJob> const& job) {
    std::vector<TypesetOperationOutcomeStatus> result;
    if (auto local = std::dynamic_pointer_cast<LocalTypesetJob>(job)) {
      for (auto const& step : local->operations()) {
        result.push_back(step->outcome()->status());
      }
    }
    return result;
  };
  auto first = typeset("own.tex", source, {kTraitLatex});
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->status(), TypesetJobStatusCompleted);
  ASSERT_TRUE(first->result()->log()->allIssues().empty());
  ASSERT_TRUE(runMainLoopUntil([&] { return workspace->updateCount() > 0; }, std::chrono::milliseconds(10000)));

  auto again = typeset("own.tex", source, {kTraitLatex});
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->status(), TypesetJobStatusCompleted);
  auto const skipped = statuses(again);
  ASSERT_FALSE(skipped.empty());
  for (auto const status : skipped) {
    EXPECT_EQ(status, TypesetOperationOutcomeStatusUnnecessary) << controllerExternalManagerLines(again);
  }

  writeFile(folder.path("mine.sty"), "\\newcommand{\\mine}{Ours}\n");
  auto edited = typeset("own.tex", source, {kTraitLatex});
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->status(), TypesetJobStatusCompleted);
  auto const ran = statuses(edited);
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.front(), TypesetOperationOutcomeStatusSucceeded);
  EXPECT_NE(controllerExternalPdfText(folder.path("own.pdf")).find("Ours text."), std::string::npos);
}

// The index package's indexes were no longer made: the name index was looked for as aut.idx or
// <job>-aut.idx while the package writes <job>.adx, and its main index ("\indexentry {...}",
// with a blank) was taken for splitidx's combined file. Both print as with pdflatex and
// makeindex -o <job>.and <job>.adx.
TEST_F(TypesetControllerExternal, TheIndexPackagesIndexesMatchPdflatexWithMakeindex) {
  if (controllerExternalRun("kpsewhich index.sty").empty()) {
    GTEST_SKIP() << "the index package is not installed (Debian package texlive-latex-extra)";
  }
  route = [](TypesetParams& params) {
    params.setTypesetEngine(TypesetEnginePdf);
    params.setIndexingEngine(IndexingEngineMakeindex);
    params.setHiddenDirectory(true);
  };
  auto job = typeset("names.tex", settlingIndexPackageDocument(), {kTraitLatex}, [](HandSetTypesetTraits& traits) {
    // What the parse of the document gives (\makeindex, \newindex{aut}{adx}{and}{...}).
    traits.setIndexerRuns(
        {IndexerRun::makeindexBasedIndexForSubindex(""), IndexerRun::ownFilesIndexForSubindex("aut", "adx", "and")});
  });
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
  std::string const reference = folder.path("reference");
  writeFile(reference + "/names.tex", settlingIndexPackageDocument());
  (void)controllerExternalRun("cd '" + reference + "' && " + settlingIndexPackageCommands("names"));
  std::string const expected = controllerExternalPdfText(reference + "/names.pdf");
  ASSERT_NE(expected.find("Name Index"), std::string::npos) << expected;
  EXPECT_EQ(controllerExternalPdfText(folder.path("names.pdf")), expected);
  EXPECT_TRUE(std::filesystem::exists(folder.path(".zendritmp/names.and")));
}

// The sensed engine compiles the document that asked for it.
struct ExternalSensedCase {
  char const* name;
  char const* source;
  ETypesetTrait trait;
  TypesetEngine engine;
  char const* text;
};

class TypesetControllerExternalSensed : public TypesetControllerExternal,
                                        public ::testing::WithParamInterface<ExternalSensedCase> {};

TEST_P(TypesetControllerExternalSensed, CompilesOnTheSensedEngine) {
  auto const& c = GetParam();
  if (std::string(c.name) == "pstricks" && controllerExternalRun("kpsewhich pstricks.sty").empty()) {
    GTEST_SKIP() << "PSTricks is not installed (Debian package texlive-pstricks)";
  }
  auto job = typeset("doc.tex", c.source, {kTraitLatex, c.trait});
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->configuration()->params()->typesetEngine(), c.engine);
  EXPECT_EQ(job->status(), TypesetJobStatusCompleted) << job->statusDescription();
  EXPECT_NE(controllerExternalPdfText(folder.path("doc.pdf")).find(c.text), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, TypesetControllerExternalSensed,
    ::testing::Values(
        ExternalSensedCase{"fontspec",
                           "\\documentclass{article}\\usepackage{fontspec}\\begin{document}Grüße aus fontspec\\end{document}\n",
                           kTraitUnicodeEngine, TypesetEngineXe, "Grüße aus fontspec"},
        ExternalSensedCase{"luacode",
                           "\\documentclass{article}\\usepackage{luacode}\\begin{document}"
                           "\n\\begin{luacode}\ntex.print(\"Computed in Lua\")\n\\end{luacode}\n\\end{document}\n",
                           kTraitLuaTeX, TypesetEngineLua, "Computed in Lua"},
        ExternalSensedCase{"pstricks",
                           "\\documentclass{article}\\usepackage{pstricks}\\begin{document}Drawn with PSTricks "
                           "\\begin{pspicture}(2,1)\\psline(0,0)(2,1)\\end{pspicture}\\end{document}\n",
                           kTraitPostScript, TypesetEngineDviPsPdf, "Drawn with PSTricks"}),
    [](::testing::TestParamInfo<ExternalSensedCase> const& info) { return std::string(info.param.name); });

} // namespace
} // namespace zd::test
