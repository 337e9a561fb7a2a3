// The typeset controller's channel rules, cancelling and killing, stored hashes and the consent
// that code a project brings needs, with jobs whose end the tests decide.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/libraries/BundleListChoices.h"
#include "core/settings/Settings.h"
#include "core/settings/UserPermissionManager.h"
#include "core/typeset/TypesetConfigAutosensor.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tests/common/TestSupport.h"
#include "tests/core/settings/RecordingAlertPresenter.h"
#include "core/typeset/TypesetConsentStore.h"
#include "tests/core/typeset/TypesetControllerTestSupport.h"

namespace zd::test {
namespace {

// Drives one typeset controller through jobs the tests can watch: fakes that end when a test says
// so, or local jobs that run scripted steps when makeLocalJobs is set. The controller gets its
// jobs from the factory that start() installs, so a growing jobCount() shows that a request was
// taken and a steady one that it was dropped. Results come back through the recording delegate; a
// test usually runs the main loop until the delegate's count moves, then calls
// waitForResultHandling() before it reads logs or issues. The consent store is shared with the
// controller, so what a test records there decides what the next run may do.
class TypesetControllerChannels : public ::testing::Test {
protected:
  void SetUp() override { start({}); }

  // Replaces the controller, so calling it again inside a test gives free channels and a new
  // environment. Settings, delegate, workspace, consent and the job lists carry over, so counts
  // taken after a second call must be compared with a value read before it, or the lists cleared
  // first.
  void start(std::function<void(TypesetControllerEnvironment&)> const& adjust) {
    controller = std::make_shared<TypesetController>();
    TypesetControllerEnvironment environment;
    // The factory reads makeLocalJobs on each call, so a test may switch the kind of job between
    // two runs without calling start() again. It captures the fixture, so no job may be requested
    // once the fixture is gone.
    environment.jobFactory = [this](std::shared_ptr<WorkspaceFileSet> const& fileSet,
                                    std::shared_ptr<TypesetConfig> const& config) -> std::shared_ptr<TypesetJob> {
      if (makeLocalJobs) {
        auto job = std::make_shared<LocalTypesetJob>();
        job->safeInit(fileSet, config);
        job->setTypesetter(typesetter);
        // Bounds how long a step that ignores its cancel can hold up the end of the job. The kill
        // test relies on 0.3 s being far below its own limit of 10 s.
        job->setCancelDeadlineSeconds(0.3);
        std::lock_guard<std::mutex> lock(jobsMutex);
        localJobs.push_back(job);
        return job;
      }
      auto job = std::make_shared<ControllerFakeJob>();
      job->safeInit(fileSet, config);
      std::lock_guard<std::mutex> lock(jobsMutex);
      jobs.push_back(job);
      return job;
    };
    // A fixed answer keeps the tests independent of any TeX distribution on the machine that runs
    // them.
    environment.texliveAvailable = [] { return true; };
    environment.consentStore = consent;
    // Runs after the defaults are in place, so a test can override one of them and keep the rest.
    // The empty function that SetUp() passes tests false and is skipped.
    if (adjust) {
      adjust(environment);
    }
    // A fatal assertion returns from this function alone. Called from SetUp(), a failure here also
    // skips the test body; called from a body, the body goes on.
    ASSERT_EQ(controller->safeInit(settings, delegate, environment), nullptr);
    configure([](TypesetParams& p) {
      p.setTypesetEngine(TypesetEnginePdf);
      p.setFormat(TypesetFormatLatex);
      p.setHiddenDirectory(false);
    });
  }

  // Writes doc.tex afresh and hands the controller a whole new configuration, so parameters left
  // out of edit do not carry over from the call before. With fromURL set, the project counts as
  // opened from a link or the cloud, which overrules recorded consent.
  void configure(std::function<void(TypesetParams&)> const& edit, bool fromURL = false) {
    writeFile(folder.path("doc.tex"), "\\documentclass{article}\\begin{document}x\\end{document}\n");
    TypesetControllerConfig config;
    config.typesetConfig = typesetTestConfig(edit);
    config.fileSet = typesetTestFileSet(workspace, {hxc::String(folder.path("doc.tex"))});
    config.workspaceFolder = hxc::String(folder.root());
    config.typesetFileName = "doc.tex";
    config.openedFromCloudOrURL = fromURL;
    controller->setConfiguration(config);
  }

  // pdfLaTeX with a bibliography: a run of more than one step.
  void configureWithABibliography() {
    configure([](TypesetParams& p) {
      p.setTypesetEngine(TypesetEnginePdf);
      p.setFormat(TypesetFormatLatex);
      p.setHiddenDirectory(false);
      // The tests count steps by this route: step 1 is the first pdfLaTeX pass, and step 2 is the
      // bibliography step, which follows once that pass has written a citation to doc.aux.
      p.setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
    });
  }

  // Counts both kinds of job, so a before-and-after comparison holds whichever kind the factory
  // made. It takes jobsMutex, which is not recursive, so it must not be called while that lock is
  // held.
  size_t jobCount() {
    std::lock_guard<std::mutex> lock(jobsMutex);
    return jobs.size() + localJobs.size();
  }

  // Indexes the fakes alone, so a value from jobCount() is a usable index only in tests that make
  // no local jobs. An index past the end throws from at() instead of reading stray memory.
  std::shared_ptr<ControllerFakeJob> job(size_t index) {
    std::lock_guard<std::mutex> lock(jobsMutex);
    return jobs.at(index);
  }

