// End-to-end runs of Debian's TeX Live through local typesetting jobs on temporary projects:
// the engines, the DVI routes, BibTeX and makeindex with and without the hidden intermediate
// folder (the result's text, read by pdftotext, holds the bibliography and the index), a root
// whose name starts with "-", what a run writes in the project's folder with intermediate files
// shown (through an overlay, and where none can be mounted), a run bubblewrap stopped (set up
// again where a hidden file went under its plan), a failing build script, a cancelled endless run, a woven R document and a ConTeXt
// document.
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/platform/UserDefaults.h"
#include "common/platform/ZDTask.h"
#include "core/texdist/ConverterOperations.h"
#include "core/texdist/ScriptOperations.h"
#include "core/texdist/SystemTask.h"
#include "core/texdist/TexFamilyOperation.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/texdist/TexRunResults.h"
#include "core/texdist/TexSandbox.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetResult.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/texdist/TexdistJobSupport.h"
#include "tests/core/texdist/TexdistTestSupport.h"

namespace {

using hxc::String;

bool endToEndHasTools(std::vector<char const*> const& tools) {
  for (char const* tool : tools) {
    if (!std::filesystem::exists(std::string("/usr/bin/") + tool)) {
      return false;
    }
  }
  return zd::TexliveDistributionManager::defaultManager()->activeDistribution() != nullptr;
}

std::string endToEndPdfText(std::string const& pdf) {
  zd::SystemTask task;
  task.safeInit();
  task.executablePath = String("/usr/bin/pdftotext");
  task.arguments = {String("-q"), String(pdf), String("-")};
  if (task.execute() || task.exitStatus != 0) {
    return std::string();
  }
  return task.output.getStdString();
}

// A document with a citation and an index entry, its database beside it.
void writeEndToEndProject(zd::test::ScratchFolder const& project, std::string const& rootName) {
  zd::test::writeFile(project.path(rootName),
                      "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n\\begin{document}\n"
                      "Zebras graze\\index{zebra} as Knuth wrote~\\cite{knuth}.\n"
                      "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\printindex\n\\end{document}\n");
  zd::test::writeFile(project.path("refs.bib"),
                      "@book{knuth, author={Donald E. Knuth}, title={The {\\TeX}book}, year={1984},\n"
                      "  publisher={Addison-Wesley}}\n");
}

struct EndToEndOutcome {
  std::shared_ptr<zd::LocalTypesetJob> job;
  bool finished = false;
  std::string log;
};

EndToEndOutcome runEndToEndJob(std::string const& root, std::function<void(zd::TypesetParams&)> const& edit,
                               String const& consentedBuildScriptHash = String(),
                               std::vector<std::string> const& otherDocuments = {}) {
  EndToEndOutcome outcome;
  std::vector<std::string> documents{root};
  documents.insert(documents.end(), otherDocuments.begin(), otherDocuments.end());
  outcome.job = zd::test::texdistJob(documents, edit);
  outcome.job->setConsentedBuildScriptHash(consentedBuildScriptHash);
  zd::test::TexdistJobRun run(outcome.job);
  outcome.finished = run.wait();
  outcome.log = zd::test::texdistJobLog(outcome.job);
  return outcome;
}

void expectAllStepsSucceeded(EndToEndOutcome const& outcome) {
  ASSERT_TRUE(outcome.finished) << outcome.log;
  EXPECT_EQ(outcome.job->status(), zd::TypesetJobStatusCompleted) << outcome.log;
  for (auto const& step : outcome.job->operations()) {
    auto const status = step->outcome()->status();
    EXPECT_TRUE(status == zd::TypesetOperationOutcomeStatusSucceeded || status == zd::TypesetOperationOutcomeStatusUnnecessary)
        << step->summary() << "\n" << outcome.log;
  }
}

class TexdistEndToEndEngines : public ::testing::TestWithParam<std::pair<zd::TypesetEngine, char const*>> {};

// The bubblewrap the route starts, replaced by a stand-in for one test and given back when the
// test ends, however it ends (a failed assertion included).
class SandboxProgramStandIn {
public:
  SandboxProgramStandIn() {
    if (char const* const program = std::getenv(zd::TexSandbox::kProgramVariable)) {
      _kept = program;
    }
  }
  ~SandboxProgramStandIn() { restore(); }
  SandboxProgramStandIn(SandboxProgramStandIn const&) = delete;
  SandboxProgramStandIn& operator=(SandboxProgramStandIn const&) = delete;

