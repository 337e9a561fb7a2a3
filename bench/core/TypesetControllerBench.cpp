// The typeset controller with the built-in engine, against Debian's pdflatex:
// - from "typeset" to the PDF written, for the generated article of about sixty pages, through
//   the controller (its first run untimed, as for a user's second run; smart typesetting off so
//   that every iteration typesets), against one pdflatex pass over the same article;
// - a live one-character edit through the controller, from the key typed (the buffer changed,
//   the edit and the snapshot reported as the workspace reports them) to the live document shown
//   (the engine restarts from the saved state before the edit): typing on one line, and at 50
//   random lines with a pause (the live PDF written) between two edits; median and 95th
//   percentile, and how many lines before the edit the runs started.
// The formats are the built ones (resources/formats beside the benchmark). Run pinned to two
// cores (`taskset -c 0-1`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/platform/MainLoop.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetSettings.h"
#include "tex/host/LiveTypesetContext.h"
#include "tex/host/SavedState.h"
#include "tests/core/typeset/ControllerEngineToolboxes.h"
#include "tests/core/typeset/TypesetControllerTestSupport.h"
#include "tests/engine/GeneratedArticle.h"

namespace {

using namespace zd;
using namespace zd::test;

struct ControllerBenchProject {
  ScratchFolder folder;
  std::shared_ptr<ControllerRecordingDelegate> delegate = std::make_shared<ControllerRecordingDelegate>();
  std::shared_ptr<ControllerHashWorkspace> workspace = std::make_shared<ControllerHashWorkspace>();
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> overlay = [] {
    auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
    (void)layer->safeInit();
    return layer;
  }();
  std::shared_ptr<ControllerEngineToolboxes> toolboxes;
  std::shared_ptr<TypesetController> controller = std::make_shared<TypesetController>();
  std::string root;

  bool start(std::string const& text, TypesetBehaviour behaviour) {
    root = folder.path("article.tex");
    writeFile(root, text);
    overlay->addTextFile(hxc::String(text), "article.tex");
    toolboxes = std::make_shared<ControllerEngineToolboxes>(folder.root(), overlay);
    TypesetControllerEnvironment environment;
    environment.toolboxFactory = [t = toolboxes](TypesetterSpec const& spec) { return t->make(spec); };
    environment.texliveAvailable = [] { return true; };
    if (controller->safeInit(controllerTestSettings(), delegate, environment)) {
      return false;
    }
    auto params = std::make_shared<TypesetParams>();
    params->safeInit();
    params->groupChanges([&] {
      params->setFormat(TypesetFormatLatex);
      params->setTypesetEngine(TypesetEngineZendriTeX);
      params->setHiddenDirectory(false);
      params->setBehaviour(behaviour);
    });
    TypesetControllerConfig config;
    config.typesetConfig = std::make_shared<TypesetConfig>();
    if (config.typesetConfig->init(params, false, /*smartTypesetOn=*/false)) {
      return false;
    }
    config.fileSet = typesetTestFileSet(workspace, {hxc::String(root)});
    controller->setConfiguration(config);
    return true;
  }

  bool typeset() {
    bool done = false;
    controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](auto const&) { done = true; });
    bool const ok = hxc::MainLoop::shared().runUntil([&] { return done; }, std::chrono::milliseconds(120000));
    controller->waitForResultHandling();
    return ok && std::filesystem::exists(folder.path("article.pdf"));
  }

  size_t shown() {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    return delegate->viewerOutputs.size();
  }
};