  // Declared first and therefore destroyed last, after the controller and the job lists below have
  // let go of their objects.
  ScratchFolder folder;
  std::shared_ptr<TypesetSettings> settings = controllerTestSettings();
  std::shared_ptr<ControllerRecordingDelegate> delegate = std::make_shared<ControllerRecordingDelegate>();
  std::shared_ptr<ControllerHashWorkspace> workspace = std::make_shared<ControllerHashWorkspace>();
  std::shared_ptr<TypesetConsentStore> consent = std::make_shared<TypesetConsentStore>();
  std::shared_ptr<ScriptedTypesetter> typesetter = std::make_shared<ScriptedTypesetter>();
  std::shared_ptr<TypesetController> controller;
  bool makeLocalJobs = false;
  // Guards both job lists, since the factory may be called from a thread other than the test's.
  std::mutex jobsMutex;
  std::vector<std::shared_ptr<ControllerFakeJob>> jobs;
  std::vector<std::shared_ptr<LocalTypesetJob>> localJobs;
};

TEST_F(TypesetControllerChannels, ABusyFullChannelDropsRequestsAndReleasesWaitingBlocksWhenFree) {
  // Atomic because the completions may be called on a thread other than the one that checks them.
  std::atomic<int> firstCompletions{0}, droppedCompletions{0};
  // The job exists and has started by the time this returns, which is why the checks below need no
  // turn of the main loop.
  controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](auto const&) { ++firstCompletions; });
  ASSERT_EQ(jobCount(), 1u);
  EXPECT_TRUE(job(0)->started);
  EXPECT_TRUE(controller->typesetInProgress());
  EXPECT_EQ(controller->jobInChannel(kFullTypeset), job(0));

  controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](auto const&) { ++droppedCompletions; });
  EXPECT_EQ(jobCount(), 1u) << "a request while the full channel is busy is dropped";

  std::atomic<int> idle{0}, afterFull{0}, afterLive{0};
  // Three waits with different conditions: the idle block needs the whole typesetter free, the
  // next one only the full channel, and the last one the live channel. With just a full run
  // underway, only the last condition already holds, so that block runs inside the call.
  controller->queueBlockUntilTypesetterIdle([&] { ++idle; });
  controller->queueBlockPostChannelCompletion([&] { ++afterFull; }, kFullTypeset);
  controller->queueBlockPostChannelCompletion([&] { ++afterLive; }, kLiveTypeset);
  EXPECT_EQ(afterLive, 1) << "a free channel runs the block at once";
  EXPECT_EQ(idle, 0);
  EXPECT_EQ(afterFull, 0);

  // The job ends on another thread, and join() makes sure it has reported its end before the main
  // loop runs. What the loop then waits for is the controller's own handling.
  std::thread([j = job(0)] { j->finish(TypesetJobStatusCompleted); }).join();
  ASSERT_TRUE(runMainLoopUntil([&] { return firstCompletions == 1 && idle == 1 && afterFull == 1; }));
  EXPECT_FALSE(controller->typesetInProgress());

  controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
  EXPECT_EQ(jobCount(), 2u) << "the channel takes a new run once free";
  std::thread([j = job(1)] { j->finish(TypesetJobStatusCompleted); }).join();
  ASSERT_TRUE(runMainLoopUntil([&] { return delegate->completedCount() == 2; }));
  controller->waitForResultHandling();
  // Gives anything still queued on the main loop a chance to run, so the zero checked next means
  // the dropped request's completion was never called, not that it was merely late.
  runMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(droppedCompletions, 0);
  EXPECT_EQ(firstCompletions, 1);
  // Results are handled in the order the runs ended.
  std::lock_guard<std::mutex> lock(delegate->mutex);
  ASSERT_EQ(delegate->completedJobs.size(), 2u);
  EXPECT_EQ(delegate->completedJobs[0], job(0));
  EXPECT_EQ(delegate->completedJobs[1], job(1));
  ASSERT_EQ(delegate->logs.size(), 2u);
  // Compares pointers: the delegate must be handed the very log object of each run's result.
  EXPECT_EQ(delegate->logs[0], job(0)->result()->log());
  EXPECT_EQ(delegate->logs[1], job(1)->result()->log());
}

