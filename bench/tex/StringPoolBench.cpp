// Benchmarks of the engine's string pool: entering a host string (one room check and one append
// per character, then make_string), swept over the string length, in both character modes; and
// starting the pool with the built-in strings. Reports characters per second. Run `hxt_bench
// --benchmark_filter=StringPool` from a Release build. Typical CPU-time figures of a Debug build on
// a loaded shared VM: 17 M characters/s (8-bit mode) and 24 M/s (Unicode mode) from 64 to 4096
// characters, flat because the cost is per character (an earlier version indexed the host
// string's UTF-8 storage and fell to 0.1 M/s at 4096); shorter strings pay for the UTF-32 view
// (8 characters: 7 to 9 M/s). Starting the pool takes about 0.6 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tex/host/HXTexCore.h"

namespace {

std::shared_ptr<hxt::HXTexCore> makeCore(benchmark::State& state, bool unicodeMode) {
  auto core = std::make_shared<hxt::HXTexCore>();
  if (core->initStateBlocks(unicodeMode) != nullptr || !core->get_strings_started()) {
    state.SkipWithError("engine state could not be made");
    return nullptr;
  }
  return core;
}

void enterStrings(benchmark::State& state, bool unicodeMode) {
  auto core = makeCore(state, unicodeMode);
  if (!core) {
    return;
  }
  hxc::String const text(std::string(static_cast<size_t>(state.range(0)), 'x'));
  for (auto _ : state) {
    int32_t const s = core->insertStringIntoStringPool(text, std::nullopt);
    benchmark::DoNotOptimize(s);
    core->flush_string(); // keeps the pool at a constant size across iterations
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StringPoolEnterEightBit(benchmark::State& state) {
  enterStrings(state, false);
}
void StringPoolEnterUnicode(benchmark::State& state) {
  enterStrings(state, true);
}
BENCHMARK(StringPoolEnterEightBit)->RangeMultiplier(8)->Range(8, 4096);
BENCHMARK(StringPoolEnterUnicode)->RangeMultiplier(8)->Range(8, 4096);

void StringPoolStart(benchmark::State& state) {
  auto core = makeCore(state, false);
  if (!core) {
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(core->get_strings_started());
  }
  state.SetItemsProcessed(state.iterations() * core->pool_ptr());
}
BENCHMARK(StringPoolStart);

} // namespace
