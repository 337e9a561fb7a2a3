// 40,000 empty boxes, each followed by a penalty, glue and a mark of class 3, with an insertion
// (split at its penalty when it does not fit) every 37 boxes, built into about 980 pages whose
// output routine discards them (bench/tex/data/page-loop.tex: build_page's pricing of every
// breakpoint, insertions, fire_up with its marks and the output group), by our engine entirely
// in memory and by the Debian pdftex on the same file. The fixed costs are those of
// EngineMacroBench.cpp's runs over a file holding only \end.
// Run `hxt_bench --benchmark_filter=PageLoop` from a Release build. Typical medians on a loaded
// 8-core VM: ours 109 ms against 110 ms for pdftex, whose figure holds about 20 ms of process
// start (ours 0.5 ms); the macro loop that feeds the page builder takes much of both.
#include "bench/tex/EngineBenchSupport.h"

namespace {

void BM_EnginePageLoop(benchmark::State& state) {
  hxt::bench::engineJob(state, hxt::bench::dataFile("page-loop.tex"),
                        hxt::bench::JobFiles::kInputOnly);
}
BENCHMARK(BM_EnginePageLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexPageLoop(benchmark::State& state) {
  hxt::bench::pdftexJob(state, hxt::bench::dataFile("page-loop.tex"));
}
BENCHMARK(BM_PdftexPageLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