  void use(std::string const& program) { ::setenv(zd::TexSandbox::kProgramVariable, program.c_str(), 1); }
  void restore() {
    if (_kept) {
      ::setenv(zd::TexSandbox::kProgramVariable, _kept->c_str(), 1);
    } else {
      ::unsetenv(zd::TexSandbox::kProgramVariable);
    }
  }

private:
  std::optional<std::string> _kept;
};

TEST_P(TexdistEndToEndEngines, TypesetsToPdf) {
  auto const [engine, tool] = GetParam();
  if (!endToEndHasTools({tool, "pdftotext"})) {
    GTEST_SKIP() << tool << " missing";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("paper.tex"),
                      "\\documentclass{article}\n\\begin{document}\nHello from the engine.\n\\end{document}\n");
  auto const outcome = runEndToEndJob(project.path("paper.tex"), [engine = engine](zd::TypesetParams& p) {
    p.setTypesetEngine(engine);
    p.setHiddenDirectory(true);
  });
  expectAllStepsSucceeded(outcome);
  EXPECT_NE(endToEndPdfText(project.path("paper.pdf")).find("Hello from the engine."), std::string::npos) << outcome.log;
}

INSTANTIATE_TEST_SUITE_P(Engines, TexdistEndToEndEngines,
                         ::testing::Values(std::make_pair(zd::TypesetEnginePdf, "pdflatex"),
                                           std::make_pair(zd::TypesetEngineLua, "lualatex"),
                                           std::make_pair(zd::TypesetEngineXe, "xelatex")));

TEST(TexdistEndToEnd, LatexThenDvipsThenPs2pdfInTheHiddenFolder) {
  if (!endToEndHasTools({"latex", "dvips", "ps2pdf", "pdftotext"})) {
    GTEST_SKIP() << "DVI tools missing";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("paper.tex"), "\\documentclass{article}\n\\begin{document}\nVia PostScript.\n\\end{document}\n");
  auto const outcome = runEndToEndJob(project.path("paper.tex"), [](zd::TypesetParams& p) {
    p.setTypesetEngine(zd::TypesetEngineDviPsPdf);
    p.setHiddenDirectory(true);
  });
  expectAllStepsSucceeded(outcome);
  EXPECT_NE(endToEndPdfText(project.path("paper.pdf")).find("Via PostScript."), std::string::npos) << outcome.log;
}

TEST(TexdistEndToEnd, LatexThenDvipdfmx) {
  if (!endToEndHasTools({"latex", "dvipdfmx", "pdftotext"})) {
    GTEST_SKIP() << "DVI tools missing";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("paper.tex"), "\\documentclass{article}\n\\begin{document}\nVia dvipdfmx.\n\\end{document}\n");
  auto const job = zd::test::texdistJob({project.path("paper.tex")},
                                        [](zd::TypesetParams& p) { p.setTypesetEngine(zd::TypesetEngineDviPdfm); });
  auto const latex = std::make_shared<zd::LatexOperation>();
  latex->safeInit(job);
  latex->main();
  auto const dvipdfmx = std::make_shared<zd::DviPdfmxOperation>();
  dvipdfmx->safeInit(job);
  dvipdfmx->main();
  std::string const log = latex->outcome()->plainLog().fullText().getStdString() +
                          dvipdfmx->outcome()->plainLog().fullText().getStdString();
  EXPECT_EQ(latex->outcome()->status(), zd::TypesetOperationOutcomeStatusSucceeded) << log;
  EXPECT_EQ(dvipdfmx->outcome()->status(), zd::TypesetOperationOutcomeStatusSucceeded) << log;
  EXPECT_NE(endToEndPdfText(project.path("paper.pdf")).find("Via dvipdfmx."), std::string::npos) << log;
}

// Guards against bibtex and makeindex refusing to write into ".zendritmp" (and the run counting
// that as success): the result holds the reference and the index, with no "[?]".
class TexdistEndToEndBibliographyAndIndex : public ::testing::TestWithParam<bool> {};

TEST_P(TexdistEndToEndBibliographyAndIndex, ResultHoldsBibliographyAndIndex) {
  if (!endToEndHasTools({"pdflatex", "bibtex", "makeindex", "pdftotext"})) {
    GTEST_SKIP() << "tools missing";
  }
  bool const hidden = GetParam();
  zd::test::ScratchFolder project;
  writeEndToEndProject(project, "thesis.tex");
  auto const outcome = runEndToEndJob(project.path("thesis.tex"), [hidden](zd::TypesetParams& p) {
    p.setTypesetEngine(zd::TypesetEnginePdf);
    p.setHiddenDirectory(hidden);
    p.setBibliographyEngine(zd::BibliographyEngineBibtex);
    p.setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
    p.setIndexingEngine(zd::IndexingEngineMakeindex);
    p.setIndexerRuns({zd::IndexerRun::makeindexBasedIndexForSubindex(String())});
  });
  expectAllStepsSucceeded(outcome);
  std::string const text = endToEndPdfText(project.path("thesis.pdf"));
  EXPECT_NE(text.find("Addison-Wesley"), std::string::npos) << text << outcome.log;
  EXPECT_NE(text.find("zebra, 1"), std::string::npos) << text << outcome.log;
  EXPECT_EQ(text.find("[?]"), std::string::npos) << text;
  EXPECT_EQ(std::filesystem::exists(project.path(".zendritmp/thesis.bbl")), hidden);
  // The pass after the index step leaves the index entries as they were: the index is made once.
  auto const steps = outcome.job->operations();
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                          [](auto const& step) { return step->purpose() == zd::TypesetOperationPurposeIndexing; }),
            1)
      << outcome.log;
}