// Regression: Abort cleared the log display, and the typeset bar then showed its tick as after a
// run that went well. The run's own log stays when a step of it had ended, else the log shown
// before it; either says the run was aborted, with a warning beside the issues it keeps.
TEST_F(TypesetControllerChannels, AbortKeepsTheLogShownAndSaysTheRunWasAborted) {
  makeLocalJobs = true;
  configureWithABibliography();
  // Each step logs its line and succeeds, a pass writing a citation of its run (so that the
  // bibliography step follows it); the step numbered `held` (from 1 in its run) waits at the
  // gate until its cancel opens it.
  std::string const aux = folder.path("doc.aux");
  // Each call installs a new counter, so step numbers restart at 1 for the next run. With held at
  // 0 no step matches, and since that run is not cancelled either, its null gate is never touched.
  auto script = [&](std::string const& line, int held, std::shared_ptr<TypesetTestGate> const& gate) {
    auto count = std::make_shared<std::atomic<int>>(0);
    typesetter->configure = [count, line, held, gate, aux](std::shared_ptr<ScriptedTypesetOperation> const& step,
                                                           TexTool tool) {
      // The step owns the function stored in it, so capturing the shared pointer would make the
      // step keep itself alive. The raw pointer is good for as long as the step that runs the
      // function.
      ScriptedTypesetOperation* raw = step.get();
      step->work = [count, line, held, gate, raw, aux, tool] {
        // The held step writes no log line and no citation. With held at 1 the run therefore has
        // no log text of its own when it is aborted; with held at 2 the first pass has logged its
        // line and the bibliography step waits.
        if (++*count == held) {
          gate->pass();
        } else {
          raw->outcome()->appendToLog(hxc::String(line));
          if (tool == TexToolPdflatex) {
            // Drops the trailing newline to form the key: "a pass of the run before\n" becomes
            // \citation{a pass of the run before}. The two scripts thus leave different citations
            // in doc.aux.
            writeFile(aux, "\\citation{" + line.substr(0, line.size() - 1) + "}\n\\bibdata{refs}\n");
          }
        }
        return TypesetOperationOutcomeStatusSucceeded;
      };
      // Lets the cancelled step return by itself. Its work still reports success, so the cancelled
      // status checked later comes from the job and not from the step's outcome.
      step->onCancel = [gate] { gate->open(); };
    };
  };
  // Copies the shared pointer under the delegate's lock, so the log can be read after the lock is
  // released. Null means no log has been shown yet.
  auto lastLog = [&] {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    return delegate->logs.empty() ? nullptr : delegate->logs.back();
  };
  // A run that went well, with an error in its log the user still has to see.
  script("a pass of the run before\n", 0, nullptr);
  controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
  ASSERT_TRUE(runMainLoopUntil([&] { return delegate->completedCount() == 1; }));
  controller->waitForResultHandling();
  auto const shown = lastLog();
  ASSERT_NE(shown, nullptr);
  // Adds the error to the log object the delegate already received. When the first case is
  // aborted, this error must turn up in the new log, which shows that issues are carried over
  // along with the text.
  shown->addZendriCreatedTypesetIssues(
      {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, "an error", 3, -1, "doc.tex")});

  struct Case {
    char const* name;
    int held;          // the step aborted while it runs
    bool ownLog;       // the aborted run's own log is shown (else a copy of the one before)
    std::string kept;  // in the log shown
    std::string line;  // the log's line about the abort
  };
  Case const cases[] = {
      {"aborted before a step ended", 1, false, "a pass of the run before\n",
       "Typesetting was aborted before its first step ended: the log and issues are those of the run before."},
      {"aborted after a step ended", 2, true, "the aborted run's first pass\n", "Typesetting was aborted."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto gate = std::make_shared<TypesetTestGate>();
    script("the aborted run's first pass\n", c.held, gate);
    // An edit since, or the clean run before would leave nothing to typeset.
    writeFile(folder.path("doc.tex"), std::string("\\documentclass{article}\\begin{document}") + c.name +
                                          "\\end{document}\n");
    size_t const before = delegate->completedCount();
    controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
    // The abort must not come before the intended step is running. Without this wait it could hit
    // the run earlier, and the case for held at 2 might find no finished step.
    gate->waitForAWaitingStep();
    controller->abortTypesetting();
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->completedCount() == before + 1; }));
    controller->waitForResultHandling();
    std::shared_ptr<LocalTypesetJob> aborted;
    {
      std::lock_guard<std::mutex> lock(jobsMutex);
      aborted = localJobs.back();
    }
    EXPECT_EQ(aborted->status(), TypesetJobStatusCancelled);
    auto const log = lastLog();
    ASSERT_NE(log, nullptr) << "the log display was cleared";
    // Compares identity with expectation: the log shown must be the aborted run's own object
    // exactly when ownLog is true, and some other object when it is false.
    EXPECT_EQ(log == aborted->result()->log(), c.ownLog);
    std::string all;
    // Joins the records first, so a text that is split over several of them is still found.
    for (auto const& record : log->plainLog()) {
      all += record.fullText().getStdString();
    }
    EXPECT_NE(all.find(c.kept), std::string::npos) << all;
    EXPECT_NE(all.find(c.line), std::string::npos) << all;
    auto const warnings = log->nonErrors();
    // One warning exactly, in both cases. The second abort must not pick up another from the log
    // that the first one left on display.
    ASSERT_EQ(warnings.size(), 1u) << "the bar and the list show no success";
    EXPECT_EQ(warnings[0]->text(), "Typesetting was aborted.");
    if (!c.ownLog) {
      ASSERT_EQ(log->errors().size(), 1u) << "the issues shown before stay";
      EXPECT_EQ(log->errors()[0]->text(), "an error");
      // The abort warning belongs on the copy. Had it been added to the log of the earlier run,
      // that run's result would now claim to have been aborted too.
      EXPECT_TRUE(shown->nonErrors().empty()) << "the log shown before is left as it was";
    }
  }
}

