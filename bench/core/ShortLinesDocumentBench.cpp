// Opening a source of very many short lines (each line "\expandafter%", a command and a
// comment) through the workspace controller as zendri-open drives it, at 1, 4 and 14 MB (71,000,
// 286,000 and a million lines): from the controller's creation to the project loaded (the root
// read into its model and highlighted, its first parse adopted) and its typesetting sensed. The
// counters give the milliseconds to the document opened and to the project loaded, and the
// growth of the process's peak memory over the run in MB (the peak is reset before each run).
//
// Figures (a shared machine, December 2026; ms to the project loaded and sensed, peak growth):
//            before              after
//   1 MB     1,152 ms,  92 MB      303-516 ms,  35-39 MB
//   4 MB     4,108 ms, 190 MB      745-1,082 ms, 69-88 MB
//   14 MB   15,264 ms, 496 MB    2,523-2,717 ms, 228-248 MB
// Before, the parse spent its time on lower-casing every comment eight times for its magic
// keywords, on a command scope and a registered location for each bare command (pruned once
// the results were read), on searching every command table for each command, and on walking
// UTF-8 text by index from its start. zendri-open on the 14 MB source: 7.0-10.8 s and 855 MB
// before, 2.1 s and 316 MB after (pdflatex stops at its expansion depth in 0.14 s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/platform/MainLoop.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/HeadlessWorkspaceController.h"
#include "core/workspace/Workspace.h"
#include "tests/core/CoreTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double shortLinesMilliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string shortLinesDocument(size_t megabytes) {
  std::string const line = "\\expandafter%\n";
  size_t const lines = megabytes * 1000000 / line.size();
  std::string text = "\\documentclass{article}\n\\begin{document}\nHello.\n";
  text.reserve(lines * line.size() + 64);
  for (size_t i = 0; i < lines; ++i) {
    text += line;
  }
  return text + "\\relax\n\\end{document}\n";
}

// The process's peak resident memory in kB (VmHWM), and its reset to the present size.
long shortLinesPeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      long kilobytes = 0;
      status >> kilobytes;
      return kilobytes;
    }
  }
  return 0;
}

long shortLinesResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long kilobytes = 0;
      status >> kilobytes;
      return kilobytes;
    }
  }
  return 0;
}

void shortLinesResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_ShortLinesDocumentOpen(benchmark::State& state) {
  static zd::test::ScratchFolder home;
  setenv("XDG_DATA_HOME", home.path("share").c_str(), 1);
  std::string const text = shortLinesDocument(static_cast<size_t>(state.range(0)));
  double opened = 0;
  double loaded = 0;
  double peak = 0;
  int64_t runs = 0;
  auto& loop = hxc::MainLoop::shared();
  for (auto _ : state) {
    zd::test::ScratchFolder folder;
    std::string const root = folder.path("lines.tex");
    zd::test::writeFile(root, text);
    shortLinesResetPeak();
    long const residentBefore = shortLinesResidentKilobytes();
    auto const start = Clock::now();
    auto [item, itemError] =
        zd::FileSystemManager::globalManager()->localFileSystem()->makeItemFromPath(hxc::String(root));
    auto workspace = std::make_shared<zd::Workspace>();
    workspace->safeInit(item);
    auto controller = std::make_shared<zd::HeadlessWorkspaceController>();
    if (itemError || controller->safeInit(workspace, nullptr)) {
      state.SkipWithError("the controller could not be made");
      break;
    }
    auto settings = controller->typesetSettings();
    settings->params()->setBehaviour(zd::TypesetBehaviourManual);
    bool open = false;
    bool load = false;
    Clock::time_point openedAt;
    controller->initiateOpenFromRootDocumentFullLoadHandler(
        [&](zd::EZDDocumentOpenCode) {
          open = true;
          openedAt = Clock::now();
        },
        [&load] { load = true; });
    if (!open || !loop.runUntil([&] { return load && controller->typesetRouteSettled(); }, std::chrono::seconds(600))) {
      state.SkipWithError("the project did not load");
      break;
    }
    auto const loadedAt = Clock::now();
    state.SetIterationTime(shortLinesMilliseconds(start, loadedAt) / 1000.0);
    opened += shortLinesMilliseconds(start, openedAt);
    loaded += shortLinesMilliseconds(start, loadedAt);
    peak += static_cast<double>(shortLinesPeakKilobytes() - residentBefore) / 1000.0;
    ++runs;
    bool closed = false;
    controller->closeWorkspaceWithCompletion([&closed] {
      closed = true;
      hxc::QueueManager::applicationQueue()->dispatch([] {});
    });
    (void)loop.runUntil([&] { return closed; }, std::chrono::seconds(60));
  }
  if (runs > 0) {
    state.counters["opened_ms"] = opened / static_cast<double>(runs);
    state.counters["loaded_ms"] = loaded / static_cast<double>(runs);
    state.counters["peak_MB"] = peak / static_cast<double>(runs);
  }
}
BENCHMARK(BM_ShortLinesDocumentOpen)->Arg(1)->Arg(4)->Arg(14)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
