// 1,000 \setbox of a ten-row \halign set to a width in cmr10 (bench/tex/data/halign-loop.tex:
// a periodic preamble lengthened by every row's last entries, \span and \omit, a \noalign, the
// entries' character loop and hpack, and fin_align's column widths, spans and glue setting) by
// our engine, entirely in memory with cmr10 read from the Debian tree, and by the Debian pdftex
// on the same file. The fixed costs are those of EngineMacroBench.cpp's runs over a file
// holding only \end.
#include "bench/tex/EngineBenchSupport.h"

namespace {

void BM_EngineHalignLoop(benchmark::State& state) {
  hxt::bench::engineJob(state, hxt::bench::dataFile("halign-loop.tex"),
                        hxt::bench::JobFiles::kFonts);
}
BENCHMARK(BM_EngineHalignLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexHalignLoop(benchmark::State& state) {
  hxt::bench::pdftexJob(state, hxt::bench::dataFile("halign-loop.tex"));
}
BENCHMARK(BM_PdftexHalignLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
