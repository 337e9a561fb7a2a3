// Benchmark of the merge-conflict sheet: building it over two texts of about 200 KB that differ
// in one word of every seventh line (the diff and the coloured text), and reading the text back.
//
// Figures (unoptimised build, shared machine): about 135 ms (it was 34 s while the diff engine
// indexed its texts code point by code point and the sheet joined the passages one copy at a
// time).
#include <benchmark/benchmark.h>

#include <string>

#include "ui/sidebar/ZDOSXVanethMergeSheet.h"

namespace {

void BM_VanethMergeSheetOpen(benchmark::State& state) {
  std::string ours;
  std::string theirs;
  for (int line = 0; ours.size() < 200 * 1024; ++line) {
    std::string const common = "Line " + std::to_string(line) + " of the chapter, with some words in it: ";
    ours += common + (line % 7 == 0 ? "ours" : "same") + "\n";
    theirs += common + (line % 7 == 0 ? "theirs" : "same") + "\n";
  }
  auto merge = std::make_shared<zdc::DocumentMerger::Merge>();
  merge->ours = hxc::String(ours);
  merge->theirs = hxc::String(theirs);
  for (auto _ : state) {
    ZDOSXVanethMergeSheet sheet(merge);
    benchmark::DoNotOptimize(sheet.finalString().length());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ours.size() + theirs.size()));
}
BENCHMARK(BM_VanethMergeSheetOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
