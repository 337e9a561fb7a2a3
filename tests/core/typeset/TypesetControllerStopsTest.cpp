// The typeset controller and runs that do not end well, with the built-in engine on plain TeX:
// a manual run that ends at a fatal stop is a completed run with its error at the stop's line,
// leaves the project's PDF as the last whole run wrote it and has the pages said to be stale
// until a run gets past the stop; a project during whose run an earlier process ended is held
// (no live run, no automatic catch-up) with an issue saying why, until the user resumes; Abort
// stops a live run, and no run starts again on that text until the next edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/typeset/BoundedTranscript.h"
#include "core/typeset/EngineRunMarkers.h"
#include "core/typeset/TypesetLog.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/core/typeset/ControllerEngineToolboxes.h"
#include "tests/core/typeset/TypesetControllerTestSupport.h"
#include "tex/host/LineInput.h"
#include "tex/host/LiveTypesetContext.h"
#include "tex/host/Tex.h"

namespace zd::test {
namespace {

// Marks a run of the project in the folder and waits for the parent's SIGKILL
// ("<folder>\n<project>").
int markAndWaitForTheEnd(std::string const& argument) {
  auto const split = argument.find('\n');
  auto markers = std::make_shared<EngineRunMarkers>();
  if (markers->setFolder(hxc::String(argument.substr(0, split)))) {
    return 3;
  }
  auto const run = markers->beginRun(hxc::String(argument.substr(split + 1)));
  std::fprintf(stderr, "%s\n", run ? "marked" : "not marked");
  for (;;) {
    pause();
  }
}
HXC_TEST_CHILD_ROLE_REGISTER("controller-run-marker", markAndWaitForTheEnd);

// Serves the main loop until the condition holds, looking at it every 10 ms as well: what it
// watches (an engine run, a file) changes without an event of the loop.
bool stopsPollUntil(std::function<bool()> const& condition, std::chrono::milliseconds timeout) {
  auto const deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    runMainLoopFor(std::chrono::milliseconds(10));
  }
  return condition();
}

class TypesetControllerStops : public ::testing::Test {
protected:
  // A test may end with a run under way (the last one starts a run and returns): it is stopped
  // and waited for, so that no engine thread outlives the test's folder and files, nor reads
  // them while the process exits.
  void TearDown() override { stopController(); }

  void stopController() {
    if (!controller) {
      return;
    }
    // The jobs are watched until their threads have let go of them too.
    std::vector<std::weak_ptr<TypesetJob>> jobs;
    for (ETypesetChannel const channel : {kFullTypeset, kLiveCatchup, kLiveTypeset}) {
      jobs.push_back(controller->jobInChannel(channel));
    }
    auto const stopped = std::make_shared<std::atomic<bool>>(false);
    controller->killAndCall([stopped] { *stopped = true; });
    auto const over = [&] {
      return *stopped && hxt::Tex::runsUnderway() == 0 &&
             std::all_of(jobs.begin(), jobs.end(), [](auto const& job) { return job.expired(); });
    };
    EXPECT_TRUE(stopsPollUntil(over, std::chrono::milliseconds(60000))) << "a run went on after the controller was stopped";
    controller->waitForResultHandling();
  }

  void start(std::string const& source, TypesetBehaviour behaviour, std::shared_ptr<EngineRunMarkers> markers = nullptr,
             std::optional<uint64_t> liveStallStepLimit = std::nullopt) {
    root = folder.path("doc.tex");
    writeFile(root, source);
    overlay->addTextFile(hxc::String(source), "doc.tex");
    toolboxes = std::make_shared<ControllerEngineToolboxes>(folder.root(), overlay);
    controller = std::make_shared<TypesetController>();
    TypesetControllerEnvironment environment;
    environment.toolboxFactory = [t = toolboxes](TypesetterSpec const& spec) { return t->make(spec); };
    environment.texliveAvailable = [] { return true; };
    environment.runMarkers = std::move(markers);
    environment.liveStallStepLimit = liveStallStepLimit;
    ASSERT_EQ(controller->safeInit(controllerTestSettings(), delegate, environment), nullptr);
    TypesetControllerConfig config;
    config.typesetConfig = typesetTestConfig([behaviour](TypesetParams& p) {
      p.setFormat(TypesetFormatPlainTex);
      p.setTypesetEngine(TypesetEngineZendriTeX);
      p.setBehaviour(behaviour);
    });
    config.fileSet = typesetTestFileSet(workspace, {hxc::String(root)});
    config.workspaceFolder = hxc::String(folder.root());
    config.typesetFileName = "doc.tex";
    controller->setConfiguration(config);
  }

