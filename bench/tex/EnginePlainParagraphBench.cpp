// 2,000 paragraphs of generated text set by plain TeX into boxes with \setbox and \vbox
// (bench/tex/data/plain-paragraphs.tex: each paragraph one of seven texts at one of seven
// widths, so that the second pass and hyphenation run often), each run started from a plain
// format its engine dumped beforehand: by our engine, entirely in memory with the fonts read
// from the Debian tree, and by the Debian pdftex (`-fmt`, a whole process each time) on the same
// file. Loading the format is part of each run on both sides (EngineFormatBench.cpp times it
// alone).
#include "bench/tex/EngineBenchSupport.h"

namespace {

void BM_EnginePlainParagraphs(benchmark::State& state) {
  hxt::bench::engineJob(state, hxt::bench::dataFile("plain-paragraphs.tex"),
                        hxt::bench::JobFiles::kPlainFormat);
}
BENCHMARK(BM_EnginePlainParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexPlainParagraphs(benchmark::State& state) {
  hxt::bench::pdftexJob(state, hxt::bench::dataFile("plain-paragraphs.tex"), true);
}
BENCHMARK(BM_PdftexPlainParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
