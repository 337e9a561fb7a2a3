// The local job's chain on its real queue: the typesetter's chain table, step outcomes, stack
// sizes, and completion exactly once whatever races with cancel (also run under
// ThreadSanitizer).
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "common/system/FileUtilities.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/typeset/TypesetTestSupport.h"

namespace zd {
namespace {

using test::ScriptedTypesetOperation;
using test::ScriptedTypesetter;
using test::TypesetCompletionRecorder;

// Builds LocalTypesetJob runs from scripted steps and checks the chain made, the outcome of each
// step and the number of completion calls. The jobs a ChainTestProject makes share its scratch
// folder, fake workspace and scripted typesetter, so a test sets the typesetter's configure hook
// first and the steps made later get their work from it. The steps run on the job's queue while
// the test thread starts, cancels or waits. A recorder counts the completions, and a gate holds a
// step inside its work so that a cancel or second start comes at a known moment.
struct ChainTestProject {
  test::ScratchFolder folder;
  std::shared_ptr<test::TypesetFakeWorkspace> workspace = std::make_shared<test::TypesetFakeWorkspace>();
  std::shared_ptr<ScriptedTypesetter> typesetter = std::make_shared<ScriptedTypesetter>();

  // The edit runs after the defaults, so a test can override any of them. With the hidden
  // directory off, the failing-step test can write main.aux right beside main.tex. Each call
  // rewrites the same main.tex and hands over the same typesetter, whose list of made steps
  // therefore spans all jobs of the project.
  std::shared_ptr<LocalTypesetJob> job(std::function<void(TypesetParams&)> const& edit = {}) {
    test::writeFile(folder.path("main.tex"), "\\relax\n");
    auto config = test::typesetTestConfig([&](TypesetParams& params) {
      params.setHiddenDirectory(false);
      params.setTypesetEngine(TypesetEnginePdf);
      params.setFormat(TypesetFormatLatex);
      if (edit) {
        edit(params);
      }
    });
    auto made = std::make_shared<LocalTypesetJob>();
    made->safeInit(test::typesetTestFileSet(workspace, {hxc::String(folder.path("main.tex"))}), config);
    made->setTypesetter(typesetter);
    return made;
  }
};

// Reads the tool from the step's outcome, which has to know it before the step runs: the chain
// table test calls this on chains that are never started.
std::vector<TexTool> chainTestTools(Typesetter::Operations const& chain) {
  std::vector<TexTool> tools;
  for (auto const& step : chain) {
    tools.push_back(step->outcome()->tool());
  }
  return tools;
}

TEST(TypesetChainThreads, TheTypesettersChainTable) {
  constexpr TexTool T = TexToolPdflatex, B = TexToolBibtex, I = TexToolMakeindex;
  struct Case {
    int bibliographies;
    int indexes;
    TypesetBehaviour behaviour;
    std::vector<TexTool> chain;
  };
  // In the rows with an index, the first index step follows the second pass, and the index steps
  // run twice with a pass between. One bibliography and two indexes give T, B, T, then I, I, T, I,
  // I, and two closing passes. Several bibliographies run back to back after the first pass. Live
  // mode ignores the runs and the pdf engine set by the project, and gives a single built-in step.
  Case const cases[] = {
      {1, 1, TypesetBehaviourLive, {TexToolZendriTeX}},
      {0, 0, TypesetBehaviourManual, {T, T}},
      {2, 0, TypesetBehaviourManual, {T, B, B, T, T}},
      {0, 1, TypesetBehaviourManual, {T, T, I, T, I, T, T}},
      {1, 1, TypesetBehaviourAutomatic, {T, B, T, I, T, I, T, T}},
      {1, 2, TypesetBehaviourManual, {T, B, T, I, I, T, I, I, T, T}},
  };
  for (auto const& c : cases) {
    ChainTestProject project;
    auto job = project.job([&](TypesetParams& params) {
      TypesetParams::BibliographyRuns bibliographies;
      for (int i = 0; i < c.bibliographies; ++i) {
        bibliographies.push_back(BibliographyRun::namedMultibibRun(hxc::String(std::to_string(i))));
      }
      params.setBibliographyRuns(bibliographies);
      // Both runs are listed and then cut to the wanted count: 1 keeps the acronyms, 0 keeps none.
      // The counts must stay within 2, because resize would fill a larger one with default-made
      // entries.
      TypesetParams::IndexerRuns indexes{IndexerRun::acronyms(), IndexerRun::symbols()};
      indexes.resize(static_cast<size_t>(c.indexes));
      params.setIndexerRuns(indexes);
      params.setBehaviour(c.behaviour);
    });
    auto chain = project.typesetter->operationsForJob(job);
    EXPECT_EQ(chainTestTools(chain), c.chain) << c.bibliographies << " " << c.indexes;
    // The same tool may recur in a chain, but each place needs its own step object, since a step
    // carries its own outcome. If {T, T} used one object twice, the set would hold 1 entry against
    // a chain of 2.
    std::set<TypesetOperation*> distinct;
    for (auto const& step : chain) {
      distinct.insert(step.get());
    }
    EXPECT_EQ(distinct.size(), chain.size());
  }

  // An index step that cannot be made leaves out its run and nothing else.
  ChainTestProject project;
  project.typesetter->missingTools = {TexToolMakeindex};
  auto job = project.job([](TypesetParams& params) { params.setIndexerRuns({IndexerRun::acronyms()}); });
  EXPECT_EQ(chainTestTools(project.typesetter->operationsForJob(job)), (std::vector<TexTool>{T, T, T, T, T}));

  // The base typesetter makes no external step, nor a built-in step for a job that is not the
  // built-in engine's.
  auto base = std::make_shared<Typesetter>();
  EXPECT_EQ(base->operationForToolWithJobBibliographyRunIndexerRun(TexToolPdflatex, job, nullptr, nullptr), nullptr);
  EXPECT_EQ(base->operationForToolWithJobBibliographyRunIndexerRun(TexToolZendriTeX, job, nullptr, nullptr), nullptr);
  EXPECT_TRUE(base->operationsForJob(job).empty());
}

TEST(TypesetChainThreads, FixingALocalConfigurationForTheBaseTypesetter) {
  auto cloud = test::typesetTestConfig([](TypesetParams& params) {
    params.setLocation(TypesetLocationCloud);
    params.setTypesetEngine(TypesetEnginePdf);
  });
  Typesetter base;
  base.fixTypesetConfigurationForPlatformAndLocation(cloud);
  EXPECT_EQ(cloud->params()->typesetEngine(), TypesetEnginePdf);

  auto local = test::typesetTestConfig([](TypesetParams& params) {
    params.setFormat(TypesetFormatContext);
    params.setTypesetEngine(TypesetEnginePdf);
    params.setBibliographyEngine(BibliographyEngineBibtex);
    params.setShellEscape(true);
    params.setHiddenDirectory(true);
  });
  int posts = 0;
  // The observer is added once the configuration is filled in, so the setters above are not
  // counted. The fix then changes at least five values, and observers must still hear of it only
  // once.
  auto token = local->params()->observable()->addObserverBlock([&] { ++posts; });
  base.fixTypesetConfigurationForPlatformAndLocation(local);
  auto const& p = *local->params();
  EXPECT_EQ(p.format(), TypesetFormatLatex);
  EXPECT_EQ(p.typesetEngine(), TypesetEngineZendriTeX);
  EXPECT_EQ(p.bibliographyEngine(), BibliographyEngineZendriTeX);
  EXPECT_EQ(p.indexingEngine(), IndexingEngineZendriTeX);
  EXPECT_FALSE(p.shellEscape() || p.hiddenDirectory());
  EXPECT_EQ(posts, 1);
}

// The first pass names a database; the bibliography step that follows it fails, and the pass
// after that never runs.
TEST(TypesetChainThreads, AFailingStepEndsTheRunOnce) {
  ChainTestProject project;
  std::string const aux = project.folder.path("main.aux");
  // The path is captured by value here and again in the work, which runs later on the job's queue.
  project.typesetter->configure = [aux](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool tool) {
    if (tool == TexToolBibtex) {
      step->work = [] { return TypesetOperationOutcomeStatusFailed; };
    } else {
      step->work = [aux] {
        test::writeFile(aux, "\\citation{a}\n\\bibdata{refs}\n");
        return TypesetOperationOutcomeStatusSucceeded;
      };
    }
  };
  auto job = project.job([](TypesetParams& params) { params.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()}); });
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  ASSERT_TRUE(recorder.waitForCalls(1));
  auto steps = job->operations();
  ASSERT_EQ(chainTestTools(steps), (std::vector<TexTool>{TexToolPdflatex, TexToolBibtex, TexToolPdflatex}));
  EXPECT_EQ(steps[0]->outcome()->status(), TypesetOperationOutcomeStatusSucceeded);
  EXPECT_EQ(steps[1]->outcome()->status(), TypesetOperationOutcomeStatusFailed);
  // The third step never began, so it ends as cancelled rather than failed, and the log below
  // holds two outcomes for three steps.
  EXPECT_EQ(steps[2]->outcome()->status(), TypesetOperationOutcomeStatusCancelled);
  EXPECT_EQ(job->status(), TypesetJobStatusCrashed);
  EXPECT_EQ(job->result()->log()->outcomes().size(), 2u);
  EXPECT_EQ(job->crashedOperations(), Typesetter::Operations{steps[1]});
  EXPECT_EQ(job->successfulOperations(), Typesetter::Operations{steps[0]});
  // No step here sets a stack size, so the queue keeps the default. The refusal test below sets
  // one and sees the queue take it.
  EXPECT_EQ(job->queueStackSize(), TypesetOperation::kDefaultStackSpace);
  // Reports after the end change nothing.
  job->operationCompleted(steps[1]);
  job->operationCompleted(steps[2]);
  job->cancel();
  auto scripted = std::static_pointer_cast<ScriptedTypesetOperation>(steps[2]);
  // Checked after the late reports above, so it also shows that they did not set the third step
  // going.
  EXPECT_EQ(scripted->typesetCalls.load(), 0);
  EXPECT_EQ(recorder.calls(), 1);
}