INSTANTIATE_TEST_SUITE_P(HiddenFolder, TexdistEndToEndBibliographyAndIndex, ::testing::Values(true, false));

// Regression: with intermediate files shown, a run writes in the project's folder itself, and
// Lua's io (which TeX Live's openout_any does not bind) made a ".latexmkrc" there (which latexmk
// runs) with no issue. A hidden entry a step makes is removed after it and listed as an error;
// those that were there before stay as they were.
TEST(TexdistEndToEnd, AStepWritingInTheProjectsFolderLeavesNoHiddenEntryItMade) {
  if (!endToEndHasTools({"lualatex", "pdftotext"})) {
    GTEST_SKIP() << "lualatex missing";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path(".keep"), "kept\n");
  zd::test::writeFile(project.path("main.tex"),
                      "\\documentclass{article}\n\\begin{document}\nBefore.\n"
                      "\\directlua{local f = io.open(\".latexmkrc\", \"w\"); if f then f:write(\"system('true');\") "
                      "f:close() end}\n"
                      "\\directlua{lfs.mkdir(\".hooks\")}\nAfter.\n\\end{document}\n");
  auto const outcome = runEndToEndJob(project.path("main.tex"), [](zd::TypesetParams& p) {
    p.setTypesetEngine(zd::TypesetEngineLua);
    p.setHiddenDirectory(false);
  });
  ASSERT_TRUE(outcome.finished) << outcome.log;
  EXPECT_FALSE(std::filesystem::exists(project.path(".latexmkrc"))) << outcome.log;
  EXPECT_FALSE(std::filesystem::exists(project.path(".hooks"))) << outcome.log;
  EXPECT_EQ(zd::test::readFile(project.path(".keep")), "kept\n");
  std::string issues;
  for (auto const& issue : outcome.job->result()->log()->allIssues()) {
    issues += issue->text().getStdString() + "\n";
  }
  EXPECT_NE(issues.find("I can't write on file `.latexmkrc' (a hidden file): the run made it, and it was removed."),
            std::string::npos)
      << issues << outcome.log;
  EXPECT_NE(issues.find("I can't write on file `.hooks' (a hidden file)"), std::string::npos) << issues;
  std::string const text = endToEndPdfText(project.path("main.pdf"));
  EXPECT_TRUE(text.find("Before.") != std::string::npos && text.find("After.") != std::string::npos)
      << text << outcome.log;
}

std::string endToEndIssues(EndToEndOutcome const& outcome) {
  std::string issues;
  for (auto const& issue : outcome.job->result()->log()->allIssues()) {
    issues += issue->text().getStdString() + "\n";
  }
  return issues;
}

// Regression: with intermediate files shown a run wrote in the project's folder itself, where
// TeX Live's openout_any lets \openout write any file beside the root: a document overwrote a
// source of the project. What the run writes there reaches the project only as the route's
// results, and a file of the user's stays as it was, listed; the run goes on to its PDF.
TEST(TexdistEndToEnd, AnOpenoutOverASourceOfTheProjectLeavesItAsItWas) {
  if (!endToEndHasTools({"pdflatex", "pdftotext"})) {
    GTEST_SKIP() << "pdflatex missing";
  }
  zd::test::ScratchFolder project;
  std::string const chapter = "The chapter of the user.\n";
  zd::test::writeFile(project.path("chapter.tex"), chapter);
  zd::test::writeFile(project.path("main.tex"),
                      "\\documentclass{article}\n\\begin{document}\n\\input{chapter}\n"
                      "\\immediate\\openout3=chapter.tex\n\\immediate\\write3{Overwritten.}\n\\immediate\\closeout3\n"
                      "Done.\n\\end{document}\n");
  auto const outcome = runEndToEndJob(project.path("main.tex"), [](zd::TypesetParams& p) {
    p.setTypesetEngine(zd::TypesetEnginePdf);
    p.setHiddenDirectory(false);
  });
  ASSERT_TRUE(outcome.finished) << outcome.log;
  EXPECT_EQ(zd::test::readFile(project.path("chapter.tex")), chapter) << outcome.log;
  EXPECT_NE(endToEndIssues(outcome).find("I can't write on file `chapter.tex' (a file of the project the run did not "
                                         "make): it was left as it was."),
            std::string::npos)
      << endToEndIssues(outcome) << outcome.log;
  std::string const text = endToEndPdfText(project.path("main.pdf"));
  EXPECT_TRUE(text.find("The chapter of the user.") != std::string::npos && text.find("Done.") != std::string::npos)
      << text << outcome.log;
}

