// 200 pages shipped out, each of 40 lines of 60 characters in cmr10, a rule and a row of
// leaders (bench/tex/data/shipout-loop.tex): our engine builds the page-node document (a node
// for every rule, movement and box, and a shared box for each character of a font and colour;
// the PDF writer is PDFOutputBench.cpp's), the
// Debian pdftex writes the same pages as DVI. Both sides also set the boxes, as
// EngineBoxBench.cpp measures on its own.
#include "bench/tex/EngineBenchSupport.h"

namespace {

void BM_EngineShipOutLoop(benchmark::State& state) {
  hxt::bench::engineJob(state, hxt::bench::dataFile("shipout-loop.tex"),
                        hxt::bench::JobFiles::kFonts);
}
BENCHMARK(BM_EngineShipOutLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexShipOutLoop(benchmark::State& state) {
  hxt::bench::pdftexJob(state, hxt::bench::dataFile("shipout-loop.tex"));
}
BENCHMARK(BM_PdftexShipOutLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