// Regression: a run that failed (a step exiting with an error, a missing tool, no step that can
// run the route) cleared the log display: the user saw an empty log, no issue and the bar's
// tick. Its log is shown with every step that ran, the failed one included, and an error that
// says what failed and why.
TEST_F(TypesetControllerChannels, AFailedRunShowsItsLogWithTheErrorItStoppedAt) {
  configureWithABibliography();
  struct Case {
    char const* name;
    bool local;
    char const* reason;      // the failing step's own; null: a run with no steps at all
    bool noStepCanRun;
    TypesetJobStatus status;
    std::string logged;      // in the log shown
    std::string error;       // the error listed
  };
  Case const cases[] = {
      {"a step exits with an error status", true, "bibtex exited with status 2: I couldn't open database file refs.bib",
       false, TypesetJobStatusCrashed, "bibtex doc\n\nhalf-way\n",
       "bibtex exited with status 2: I couldn't open database file refs.bib"},
      {"a step fails without a reason", true, "", false, TypesetJobStatusCrashed, "half-way\n",
       "Typesetting stopped: the step bibtex failed."},
      {"no step can run the route", true, nullptr, true, TypesetJobStatusFailedToStart,
       "No typesetting step can run this configuration.", "No typesetting step can run this configuration."},
      {"a run that failed before its steps", false, nullptr, false, TypesetJobStatusCrashed,
       "Typeset job has stopped abruptly. Please try again.", "Typeset job has stopped abruptly. Please try again."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    makeLocalJobs = c.local;
    // The typesetter is shared by the cases, so the list is set in each one, empty where nothing
    // is missing. With both tools of this route missing, no step is left to run.
    typesetter->missingTools =
        c.noStepCanRun ? std::vector<TexTool>{TexToolPdflatex, TexToolBibtex} : std::vector<TexTool>{};
    // A std::string must not be built from a null pointer. The null reason stands for cases
    // without steps, where this text is never used.
    std::string const reason = c.reason ? c.reason : "";
    // The first pass goes well and cites; the bibliography step after it fails.
    auto steps = std::make_shared<std::atomic<int>>(0);
    std::string const aux = folder.path("doc.aux");
    // Naming the case in the citation makes doc.aux differ from the one the case before left on
    // disk.
    std::string const cited = std::string("\\citation{") + c.name + "}\n\\bibdata{refs}\n";
    typesetter->configure = [steps, reason, aux, cited](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool) {
      ScriptedTypesetOperation* raw = step.get();
      step->work = [steps, raw, reason, aux, cited] {
        // The counter is new for each case, so the first step succeeds and each later one fails.
        // The text a failing step logs before it stops must still reach the log shown.
        if (++*steps == 1) {
          raw->outcome()->appendToLog("the first pass\n");
          writeFile(aux, cited);
          return TypesetOperationOutcomeStatusSucceeded;
        }
        raw->outcome()->appendBoldToLog("bibtex doc\n\n");
        raw->outcome()->appendToLog("half-way\n");
        // An empty reason, as in the second case, makes the expected error fall back to a general
        // sentence that names the step: "Typesetting stopped: the step bibtex failed."
        raw->outcome()->setFailureReason(hxc::String(reason));
        return TypesetOperationOutcomeStatusFailed;
      };
    };
    size_t const before = delegate->completedCount();
    size_t const made = jobCount();
    controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
    // Holds for the case without a runnable step too: the job is made first, and its failure is
    // reported through its result like that of other runs.
    ASSERT_EQ(jobCount(), made + 1);
    std::shared_ptr<TypesetJob> run;
    {
      std::lock_guard<std::mutex> lock(jobsMutex);
      run = c.local ? std::static_pointer_cast<TypesetJob>(localJobs.back()) : jobs.back();
    }
    // Local jobs end by themselves once a step fails or none can run, while a fake waits to be
    // told.
    if (!c.local) {
      std::thread([j = jobs.back()] { j->finish(TypesetJobStatusCrashed); }).join();
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->completedCount() == before + 1; }));
    controller->waitForResultHandling();
    EXPECT_EQ(run->status(), c.status);
    std::shared_ptr<TypesetLog> log;
    {
      std::lock_guard<std::mutex> lock(delegate->mutex);
      log = delegate->logs.back();
    }
    ASSERT_EQ(log, run->result()->log()) << "the failed run's log is shown";
    std::string all;
    for (auto const& record : log->plainLog()) {
      all += record.fullText().getStdString();
    }
    EXPECT_NE(all.find(c.logged), std::string::npos) << all;
    // Only these cases ran a first pass, so only they can have its line in the log.
    if (c.local && !c.noStepCanRun) {
      EXPECT_NE(all.find("the first pass\n"), std::string::npos) << "the steps before the failed one stay\n" << all;
    }
    auto const errors = log->errors();
    // One error and no more: the reason may stand in the log text as well, but it must not be
    // listed twice.
    ASSERT_EQ(errors.size(), 1u) << all;
    EXPECT_EQ(errors[0]->text(), c.error);
  }
}

// What a job should never report is named on the error stream: a job that ended without having
// started, and a job that reported its end twice (its second end finds it in no channel and
// takes no other job's place away).
TEST_F(TypesetControllerChannels, AJobThatFailedToStartOrEndedTwiceIsNamedOnTheErrorStream) {
  // Has to exist before the first request, or messages written early would be missed.
  hxc::test::CerrCapture capture;
  controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
  ASSERT_EQ(jobCount(), 1u);
  std::thread([j = job(0)] { j->finish(TypesetJobStatusFailedToStart); }).join();
  ASSERT_TRUE(runMainLoopUntil([&] { return delegate->completedCount() == 1; }));
  controller->waitForResultHandling();

  controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
  ASSERT_EQ(jobCount(), 2u);
  // Reports the end twice from one thread, so the second report always comes after the first. By
  // then the first has taken the job out of its channel.
  std::thread([j = job(1)] {
    j->finish(TypesetJobStatusCompleted);
    j->invokeCompletionHandler();
  }).join();
  // The delegate hears of both reports: 1 result from the first job and 2 from the second make 3.
  // The run below brings the count to 4.
  ASSERT_TRUE(runMainLoopUntil([&] { return delegate->completedCount() == 3; }));
  controller->waitForResultHandling();
  EXPECT_FALSE(controller->typesetInProgress());
  // A late second end must not have disturbed the channel: the new job has to be accepted and be
  // the one found there.
  controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
  EXPECT_EQ(jobCount(), 3u) << "the channel is free for the next run";
  EXPECT_EQ(controller->jobInChannel(kFullTypeset), job(2));
  std::thread([j = job(2)] { j->finish(TypesetJobStatusCompleted); }).join();
  ASSERT_TRUE(runMainLoopUntil([&] { return delegate->completedCount() == 4; }));
  controller->waitForResultHandling();

  std::string const text = capture.text();
  EXPECT_NE(text.find("[ZDTypesetController handleReturnedTypesetJob:] junk status: "
                      "zd::TypesetJobStatus::kFailedToStart\n"),
            std::string::npos)
      << text;
  auto const notFound = text.find("_channelForJob: job not found\n");
  EXPECT_NE(notFound, std::string::npos) << text;
  // Searches again from just past the first match, so the message must occur exactly once. Only
  // the second report found its job in no channel; the ordinary ends did not.
  EXPECT_EQ(text.find("_channelForJob: job not found", notFound + 1), std::string::npos) << text;
}

