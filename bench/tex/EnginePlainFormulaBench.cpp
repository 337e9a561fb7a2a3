// 2,000 displayed formulas set by plain TeX into boxes with \setbox and \vbox
// (bench/tex/data/plain-formulas.tex: plain.tex and hyphen.tex read first, then each display one
// of seven formulas with fractions, radicals, \left-\middle-\right delimiters that grow into
// extensible ones, accents, limits and scripts) by our engine, entirely in memory with plain's
// files and fonts read from the Debian tree, and by the Debian pdftex on the same file. Reading
// plain costs both sides what EnginePlainParagraphBench.cpp's runs show.
#include "bench/tex/EngineBenchSupport.h"

namespace {

void BM_EnginePlainFormulas(benchmark::State& state) {
  hxt::bench::engineJob(state, hxt::bench::dataFile("plain-formulas.tex"),
                        hxt::bench::JobFiles::kPlain);
}
BENCHMARK(BM_EnginePlainFormulas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexPlainFormulas(benchmark::State& state) {
  hxt::bench::pdftexJob(state, hxt::bench::dataFile("plain-formulas.tex"));
}
BENCHMARK(BM_PdftexPlainFormulas)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