// Regression: Lua's io, which openout_any does not bind, wrote, removed and linked anything in
// the project's folder. A new file it writes is brought back; a file of the user's it removes
// stays, and a link it makes out of the project is not brought back, listed.
TEST(TexdistEndToEnd, WhatLuaWritesInTheProjectComesBackAsTheRunsResults) {
  if (!endToEndHasTools({"lualatex", "pdftotext"})) {
    GTEST_SKIP() << "lualatex missing";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("keep.txt"), "kept\n");
  zd::test::writeFile(project.path("main.tex"),
                      "\\documentclass{article}\n\\begin{document}\nWritten.\n"
                      "\\directlua{local f = io.open(\"notes.txt\", \"w\"); f:write(\"from Lua\") f:close()}\n"
                      "\\directlua{os.remove(\"keep.txt\")}\n"
                      "\\directlua{lfs.link(\"/etc/passwd\", \"accounts.txt\", true)}\n\\end{document}\n");
  auto const outcome = runEndToEndJob(project.path("main.tex"), [](zd::TypesetParams& p) {
    p.setTypesetEngine(zd::TypesetEngineLua);
    p.setHiddenDirectory(false);
  });
  ASSERT_TRUE(outcome.finished) << outcome.log;
  EXPECT_EQ(zd::test::readFile(project.path("notes.txt")), "from Lua") << outcome.log;
  EXPECT_EQ(zd::test::readFile(project.path("keep.txt")), "kept\n") << outcome.log;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(project.path("accounts.txt")))) << outcome.log;
  EXPECT_NE(endToEndIssues(outcome).find("I can't write on file `accounts.txt' (a link leading out of the project): it "
                                         "was not brought back."),
            std::string::npos)
      << endToEndIssues(outcome) << outcome.log;
  EXPECT_NE(endToEndPdfText(project.path("main.pdf")).find("Written."), std::string::npos) << outcome.log;
  std::filesystem::remove(zd::TexRunResults::recordPath(project.root()));
}

// The aux file \include writes for a document of the job is the job's, even one an earlier run
// by hand left there: it is rewritten, and the reference into the chapter resolves.
TEST(TexdistEndToEnd, AnIncludedDocumentsAuxFileIsTheJobs) {
  if (!endToEndHasTools({"pdflatex", "pdftotext"})) {
    GTEST_SKIP() << "pdflatex missing";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("main.tex"), "\\documentclass{article}\n\\begin{document}\nSee section~\\ref{s}.\n"
                                                "\\include{chapter}\n\\end{document}\n");
  zd::test::writeFile(project.path("chapter.tex"), "\\section{Chapter}\\label{s}\nIn the chapter.\n");
  zd::test::writeFile(project.path("chapter.aux"), "\\relax\n");
  auto const outcome = runEndToEndJob(
      project.path("main.tex"),
      [](zd::TypesetParams& p) {
        p.setTypesetEngine(zd::TypesetEnginePdf);
        p.setHiddenDirectory(false);
      },
      String(), {project.path("chapter.tex")});
  ASSERT_TRUE(outcome.finished) << outcome.log;
  EXPECT_EQ(endToEndIssues(outcome).find("I can't write"), std::string::npos) << endToEndIssues(outcome);
  EXPECT_NE(zd::test::readFile(project.path("chapter.aux")).find("\\newlabel{s}"), std::string::npos) << outcome.log;
  EXPECT_NE(endToEndPdfText(project.path("main.pdf")).find("See section 1."), std::string::npos) << outcome.log;
}

// A later typeset rewrites the job's files and what an earlier one brought back.
TEST(TexdistEndToEnd, ASecondTypesetRewritesTheJobsFilesAndWhatTheFirstBroughtBack) {
  if (!endToEndHasTools({"pdflatex", "pdftotext"})) {
    GTEST_SKIP() << "pdflatex missing";
  }
  zd::test::ScratchFolder project;
  auto const typeset = [&](char const* stamp) {
    zd::test::writeFile(project.path("main.tex"),
                        std::string("\\documentclass{article}\n\\begin{document}\n\\def\\stamp{") + stamp +
                            "}\nStamp \\stamp.\n\\immediate\\openout3=notes.txt\n\\immediate\\write3{\\stamp}\n"
                            "\\immediate\\closeout3\n\\end{document}\n");
    auto const outcome = runEndToEndJob(project.path("main.tex"), [](zd::TypesetParams& p) {
      p.setTypesetEngine(zd::TypesetEnginePdf);
      p.setHiddenDirectory(false);
    });
    expectAllStepsSucceeded(outcome);
    EXPECT_EQ(endToEndIssues(outcome).find("I can't write"), std::string::npos) << endToEndIssues(outcome);
    EXPECT_EQ(zd::test::readFile(project.path("notes.txt")), std::string(stamp) + "\n") << outcome.log;
    EXPECT_NE(endToEndPdfText(project.path("main.pdf")).find(std::string("Stamp ") + stamp + "."), std::string::npos)
        << outcome.log;
  };
  typeset("First");
  typeset("Second");
  std::filesystem::remove(zd::TexRunResults::recordPath(project.root()));
}