TEST_F(TypesetControllerChannels, AfterAKillNoJobStartsAndNoCompletionIsCalled) {
  std::atomic<int> completions{0}, killed{0};
  controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](auto const&) { ++completions; });
  ASSERT_EQ(jobCount(), 1u);
  // The fake is never told to finish here, yet the kill must call back.
  controller->killAndCall([&] { ++killed; });
  ASSERT_TRUE(runMainLoopUntil([&] { return killed == 1; }));
  controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](auto const&) { ++completions; });
  controller->waitForResultHandling();
  // Both requests share one counter, the one underway at the kill and the one made after it.
  // Running the loop a little longer would expose a late call of either.
  runMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(jobCount(), 1u);
  EXPECT_EQ(completions, 0);
  // Regression: a PDF write asked for after the kill (a window closing after typesetting was
  // stopped) never called back, and the window waiting on it never closed.
  std::atomic<bool> written{false};
  controller->writePDFAndCall([&] { written = true; });
  EXPECT_TRUE(runMainLoopUntil([&] { return written.load(); }));
}

TEST_F(TypesetControllerChannels, AKillWithAStuckStepEndsWithinTheStepsDeadline) {
  makeLocalJobs = true;
  auto gate = std::make_shared<TypesetTestGate>();
  // No onCancel is set on the step, so cancelling does not open the gate and the work stays
  // blocked until the test opens it. Only the job's deadline can end the kill before then.
  typesetter->configure = [gate](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool) {
    step->work = [gate] {
      gate->pass(); // ignores its cancel
      return TypesetOperationOutcomeStatusSucceeded;
    };
  };
  controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
  ASSERT_EQ(jobCount(), 1u);
  // The kill has to meet a step that is already stuck. Killed before the step began, the run could
  // end without the deadline playing a part.
  gate->waitForAWaitingStep();
  std::atomic<int> killed{0};
  controller->killAndCall([&] { ++killed; });
  // A failed EXPECT goes on to the line that opens the gate. A fatal assertion would return here
  // and leave the step's work blocked.
  EXPECT_TRUE(runMainLoopUntil([&] { return killed == 1; }, std::chrono::milliseconds(10000)));
  EXPECT_FALSE(controller->typesetInProgress());
  gate->open();
}

TEST_F(TypesetControllerChannels, AManualRequestWithoutADistributionWarnsAnAutomaticOneRuns) {
  start([](TypesetControllerEnvironment& environment) { environment.texliveAvailable = [] { return false; }; });
  std::atomic<int> nullCompletions{0};
  // The refused request still calls its completion, with a null job, so a caller waiting on it is
  // released. Completions must therefore be ready for null.
  controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](std::shared_ptr<TypesetJob> const& j) {
    if (!j) {
      ++nullCompletions;
    }
  });
  // Waits for both effects together, so the test does not depend on which of them arrives first.
  ASSERT_TRUE(runMainLoopUntil([&] { return nullCompletions == 1 && delegate->noTexLiveWarnings == 1; }));
  EXPECT_EQ(jobCount(), 0u);
  // The same missing distribution does not stop an automatic request: a job is made, and the
  // warning count stays at the 1 from the manual request.
  controller->initiateTypesetCompletion(TypesetBehaviourAutomatic, nullptr);
  EXPECT_EQ(jobCount(), 1u);
  EXPECT_EQ(delegate->noTexLiveWarnings, 1);
}

TEST_F(TypesetControllerChannels, AutomaticRunsArePacedFromTheStartOfTheLastFullRun) {
  configure([](TypesetParams& p) {
    p.setTypesetEngine(TypesetEnginePdf);
    p.setBehaviour(TypesetBehaviourAutomatic);
  });
  // An hour is far longer than the test takes, so any second run before the pause is changed would
  // be a mistake in the pacing. The first run has no earlier full run to be measured from and
  // fires regardless.
  controller->setAutotypesetPauseSeconds(3600.0);
  controller->fireAutotypesetIfAppropriate();
  ASSERT_EQ(jobCount(), 1u) << "the first automatic run fires at once";
  std::thread([j = job(0)] { j->finish(TypesetJobStatusCompleted); }).join();
  ASSERT_TRUE(runMainLoopUntil([&] { return !controller->typesetInProgress(); }));
  controller->fireAutotypesetIfAppropriate();
  EXPECT_EQ(jobCount(), 1u) << "within the editing pause nothing fires";
  // With no pause left to wait out, the pause switch set next is the only thing that can still
  // hold a run back. Once it is off again, the same call makes the second job.
  controller->setAutotypesetPauseSeconds(0.0);
  controller->setPauseLiveTypeset(true);
  controller->fireAutotypesetIfAppropriate();
  EXPECT_EQ(jobCount(), 1u) << "paused";
  controller->setPauseLiveTypeset(false);
  controller->fireAutotypesetIfAppropriate();
  EXPECT_EQ(jobCount(), 2u);
}