  // The text the editor holds now (the engine reads it before the disk).
  void edit(std::string const& source) { overlay->addTextFile(hxc::String(source), "doc.tex"); }

  std::shared_ptr<TypesetJob> typeset() {
    std::shared_ptr<TypesetJob> finished;
    bool done = false;
    controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](std::shared_ptr<TypesetJob> const& job) {
      finished = job;
      done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }, std::chrono::milliseconds(60000)));
    controller->waitForResultHandling();
    runMainLoopFor(std::chrono::milliseconds(20));
    return finished;
  }

  bool idle() const {
    return !controller->jobInChannel(kLiveTypeset) && !controller->jobInChannel(kLiveCatchup) &&
           !controller->jobInChannel(kFullTypeset);
  }

  // The last state the delegate was shown (states are dispatched to the application queue).
  WorkspaceDisplayTypesetState shownState() {
    runMainLoopFor(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(delegate->mutex);
    return delegate->states.empty() ? WorkspaceDisplayTypesetState{} : delegate->states.back();
  }
  std::shared_ptr<TypesetLog> shownLog() {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    return delegate->logs.empty() ? nullptr : delegate->logs.back();
  }
  size_t viewerPushes() {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    return delegate->viewerOutputs.size();
  }

  std::string pdf() const { return root.substr(0, root.size() - 3) + "pdf"; }

  ScratchFolder folder;
  std::string root;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> overlay = [] {
    auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
    (void)layer->safeInit();
    return layer;
  }();
  std::shared_ptr<ControllerRecordingDelegate> delegate = std::make_shared<ControllerRecordingDelegate>();
  std::shared_ptr<ControllerHashWorkspace> workspace = std::make_shared<ControllerHashWorkspace>();
  std::shared_ptr<ControllerEngineToolboxes> toolboxes;
  std::shared_ptr<TypesetController> controller;
};

std::string stopsDocument(std::string const& third) {
  return "\\hsize=3in \\vsize=2in\nA first paragraph.\\par\n" + third + "\nA last paragraph.\\par\n\\bye\n";
}

// Regression: a run that stopped at a fatal error was a completed run with no error ("0
// errors", the engine's "Fatal error" line has no "! ", a line too long for the buffer went to
// the error stream alone), and its pages were shown as the document's.
TEST_F(TypesetControllerStops, AFatalStopIsAnErrorAtItsLineKeepsTheLastPdfAndMarksThePagesStale) {
  struct Case {
    char const* name;
    std::string line;
  };
  for (Case const& c : {Case{"a macro that calls itself", "\\def\\a{\\a}\\a"},
                        Case{"a line longer than the buffer", std::string(hxt::LineInput::kBufferSize + 10, 'x')}}) {
    SCOPED_TRACE(c.name);
    start(stopsDocument("A middle paragraph.\\par"), TypesetBehaviourManual);
    auto job = typeset();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(std::filesystem::exists(pdf()));
    auto const whole = std::filesystem::last_write_time(pdf());
    size_t const pushed = viewerPushes();
    EXPECT_FALSE(shownState().pagesStale);

    edit(stopsDocument(c.line));
    job = typeset();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
    auto log = shownLog();
    ASSERT_NE(log, nullptr);
    bool atTheLine = false;
    for (auto const& issue : log->errors()) {
      atTheLine = atTheLine || (issue->texLineNumber() == 3 && issue->file().lastPathComponent() == hxc::String("doc.tex"));
    }
    EXPECT_TRUE(atTheLine) << "no error at line 3: " << log->rawLogByType(TypesetLogTypeTex).getStdString().substr(0, 2000);
    EXPECT_EQ(std::filesystem::last_write_time(pdf()), whole) << "the PDF of a run that stopped was written";
    EXPECT_EQ(viewerPushes(), pushed) << "the stopped run's pages were shown as the document's";
    EXPECT_TRUE(shownState().pagesStale);

    edit(stopsDocument("A mended paragraph.\\par"));
    job = typeset();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(shownLog() && shownLog()->errors().empty());
    EXPECT_NE(std::filesystem::last_write_time(pdf()), whole);
    EXPECT_FALSE(shownState().pagesStale);
    controller.reset();
  }
}

