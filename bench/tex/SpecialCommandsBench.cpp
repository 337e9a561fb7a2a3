// The special interpreter alone, as ship-out calls it: one engine with a page open in its box
// creator, and per iteration a pair of specials interpreted at the current position: a colour
// push and its pop, a link's begin and end, a rotation and its pop, and a paper size. The page
// is replaced every 10,000 iterations so that it does not grow without bound; that is timed too,
// and negligible. There is no peer: pdftex writes specials into its output without reading them.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "tests/tex/engine/SpecialsTestSupport.h"

namespace {

void specialPair(benchmark::State& state, std::string const& first, std::string const& second) {
  hxt::test::SpecialsBench bench;
  if (bench.runner.setupError) {
    state.SkipWithError("the engine could not be built");
    return;
  }
  hxc::String const a(first);
  hxc::String const b(second);
  int64_t count = 0;
  for (auto _ : state) {
    bench.core->interpretSpecialString(a, 7.0);
    bench.core->interpretSpecialString(b, 7.0);
    if (++count % 10000 == 0) {
      bench.box->endPage();
      bench.box->startPage();
    }
  }
  state.SetItemsProcessed(2 * count);
  if (!bench.errors.empty()) {
    state.SkipWithError(bench.errors.front().c_str());
  }
}

void BM_SpecialColourPushPop(benchmark::State& state) {
  specialPair(state, "hxtexcolourpush rgb 1 0 0", "hxtexcolourpop");
}
BENCHMARK(BM_SpecialColourPushPop);

void BM_SpecialNamedColourPushPop(benchmark::State& state) {
  specialPair(state, "hxtexcolourpush MidnightBlue", "hxtexcolourpop");
}
BENCHMARK(BM_SpecialNamedColourPushPop);

void BM_SpecialLinkBeginEnd(benchmark::State& state) {
  specialPair(state, "hxtexhyperref::beginlink \"section.1\"", "hxtexhyperref::endlink");
}
BENCHMARK(BM_SpecialLinkBeginEnd);

void BM_SpecialRotatePop(benchmark::State& state) { specialPair(state, "hxtexrot 90", "hxtexpop"); }
BENCHMARK(BM_SpecialRotatePop);

void BM_SpecialPaperSize(benchmark::State& state) {
  specialPair(state, "papersize=210mm,297mm", "papersize=8.5in,11in");
}
BENCHMARK(BM_SpecialPaperSize);

} // namespace
