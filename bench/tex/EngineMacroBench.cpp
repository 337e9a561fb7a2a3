// A macro-heavy initialisation run (1,000,000 turns of a loop with \edef and register arithmetic,
// bench/tex/data/edef-loop.tex) by our engine, entirely in memory, and by the Debian pdftex on
// the same file (`pdftex -ini -etex`, a whole process each time) for comparison. The same two
// over a file holding only \end give each side's fixed cost (initialisation, and for pdftex
// the process and its configuration), to be subtracted for the loop's own time.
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

std::filesystem::path const kEmptyInput =
    std::filesystem::path(__FILE__).parent_path() / "data" / "end-only.tex";

std::string readInput(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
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
    layer->addTextFile(hxc::String(input), hxc::String("input.tex"));
    hxt::HXTexConfig config;
    config.fileAccessSet = fileAccessSet;
    return core->init(config) == nullptr;
  }
};

void engineJob(benchmark::State& state, std::filesystem::path const& path) {
  std::string const input = readInput(path);
  InMemoryEngine engine;
  if (input.empty() || !engine.setUp(input)) {
    state.SkipWithError("the engine could not be set up");
    return;
  }
  for (auto _ : state) {
    auto job = std::make_shared<hxt::TexJob>();
    if (job->init(hxc::String("/bench/input.tex"), 0, 1, {}, nullptr)) {
      state.SkipWithError("the job could not be made");
      return;
    }
    engine.core->_enterExtendedMode = true;
    std::shared_ptr<hxt::TexResult> result = engine.core->execute(job);
    benchmark::DoNotOptimize(result);
  }
}
void BM_EngineEdefLoop(benchmark::State& state) { engineJob(state, kInput); }
void BM_EngineEndOnly(benchmark::State& state) { engineJob(state, kEmptyInput); }
BENCHMARK(BM_EngineEdefLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineEndOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void pdftexJob(benchmark::State& state, std::filesystem::path const& path) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    state.SkipWithError("pdftex is not installed");
    return;
  }
  std::filesystem::path const folder =
      std::filesystem::temp_directory_path() / ("hxt-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(path, folder / "input.tex",
                             std::filesystem::copy_options::overwrite_existing);
  std::string const command = "cd '" + folder.string() +
                              "' && pdftex -ini -etex -interaction=nonstopmode input.tex "
                              "</dev/null >/dev/null 2>&1";
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
void BM_PdftexEdefLoop(benchmark::State& state) { pdftexJob(state, kInput); }
void BM_PdftexEndOnly(benchmark::State& state) { pdftexJob(state, kEmptyInput); }
BENCHMARK(BM_PdftexEdefLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdftexEndOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