// Regression: a project whose run took the process down was typeset again as soon as the next
// launch opened it, and took that one down too.
TEST_F(TypesetControllerStops, AProjectWhoseRunEndedTheProcessIsHeldUntilTheUserResumes) {
  std::string const markerFolder = folder.path("EngineRuns");
  root = folder.path("doc.tex");
  pid_t const child = hxc::test::spawnChildRole("controller-run-marker", markerFolder + "\n" + root);
  ASSERT_GT(child, 0);
  auto const marked = [&] {
    std::error_code error;
    for (auto const& process : std::filesystem::directory_iterator(markerFolder, error)) {
      if (std::filesystem::exists(process.path() / "run-1")) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(stopsPollUntil(marked, std::chrono::milliseconds(30000))) << "the child marked no run";
  ::kill(child, SIGKILL);
  (void)hxc::test::waitForChild(child);
  auto markers = std::make_shared<EngineRunMarkers>();
  ASSERT_EQ(markers->setFolder(hxc::String(markerFolder)), nullptr);
  ASSERT_TRUE(markers->crashedDuringRun(hxc::String(root)));

  start(stopsDocument("A middle paragraph.\\par"), TypesetBehaviourLive, markers);
  auto const held = shownState();
  EXPECT_TRUE(held.heldAfterCrash);
  EXPECT_TRUE(held.livePaused);
  auto log = shownLog();
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(log->errors().size(), 1u);
  EXPECT_GE(log->errors().front()->text().findSubstring(hxc::String("ended unexpectedly")), 0);

  // Edits, and the PDF write a window asks for as it closes, typeset nothing.
  hxc::String const path(root);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, path, 1});
  bool written = false;
  controller->writePDFAndCall([&] { written = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return written; }, std::chrono::milliseconds(10000)));
  EXPECT_TRUE(idle());
  EXPECT_EQ(toolboxes->made, 0) << "the engine was set up for a run";
  ASSERT_NE(shownLog(), nullptr);
  EXPECT_GE(shownLog()->errors().front()->text().findSubstring(hxc::String("ended unexpectedly")), 0)
      << "the issue that says why was replaced";

  // Resumed: the live run starts, the record goes, and the next launch opens the project as usual.
  controller->setPauseLiveTypeset(false);
  EXPECT_FALSE(shownState().heldAfterCrash);
  EXPECT_TRUE(stopsPollUntil([&] { return viewerPushes() > 0 && idle(); }, std::chrono::milliseconds(60000)));
  EXPECT_FALSE(markers->crashedDuringRun(path));
}

// Regression: Abort reached the full channel only; a live run (and the catch-up it asked for)
// went on, and the live run waiting behind it started on the same text.
TEST_F(TypesetControllerStops, AbortStopsALiveRunAndNoneStartsAgainOnThatText) {
  // A bound on stalled steps far beyond the wait for the stop below: the run ends by the abort.
  start(stopsDocument("A middle paragraph.\\par"), TypesetBehaviourLive, nullptr, 1'000'000'000'000);
  edit(stopsDocument("\\count255=1 \\loop\\ifnum\\count255>0 \\repeat"));
  hxc::String const path(root);
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, path, 3});
  ASSERT_TRUE(stopsPollUntil([] { return hxt::Tex::runsUnderway() > 0; }, std::chrono::milliseconds(30000)));
  EXPECT_TRUE(controller->runUnderway());
  EXPECT_FALSE(controller->typesetInProgress());
  // Another snapshot of the same text waits behind the run.
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 1, path, 3});
  controller->abortTypesetting();
  EXPECT_TRUE(stopsPollUntil([&] { return !controller->runUnderway() && hxt::Tex::runsUnderway() == 0; },
                             std::chrono::milliseconds(30000)));
  controller->waitForResultHandling();
  EXPECT_FALSE(controller->runUnderway()) << "a run started again on the aborted text";
  // The pages scrolled: a snapshot of the same text starts nothing either.
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(1, 2), 1, path, 3});
  EXPECT_FALSE(controller->runUnderway()) << "a snapshot of the aborted text typeset it again";

  edit(stopsDocument("A mended paragraph.\\par"));
  controller->updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(0, 2), 2, path, 3});
  EXPECT_TRUE(stopsPollUntil([&] { return controller->runUnderway(); }, std::chrono::milliseconds(30000)))
      << "the next edit typeset nothing";
}

