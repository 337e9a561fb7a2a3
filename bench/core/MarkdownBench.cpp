// Benchmark of the Markdown translator on long paragraphs of syntax that never closes: unclosed
// link brackets, a run of backticks, tags without their ">" and link texts without their target,
// each 200,000 bytes in one paragraph. Every opening once looked for its end through the rest of
// the paragraph, so the time grew with the square of its length (tens of seconds at this size);
// the figure to read is the time per translation.
#include <benchmark/benchmark.h>

#include <string>

#include "core/documents/MarkdownLatex.h"

namespace {

char const* const kOpenings[] = {"[", "`", "<a href=\"", "<http:", "[a](", "[b]["};

void BM_MarkdownUnclosedSyntax(benchmark::State& state) {
  std::string const opening = kOpenings[state.range(0)];
  std::string text;
  while (text.size() < 200000) {
    text += opening;
  }
  hxc::String const input(text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zd::mkd2latex(input));
  }
  state.SetLabel(opening);
}

BENCHMARK(BM_MarkdownUnclosedSyntax)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace
