// Live typesetting of the generated sixty-page article (tests/engine/GeneratedArticle.h), in
// process, as the application does it: one engine from the LaTeX format made at build time and
// one live context; the source lives in memory (a layer in front of the article's folder).
// - BM_LiveEditOnPage30: one character typed on a line that page 30 shows, to the merged
//   document: the edit is noted, the context's job runs from the saved state just before the
//   line to the end of the two visible pages, and the result is merged. The document was
//   typeset once and the line edited once before timing (as when the user is already typing
//   there), so each iteration starts from the state the previous edit left.
// - BM_LiveEditAtRandomLines: one character typed at the end of a line of running text chosen
//   at random (a fixed sequence of 50 lines), each to the merged document of the two pages
//   showing it; between two edits (untimed, as while the user pauses) the context's catch-up job
//   runs the whole article and leaves its spread states. The counters are the median and the
//   95th percentile of the edits' times and the lines the runs started before the edit.
// - BM_LiveSavedStateMemory: the saved states' memory after catch-up runs: their images' bytes,
//   the bytes they hold (chunks shared between states counted once) and the resident memory.
// - BM_LiveFullRun: the same article typeset from the start to the end on the same engine.
// - BM_LiveFullRunPdflatex: one pass of the Debian pdflatex over the article, a whole process
//   (its contents from the run before), the yardstick.
// Run pinned to two cores (`taskset -c 0-1`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/tex/ChildProcessSupport.h"
#include "common/core/Data.h"
#include "tests/engine/GeneratedArticle.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LiveTypesetContext.h"
#include "tex/host/SavedState.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tools/TexToolSetup.h"

namespace {

constexpr uint64_t kEditedPage = 29; // zero-based: page 30

// The article in a folder of its own, the engine, the context and the line being edited.
class LiveArticle {
public:
  static LiveArticle& shared() {
    static LiveArticle article;
    return article;
  }
  LiveArticle(LiveArticle const&) = delete;
  LiveArticle& operator=(LiveArticle const&) = delete;

  std::string problem;
  std::filesystem::path folder;
  std::filesystem::path file;
  hxt::tool::TexToolSetup setup;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> overlay;
  std::shared_ptr<hxt::LiveTypesetContext> context;
  std::vector<std::string> lines;
  uint64_t editLine = 0; // zero-based
  uint64_t revision = 1;
  bool typed = false;

  void publish() {
    std::string text;
    for (std::string const& line : lines) {
      text += line;
      text += '\n';
    }
    overlay->addTextFile(hxc::String(text), hxc::String("article.tex"));
  }

  // One character typed at the line's end, or taken away again.
  std::shared_ptr<hxt::TexResult> edit() {
    std::string& line = lines[editLine];
    if (typed) {
      line.pop_back();
    } else {
      line.push_back('q');
    }
    typed = !typed;
    publish();
    context->didEdit(editLine, hxc::String(file.string()));
    hxt::LiveTypesetWorkspaceSnapshot const snapshot{hxc::Range(static_cast<int64_t>(kEditedPage), 2), ++revision,
                                                     hxc::String(file.string()), static_cast<int64_t>(editLine),
                                                     lines.size()};
    auto [job, error] = context->jobForSnapshot(snapshot);
    if (!job) {
      return nullptr;
    }
    std::shared_ptr<hxt::TexResult> result = setup.core->execute(job);
    context->updateFromResult(*result, false);
    return result;
  }

  // One character typed at the end of the line, shown on the page that shows it and the next;
  // the lines the run started before the edit go to *startDistance.
  std::shared_ptr<hxt::TexResult> typeAt(uint64_t line, uint64_t* startDistance) {
    uint64_t const page = hxt::tool::pageShowingLine(*context->document(), "article.tex", line);
    lines[line].push_back('q');
    publish();
    context->didEdit(line, hxc::String(file.string()));
    hxt::LiveTypesetWorkspaceSnapshot const snapshot{hxc::Range(static_cast<int64_t>(page), 2), ++revision,
                                                     hxc::String(file.string()), static_cast<int64_t>(line),
                                                     lines.size()};
    auto [job, error] = context->jobForSnapshot(snapshot);
    if (!job) {
      return nullptr;
    }
    *startDistance = job->startingState() ? line - job->startingState()->_stoppingPoint.line : line;
    std::shared_ptr<hxt::TexResult> result = setup.core->execute(job);
    context->updateFromResult(*result, false);
    return result;
  }