TEST(TypesetChainThreads, APreprocessRefusalFailsWithoutTypesetting) {
  ChainTestProject project;
  project.typesetter->configure = [](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool) {
    step->refusePreprocess = true;
    step->stackSpace = 8388608;
  };
  auto job = project.job();
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  ASSERT_TRUE(recorder.waitForCalls(1));
  auto first = std::static_pointer_cast<ScriptedTypesetOperation>(job->operations()[0]);
  EXPECT_EQ(first->outcome()->status(), TypesetOperationOutcomeStatusFailed);
  EXPECT_EQ(first->typesetCalls.load(), 0);
  // Cleanup is owed even when preprocessing refused and typesetting never ran.
  EXPECT_EQ(first->cleanupCalls.load(), 1);
  EXPECT_EQ(job->queueStackSize(), 8388608u);
}

TEST(TypesetChainThreads, ARunWithoutAFileOrAChainFailsToStart) {
  ChainTestProject project;
  auto config = test::typesetTestConfig();
  auto job = std::make_shared<LocalTypesetJob>();
  // The file set holds one empty path. The completion count is read without waiting, so a start
  // that fails must call its handler before it returns.
  job->safeInit(test::typesetTestFileSet(project.workspace, {hxc::String()}), config);
  job->setTypesetter(project.typesetter);
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  EXPECT_EQ(recorder.calls(), 1);
  EXPECT_EQ(job->status(), TypesetJobStatusFailedToStart);
  // The path is relative, so this looks in the working directory, where a temporary folder derived
  // from an empty file path would land.
  EXPECT_FALSE(hxc::folderExistsAtPath(".zendritmp"));

  auto noChain = project.job();
  // The file exists this time. The base typesetter makes an empty chain, which alone must stop the
  // start and leave one error in the log.
  noChain->setTypesetter(std::make_shared<Typesetter>());
  TypesetCompletionRecorder second;
  noChain->startWithCompletionHandler(second.handler());
  EXPECT_EQ(second.calls(), 1);
  EXPECT_EQ(noChain->status(), TypesetJobStatusFailedToStart);
  EXPECT_EQ(noChain->result()->log()->errors().size(), 1u);
}