// Guards the setting "Animate controls for auto-typeset" never being read: a started manual run
// animates the controls, an automatic one only while the setting is on.
TEST_F(TypesetControllerChannels, OnlyStartedFullRunsAnimateTheControlsAsTheSettingSays) {
  auto shared = Settings::sharedSettings();
  // These settings are shared beyond this fixture, so the value found here is put back at the end
  // of the test.
  bool const before = shared->animateTypesetControlsWhileAutoTypesetting();
  struct Case {
    TypesetBehaviour behaviour;
    bool setting;
    bool animates;
  };
  // The manual case runs with the setting off, which shows that it does not depend on the setting.
  // The two automatic cases differ in the setting alone.
  for (Case const c : {Case{TypesetBehaviourManual, false, true}, Case{TypesetBehaviourAutomatic, true, true},
                       Case{TypesetBehaviourAutomatic, false, false}}) {
    SCOPED_TRACE(std::to_string(c.behaviour) + (c.setting ? " with the setting on" : " with the setting off"));
    shared->setAnimateTypesetControlsWhileAutoTypesetting(c.setting);
    configure([&](TypesetParams& p) {
      p.setTypesetEngine(TypesetEnginePdf);
      p.setBehaviour(c.behaviour);
    });
    // Without this, the automatic runs could be held back by the run the case before had just
    // started.
    controller->setAutotypesetPauseSeconds(0.0);
    EXPECT_FALSE(controller->currentDisplayedTypesetState().typesetting) << "idle";
    size_t const count = jobCount();
    if (c.behaviour == TypesetBehaviourManual) {
      controller->initiateTypesetCompletion(c.behaviour, nullptr);
    } else {
      controller->fireAutotypesetIfAppropriate();
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return jobCount() == count + 1; }));
    EXPECT_EQ(controller->currentDisplayedTypesetState().typesetting, c.animates);
    // The count read before the request is the index of the job it made, since this test makes
    // only fakes. The channel must be free again before the next case.
    std::thread([j = job(count)] { j->finish(TypesetJobStatusCompleted); }).join();
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->typesetInProgress(); }));
  }
  shared->setAnimateTypesetControlsWhileAutoTypesetting(before);
}

// Guards a block waiting for the idle typesetter being run under the controller's lock: a block
// that asks the controller something (as the application's blocks do) would deadlock.
TEST_F(TypesetControllerChannels, AnIdleBlockMayCallTheControllerBack) {
  // The thread holds what it uses: a deadlocked one must not outlive the case's stack.
  auto answered = std::make_shared<std::promise<bool>>();
  auto future = answered->get_future();
  // The call is made on a detached thread, so a deadlock blocks that thread and not the test. The
  // block captures the controller and the promise by value, which keeps both alive for as long as
  // it needs them.
  std::thread([held = controller, answered] {
    held->queueBlockUntilTypesetterIdle([held, answered] { answered->set_value(!held->typesetInProgress()); });
  }).detach();
  // The time limit has to be checked fatally before get(), which would otherwise wait forever on a
  // promise that is never fulfilled.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the block deadlocked";
  EXPECT_TRUE(future.get());
}

TEST_F(TypesetControllerChannels, HashesAreStoredOnlyAfterARunWithoutIssues) {
  struct Case {
    char const* name;
    char const* log;
    bool stored;
  };
  // The steps succeed in both cases and only the log differs, so it is the issue found in the log,
  // not the run's status, that decides whether hashes are stored.
  Case const cases[] = {
      {"clean", "Output written on doc.pdf (1 page, 100 bytes).\n", true},
      {"a warning", "LaTeX Warning: Reference `a' on page 1 undefined on input line 3.\n", false},
  };
  makeLocalJobs = true;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    workspace->updates = 0;
    std::string const log = c.log;
    typesetter->configure = [log](std::shared_ptr<ScriptedTypesetOperation> const& step, TexTool) {
      ScriptedTypesetOperation* raw = step.get();
      step->work = [raw, log] {
        raw->outcome()->appendToLog(hxc::String(log));
        return TypesetOperationOutcomeStatusSucceeded;
      };
    };
    size_t const before = delegate->completedCount();
    controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->completedCount() == before + 1; }));
    controller->waitForResultHandling();
    // Leaves time for a late update to arrive. Without it, the expected 0 of the second case could
    // pass too early.
    runMainLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(workspace->updateCount(), c.stored ? 1 : 0);
    if (c.stored) {
      std::lock_guard<std::mutex> lock(workspace->mutex);
      // Hashes are kept under the full path of the source file, not under the bare name used as
      // the typeset file name.
      EXPECT_EQ(workspace->hashes.count(hxc::String(folder.path("doc.tex"))), 1u);
    }
  }
}

