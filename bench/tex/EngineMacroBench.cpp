// A macro-heavy initialisation run (1,000,000 turns of a loop with \edef and register arithmetic,
// bench/tex/data/edef-loop.tex) by our engine, entirely in memory, and by the Debian pdftex on
// the same file for comparison. The same two over a file holding only \end give each side's
// fixed cost (initialisation, and for pdftex the process and its configuration), to be
// subtracted for the loop's own time.
#include "bench/tex/EngineBenchSupport.h"

namespace {

using hxt::bench::dataFile;

void BM_EngineEdefLoop(benchmark::State& state) {
  hxt::bench::engineJob(state, dataFile("edef-loop.tex"));
}
void BM_EngineEndOnly(benchmark::State& state) {
  hxt::bench::engineJob(state, dataFile("end-only.tex"));
}
BENCHMARK(BM_EngineEdefLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineEndOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexEdefLoop(benchmark::State& state) {
  hxt::bench::pdftexJob(state, dataFile("edef-loop.tex"));
}
void BM_PdftexEndOnly(benchmark::State& state) {
  hxt::bench::pdftexJob(state, dataFile("end-only.tex"));
}
BENCHMARK(BM_PdftexEdefLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdftexEndOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
