// 2,000 paragraphs of five lines in cmr10 set with \setbox and \vbox
// (bench/tex/data/paragraph-loop.tex: the character loop, then the line breaker's two passes
// and the packing of the lines) by our engine, entirely in memory with cmr10 read from the
// Debian tree, and by the Debian pdftex on the same file. The fixed costs are those of
// EngineMacroBench.cpp's runs over a file holding only \end.
#include "bench/tex/EngineBenchSupport.h"

namespace {

void BM_EngineParagraphLoop(benchmark::State& state) {
  hxt::bench::engineJob(state, hxt::bench::dataFile("paragraph-loop.tex"),
                        hxt::bench::JobFiles::kFonts);
}
BENCHMARK(BM_EngineParagraphLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexParagraphLoop(benchmark::State& state) {
  hxt::bench::pdftexJob(state, hxt::bench::dataFile("paragraph-loop.tex"));
}
BENCHMARK(BM_PdftexParagraphLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