// What a run of a project gets of shell escape and a local build script: only what this
// project consented to, never for a project opened from a link or the cloud.
TEST_F(TypesetControllerChannels, CodeAProjectBringsRunsOnlyWithTheProjectsConsent) {
  std::string const script = folder.path("doc.zdbuild");
  writeFile(script, "#!/bin/bash\necho built\n");
  struct Case {
    char const* name;
    bool shellEscapeConsent;
    bool scriptConsent;
    bool changeScriptAfterConsent;
    bool fromURL;
    bool expectShellEscape;
    bool expectScript;
  };
  Case const cases[] = {
      {"no consent", false, false, false, false, false, false},
      {"both consented", true, true, false, false, true, true},
      {"script changed after consent", true, true, true, false, true, false},
      {"opened from a link", true, true, false, true, false, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left other contents in the script, so each case starts from the
    // same text.
    writeFile(script, "#!/bin/bash\necho built\n");
    // Recording false is as explicit as recording true. It replaces what an earlier case stored
    // for this folder, since the store lives through all the cases.
    ASSERT_EQ(consent->recordShellEscapeConsent(hxc::String(folder.root()), c.shellEscapeConsent), nullptr);
    if (c.scriptConsent) {
      ASSERT_EQ(consent->recordBuildScriptConsent(hxc::String(folder.root()), hxc::String(script)), nullptr);
    } else {
      // Puts the script out of consent by recording consent for different contents and then
      // restoring the file. The store then holds an entry for this script that does not fit what
      // is on disk.
      writeFile(script, "#!/bin/bash\necho other\n");
      ASSERT_EQ(consent->recordBuildScriptConsent(hxc::String(folder.root()), hxc::String(script)), nullptr);
      writeFile(script, "#!/bin/bash\necho built\n");
    }
    if (c.changeScriptAfterConsent) {
      // Same path, new contents: the consent recorded a moment ago must no longer apply to the
      // script, while the consent to shell escape stays valid.
      writeFile(script, "#!/bin/bash\nrm -rf ~\n");
    }
    configure(
        [](TypesetParams& p) {
          // The project always asks for both features, so whatever is absent from the job's
          // configuration was taken out by the controller.
          p.setTypesetEngine(TypesetEnginePdf);
          p.setShellEscape(true);
          p.setBuildScript(TypesetParams::localBuildScriptReservedName());
        },
        c.fromURL);
    size_t const before = jobCount();
    controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
    ASSERT_EQ(jobCount(), before + 1);
    auto const made = job(before);
    EXPECT_EQ(made->configuration()->params()->shellEscape(), c.expectShellEscape);
    EXPECT_EQ(made->configuration()->params()->buildScript() == TypesetParams::localBuildScriptReservedName(),
              c.expectScript);
    std::thread([made] { made->finish(TypesetJobStatusCompleted); }).join();
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->typesetInProgress(); }));
    controller->waitForResultHandling();
    bool warned = false;
    for (auto const& issue : made->result()->log()->allIssues()) {
      // findSubstring gives an index, where 0 is a match at the very start; a negative value means
      // the text was not found.
      warned = warned || issue->text().findSubstring("allow it for this project") >= 0;
    }
    // A warning is due as soon as one of the two is withheld. With the script changed, shell
    // escape is allowed and the script is not: !(true && false) is true. With both consented,
    // there must be no warning.
    EXPECT_EQ(warned, !(c.expectShellEscape && c.expectScript)) << "withheld code is a warning of the run";
  }
}

TEST(TypesetConsentStore, ConsentIsKeptOnThisMachineAndSurvivesARestart) {
  ScratchFolder folder;
  std::string const script = folder.path("p/doc.zdbuild");
  writeFile(script, "echo one\n");
  hxc::String const store = hxc::String(folder.path("consent.json"));
  {
    // The inner scope destroys this store before the next one is made, so the second can know of
    // the consent only through the file.
    TypesetConsentStore consent;
    ASSERT_EQ(consent.init(store), nullptr);
    // The project folder serves as a key here: "/p" need not exist, and the script does not lie
    // beneath it.
    ASSERT_EQ(consent.recordBuildScriptConsent("/p", hxc::String(script)), nullptr);
    ASSERT_EQ(consent.recordShellEscapeConsent("/p", true), nullptr);
  }
  TypesetConsentStore reloaded;
  ASSERT_EQ(reloaded.init(store), nullptr);
  EXPECT_TRUE(reloaded.hasBuildScriptConsent("/p", hxc::String(script), false));
  EXPECT_TRUE(reloaded.hasShellEscapeConsent("/p", false));
  EXPECT_FALSE(reloaded.hasShellEscapeConsent("/p", true)) << "always asked for link-opened projects";
  // Consent given to one project says nothing about another.
  EXPECT_FALSE(reloaded.hasShellEscapeConsent("/q", false));
  // The store is not loaded again after this write, so the query itself has to look at the
  // script's present contents.
  writeFile(script, "echo two\n");
  EXPECT_FALSE(reloaded.hasBuildScriptConsent("/p", hxc::String(script), false)) << "a changed script asks again";

  writeFile(folder.path("broken.json"), "{not json");
  TypesetConsentStore broken;
  // init() returns null on success, so a file that is not valid JSON must be reported. The store
  // stays usable afterwards but grants nothing.
  EXPECT_NE(broken.init(hxc::String(folder.path("broken.json"))), nullptr);
  EXPECT_FALSE(broken.hasShellEscapeConsent("/p", false));
}

} // namespace
} // namespace zd::test

