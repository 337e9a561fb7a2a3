// Benchmarks of hxc::sprintF against the system's snprintf doing the same formatting.
//
// Typical figures (Release, one core): a three-conversion message of 16 format bytes costs
// about 2 us in sprintF against 0.4 us in snprintf; long formats cost about 17 ns per format
// byte against 3 ns. The difference is the String work around each segment (the UTF-32 copy of
// the format, one UTF-8 pass and one validation per segment, appending to the result), which
// buys the per-argument type checks and keeps literal text out of the system formatter.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "common/core/StringFormat.h"

namespace {

// A format of roughly the given length: literal text around three conversions.
std::string formatOfLength(int64_t length) {
  std::string const filler(static_cast<size_t>(length / 3), 'x');
  return filler + "%s (%ld pt) " + filler + "%.01fMB" + filler;
}

void BM_SprintF(benchmark::State& state) {
  hxc::String const format(formatOfLength(state.range(0)));
  hxc::String const name("Menlo");
  for (int i = 0; i < 100; ++i) { // warm up
    benchmark::DoNotOptimize(hxc::sprintF(format, name, 12L, 2.345));
  }
  for (auto _ : state) {
    hxc::String result = hxc::sprintF(format, name, 12L, 2.345);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SprintF)->RangeMultiplier(8)->Range(16, 8192);

// Yardstick: the same text through snprintf into a std::string, measured then written.
void BM_Snprintf(benchmark::State& state) {
  std::string const format = formatOfLength(state.range(0));
  for (auto _ : state) {
    int const n = std::snprintf(nullptr, 0, format.c_str(), "Menlo", 12L, 2.345);
    std::string result(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(result.data(), result.size(), format.c_str(), "Menlo", 12L, 2.345);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Snprintf)->RangeMultiplier(8)->Range(16, 8192);

} // namespace