// A Typeset (a manual run, with no bound on computing) of a plain TeX document that makes an
// error in every paragraph for ever, or ships pages for ever, ends with TeX's capacity error in
// the issue list and an error at the looping line, and a later run of the mended text typesets.
// Regression: such a run had no bound (an error per paragraph, TeX's count of 100 starting afresh
// with each; or pages shipped, each of which counts as progress), and took 8 GB in five minutes.
TEST_F(TypesetControllerStops, ALoopingDocumentEndsWithTheCapacityErrorListed) {
  struct Case {
    char const* name;
    std::string loop; // line 2 of the document
    char const* message;
  };
  for (Case const& c : {Case{"an error in every paragraph",
                             "\\count1=0 \\loop Some text. \\advanc\\count1 by 1 \\endgraf\\ifnum\\count1<10 \\repeat",
                             "TeX capacity exceeded, sorry [errors=10000]"},
                        Case{"a page shipped in every turn",
                             "\\loop A page.\\endgraf\\penalty-10000 \\iftrue\\repeat",
                             "TeX capacity exceeded, sorry [pages=50000]"}}) {
    SCOPED_TRACE(c.name);
    start("A first paragraph.\\par\n" + c.loop + "\nA last paragraph.\\par\n\\bye\n", TypesetBehaviourManual);
    auto job = typeset();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
    auto log = shownLog();
    ASSERT_NE(log, nullptr);
    bool listed = false;
    bool atTheLine = false;
    for (auto const& issue : log->errors()) {
      listed = listed || issue->text().getStdString().find(c.message) != std::string::npos;
      atTheLine = atTheLine || issue->texLineNumber() == 2;
    }
    EXPECT_TRUE(listed) << "no \"" << c.message << "\" among " << log->errors().size() << " errors";
    EXPECT_TRUE(atTheLine);

    edit("A first paragraph.\\par\nA mended paragraph.\\par\n\\bye\n");
    job = typeset();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(shownLog() && shownLog()->errors().empty());
    stopController();
  }
}

// Regression: the application kept, showed and parsed the whole transcript: a run that wrote
// 100 MB to it took 475 MiB. A transcript past the bound is kept as its head and tail with a line
// between them; the errors in both are listed, and a fatal stop at the end still marks the pages.
TEST_F(TypesetControllerStops, ALongTranscriptIsKeptAsItsHeadAndTailWithTheirErrors) {
  auto const former = BoundedTranscript::setBounds({uint64_t(256) << 10, uint64_t(128) << 10, uint64_t(128) << 10});
  struct Case {
    char const* name;
    char const* last; // line 3 of the document
    bool stopsFatally;
  };
  for (Case const& c : {Case{"an error at the end", "\\undefinedattheend", false},
                        Case{"a fatal stop at the end", "\\def\\a{\\a}\\a", true}}) {
    SCOPED_TRACE(c.name);
    size_t keptBefore = 0;
    for (int const lines : {20000, 80000}) { // about 2 MB and 8 MB of transcript
      SCOPED_TRACE(lines);
      start("\\undefinedatthestart\n\\count1=0 \\loop\\immediate\\write-1{A line of the transcript, "
            "long enough to fill it fast: \\the\\count1.}\\advance\\count1 1 \\ifnum\\count1<" +
            std::to_string(lines) + " \\repeat\n" + c.last + "\nA last paragraph.\\par\n\\bye\n",
            TypesetBehaviourManual);
      auto job = typeset();
      ASSERT_NE(job, nullptr);
      EXPECT_EQ(job->status(), TypesetJobStatusCompleted);
      auto log = shownLog();
      ASSERT_NE(log, nullptr);
      bool atTheStart = false;
      bool atTheEnd = false;
      for (auto const& issue : log->errors()) {
        atTheStart = atTheStart || issue->texLineNumber() == 1;
        atTheEnd = atTheEnd || issue->texLineNumber() == 3;
      }
      // The engine pass's log (a further pass found unnecessary logs a line of its own).
      std::string kept;
      for (auto const& record : log->plainLog()) {
        if (record.logType() == TypesetLogTypeTex && record.fullText().getStdString().size() > kept.size()) {
          kept = record.fullText().getStdString();
        }
      }
      EXPECT_TRUE(atTheStart);
      EXPECT_TRUE(atTheEnd) << kept.substr(kept.size() - std::min<size_t>(kept.size(), 2000));
      EXPECT_NE(kept.find("of this log are not shown; the whole log is doc.log in the intermediate folder]"),
                std::string::npos);
      // What is kept does not grow with the transcript; the file itself is whole.
      EXPECT_LT(kept.size(), size_t(300) << 10);
      if (keptBefore > 0) {
        EXPECT_LT(kept.size(), keptBefore + 1000);
      }
      keptBefore = kept.size();
      uintmax_t written = 0;
      for (auto const& entry : std::filesystem::recursive_directory_iterator(folder.root())) {
        if (entry.path().filename() == "doc.log") {
          written = std::max(written, entry.file_size());
        }
      }
      EXPECT_GT(written, uintmax_t(lines) * 55);
      EXPECT_EQ(shownState().pagesStale, c.stopsFatally);
      stopController();
    }
  }
  (void)BoundedTranscript::setBounds(former);
}

} // namespace
} // namespace zd::test