namespace zd::test {
namespace {

// A project saved nowhere has no PDF beside it: its runs are told to leave the PDF alone.
TEST_F(TypesetControllerChannels, RunsOfAnUnsavedProjectLeaveThePdfAlone) {
  for (bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "saved" : "unsaved");
    // A new controller for each round, because the job of the round before is finished below
    // without waiting for its handling. Its own configure() call also writes doc.tex.
    start({});
    TypesetControllerConfig config;
    config.typesetConfig = typesetTestConfig([](TypesetParams& p) { p.setTypesetEngine(TypesetEnginePdf); });
    config.fileSet = typesetTestFileSet(workspace, {hxc::String(folder.path("doc.tex"))});
    // An unsaved project shows in two places: the empty workspace folder here and the workspace's
    // own flag below. The test sets both together.
    config.workspaceFolder = saved ? hxc::String(folder.root()) : hxc::String();
    config.typesetFileName = "doc.tex";
    workspace->unsaved = !saved;
    controller->setConfiguration(config);
    size_t const before = jobCount();
    controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
    ASSERT_EQ(jobCount(), before + 1);
    EXPECT_EQ(job(before)->suppressPDFWrite(), !saved);
    job(before)->finish(TypesetJobStatusCompleted);
  }
}

// The bundle manager's status changes reach the displayed state through the observer the
// controller registers; the live caching indicator follows its status.
TEST_F(TypesetControllerChannels, TheDisplayedStateShowsBundleDownloadsAndLiveCaching) {
  auto changes = std::make_shared<hxc::BaseObservable<>>();
  // Held through a shared pointer because the environment's function keeps a copy of it and reads
  // the flag whenever the controller asks.
  auto busy = std::make_shared<std::atomic<bool>>(false);
  start([&](TypesetControllerEnvironment& environment) {
    environment.bundleManagerChanges = changes;
    environment.bundleManagerBusy = [busy] { return busy->load(); };
  });
  auto lastState = [&] {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    return delegate->states.empty() ? WorkspaceDisplayTypesetState{} : delegate->states.back();
  };
  auto shownCount = [&] {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    return delegate->states.size();
  };
  size_t before = shownCount();
  busy->store(true);
  // The notification carries no value, so the flag has to be set first: the controller learns the
  // new state by asking bundleManagerBusy.
  changes->notify();
  ASSERT_TRUE(runMainLoopUntil([&] { return shownCount() > before; }, std::chrono::milliseconds(5000)));
  EXPECT_TRUE(lastState().bundleManagerUpdating);
  EXPECT_FALSE(lastState().liveCaching);

  before = shownCount();
  controller->updateLiveCachingStatus(true);
  ASSERT_TRUE(runMainLoopUntil([&] { return shownCount() > before; }, std::chrono::milliseconds(5000)));
  EXPECT_TRUE(lastState().liveCaching);
  // The count is read before both calls. Repeating the caching status must add nothing and the
  // bundle change must add one state, which gives before + 1; a total of 2 would mean the repeat
  // was shown as well.
  before = shownCount();
  controller->updateLiveCachingStatus(true);
  busy->store(false);
  changes->notify();
  ASSERT_TRUE(runMainLoopUntil([&] { return shownCount() > before; }, std::chrono::milliseconds(5000)));
  runMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_EQ(shownCount(), before + 1) << "an unchanged caching status shows nothing new";
  EXPECT_FALSE(lastState().bundleManagerUpdating);
  EXPECT_TRUE(lastState().liveCaching);
}

// Bundles a run's log names as missing are offered through the download policy: asked once
// when the user has not chosen them, chosen only on "allowed"; unknown bundles are not offered.
TEST_F(TypesetControllerChannels, MissingBundlesAreOfferedThroughTheDownloadPolicy) {
  struct Case {
    char const* name;
    bool alreadyChosen;
    int64_t button; // 1000 allow, 1001 forbid
    size_t alerts;
    bool chosen;
  } const cases[] = {
      {"allowed", false, 1000, 1, true},
      {"forbidden", false, 1001, 1, false},
      {"already chosen", true, 1000, 0, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew in each round, so the count of shown alerts starts from zero for every case.
    InstalledPresenter installed;
    installed.presenter->answers.push_back({c.button, ""});
    // A settings file per case keeps the answer of one case from deciding the next: the policy
    // stored by "allowed" would otherwise leave "forbidden" with nothing to ask.
    auto permissionSettings = Settings::createFromPath(hxc::String(folder.path(std::string(c.name) + ".json")));
    auto permissions = std::make_shared<UserPermissionManager>();
    permissions->safeInit(permissionSettings);
    auto bundle = std::make_shared<BundleListBundle>();
    bundle->identifier = "texlive-zd-extra";
    bundle->isOptional = true;
    auto choices = std::make_shared<BundleListChoices>(BundleList{});
    if (c.alreadyChosen) {
      choices->selectBundle(bundle);
    }
    // The fixture's list outlives the round, and the checks below expect this round's job at index
    // 0 with a count of 1.
    jobs.clear();
    start([&](TypesetControllerEnvironment& environment) {
      // Knows a single bundle and answers null for any other identifier, which is how
      // "no-such-bundle" becomes an unknown one.
      environment.bundleById = [bundle](hxc::String const& identifier) {
        return identifier == bundle->identifier ? bundle : nullptr;
      };
      environment.bundleChoices = choices;
      environment.permissionManager = permissions;
    });
    controller->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
    ASSERT_EQ(jobCount(), 1u);
    // The issues go into the result's log before the job ends, since the controller looks at them
    // when it handles the result. One is for the known bundle and one for the unknown, yet at most
    // one alert may come of them.
    for (char const* identifier : {"texlive-zd-extra", "no-such-bundle"}) {
      auto issue = ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kMissingBundle, "missing", 0, 0,
                                                                               hxc::String());
      issue->setBundleId(identifier);
      job(0)->result()->log()->addZendriCreatedTypesetIssues({issue});
    }
    std::thread([j = job(0)] { j->finish(TypesetJobStatusCompleted); }).join();
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->completedCount() > 0; }));
    controller->waitForResultHandling();
    // The stored policy leaves the prompt state once the alert has been answered. For a bundle
    // that is already chosen no question is asked, so waiting for a change would only time out.
    if (c.alerts > 0) {
      ASSERT_TRUE(runMainLoopUntil([&] { return permissionSettings->zendritexDownloadPolicy() != PolicyStatePrompt; }));
    }
    // Gives an unwanted further alert, such as one for the unknown bundle, time to appear before
    // the count is checked.
    runMainLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(installed.presenter->shownCount(), c.alerts);
    EXPECT_EQ(choices->bundleIsSelected(bundle), c.chosen);
    EXPECT_EQ(choices->chosenBundleIds().count("no-such-bundle"), 0u);
    {
      std::lock_guard<std::mutex> lock(delegate->mutex);
      // Lets the next case wait for a count above zero again; with this run's entry left in, that
      // wait would end before the new run was handled.
      delegate->completedJobs.clear();
    }
  }
}

} // namespace
} // namespace zd::test
