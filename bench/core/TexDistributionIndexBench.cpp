// The distribution index over this machine's TeX distribution: made from nothing (kpsewhich
// asked for every kind, the search folders scanned), read back from its cache file and checked
// against the machine (the first start after another), and checked again while it is held (a
// refresh). Each iteration is a fresh index; its statistics say what it did (kpsewhich runs,
// scans), the files counter how many names the map holds, and held_bytes what the index read
// back from its cache file holds in the heap (the file map is read from the file at each lookup,
// so this does not grow with the names).
//
// Typical figures (Debian's TeX Live, 28,000 names; an 8-core machine under load): made from
// nothing 0.5-1 s, from the cache 3-6 ms (40-60 ms when the map was read into the heap), a
// refresh 10-20 ms. Held in the heap from the cache: 60 kB with 28,300 names (9.5 MB when the
// map was copied into it), 115 kB with 117,700.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/platform/MemoryAllocator.h"
#include "core/texdist/TexDistributionIndex.h"
#include "tex/files/TexMFCacheManager.h"

namespace {

std::string tdiBenchCacheFile() {
  static std::string const file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zd-index-bench-XXXXXX").string();
    std::string const folder = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    return folder + "/index";
  }();
  return file;
}

std::string tdiBenchKpsewhich() {
  for (char const* folder : {"/usr/bin", "/usr/local/bin"}) {
    std::string const candidate = std::string(folder) + "/kpsewhich";
    if (std::filesystem::exists(candidate)) {
      return candidate;
    }
  }
  return std::string();
}

void tdiReport(benchmark::State& state, zd::TexDistributionIndex& index) {
  auto const statistics = index.statistics();
  state.counters["kpsewhich_runs"] = statistics.kpsewhichRuns;
  state.counters["scans"] = statistics.scans;
  auto files = index.stateSet()->currentState();
  state.counters["files"] = files ? static_cast<double>(files->fileCount()) : 0;
}

void BM_TexDistributionIndexFromNothing(benchmark::State& state) {
  std::string const kpsewhich = tdiBenchKpsewhich();
  if (kpsewhich.empty()) {
    state.SkipWithError("no kpsewhich");
    return;
  }
  std::shared_ptr<zd::TexDistributionIndex> index;
  for (auto _ : state) {
    index = std::make_shared<zd::TexDistributionIndex>(zd::TexDistributionIndex::Options{kpsewhich, std::string(), {}});
    index->waitForFiles();
  }
  tdiReport(state, *index);
}

void BM_TexDistributionIndexFromTheCache(benchmark::State& state) {
  std::string const kpsewhich = tdiBenchKpsewhich();
  if (kpsewhich.empty()) {
    state.SkipWithError("no kpsewhich");
    return;
  }
  zd::TexDistributionIndex::Options const options{kpsewhich, tdiBenchCacheFile()};
  std::make_shared<zd::TexDistributionIndex>(options)->waitForFiles(); // writes the cache
  std::shared_ptr<zd::TexDistributionIndex> index;
  double held = 0;
  for (auto _ : state) {
    index.reset();
    uint64_t const before = hxc::allocatorFigures().usedBytes;
    index = std::make_shared<zd::TexDistributionIndex>(options);
    index->waitForFiles();
    while (index->working()) {
      std::this_thread::yield();
    }
    held = static_cast<double>(hxc::allocatorFigures().usedBytes) - static_cast<double>(before);
  }
  tdiReport(state, *index);
  state.counters["held_bytes"] = held;
}

void BM_TexDistributionIndexRefresh(benchmark::State& state) {
  std::string const kpsewhich = tdiBenchKpsewhich();
  if (kpsewhich.empty()) {
    state.SkipWithError("no kpsewhich");
    return;
  }
  auto index = std::make_shared<zd::TexDistributionIndex>(
      zd::TexDistributionIndex::Options{kpsewhich, tdiBenchCacheFile(), std::chrono::milliseconds(0)});
  index->waitForFiles();
  for (auto _ : state) {
    index->refresh();
    index->waitForFiles();
    while (index->working()) {
      std::this_thread::yield();
    }
  }
  tdiReport(state, *index);
}

} // namespace

BENCHMARK(BM_TexDistributionIndexFromNothing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TexDistributionIndexFromTheCache)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TexDistributionIndexRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);