  // The context's catch-up run over the whole article.
  bool catchUp() {
    hxt::LiveTypesetWorkspaceSnapshot const snapshot{hxc::Range(0, 1), ++revision, hxc::String(file.string()), 0,
                                                     lines.size()};
    auto [job, error] = context->catchupJob(snapshot);
    return job && context->updateFromResult(*setup.core->execute(job), true);
  }

  std::shared_ptr<hxt::TexResult> fullRun() {
    auto job = std::make_shared<hxt::TexJob>();
    (void)job->init(hxc::String(file.string()), 0, ++revision, {}, nullptr);
    // It reads and writes the contents (article.toc, article.aux) of the run before.
    return setup.core->execute(job);
  }

private:
  LiveArticle() {
    std::string made = (std::filesystem::temp_directory_path() / "hxt-bench-live-XXXXXX").string();
    if (::mkdtemp(made.data()) == nullptr) {
      problem = "no temporary folder";
      return;
    }
    folder = made;
    file = folder / "article.tex";
    std::string const text = hxt::test::generatedArticle(53);
    std::ofstream(file) << text;
    for (size_t start = 0; start < text.size();) {
      size_t const end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    overlay = std::make_shared<hxt::ReadWriteFileSystemProxy>();
    (void)overlay->safeInit();
    publish();
    std::shared_ptr<hxc::Data> const format = hxt::tool::TexToolSetup::readFormat("latex.dgst", folder, &problem);
    if (!format) {
      return;
    }
    if (auto error = setup.setUp(folder, false, format, overlay)) {
      problem = error->message.getStdString();
      return;
    }
    setup.core->_enterExtendedMode = true;
    context = std::make_shared<hxt::LiveTypesetContext>();
    (void)context->safeInit(0);
    context->updatePath(hxc::String(file.string()));
    // A first run for the contents, then the run that opens the document, from which the line
    // that page 30 shows is read off its sync areas.
    (void)fullRun();
    auto [job, error] = context->jobForSnapshot({hxc::Range(0, 1), ++revision, hxc::String(file.string()), 0});
    if (!job) {
      problem = "no first job";
      return;
    }
    context->updateFromResult(*setup.core->execute(job), false);
    if (!context->document() || context->document()->pages().size() <= kEditedPage + 1) {
      problem = "the article is shorter than expected";
      return;
    }
    for (uint64_t line = 0; line < lines.size(); ++line) {
      if (lines[line].size() > 20 && lines[line][0] >= 'a' && lines[line][0] <= 'z' &&
          hxt::tool::pageShowingLine(*context->document(), "article.tex", line) == kEditedPage) {
        editLine = line;
        break;
      }
    }
    if (editLine == 0) {
      problem = "no line of running text on page 30";
      return;
    }
    // The first edit there runs from the start of the document and leaves a state before the
    // line; the typing that follows starts from it.
    if (!edit() || !edit()) {
      problem = "no live job for the edit";
    }
  }
  ~LiveArticle() {
    std::error_code ignored;
    if (!folder.empty()) {
      std::filesystem::remove_all(folder, ignored);
    }
  }
};

void BM_LiveEditOnPage30(benchmark::State& state) {
  LiveArticle& article = LiveArticle::shared();
  if (!article.problem.empty()) {
    state.SkipWithError(article.problem.c_str());
    return;
  }
  size_t shipped = 0;
  for (auto _ : state) {
    std::shared_ptr<hxt::TexResult> const result = article.edit();
    if (!result || result->resultCode != 0) {
      state.SkipWithError("the live run did not end well");
      return;
    }
    shipped = result->partial ? result->partial->pages().size() : 0;
  }
  state.counters["pages_shipped"] = static_cast<double>(shipped);
  state.counters["saved_states"] = static_cast<double>(article.context->savedStates().size());
  state.counters["saved_state_MB"] = static_cast<double>(article.context->savedStateBytes()) / (1024.0 * 1024.0);
}

// The 95th percentile (nearest rank) of the figures.
double liveBenchPercentile(std::vector<double> figures, double percent) {
  if (figures.empty()) {
    return 0.0;
  }
  std::sort(figures.begin(), figures.end());
  auto const rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(figures.size())));
  return figures[std::min(figures.size(), std::max<size_t>(rank, 1)) - 1];
}

