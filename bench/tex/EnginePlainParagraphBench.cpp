// 2,000 paragraphs of generated text set by plain TeX into boxes with \setbox and \vbox
// (bench/tex/data/plain-paragraphs.tex: plain.tex and hyphen.tex read first, then each
// paragraph one of seven texts at one of seven widths, so that the second pass and hyphenation
// run often) by our engine, entirely in memory with plain's files and fonts read from the
// Debian tree, and by the Debian pdftex on the same file. Reading plain costs both sides
// what EngineMacroBench.cpp's runs over a file holding only \end do not show.
#include "bench/tex/EngineBenchSupport.h"

namespace {

void BM_EnginePlainParagraphs(benchmark::State& state) {
  hxt::bench::engineJob(state, hxt::bench::dataFile("plain-paragraphs.tex"),
                        hxt::bench::JobFiles::kPlain);
}
BENCHMARK(BM_EnginePlainParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexPlainParagraphs(benchmark::State& state) {
  hxt::bench::pdftexJob(state, hxt::bench::dataFile("plain-paragraphs.tex"));
}
BENCHMARK(BM_PdftexPlainParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
