// The typeset controller with the built-in engine, against Debian's pdflatex:
// - from "typeset" to the PDF written, for the generated article of about sixty pages, through
//   the controller (its first run untimed, as for a user's second run; smart typesetting off so
//   that every iteration typesets), against one pdflatex pass over the same article;
// - a live one-character edit through the controller: from the snapshot to the live document
//   shown (the engine restarts from the saved state before the edit).
// The formats are the built ones (resources/formats beside the benchmark). Run pinned to two
// cores (`taskset -c 0-1`).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/platform/MainLoop.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetSettings.h"
#include "tex/host/LiveTypesetContext.h"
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

void BM_ControllerLiveOneCharacterEdit(benchmark::State& state) {
  ControllerBenchProject project;
  std::string text = hxt::test::generatedArticle(53);
  if (!project.start(text, TypesetBehaviourLive)) {
    state.SkipWithError("no controller");
    return;
  }
  hxc::String const path(project.root);
  // A line in the middle of the article that holds words.
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
  }
  size_t editLine = lines.size() / 2;
  while (editLine < lines.size() && (lines[editLine].size() < 20 || lines[editLine][0] == '\\')) {
    ++editLine;
  }
  uint64_t revision = 1;
  uint64_t page = 0;
  // The viewer shows the page of the edit (and the next), as when the user types there.
  auto snapshot = [&] {
    return hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(static_cast<int64_t>(page), 2), revision, path,
                                             static_cast<int64_t>(editLine + 1)};
  };
  auto waitShown = [&](size_t count) {
    return hxc::MainLoop::shared().runUntil(
        [&] { return project.shown() >= count && !project.controller->jobInChannel(kLiveTypeset); },
        std::chrono::milliseconds(120000));
  };
  project.controller->updateLivePreviewSnapshot(snapshot());
  if (!waitShown(1)) {
    state.SkipWithError("the first live run showed nothing");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(project.delegate->mutex);
    auto const& shownDocument = project.delegate->viewerOutputs.back()->nodeDocument();
    page = shownDocument ? hxt::tool::pageShowingLine(*shownDocument, "article.tex", editLine) : 0;
  }
  // One edit there before timing, as when the user is already typing at that place.
  project.controller->fileDidChangeTypeFromLine("article.tex", 0, editLine);
  ++revision;
  project.controller->updateLivePreviewSnapshot(snapshot());
  if (!waitShown(2)) {
    state.SkipWithError("the first edit showed nothing");
    return;
  }
  char letter = 'a';
  for (auto _ : state) {
    lines[editLine][5] = letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
    std::string edited;
    for (auto const& line : lines) {
      edited += line + "\n";
    }
    size_t const before = project.shown();
    auto const started = std::chrono::steady_clock::now();
    project.overlay->addTextFile(hxc::String(edited), "article.tex");
    project.controller->fileDidChangeTypeFromLine("article.tex", 0, editLine);
    ++revision;
    project.controller->updateLivePreviewSnapshot(snapshot());
    if (!waitShown(before + 1)) {
      state.SkipWithError("the edit was not shown");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
}
BENCHMARK(BM_ControllerLiveOneCharacterEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