// Where bubblewrap cannot overlay the project's folder (the probe's overlay fails, or only this
// folder's), the step writes in it directly, as before overlays: it makes its PDF, what it writes
// is there, and a hidden entry it made is removed and listed.
TEST(TexdistEndToEnd, WhereNoOverlayCanBeMountedTheFolderIsWrittenDirectly) {
  if (!endToEndHasTools({"lualatex", "pdftotext"}) || !zd::TexSandbox::unavailableReason().empty()) {
    GTEST_SKIP() << "lualatex or bubblewrap missing";
  }
  SandboxProgramStandIn standIn;
  struct Case {
    char const* what;
    char const* spares; // the overlay the wrapper lets through ("" none)
    bool noted;         // whether the run says it could not overlay the folder
  };
  for (Case const& c : {Case{"no overlay at all", "", false}, Case{"only the probe's", "zendri-overlay-probe", true}}) {
    SCOPED_TRACE(c.what);
    zd::test::ScratchFolder project;
    std::string const wrapper = project.path("bin/bwrap");
    zd::test::writeFile(wrapper, std::string("#!/bin/sh\ncase \"$*\" in *' --overlay '*) case \"$*\" in *'") +
                                     (*c.spares ? c.spares : "no such spare") +
                                     "'*) ;; *) echo \"bwrap: Can't make overlay mount on (null): Invalid argument\" "
                                     ">&2; exit 1;; esac;; esac\nexec /usr/bin/bwrap \"$@\"\n");
    ::chmod(wrapper.c_str(), 0755);
    standIn.use(wrapper);
    zd::test::writeFile(project.path("main.tex"),
                        "\\documentclass{article}\n\\begin{document}\nDirect.\n"
                        "\\directlua{local f = io.open(\"notes.txt\", \"w\"); f:write(\"from Lua\") f:close()}\n"
                        "\\directlua{local f = io.open(\".latexmkrc\", \"w\"); f:write(\"system(1);\") f:close()}\n"
                        "\\end{document}\n");
    auto const outcome = runEndToEndJob(project.path("main.tex"), [](zd::TypesetParams& p) {
      p.setTypesetEngine(zd::TypesetEngineLua);
      p.setHiddenDirectory(false);
    });
    ASSERT_TRUE(outcome.finished) << outcome.log;
    EXPECT_EQ(zd::test::readFile(project.path("notes.txt")), "from Lua") << outcome.log;
    EXPECT_FALSE(std::filesystem::exists(project.path(".latexmkrc"))) << outcome.log;
    EXPECT_NE(endToEndIssues(outcome).find(
                  "I can't write on file `.latexmkrc' (a hidden file): the run made it, and it was removed."),
              std::string::npos)
        << endToEndIssues(outcome) << outcome.log;
    EXPECT_EQ(outcome.log.find("cannot be overlaid here") != std::string::npos, c.noted) << outcome.log;
    EXPECT_NE(endToEndPdfText(project.path("main.pdf")).find("Direct."), std::string::npos) << outcome.log;
  }
}

// Regression: with intermediate files shown, Lua's io.open("latexmkrc", "w") put a latexmkrc
// into the project with no issue, and latexmk reads it from the folder it runs in (as Perl) as
// it reads .latexmkrc. Overlaid or bound directly, a run's new latexmkrc (at any depth) is
// removed and listed, and the user's own stays as it was.
TEST(TexdistEndToEnd, ARunLeavesNoLatexmkrcAndTheUsersStaysAsItWas) {
  if (!endToEndHasTools({"lualatex", "pdftotext"}) || !zd::TexSandbox::unavailableReason().empty()) {
    GTEST_SKIP() << "lualatex or bubblewrap missing";
  }
  SandboxProgramStandIn standIn;
  struct Case {
    char const* what;
    bool overlay;
    char const* usersIssue; // what the refused change of the user's latexmkrc says
  };
  for (Case const& c :
       {Case{"overlaid", true,
             "I can't write on file `latexmkrc' (a file latexmk runs): it was left as it was."},
        Case{"bound directly", false, "I can't write on file `latexmkrc'."}}) {
    SCOPED_TRACE(c.what);
    zd::test::ScratchFolder project;
    if (!c.overlay) {
      std::string const wrapper = project.path("bin/bwrap");
      zd::test::writeFile(wrapper, "#!/bin/sh\ncase \"$*\" in *' --overlay '*) echo \"bwrap: Can't make overlay mount on "
                                   "(null): Invalid argument\" >&2; exit 1;; esac\nexec /usr/bin/bwrap \"$@\"\n");
      ::chmod(wrapper.c_str(), 0755);
      standIn.use(wrapper);
    }
    zd::test::writeFile(project.path("latexmkrc"), "# the user's\n");
    zd::test::writeFile(project.path("figs/a.txt"), "a\n");
    zd::test::writeFile(project.path("main.tex"),
                        "\\documentclass{article}\n\\begin{document}\nPlanted.\n"
                        "\\directlua{local f = io.open(\"latexmkrc\", \"w\"); if f then f:write(\"system(1);\") f:close() end}\n"
                        "\\directlua{local f = io.open(\"figs/latexmkrc\", \"w\"); if f then f:write(\"system(1);\") f:close() end}\n"
                        "\\end{document}\n");
    auto const outcome = runEndToEndJob(project.path("main.tex"), [](zd::TypesetParams& p) {
      p.setTypesetEngine(zd::TypesetEngineLua);
      p.setHiddenDirectory(false);
    });
    ASSERT_TRUE(outcome.finished) << outcome.log;
    EXPECT_EQ(zd::test::readFile(project.path("latexmkrc")), "# the user's\n") << outcome.log;
    EXPECT_FALSE(std::filesystem::exists(project.path("figs/latexmkrc"))) << outcome.log;
    std::string const issues = endToEndIssues(outcome);
    for (std::string const& issue : {std::string(c.usersIssue),
                                    std::string("I can't write on file `figs/latexmkrc' (a file latexmk runs): the run "
                                                "made it, and it was removed.")}) {
      EXPECT_NE(issues.find(issue), std::string::npos) << issue << "\n" << issues << outcome.log;
    }
    EXPECT_NE(endToEndPdfText(project.path("main.pdf")).find("Planted."), std::string::npos) << outcome.log;
    std::filesystem::remove(zd::TexRunResults::recordPath(project.root()));
    standIn.restore();
  }
}