TEST(TypesetChainThreads, StartingWithPendingStepsCancelsFirst) {
  ChainTestProject project;
  auto gate = std::make_shared<test::TypesetTestGate>();
  project.typesetter->configure = [gate](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool) {
    step->work = [gate] {
      gate->pass();
      return TypesetOperationOutcomeStatusSucceeded;
    };
    // The second start cancels the first run, and this opens the gate its step is blocked on. The
    // gate has to stay open, because nothing opens it again for the second run's steps.
    step->onCancel = [gate] { gate->open(); };
  };
  auto job = project.job();
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  gate->waitForAWaitingStep(); // the first run's first step is running
  job->startWithCompletionHandler(recorder.handler());
  ASSERT_TRUE(recorder.waitForCalls(2));
  auto statuses = recorder.statuses();
  // The cancelled run must report before the new one completes. Unlike a call to cancel, a restart
  // leaves the job able to run.
  EXPECT_EQ(statuses[0], TypesetJobStatusCancelled);
  EXPECT_EQ(statuses[1], TypesetJobStatusCompleted);
}

// Cancelling is for good and reaches every step: a job cancelled before its start ends at once
// (cancelled, the completion once) without beginning a step; one cancelled while its first step
// runs asks each step once to stop, and the steps after it never begin; a start after either
// ends at once as cancelled.
TEST(TypesetChainThreads, ACancelledJobBeginsNoStepAndEveryStepIsAskedToStop) {
  {
    ChainTestProject project;
    auto job = project.job();
    job->cancel();
    TypesetCompletionRecorder recorder;
    job->startWithCompletionHandler(recorder.handler());
    EXPECT_EQ(recorder.calls(), 1);
    EXPECT_EQ(job->status(), TypesetJobStatusCancelled);
    EXPECT_TRUE(project.typesetter->made.empty()) << "no chain was made";
  }
  ChainTestProject project;
  auto gate = std::make_shared<test::TypesetTestGate>();
  project.typesetter->configure = [gate](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool) {
    step->work = [gate] {
      gate->pass();
      return TypesetOperationOutcomeStatusSucceeded;
    };
    step->onCancel = [gate] { gate->open(); };
  };
  auto job = project.job([](TypesetParams& params) { params.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()}); });
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  // Without this wait the cancel could arrive before the first step began, and its expected count
  // of one typeset call would not hold.
  gate->waitForAWaitingStep();
  job->cancel();
  // Nothing waits here: the completion must have run by the time cancel returns.
  ASSERT_EQ(recorder.calls(), 1);
  EXPECT_EQ(job->status(), TypesetJobStatusCancelled);
  auto const steps = job->operations();
  ASSERT_GE(steps.size(), 3u);
  for (size_t i = 0; i < steps.size(); ++i) {
    auto scripted = std::static_pointer_cast<ScriptedTypesetOperation>(steps[i]);
    EXPECT_EQ(scripted->cancelCalls.load(), 1) << i;
    EXPECT_TRUE(scripted->cancelRequested()) << i;
    EXPECT_EQ(scripted->typesetCalls.load(), i == 0 ? 1 : 0) << i;
  }
  job->startWithCompletionHandler(recorder.handler());
  EXPECT_EQ(recorder.calls(), 2);
  EXPECT_EQ(job->status(), TypesetJobStatusCancelled);
  EXPECT_EQ(project.typesetter->made.size(), steps.size()) << "the second start made no chain";
}

