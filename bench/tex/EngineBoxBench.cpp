// 10,000 \setbox of a 60-character \hbox in cmr10 (bench/tex/data/setbox-loop.tex: the
// character loop with its ligatures and kerns, interword glue and hpack) by our engine,
// entirely in memory with cmr10 read from the Debian tree, and by the Debian pdftex on the same
// file. The fixed costs are those of EngineMacroBench.cpp's runs over a file holding only \end.
#include "bench/tex/EngineBenchSupport.h"

namespace {

void BM_EngineSetboxLoop(benchmark::State& state) {
  hxt::bench::engineJob(state, hxt::bench::dataFile("setbox-loop.tex"),
                        hxt::bench::JobFiles::kFonts);
}
BENCHMARK(BM_EngineSetboxLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexSetboxLoop(benchmark::State& state) {
  hxt::bench::pdftexJob(state, hxt::bench::dataFile("setbox-loop.tex"));
}
BENCHMARK(BM_PdftexSetboxLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