void BM_LiveEditAtRandomLines(benchmark::State& state) {
  LiveArticle& article = LiveArticle::shared();
  if (!article.problem.empty()) {
    state.SkipWithError(article.problem.c_str());
    return;
  }
  std::vector<uint64_t> running;
  for (uint64_t line = 0; line < article.lines.size(); ++line) {
    std::string const& text = article.lines[line];
    if (text.size() > 20 && text[0] >= 'a' && text[0] <= 'z' && text.find('%') == std::string::npos) {
      running.push_back(line);
    }
  }
  std::mt19937 random(36);
  std::vector<double> milliseconds;
  std::vector<double> distances;
  if (!article.catchUp()) {
    state.SkipWithError("no catch-up run");
    return;
  }
  for (auto _ : state) {
    uint64_t const line = running[random() % running.size()];
    uint64_t distance = 0;
    auto const started = std::chrono::steady_clock::now();
    std::shared_ptr<hxt::TexResult> const result = article.typeAt(line, &distance);
    std::chrono::duration<double, std::milli> const took = std::chrono::steady_clock::now() - started;
    if (!result || result->resultCode != 0) {
      state.SkipWithError("the live run did not end well");
      return;
    }
    milliseconds.push_back(took.count());
    distances.push_back(static_cast<double>(distance));
    state.PauseTiming();
    if (!article.catchUp()) {
      state.SkipWithError("the catch-up run did not end well");
      return;
    }
    state.ResumeTiming();
  }
  state.counters["p50_ms"] = liveBenchPercentile(milliseconds, 50);
  state.counters["p95_ms"] = liveBenchPercentile(milliseconds, 95);
  state.counters["p95_lines_before"] = liveBenchPercentile(distances, 95);
  state.counters["saved_states"] = static_cast<double>(article.context->savedStates().size());
  state.counters["saved_state_MB"] = static_cast<double>(article.context->savedStateBytes()) / (1024.0 * 1024.0);
}

// Bytes the process has resident, from /proc/self/statm (0 when it cannot be read).
double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0;
  uint64_t resident = 0;
  if (!(statm >> size >> resident)) {
    return 0.0;
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The memory of the saved states a live session keeps: after each catch-up run over the whole
// article (which leaves its spread states) the states' images as the engine reads them back
// (image_MB), what they hold with shared chunks counted once (held_MB), and the process's
// resident memory. The time is the catch-up run's.
void BM_LiveSavedStateMemory(benchmark::State& state) {
  LiveArticle& article = LiveArticle::shared();
  if (!article.problem.empty()) {
    state.SkipWithError(article.problem.c_str());
    return;
  }
  for (auto _ : state) {
    if (!article.catchUp()) {
      state.SkipWithError("the catch-up run did not end well");
      return;
    }
  }
  double imageBytes = 0;
  for (auto const& [point, saved] : article.context->savedStates()) {
    imageBytes += saved ? static_cast<double>(saved->imageBytes()) : 0.0;
  }
  state.counters["saved_states"] = static_cast<double>(article.context->savedStates().size());
  state.counters["image_MB"] = imageBytes / (1024.0 * 1024.0);
  state.counters["held_MB"] = static_cast<double>(article.context->savedStateBytes()) / (1024.0 * 1024.0);
  state.counters["resident_MB"] = residentMegabytes();
}

void BM_LiveFullRun(benchmark::State& state) {
  LiveArticle& article = LiveArticle::shared();
  if (!article.problem.empty()) {
    state.SkipWithError(article.problem.c_str());
    return;
  }
  for (auto _ : state) {
    if (article.fullRun()->resultCode != 0) {
      state.SkipWithError("the run did not end well");
      return;
    }
  }
}

void BM_LiveFullRunPdflatex(benchmark::State& state) {
  LiveArticle& article = LiveArticle::shared();
  if (article.folder.empty()) {
    state.SkipWithError("no article");
    return;
  }
  std::filesystem::path const folder = article.folder / "pdflatex";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(article.file, folder / "article.tex",
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<std::string> const command{"pdflatex", "-interaction=nonstopmode", "article.tex"};
  if (!hxt::bench::runProcess(command, folder).exited) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  for (auto _ : state) {
    hxt::bench::ProcessOutcome const outcome = hxt::bench::runProcess(command, folder);
    if (!outcome.exited || outcome.exitCode != 0) {
      state.SkipWithError("pdflatex did not end well");
      return;
    }
    state.SetIterationTime(outcome.seconds);
  }
}

BENCHMARK(BM_LiveEditOnPage30)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LiveEditAtRandomLines)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LiveSavedStateMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LiveFullRun)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LiveFullRunPdflatex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