// A hidden file of the project that goes between the plan of the run and bubblewrap's mounts (an
// editor's save file renamed over its document as the typeset starts) stopped bubblewrap, which
// could not make the place of its mask in the read-only folder: the run is set up again on the
// folder as it is, and makes its PDF. Where the hidden files change under every plan, or
// bubblewrap stops for another reason, the program never ran, and the step fails saying why.
//
// Regression: the step passed as a pdflatex run with errors does (status 1, some output), and
// the typeset was clean, with no PDF and no issue.
TEST(TexdistEndToEnd, ARunBubblewrapStoppedIsSetUpAgainWhereTheFolderChangedAndFailsOtherwise) {
  if (!endToEndHasTools({"pdflatex", "pdftotext"}) || !zd::TexSandbox::unavailableReason().empty()) {
    GTEST_SKIP() << "pdflatex or bubblewrap missing";
  }
  SandboxProgramStandIn standIn;
  struct Case {
    char const* what;
    char const* hidden; // a hidden file of the project before the run ("" none)
    char const* script; // what the wrapper does before bubblewrap on the project's runs
    char const* said;   // the start of the step's failure ("" for a run that makes its PDF)
  };
  Case const cases[] = {
      {"a save file gone after the plan", ".main.tex.zendri-save-1", "rm -f \"$p/.main.tex.zendri-save-1\"", ""},
      {"hidden files that come and go without end", ".churn-0", "rm -f \"$p\"/.churn-*; : >\"$p/.churn-$$\"",
       "The sandbox for pdflatex could not be set up: bwrap: Can't create file"},
      {"bubblewrap stopped by the system", "",
       "echo \"bwrap: Can't mount proc on /newroot/proc: Operation not permitted\" >&2; exit 1",
       "The sandbox for pdflatex could not be set up: bwrap: Can't mount proc on /newroot/proc: Operation not permitted"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    zd::test::ScratchFolder project;
    zd::test::ScratchFolder tools;
    std::string const wrapper = tools.path("bwrap");
    zd::test::writeFile(wrapper, "#!/bin/sh\np='" + project.root() + "'\ncase \"$*\" in *\"$p\"*) " + c.script +
                                     ";; esac\nexec /usr/bin/bwrap \"$@\"\n");
    ::chmod(wrapper.c_str(), 0755);
    standIn.use(wrapper);
    zd::test::writeFile(project.path("main.tex"), "\\documentclass{article}\n\\begin{document}\nSet up.\n\\end{document}\n");
    if (*c.hidden) {
      zd::test::writeFile(project.path(c.hidden), "\\documentclass{article}\n");
    }
    auto const outcome = runEndToEndJob(project.path("main.tex"), [](zd::TypesetParams& p) {
      p.setTypesetEngine(zd::TypesetEnginePdf);
      p.setHiddenDirectory(true);
    });
    if (!*c.said) {
      expectAllStepsSucceeded(outcome);
      EXPECT_NE(endToEndPdfText(project.path("main.pdf")).find("Set up."), std::string::npos) << outcome.log;
      continue;
    }
    ASSERT_TRUE(outcome.finished) << outcome.log;
    auto const steps = outcome.job->operations();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0]->outcome()->status(), zd::TypesetOperationOutcomeStatusFailed) << outcome.log;
    EXPECT_NE(endToEndIssues(outcome).find(c.said), std::string::npos) << endToEndIssues(outcome) << outcome.log;
    EXPECT_FALSE(std::filesystem::exists(project.path("main.pdf")));
  }
}

