// Benchmarks of hxt::StoppingPointManager::checkStopPoint, which the engine calls at every turn
// of its main control loop: a line check in the file of the pending entries, before their lines
// (so none is hit or passed), against a sweep of pending entries (the live context asks for a
// handful; 64 is far beyond it). Reports checks per second. Run `hxt_bench
// --benchmark_filter=stoppingPointLineCheck` from a Release build.
// Typical CPU-time figures of an unoptimised build on a loaded shared VM: about 6 ns per pending
// entry plus 8 ns per check (integer comparisons only; no names are compared in the loop).
#include <benchmark/benchmark.h>

#include <set>

#include "tex/host/StoppingPointManager.h"

namespace {

void stoppingPointLineCheck(benchmark::State& state) {
  auto const entries = static_cast<uint64_t>(state.range(0));
  std::set<hxt::StoppingPoint> points;
  for (uint64_t index = 0; index < entries; ++index) {
    // Far-off lines in the main file: never hit nor passed by the checks below.
    points.insert({1000000 + index, "main.tex", hxt::StoppingPoint::kLine, hxt::StoppingPoint::kSnapshot});
  }
  hxt::StoppingPointManager manager;
  if (manager.safeInit() != nullptr) {
    state.SkipWithError("safeInit failed");
    return;
  }
  manager.resetForStopPoints(points);
  manager.registerFileId("/p/main.tex", 1);
  if (manager.internalStopPoints().size() != entries) {
    state.SkipWithError("points not bound");
    return;
  }
  uint64_t line = 0;
  for (auto _ : state) {
    manager.checkStopPoint(1, line++ % 1000, hxt::StoppingPoint::kLine);
    benchmark::DoNotOptimize(manager.shouldServiceStopPoint());
  }
  if (manager.internalStopPoints().size() != entries) {
    state.SkipWithError("a check removed an entry");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(stoppingPointLineCheck)->RangeMultiplier(4)->Range(1, 64);

} // namespace
