// Benchmarks of loading TFM files with hxt::TFMFile: 200 files of the installed TeX tree (the
// first 200 under fonts/tfm/public, in path order), parsed from bytes already in memory, read
// from disk with a file reader, and found by name through hxt::TFMManager over the file-system
// proxy and search paths (a copy of the 200 files in a temporary font folder; the proxy's
// contents cache is warm after the first round, the manager's cache is emptied every round).
//
// Run `hxt_bench --benchmark_filter=TFM` from a Release build; items are files. One run on an
// 8-core VM under a load average near 37 (CPU time per file): from memory 15 us, from disk 29 us,
// through the manager 67 us (68k, 35k and 15k files a second).
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/TFMFile.h"
#include "tex/fonts/TFMManager.h"

namespace {

constexpr size_t kFileCount = 200;

std::vector<std::filesystem::path> const& tfmPaths() {
  static std::vector<std::filesystem::path> const paths = [] {
    std::vector<std::filesystem::path> found;
    std::filesystem::path const root = "/usr/share/texlive/texmf-dist/fonts/tfm/public";
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().extension() == ".tfm") {
        found.push_back(it->path());
      }
    }
    std::sort(found.begin(), found.end());
    found.resize(std::min(found.size(), kFileCount));
    return found;
  }();
  return paths;
}

bool haveFiles(benchmark::State& state) {
  if (tfmPaths().size() < kFileCount) {
    state.SkipWithError("fewer than 200 TFM files under fonts/tfm/public");
    return false;
  }
  return true;
}

void BM_TFMLoadFromMemory(benchmark::State& state) {
  if (!haveFiles(state)) {
    return;
  }
  std::vector<std::shared_ptr<hxc::Data>> files;
  for (auto const& path : tfmPaths()) {
    hxc::FileReader reader;
    if (reader.initWithPath(hxc::String(path.string()))) {
      files.push_back(std::make_shared<hxc::Data>(reader));
    }
  }
  int64_t loaded = 0;
  for (auto _ : state) {
    for (auto const& data : files) {
      hxc::DataReader reader;
      reader.initWithData(data);
      auto file = std::make_shared<hxt::TFMFile>();
      loaded += file->initWithReader(reader);
      benchmark::DoNotOptimize(file);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
  state.counters["loaded"] = double(loaded) / double(state.iterations());
}
BENCHMARK(BM_TFMLoadFromMemory)->Unit(benchmark::kMicrosecond);

void BM_TFMLoadFromDisk(benchmark::State& state) {
  if (!haveFiles(state)) {
    return;
  }
  std::vector<hxc::String> paths;
  for (auto const& path : tfmPaths()) {
    paths.emplace_back(path.string());
  }
  int64_t loaded = 0;
  for (auto _ : state) {
    for (hxc::String const& path : paths) {
      hxc::FileReader reader;
      auto file = std::make_shared<hxt::TFMFile>();
      loaded += reader.initWithPath(path) && file->initWithReader(reader);
      benchmark::DoNotOptimize(file);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size()));
  state.counters["loaded"] = double(loaded) / double(state.iterations());
}
BENCHMARK(BM_TFMLoadFromDisk)->Unit(benchmark::kMicrosecond);

void BM_TFMLoadThroughManager(benchmark::State& state) {
  if (!haveFiles(state)) {
    return;
  }
  std::filesystem::path const root = std::filesystem::temp_directory_path() / "hxt-tfm-bench";
  std::filesystem::create_directories(root / "fonts");
  std::vector<hxc::String> names;
  for (auto const& path : tfmPaths()) {
    std::filesystem::copy_file(path, root / "fonts" / path.filename(),
                               std::filesystem::copy_options::overwrite_existing);
    names.emplace_back(path.stem().string());
  }
  auto provider = std::make_shared<hxt::FileSystemFSProxy>();
  (void)provider->safeInit(hxc::String(root.string()));
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  auto searchPaths = std::make_shared<hxt::SearchPaths>();
  if (proxy->init({provider}) || searchPaths->safeInit(proxy, nullptr, {"/fonts"}, {}, {}, hxt::PathRewrites())) {
    state.SkipWithError("cannot set up the proxy");
    return;
  }
  auto manager = std::make_shared<hxt::TFMManager>();
  manager->safeInit(searchPaths);
  int64_t loaded = 0;
  for (auto _ : state) {
    manager->resetCache();
    for (hxc::String const& name : names) {
      loaded += manager->tfmNamed(name) != nullptr;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
  state.counters["loaded"] = double(loaded) / double(state.iterations());
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_TFMLoadThroughManager)->Unit(benchmark::kMicrosecond);

} // namespace
