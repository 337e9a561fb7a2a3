// Opening a project from cold to its first PDF by our engine, through the workspace controller
// as zendri-open drives it: a fresh controller over a fresh folder holding the generated article
// of about sixty pages, every iteration (so the engine's objects, the format and the local
// distribution's file map are made anew each time). Counters give each stage's milliseconds:
//   load   from the controller's creation to the root document opened,
//   parse  from there to the project loaded (the root's first parse),
//   typeset from "typeset" to the run's end (our engine, with its reruns),
//   write  from there to the PDF beside the root written and its result handled.
// The formats are the built ones (resources/formats beside the benchmark). Run pinned to two
// cores (`taskset -c 0-1`); the home and data folders are redirected to a scratch folder.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/platform/MainLoop.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/HeadlessWorkspaceController.h"
#include "core/workspace/Workspace.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/engine/GeneratedArticle.h"

namespace {

using Clock = std::chrono::steady_clock;

double workspaceOpenBenchMilliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void BM_WorkspaceColdOpenToFirstPdf(benchmark::State& state) {
  static zd::test::ScratchFolder home;
  setenv("XDG_DATA_HOME", home.path("share").c_str(), 1);
  std::string const article = hxt::test::generatedArticle(60);
  double load = 0, parse = 0, typeset = 0, write = 0;
  int64_t runs = 0;
  auto& loop = hxc::MainLoop::shared();
  for (auto _ : state) {
    zd::test::ScratchFolder folder;
    std::string const root = folder.path("article.tex");
    zd::test::writeFile(root, article);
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
    settings->groupChanges([&] {
      settings->setAutosenseRequirementsOn(false);
      settings->params()->setTypesetEngine(zd::TypesetEngineZendriTeX);
      settings->params()->setFormat(zd::TypesetFormatLatex);
      settings->params()->setBehaviour(zd::TypesetBehaviourManual);
    });
    bool opened = false;
    bool loaded = false;
    Clock::time_point openedAt;
    controller->initiateOpenFromRootDocumentFullLoadHandler(
        [&](zd::EZDDocumentOpenCode) {
          opened = true;
          openedAt = Clock::now();
        },
        [&loaded] { loaded = true; });
    if (!opened || !loop.runUntil([&] { return loaded; }, std::chrono::seconds(60))) {
      state.SkipWithError("the project did not load");
      break;
    }
    auto const loadedAt = Clock::now();
    std::atomic<bool> finished{false};
    controller->typesetController()->initiateTypesetCompletion(
        zd::TypesetBehaviourManual, [&finished](std::shared_ptr<zd::TypesetJob> const&) { finished = true; });
    if (!loop.runUntil([&] { return finished.load(); }, std::chrono::seconds(300))) {
      state.SkipWithError("the run did not end");
      break;
    }
    auto const typesetAt = Clock::now();
    controller->typesetController()->waitForResultHandling();
    if (!std::filesystem::exists(folder.path("article.pdf"))) {
      state.SkipWithError("no PDF was written");
      break;
    }
    auto const writtenAt = Clock::now();
    state.SetIterationTime(workspaceOpenBenchMilliseconds(start, writtenAt) / 1000.0);
    load += workspaceOpenBenchMilliseconds(start, openedAt);
    parse += workspaceOpenBenchMilliseconds(openedAt, loadedAt);
    typeset += workspaceOpenBenchMilliseconds(loadedAt, typesetAt);
    write += workspaceOpenBenchMilliseconds(typesetAt, writtenAt);
    ++runs;
    std::atomic<bool> closed{false};
    controller->closeWorkspaceWithCompletion([&closed] {
      closed = true;
      hxc::QueueManager::applicationQueue()->dispatch([] {});
    });
    (void)loop.runUntil([&] { return closed.load(); }, std::chrono::seconds(60));
  }
  if (runs > 0) {
    state.counters["load_ms"] = load / static_cast<double>(runs);
    state.counters["parse_ms"] = parse / static_cast<double>(runs);
    state.counters["typeset_ms"] = typeset / static_cast<double>(runs);
    state.counters["write_ms"] = write / static_cast<double>(runs);
  }
}
BENCHMARK(BM_WorkspaceColdOpenToFirstPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