void BM_ControllerFullRunOfTheArticle(benchmark::State& state) {
  ControllerBenchProject project;
  if (!project.start(hxt::test::generatedArticle(53), TypesetBehaviourManual) || !project.typeset()) {
    state.SkipWithError("the first run did not write the PDF");
    return;
  }
  for (auto _ : state) {
    auto const started = std::chrono::steady_clock::now();
    if (!project.typeset()) {
      state.SkipWithError("the run did not write the PDF");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
}
BENCHMARK(BM_ControllerFullRunOfTheArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PdflatexOnePassOfTheArticle(benchmark::State& state) {
  ScratchFolder folder;
  writeFile(folder.path("article.tex"), hxt::test::generatedArticle(53));
  std::string const command = "cd '" + folder.root() + "' && pdflatex -interaction=batchmode article.tex >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  for (auto _ : state) {
    auto const started = std::chrono::steady_clock::now();
    (void)std::system(command.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
}
BENCHMARK(BM_PdflatexOnePassOfTheArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The nearest-rank percentile of the figures.
double controllerBenchPercentile(std::vector<double> figures, double percent) {
  if (figures.empty()) {
    return 0.0;
  }
  std::sort(figures.begin(), figures.end());
  auto const rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(figures.size())));
  return figures[std::min(figures.size(), std::max<size_t>(rank, 1)) - 1];
}

// The article typed into through the controller in live behaviour, as the workspace drives it:
// the snapshot names the file relative to the root's folder and gives the caret's (zero-based)
// line and the file's line count; an edit is reported with the file's name and its line.
struct ControllerLiveArticle {
  ControllerBenchProject project;
  std::vector<std::string> lines;
  uint64_t revision = 1;
  std::string problem;
  // The line of the state the last timed run started from; -1 for the start of the document.
  int64_t lastStart = -1;

  ControllerLiveArticle() {
    std::string const text = hxt::test::generatedArticle(53);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    if (!project.start(text, TypesetBehaviourLive)) {
      problem = "no controller";
      return;
    }
    project.controller->updateLivePreviewSnapshot(snapshot(0, 0));
    if (!waitShown(1)) {
      problem = "the first live run showed nothing";
    }
  }

  hxt::LiveTypesetWorkspaceSnapshot snapshot(uint64_t page, uint64_t line) const {
    hxt::LiveTypesetWorkspaceSnapshot value{hxc::Range(static_cast<int64_t>(page), 2), revision, "article.tex",
                                            static_cast<int64_t>(line)};
    value.lineCount = lines.size();
    return value;
  }

  bool waitShown(size_t count) {
    return hxc::MainLoop::shared().runUntil(
        [&] { return project.shown() >= count && !project.controller->jobInChannel(kLiveTypeset); },
        std::chrono::milliseconds(120000));
  }

  uint64_t pageShowing(uint64_t line) {
    std::lock_guard<std::mutex> lock(project.delegate->mutex);
    auto const& shown = project.delegate->viewerOutputs.back()->nodeDocument();
    return shown ? hxt::tool::pageShowingLine(*shown, "article.tex", line) : 0;
  }

  // The lines of running text (not commands, not comments).
  std::vector<uint64_t> runningLines() const {
    std::vector<uint64_t> running;
    for (uint64_t line = 0; line < lines.size(); ++line) {
      std::string const& text = lines[line];
      if (text.size() > 20 && text[0] >= 'a' && text[0] <= 'z' && text.find('%') == std::string::npos) {
        running.push_back(line);
      }
    }
    return running;
  }

  // One character typed at the end of the line (or taken away again), until the viewer shows the
  // live document with it: the seconds it took, or a negative figure when nothing was shown.
  double typeAt(uint64_t line, uint64_t page) {
    std::string& edited = lines[line];
    if (!edited.empty() && edited.back() == 'q') {
      edited.pop_back();
    } else {
      edited.push_back('q');
    }
    std::string text;
    for (auto const& each : lines) {
      text += each + "\n";
    }
    size_t const before = project.shown();
    size_t const runsBefore = liveRuns();
    auto const started = std::chrono::steady_clock::now();
    project.overlay->addTextFile(hxc::String(text), "article.tex");
    project.controller->fileDidChangeTypeFromLine("article.tex", 0, line);
    ++revision;
    project.controller->updateLivePreviewSnapshot(snapshot(page, line));
    if (!waitShown(before + 1)) {
      return -1.0;
    }
    double const took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The run's completion reaches the delegate after the viewer.
    (void)hxc::MainLoop::shared().runUntil([&] { return liveRuns() > runsBefore; }, std::chrono::milliseconds(10000));
    lastStart = lastLiveStart();
    forgetOldRuns();
    return took;
  }

  // The delegate keeps what it was given; the jobs' results hold their saved states, which would
  // then never go back to the pool of blank states (as they do in the application).
  void forgetOldRuns() {
    std::lock_guard<std::mutex> lock(project.delegate->mutex);
    project.delegate->completedJobs.clear();
    if (project.delegate->viewerOutputs.size() > 1) {
      project.delegate->viewerOutputs.erase(project.delegate->viewerOutputs.begin(),
                                            project.delegate->viewerOutputs.end() - 1);
    }
  }

  size_t liveRuns() {
    std::lock_guard<std::mutex> lock(project.delegate->mutex);
    return static_cast<size_t>(std::count_if(
        project.delegate->completedJobs.begin(), project.delegate->completedJobs.end(),
        [](auto const& job) { return job->typesetBehaviour() == TypesetBehaviourLive; }));
  }

  int64_t lastLiveStart() {
    std::lock_guard<std::mutex> lock(project.delegate->mutex);
    for (auto it = project.delegate->completedJobs.rbegin(); it != project.delegate->completedJobs.rend(); ++it) {
      if ((*it)->typesetBehaviour() == TypesetBehaviourLive) {
        auto live = std::dynamic_pointer_cast<ZendriTeXTypesetJob>(*it);
        auto const& state = live && live->texJob() ? live->texJob()->startingState() : nullptr;
        return state ? static_cast<int64_t>(state->_stoppingPoint.line) : -1;
      }
    }
    return -1;
  }

  // What the controller does after a pause in typing: the live PDF written, after a catch-up
  // run over the whole document when the live document is incomplete.
  bool pause() {
    bool written = false;
    project.controller->writePDFAndCall([&] { written = true; });
    bool const ok = hxc::MainLoop::shared().runUntil(
        [&] { return written && !project.controller->jobInChannel(kLiveTypeset); }, std::chrono::milliseconds(120000));
    project.controller->waitForResultHandling();
    forgetOldRuns();
    return ok;
  }
};

void controllerBenchReport(benchmark::State& state, std::vector<double> const& seconds,
                           std::vector<double> const& distances) {
  state.counters["median_ms"] = 1000.0 * controllerBenchPercentile(seconds, 50);
  state.counters["p95_ms"] = 1000.0 * controllerBenchPercentile(seconds, 95);
  state.counters["median_start_lines_before"] = controllerBenchPercentile(distances, 50);
  state.counters["max_start_lines_before"] = controllerBenchPercentile(distances, 100);
}

// Types at the line, shown on the page, as one timed iteration; records the time and how many
// lines before the edit the engine started. False (the benchmark's error set) when not shown.
bool controllerBenchTimeEdit(benchmark::State& state, ControllerLiveArticle& article, uint64_t line, uint64_t page,
                             std::vector<double>& seconds, std::vector<double>& distances) {
  double const took = article.typeAt(line, page);
  if (took < 0) {
    state.SkipWithError("the edit was not shown");
    return false;
  }
  state.SetIterationTime(took);
  seconds.push_back(took);
  distances.push_back(static_cast<double>(static_cast<int64_t>(line) - article.lastStart));
  return true;
}

// Typing on one line in the middle of the article: key typed to the live page shown.
void BM_ControllerLiveOneCharacterEdit(benchmark::State& state) {
  ControllerLiveArticle article;
  if (!article.problem.empty()) {
    state.SkipWithError(article.problem.c_str());
    return;
  }
  std::vector<uint64_t> const running = article.runningLines();
  uint64_t const line = running[running.size() / 2];
  uint64_t const page = article.pageShowing(line);
  // One edit there before timing, as when the user is already typing at that place.
  if (article.typeAt(line, page) < 0) {
    state.SkipWithError("the first edit showed nothing");
    return;
  }
  std::vector<double> seconds;
  std::vector<double> distances;
  for (auto _ : state) {
    if (!controllerBenchTimeEdit(state, article, line, page, seconds, distances)) {
      return;
    }
  }
  controllerBenchReport(state, seconds, distances);
}
BENCHMARK(BM_ControllerLiveOneCharacterEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// One character typed at 50 random lines of running text (a fixed sequence), each shown on the
// page showing it and the next; between two edits (untimed, as while the user pauses) the
// controller writes the live PDF, running the catch-up that leaves spread states again.
void BM_ControllerLiveEditAtRandomLines(benchmark::State& state) {
  ControllerLiveArticle article;
  if (!article.problem.empty()) {
    state.SkipWithError(article.problem.c_str());
    return;
  }
  std::vector<uint64_t> const running = article.runningLines();
  std::mt19937 random(36);
  std::vector<double> seconds;
  std::vector<double> distances;
  for (auto _ : state) {
    if (!article.pause()) {
      state.SkipWithError("the pause's PDF was not written");
      return;
    }
    uint64_t const line = running[random() % running.size()];
    if (!controllerBenchTimeEdit(state, article, line, article.pageShowing(line), seconds, distances)) {
      return;
    }
  }
  controllerBenchReport(state, seconds, distances);
}
BENCHMARK(BM_ControllerLiveEditAtRandomLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
