// Settling a run's passes, with scripted steps on the job's real queue: a run stopped after its
// chain although its last pass changed what the next pass reads (a contents list two pages
// long left every page number one pass behind). After every pass, further passes follow until
// the passes settle, with the bibliography and index steps whose input changed, before the
// steps after the chain's last pass (a DVI conversion), up to five engine passes, with an issue
// when they never settle; cancelling a further pass ends the run once. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/typeset/TypesetTestSupport.h"

namespace zd {
namespace {

using test::ScriptedTypesetOperation;
using test::TypesetCompletionRecorder;

// pdflatex, and latex for a DVI route.
constexpr TexTool T = TexToolPdflatex, L = TexToolLatex, B = TexToolBibtex, I = TexToolMakeindex, D = TexToolDviPdf;

// A typesetter whose chain the test names (its steps scripted), as a distribution's chain with
// a conversion after its passes would be.
class SettlingTypesetter : public test::ScriptedTypesetter {
public:
  std::vector<TexTool> chain;

  Operations operationsForJob(std::shared_ptr<LocalTypesetJob> const& job) override {
    if (chain.empty()) {
      return Typesetter::operationsForJob(job);
    }
    Operations steps;
    auto params = job->configuration()->params();
    for (TexTool tool : chain) {
      auto indexerRun = tool == I ? params->indexerRuns().front() : nullptr;
      auto bibliographyRun = tool == B ? params->bibliographyRuns().front() : nullptr;
      auto step = operationForToolWithJobBibliographyRunIndexerRun(tool, job, bibliographyRun, indexerRun);
      if (tool == D) {
        step->setPurpose(TypesetOperationPurposeDviToPdf);
      }
      steps.push_back(step);
    }
    return steps;
  }
};

// What each engine pass writes, in turn (the last entry again once the script has run out).
struct SettlingPass {
  SettlingPass(std::string auxText, std::string logText, std::string indexText = {})
      : aux(std::move(auxText)), log(std::move(logText)), extra(std::move(indexText)) {}
  std::string aux;
  std::string log;   // the pass's transcript
  std::string extra; // written to main.idx when not empty
};

struct SettlingProject {
  test::ScratchFolder folder;
  std::shared_ptr<test::TypesetFakeWorkspace> workspace = std::make_shared<test::TypesetFakeWorkspace>();
  std::shared_ptr<SettlingTypesetter> typesetter = std::make_shared<SettlingTypesetter>();
  std::vector<SettlingPass> passes;
  std::shared_ptr<std::atomic<int>> passesRun = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::mutex> orderMutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<TexTool>> order = std::make_shared<std::vector<TexTool>>();

  SettlingProject() { test::writeFile(folder.path("main.tex"), "\\relax\n"); }

  std::shared_ptr<LocalTypesetJob> job(std::function<void(TypesetParams&)> const& edit = {}, bool smart = true) {
    auto config = test::typesetTestConfig([&](TypesetParams& params) {
      params.setHiddenDirectory(false);
      params.setFormat(TypesetFormatLatex);
      params.setTypesetEngine(TypesetEnginePdf);
      if (edit) {
        edit(params);
      }
    });
    std::string const root = folder.root();
    auto script = passes;
    auto counter = passesRun;
    auto orderLock = orderMutex;
    auto ran = order;
    typesetter->configure = [=](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool tool) {
      step->work = [=] {
        {
          std::lock_guard<std::mutex> lock(*orderLock);
          ran->push_back(tool);
        }
        if (tool == T || tool == L) {
          int const pass = counter->fetch_add(1);
          SettlingPass const& written = script[std::min<size_t>(static_cast<size_t>(pass), script.size() - 1)];
          test::writeFile(root + "/main.aux", written.aux);
          test::writeFile(root + "/main.log", written.log);
          if (!written.extra.empty()) {
            test::writeFile(root + "/main.idx", written.extra);
          }
        } else if (tool == I) {
          test::writeFile(root + "/main.ind", "\\begin{theindex}" + test::readFile(root + "/main.idx"));
        } else if (tool == B) {
          test::writeFile(root + "/main.bbl", "\\begin{thebibliography}" + test::readFile(root + "/main.aux"));
        }
        return TypesetOperationOutcomeStatusSucceeded;
      };
    };
    auto made = std::make_shared<LocalTypesetJob>();
    made->safeInit(test::typesetTestFileSet(workspace, {hxc::String(folder.path("main.tex"))}), config);
    made->setTypesetter(typesetter);
    made->setSmartTypeset(smart);
    return made;
  }

