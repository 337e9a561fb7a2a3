// Benchmarks of the live-collaboration diff engine:
//   DiffOfOneMegabyteTexts: two texts of about 1 MB (20,000 lines of 50 code points, a few of
//     them astral) that differ in 1 % of their lines, diffed as the document sync controller
//     does (line pass on, time-out 1 s).
// Typical figure (8-core Debian machine shared with other builds): 43 ms wall, 37 ms processor
// time per diff, 1,049 segments.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "collab/DiffEngine.h"

namespace {

std::pair<std::u32string, std::u32string> benchDiffTexts() {
  std::mt19937 random(1);
  std::u32string a;
  std::u32string b;
  for (int line = 0; line < 20000; ++line) {
    std::u32string text;
    for (int i = 0; i < 49; ++i) {
      char32_t const c = random() % 97 == 0 ? U'\U0001F600' : static_cast<char32_t>(U'a' + random() % 26);
      text.push_back(c);
    }
    text.push_back(U'\n');
    a += text;
    if (random() % 100 == 0) {
      text[static_cast<size_t>(random() % 40)] = U'#';
      text.insert(10, U"changed ");
    }
    b += text;
  }
  return {a, b};
}

void DiffOfOneMegabyteTexts(benchmark::State& state) {
  auto const [a, b] = benchDiffTexts();
  zdc::DiffEngine engine;
  size_t segments = 0;
  for (auto _ : state) {
    auto diffs = engine.diff(a, b, true);
    segments = diffs.size();
    benchmark::DoNotOptimize(diffs);
  }
  state.counters["segments"] = static_cast<double>(segments);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size() + b.size()));
}
BENCHMARK(DiffOfOneMegabyteTexts)->Unit(benchmark::kMillisecond);

} // namespace