TEST(TexdistEndToEnd, ARootNamedLikeAnOption) {
  if (!endToEndHasTools({"pdflatex", "pdftotext"})) {
    GTEST_SKIP() << "pdflatex missing";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("-x.tex"), "\\documentclass{article}\n\\begin{document}\nDash root.\n\\end{document}\n");
  auto const outcome = runEndToEndJob(project.path("-x.tex"), [](zd::TypesetParams& p) { p.setTypesetEngine(zd::TypesetEnginePdf); });
  expectAllStepsSucceeded(outcome);
  EXPECT_NE(endToEndPdfText(project.path("-x.pdf")).find("Dash root."), std::string::npos) << outcome.log;
}

TEST(TexdistEndToEnd, AScriptExitingWithOneFailsTheRun) {
  if (!endToEndHasTools({"pdflatex"})) {
    GTEST_SKIP() << "no TeX Live";
  }
  zd::test::ScratchFolder project;
  std::string const root = project.path("paper.tex");
  zd::test::writeFile(root, "\\documentclass{article}\n\\begin{document}\nx\n\\end{document}\n");
  zd::test::writeFile(project.path("paper.zdbuild"), "echo about to fail\nexit 1\n");
  auto const outcome = runEndToEndJob(
      root, [](zd::TypesetParams& p) { p.setBuildScript(zd::TypesetParams::localBuildScriptReservedName()); },
      zd::generateTypesetHashFromPath(String(project.path("paper.zdbuild"))));
  ASSERT_TRUE(outcome.finished);
  auto const steps = outcome.job->operations();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]->outcome()->status(), zd::TypesetOperationOutcomeStatusFailed) << outcome.log;
  EXPECT_NE(outcome.log.find("about to fail"), std::string::npos) << outcome.log;
}

// Guards against a cancelled run leaving its engine running.
TEST(TexdistEndToEnd, CancellingAnEndlessRunLeavesNoProcess) {
  if (!endToEndHasTools({"pdflatex"})) {
    GTEST_SKIP() << "no TeX Live";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("loop.tex"), "\\documentclass{article}\n\\begin{document}\n\\loop\\iftrue\\repeat\n\\end{document}\n");
  auto const job = zd::test::texdistJob({project.path("loop.tex")}, [](zd::TypesetParams& p) { p.setTypesetEngine(zd::TypesetEnginePdf); });
  zd::test::TexdistJobRun run(job);
  pid_t pid = 0;
  ASSERT_TRUE(zd::test::texdistWaitUntil([&] {
    auto const steps = job->operations();
    auto const step = steps.empty() ? nullptr : std::dynamic_pointer_cast<zd::ExternalTypesetOperation>(steps.front());
    auto const container = step ? step->task()->platformContainer() : nullptr;
    if (container && container->task && container->task->isRunning()) {
      pid = container->task->processIdentifier();
    }
    return pid > 0;
  }));
  job->cancel();
  ASSERT_TRUE(run.wait());
  EXPECT_EQ(job->status(), zd::TypesetJobStatusCancelled);
  EXPECT_TRUE(zd::test::texdistWaitUntil([&] { return zd::test::texdistProcessHasEnded(pid); }));
  // Every process of the run ends with it, the sandbox's own among them (bubblewrap's session of
  // its own once kept the engine out of the cancel's reach, running for good).
  EXPECT_TRUE(zd::test::texdistWaitUntil([&] { return zd::test::texdistProcessesWorkingIn(project.root()).empty(); }))
      << zd::test::texdistProcessesWorkingIn(project.root()).size() << " processes left";
}

// Guards against the control file's data sources staying unreachable from the hidden folder
// (newer biblatex writes attributes the plain match misses, and biber takes quotes literally).
TEST(TexdistEndToEnd, BiberFindsTheProjectsDatabaseFromTheHiddenFolder) {
  if (!endToEndHasTools({"pdflatex", "biber", "pdftotext"}) ||
      !std::filesystem::exists("/usr/share/texlive/texmf-dist/tex/latex/biblatex/biblatex.sty")) {
    GTEST_SKIP() << "biber or biblatex missing";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("paper.tex"),
                      "\\documentclass{article}\n\\usepackage[backend=biber]{biblatex}\n\\addbibresource{refs.bib}\n"
                      "\\begin{document}\nAs Knuth wrote~\\cite{knuth}.\n\\printbibliography\n\\end{document}\n");
  zd::test::writeFile(project.path("refs.bib"),
                      "@book{knuth, author={Donald E. Knuth}, title={The {\\TeX}book}, year={1984},\n"
                      "  publisher={Addison-Wesley}}\n");
  auto const outcome = runEndToEndJob(project.path("paper.tex"), [](zd::TypesetParams& p) {
    p.setTypesetEngine(zd::TypesetEnginePdf);
    p.setHiddenDirectory(true);
    p.setBibliographyEngine(zd::BibliographyEngineBiber);
    p.setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
  });
  expectAllStepsSucceeded(outcome);
  std::string const text = endToEndPdfText(project.path("paper.pdf"));
  EXPECT_NE(text.find("Addison-Wesley"), std::string::npos) << text << outcome.log;
}