  std::vector<TexTool> run(std::shared_ptr<LocalTypesetJob> const& job) {
    TypesetCompletionRecorder recorder;
    job->startWithCompletionHandler(recorder.handler());
    EXPECT_TRUE(recorder.waitForCalls(1));
    EXPECT_EQ(recorder.calls(), 1);
    std::lock_guard<std::mutex> lock(*orderMutex);
    return *order;
  }
};

std::vector<TexTool> settlingTools(LocalTypesetJob::Operations const& operations) {
  std::vector<TexTool> tools;
  for (auto const& step : operations) {
    tools.push_back(step->outcome()->tool());
  }
  return tools;
}

std::string settlingManagerLines(std::shared_ptr<LocalTypesetJob> const& job) {
  std::string lines;
  for (auto const& record : job->result()->log()->plainLog()) {
    if (record.title == hxc::String("Typeset Manager")) {
      lines += record.fullText().getStdString() + "|";
    }
  }
  return lines;
}

std::string settlingIssues(std::shared_ptr<LocalTypesetJob> const& job) {
  std::string issues;
  for (auto const& issue : job->result()->log()->allIssues()) {
    issues += issue->text().getStdString() + "|";
  }
  return issues;
}

TEST(TypesetSettlingThreads, PassesFollowUntilWhatAPassWroteIsWhatItRead) {
  std::string const rerun = "LaTeX Warning: Label(s) may have changed. Rerun to get cross-references right.\n";
  struct Case {
    char const* name;
    std::vector<SettlingPass> passes;
    std::vector<TexTool> ran;
    char const* lines; // the manager's lines
    char const* issues;
  };
  Case const cases[] = {
      {"settled in two passes", {{"a", ""}}, {T, T},
       "Running the engine again (pass 2 of at most 5): the pass before changed main.aux.\n|"
       "Typesetting settled after 2 engine passes.\n|",
       ""},
      {"a contents list that moves the pages once more",
       {{"toc", ""}, {"toc pages 2", rerun}, {"toc pages 4", rerun}, {"toc pages 4", ""}},
       {T, T, T, T},
       "Running the engine again (pass 2 of at most 5): the pass before changed main.aux.\n|"
       "Running the engine again (pass 3 of at most 5): the pass before changed main.aux.\n|"
       "Running the engine again (pass 4 of at most 5): the pass before changed main.aux.\n|"
       "Typesetting settled after 4 engine passes.\n|",
       ""},
      // A transcript that asks for a rerun although only a file no pass reads back changed (a
      // picture remade on every pass counts as no change).
      {"a rerun the transcript asks for", {{"a", ""}, {"a", rerun}, {"a", ""}}, {T, T, T},
       "Running the engine again (pass 2 of at most 5): the pass before changed main.aux.\n|"
       "Running the engine again (pass 3 of at most 5): the pass before asked for a rerun in its transcript.\n|"
       "Typesetting settled after 3 engine passes.\n|",
       ""},
      {"never settling",
       {{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}, {"6", ""}, {"7", ""}},
       {T, T, T, T, T},
       "Running the engine again (pass 2 of at most 5): the pass before changed main.aux.\n|"
       "Running the engine again (pass 3 of at most 5): the pass before changed main.aux.\n|"
       "Running the engine again (pass 4 of at most 5): the pass before changed main.aux.\n|"
       "Running the engine again (pass 5 of at most 5): the pass before changed main.aux.\n|"
       "Typesetting did not settle in 5 engine passes: the last pass still changed main.aux, so page numbers and "
       "cross-references may be wrong.\n|",
       "Typesetting did not settle in 5 engine passes: the last pass still changed main.aux, so page numbers and "
       "cross-references may be wrong.|"},
  };
  for (bool const smart : {true, false}) {
    for (auto const& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (smart ? ", smart" : ", not smart"));
      SettlingProject project;
      project.passes = c.passes;
      auto job = project.job({}, smart);
      if (std::string(c.name) == "a rerun the transcript asks for") {
        // Remade by every pass: a picture with its date inside.
        std::string const root = project.folder.root();
        auto counter = project.passesRun;
        auto previous = project.typesetter->configure;
        project.typesetter->configure = [previous, root, counter](std::shared_ptr<ScriptedTypesetOperation> const& step,
                                                                  TexTool tool) {
          previous(step, tool);
          auto work = step->work;
          step->work = [work, root, counter] {
            auto status = work();
            test::writeFile(root + "/plot.png", "PNG " + std::to_string(counter->load()));
            return status;
          };
        };
      }
      EXPECT_EQ(project.run(job), c.ran);
      EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
      EXPECT_EQ(settlingManagerLines(job), c.lines);
      EXPECT_EQ(settlingIssues(job), c.issues);
    }
  }
}

// The bibliography step runs again only when the citations its input holds changed, an index
// step only when its index file changed; the conversion after the chain's last pass waits for
// the passes to settle.
TEST(TypesetSettlingThreads, TheStepsWhoseInputChangedRunAgainBeforeTheConversion) {
  auto withRuns = [](TypesetParams& params) {
    params.setTypesetEngine(TypesetEngineDviPdfm);
    params.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
    params.setIndexerRuns({IndexerRun::makeindexBasedIndexForSubindex("")});
  };
  struct Case {
    char const* name;
    std::vector<TexTool> chain;
    std::vector<SettlingPass> passes;
    std::vector<TexTool> ran;
  };
  Case const cases[] = {
      {"a label moved, the citations did not",
       {L, B, L, D},
       {{"\\bibdata{refs}\n\\citation{a}\n", ""},
        {"\\bibdata{refs}\n\\citation{a}\n\\newlabel{x}{{1}{2}}\n", ""},
        {"\\bibdata{refs}\n\\citation{a}\n\\newlabel{x}{{1}{2}}\n", ""}},
       {L, B, L, L, D}},
      {"a citation came with the moved pages",
       {L, B, L, D},
       {{"\\bibdata{refs}\n\\citation{a}\n", ""},
        {"\\bibdata{refs}\n\\citation{a}\n\\citation{b}\n", ""},
        {"\\bibdata{refs}\n\\citation{a}\n\\citation{b}\n", ""}},
       {L, B, L, B, L, D}},
      {"the index moved",
       {L, I, L, D},
       {{"1", "", "\\indexentry{a}{1}\n"}, {"2", "", "\\indexentry{a}{2}\n"}, {"2", "", "\\indexentry{a}{2}\n"}},
       {L, I, L, I, L, D}},
      {"only the aux file moved",
       {L, I, L, D},
       {{"1", "", "\\indexentry{a}{1}\n"}, {"2", "", "\\indexentry{a}{1}\n"}, {"2", "", "\\indexentry{a}{1}\n"}},
       {L, I, L, L, D}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    SettlingProject project;
    project.passes = c.passes;
    project.typesetter->chain = c.chain;
    auto job = project.job(withRuns, false);
    EXPECT_EQ(project.run(job), c.ran);
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
    // The run's steps, in run order, are the steps that ran.
    EXPECT_EQ(settlingTools(job->operations()), c.ran);
  }
}

// A live run is one pass: nothing follows it, whatever it changed.
TEST(TypesetSettlingThreads, ALiveRunIsOnePass) {
  SettlingProject project;
  project.passes = {{"1", ""}, {"2", ""}};
  auto job = project.job([](TypesetParams& params) { params.setBehaviour(TypesetBehaviourLive); });
  EXPECT_EQ(project.run(job), (std::vector<TexTool>{TexToolZendriTeX}));
  EXPECT_EQ(settlingManagerLines(job), "");
}

// A further pass that fails ends the run crashed, the conversion not run; one that is cancelled
// ends it once, as cancelled, and the conversion never begins.
TEST(TypesetSettlingThreads, AFurtherPassThatFailsOrIsCancelledEndsTheRunOnce) {
  for (bool const cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "failed");
    SettlingProject project;
    project.passes = {{"1", ""}, {"2", ""}, {"3", ""}};
    project.typesetter->chain = {T, T, D};
    auto job = project.job({}, false);
    auto gate = std::make_shared<test::TypesetTestGate>();
    auto previous = project.typesetter->configure;
    auto counter = project.passesRun;
    project.typesetter->configure = [previous, counter, gate, cancelled](
                                        std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool tool) {
      previous(step, tool);
      auto work = step->work;
      step->work = [work, counter, gate, cancelled, tool] {
        if (tool == T && counter->load() == 2) {
          if (cancelled) {
            gate->pass();
            return TypesetOperationOutcomeStatusCancelled;
          }
          return TypesetOperationOutcomeStatusFailed;
        }
        return work();
      };
      step->onCancel = [gate] { gate->open(); };
    };
    TypesetCompletionRecorder recorder;
    job->startWithCompletionHandler(recorder.handler());
    if (cancelled) {
      gate->waitForAWaitingStep();
      job->cancel();
    }
    ASSERT_TRUE(recorder.waitForCalls(1));
    EXPECT_EQ(recorder.statuses(), (std::vector<TypesetJobStatus>{cancelled ? TypesetJobStatusCancelled
                                                                            : TypesetJobStatusCrashed}));
    auto const steps = job->operations();
    ASSERT_EQ(settlingTools(steps), (std::vector<TexTool>{T, T, T, D}));
    EXPECT_EQ(std::static_pointer_cast<ScriptedTypesetOperation>(steps[3])->typesetCalls.load(), 0);
    EXPECT_EQ(recorder.calls(), 1);
  }
}

TEST(TypesetSettling, WhatATranscriptAsksFor) {
  struct Case {
    char const* transcript;
    bool asks;
  };
  // A warning broken at TeX's line width (79 characters) inside its word.
  std::string const wide(79 - 17, 'x');
  std::string const broken = "LaTeX Warning: " + wide + " R\nerun to get cross-references right.\n";
  Case const cases[] = {
      {"LaTeX Warning: Label(s) may have changed. Rerun to get cross-references right.\n", true},
      {"Package longtable Warning: Table widths have changed. Rerun LaTeX.\n", true},
      {"Package biblatex Warning: Please rerun LaTeX.\n", true},
      {"Package marginnote Warning: Need rerun to sync position.\n", true},
      {"(rerunfilecheck)                Rerun to get outlines right\n", true},
      {"Package rerunfilecheck Info: File `main.out' has not changed.\n", false},
      {"LaTeX Warning: There were undefined references.\n", false},
      {"[]\\OT1/cmr/m/n/10 We rerun to check.\n", false},
      {"Overfull \\hbox in paragraph\nprerun to\n", false},
      {broken.c_str(), true},
      {"", false},
  };
  for (auto const& c : cases) {
    std::string const text = c.transcript;
    auto data = std::make_shared<hxc::Data>(reinterpret_cast<uint8_t const*>(text.data()), text.size());
    EXPECT_EQ(LocalTypesetJob::transcriptAsksForRerun(data), c.asks) << c.transcript;
  }
  EXPECT_FALSE(LocalTypesetJob::transcriptAsksForRerun(nullptr));
}

// biblatex names the aux files BibTeX is to be run on one a line after its continuation mark;
// the list ends at "and rerun LaTeX afterwards." Names that are not plain file names are not
// taken.
TEST(TypesetSettling, WhatATranscriptAsksBibtexFor) {
  struct Case {
    char const* transcript;
    std::vector<std::string> names;
  };
  Case const cases[] = {
      {"Package biblatex Warning: Please (re)run BibTeX on the file(s):\n(biblatex)                thesis\n"
       "(biblatex)                thesis1-blx\n(biblatex)                and rerun LaTeX afterwards.\n",
       {"thesis", "thesis1-blx"}},
      {"Package biblatex Warning: Please (re)run BibTeX8 on the file(s):\n(biblatex)   my thesis\n"
       "(biblatex)   and rerun LaTeX afterwards.\n",
       {"my thesis"}},
      {"Package biblatex Warning: Please (re)run BibTeX on the file(s):\n(biblatex)   ../outside\n"
       "(biblatex)   /etc/passwd\n(biblatex)   -option\n(biblatex)   kept\n(biblatex)   and rerun LaTeX afterwards.\n",
       {"kept"}},
      // The list ends with the package's lines.
      {"Package biblatex Warning: Please (re)run BibTeX on the file(s):\n(biblatex)   a\nb\n", {"a"}},
      {"Package biblatex Warning: Please (re)run Biber on the file:\n(biblatex)   a\n", {}},
      {"Package biblatex Warning: Please rerun LaTeX.\n", {}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(LocalTypesetJob::transcriptTextAsksForBibtexOn(c.transcript), c.names) << c.transcript;
  }
}

// chapterbib's chapters each read a bibliography of their own (c1.bbl from c1.aux): the
// transcript names each one LaTeX looked for or read, as latexmk finds the BibTeX runs it makes.
TEST(TypesetSettling, TheBibliographiesATranscriptNames) {
  using Named = std::vector<std::pair<std::string, bool>>; // name, missing
  struct Case {
    char const* transcript;
    Named named;
  };
  Case const cases[] = {
      {"(./c1.tex\nChapter 1.\nNo file c1.bbl.\n) (./c2.tex\nNo file chapters/c2.bbl.\n)", {{"c1", true}, {"chapters/c2", true}}},
      {"(./c1.bbl [1] [2]) (./c2.bbl) (./.zendritmp/c3.bbl [3\n", {{"c1", false}, {"c2", false}, {".zendritmp/c3", false}}},
      {"No file thesis.bbl.\n(./thesis.bbl)\n", {{"thesis", true}}},
      // A name is not taken from the middle of a word or of another file's name.
      {"(./c1.bblx) Read c1.bbl. file(./a.tex.bbl.tex)\n", {}},
  };
  for (auto const& c : cases) {
    Named named;
    for (auto const& file : LocalTypesetJob::transcriptTextNamesBibliographies(c.transcript)) {
      named.emplace_back(file.name, file.missing);
    }
    EXPECT_EQ(named, c.named) << c.transcript;
  }
}

} // namespace
} // namespace zd