TEST(TypesetChainThreads, CompletionRunsExactlyOnceWhateverRacesWithCancel) {
  // The fixed seed repeats the number of cancellers for each round, from 0 to 2. How the threads
  // interleave still varies, so either final status is accepted below.
  std::mt19937 random(12345);
  for (int round = 0; round < 60; ++round) {
    ChainTestProject project;
    auto work = std::make_shared<std::atomic<int>>(0);
    project.typesetter->configure = [work](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool) {
      step->work = [work] {
        for (int i = 0; i < 200; ++i) {
          // Relaxed order is enough because the total is never read; the loop only gives the
          // cancellers some work to race with.
          work->fetch_add(1, std::memory_order_relaxed);
        }
        return TypesetOperationOutcomeStatusSucceeded;
      };
    };
    auto job = project.job([](TypesetParams& params) {
      params.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
      params.setIndexerRuns({IndexerRun::acronyms()});
    });
    TypesetCompletionRecorder recorder;
    job->startWithCompletionHandler(recorder.handler());
    int cancellers = static_cast<int>(random() % 3);
    std::vector<std::thread> threads;
    for (int i = 0; i < cancellers; ++i) {
      threads.emplace_back([job] { job->cancel(); });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    ASSERT_TRUE(recorder.waitForCalls(1));
    // Let every queued step settle: a second completion would show up by then.
    auto steps = job->operations();
    for (auto const& step : steps) {
      (void)step->outcome()->status();
    }
    // One more cancel after the end must neither call the handler again nor turn a completed job
    // into a cancelled one.
    job->cancel();
    auto statuses = recorder.statuses();
    ASSERT_EQ(statuses.size(), 1u) << round;
    EXPECT_TRUE(statuses[0] == TypesetJobStatusCancelled || statuses[0] == TypesetJobStatusCompleted);
    EXPECT_EQ(job->status(), statuses[0]);
  }
}

TEST(TypesetChainThreads, AStepThatIgnoresCancelIsAbandonedAfterTheDeadline) {
  ChainTestProject project;
  auto gate = std::make_shared<test::TypesetTestGate>();
  // No onCancel is set, so the step stays blocked at the gate when asked to stop. The short
  // deadline below keeps cancel from waiting long for it.
  project.typesetter->configure = [gate](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool) {
    step->work = [gate] {
      gate->pass();
      return TypesetOperationOutcomeStatusSucceeded;
    };
  };
  auto job = project.job();
  job->setCancelDeadlineSeconds(0.2);
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  gate->waitForAWaitingStep();
  job->cancel();
  EXPECT_EQ(recorder.calls(), 1);
  EXPECT_EQ(job->status(), TypesetJobStatusCancelled);
  // Opened only after the checks, so the job was already cancelled while its step was still
  // blocked. The step can then leave its work.
  gate->open();
  // The abandoned step's late report is ignored.
  auto first = job->operations()[0];
  job->operationCompleted(first);
  EXPECT_EQ(recorder.calls(), 1);
  EXPECT_EQ(job->status(), TypesetJobStatusCancelled);
}

} // namespace
} // namespace zd
