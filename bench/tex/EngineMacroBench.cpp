// A macro-heavy initialisation run (100,000 turns of a loop with \edef and register arithmetic,
// bench/tex/data/edef-loop.tex) by our engine, entirely in memory, and by the Debian pdftex on
// the same file (`pdftex -ini -etex`, a whole process each time) for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"

namespace {

std::filesystem::path const kInput =
    std::filesystem::path(__FILE__).parent_path() / "data" / "edef-loop.tex";

std::string readInput() {
  std::ifstream in(kInput, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One engine over an in-memory layer holding the input; jobs run on it one after the other.
struct InMemoryEngine {
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  std::shared_ptr<hxt::HXTexCore> core = std::make_shared<hxt::HXTexCore>();

  bool setUp(std::string const& input) {
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    auto paths = std::make_shared<hxt::SearchPaths>();
    auto fileAccessSet = std::make_shared<hxt::FileAccessSet>();
    if (layer->safeInit() || proxy->init({layer}) ||
        paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, hxt::PathRewrites{}) ||
        fileAccessSet->safeInit(paths)) {
      return false;
    }
    layer->addTextFile(hxc::String(input), hxc::String("edef-loop.tex"));
    hxt::HXTexConfig config;
    config.fileAccessSet = fileAccessSet;
    return core->init(config) == nullptr;
  }
};

void BM_EngineEdefLoop(benchmark::State& state) {
  std::string const input = readInput();
  InMemoryEngine engine;
  if (input.empty() || !engine.setUp(input)) {
    state.SkipWithError("the engine could not be set up");
    return;
  }
  for (auto _ : state) {
    auto job = std::make_shared<hxt::TexJob>();
    if (job->init(hxc::String("/bench/edef-loop.tex"), 0, 1, {}, nullptr)) {
      state.SkipWithError("the job could not be made");
      return;
    }
    engine.core->_enterExtendedMode = true;
    std::shared_ptr<hxt::TexResult> result = engine.core->execute(job);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_EngineEdefLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexEdefLoop(benchmark::State& state) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    state.SkipWithError("pdftex is not installed");
    return;
  }
  std::filesystem::path const folder =
      std::filesystem::temp_directory_path() / ("hxt-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kInput, folder / "edef-loop.tex",
                             std::filesystem::copy_options::overwrite_existing);
  std::string const command = "cd '" + folder.string() +
                              "' && pdftex -ini -etex -interaction=nonstopmode edef-loop.tex "
                              "</dev/null >/dev/null 2>&1";
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_PdftexEdefLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