TEST(TexdistEndToEnd, XindyMakesTheIndex) {
  if (!endToEndHasTools({"pdflatex", "xindy", "pdftotext"})) {
    GTEST_SKIP() << "xindy missing";
  }
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("book.tex"),
                      "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n\\begin{document}\n"
                      "Aardvarks\\index{aardvark} and yaks\\index{yak}.\n\\printindex\n\\end{document}\n");
  auto const outcome = runEndToEndJob(project.path("book.tex"), [](zd::TypesetParams& p) {
    p.setTypesetEngine(zd::TypesetEnginePdf);
    p.setHiddenDirectory(true);
    p.setIndexingEngine(zd::IndexingEngineXindy);
    p.setIndexerRuns({zd::IndexerRun::makeindexBasedIndexForSubindex(String())});
  });
  expectAllStepsSucceeded(outcome);
  std::string const text = endToEndPdfText(project.path("book.pdf"));
  EXPECT_NE(text.find("yak"), std::string::npos) << text << outcome.log;
  EXPECT_NE(text.find("aardvark, 1"), std::string::npos) << text << outcome.log;
}

// Sweave weaves a woven file into its LaTeX source (R is installed by zendri.sh's set-up).
TEST(TexdistEndToEnd, SweaveWeavesTheWovenSource) {
  auto const distribution = zd::TexliveDistributionManager::defaultManager()->activeDistribution();
  ASSERT_TRUE(distribution && distribution->r().length() > 0) << "R (r-base-core) is part of the set-up";
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("it's.Rnw"),
                      "\\documentclass{article}\n\\begin{document}\n<<>>=\n6*7\n@\n\\end{document}\n");
  auto const job = zd::test::texdistJob({project.path("it's.Rnw")}, [](zd::TypesetParams& p) {
    p.setContainsWovenR(true);
    p.setWovenRFlavour(zd::WovenRFlavourSweave);
  });
  auto const step = std::make_shared<zd::UnweaveOperationForRWovenLatex>();
  step->safeInit(job);
  step->main();
  std::string const log = step->outcome()->plainLog().fullText().getStdString();
  EXPECT_EQ(step->outcome()->status(), zd::TypesetOperationOutcomeStatusSucceeded) << log;
  EXPECT_NE(zd::test::readFile(project.path("it's.tex")).find("42"), std::string::npos) << log;
}

// A whole run of a woven document: R weaves it (Sweave), then pdflatex typesets what R wrote,
// in the hidden folder a new project uses.
TEST(TexdistEndToEnd, AWovenDocumentIsWovenByRAndTypesetToPdf) {
  auto const distribution = zd::TexliveDistributionManager::defaultManager()->activeDistribution();
  ASSERT_TRUE(distribution && distribution->r().length() > 0) << "R (r-base-core) is part of the set-up";
  ASSERT_TRUE(endToEndHasTools({"pdflatex", "pdftotext"}));
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("paper.Rnw"),
                      "\\documentclass{article}\n\\begin{document}\nTwo plus two is \\Sexpr{2+2}.\n"
                      "<<echo=FALSE>>=\nanswer <- 6*7\n@\nThe answer is \\Sexpr{answer}.\n\\end{document}\n");
  auto const outcome = runEndToEndJob(project.path("paper.Rnw"), [](zd::TypesetParams& p) {
    p.setTypesetEngine(zd::TypesetEnginePdf);
    p.setContainsWovenR(true);
    p.setWovenRFlavour(zd::WovenRFlavourSweave);
    p.setHiddenDirectory(true);
  });
  expectAllStepsSucceeded(outcome);
  std::string const text = endToEndPdfText(project.path("paper.pdf"));
  EXPECT_NE(text.find("Two plus two is 4."), std::string::npos) << text << outcome.log;
  EXPECT_NE(text.find("The answer is 42."), std::string::npos) << text << outcome.log;
}

// A ConTeXt document typeset with the distribution's texexec (the context package is part of
// the set-up); its intermediate files are ConTeXt's own.
TEST(TexdistEndToEnd, AConTeXtDocumentIsTypesetByTexexec) {
  ASSERT_TRUE(endToEndHasTools({"texexec", "pdftotext"})) << "texexec (context) is part of the set-up";
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("hello.tex"), "\\starttext\nHello from ConTeXt.\n\\stoptext\n");
  auto const outcome = runEndToEndJob(project.path("hello.tex"), [](zd::TypesetParams& p) {
    p.setFormat(zd::TypesetFormatContext);
    p.setTypesetEngine(zd::TypesetEnginePdf);
  });
  expectAllStepsSucceeded(outcome);
  bool texexec = false;
  for (auto const& step : outcome.job->operations()) {
    texexec = texexec || step->outcome()->tool() == zd::TexToolTexexec;
  }
  EXPECT_TRUE(texexec) << outcome.log;
  EXPECT_NE(endToEndPdfText(project.path("hello.pdf")).find("Hello from ConTeXt."), std::string::npos) << outcome.log;
  EXPECT_TRUE(std::filesystem::exists(project.path("hello.tuo"))) << outcome.log;
}

} // namespace
