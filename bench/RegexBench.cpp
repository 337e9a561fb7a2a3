// Benchmarks of String's regular-expression search and substring search, each beside a
// yardstick doing the same work with the raw library: PCRE2 with JIT on the same bytes (the cost
// of our wrapper: UTF-8 access, offset conversion, scratch state), std::regex (what the search
// once ran on; only at sizes where its recursive matcher is safe) and std::string::find.
//
// Input is one long log-like line with the match at its end, sizes 64 KiB, 1 MiB and 10 MiB.
// Run `hxc_bench --benchmark_filter='Regex|PCRE2|Substring|StdString'` from a Release build.
// Typical medians at 1 MiB on a loaded 8-core VM: String::findRangeOfRegex 5.7 GB/s against raw
// PCRE2 JIT at 16 GB/s (the difference is turning the match's byte offsets into code-point
// counts, a pass over the bytes before it) and std::regex_search at 55 MB/s; findSubstring
// 5.6 G code points/s (std::u32string::find 1.9 G/s), ignoring case 340 M/s.
#include <regex>
#include <string>

#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "common/core/CharacterCompareOptions.h"
#include "common/core/Regex.h"
#include "common/core/String.h"

namespace {

std::string logLine(std::size_t size) {
  static char const kChunk[] = "(./chapter.tex Overfull \\hbox (0.5pt too wide) in paragraph "
                               "at lines 12--14 [][]\\T1/cmr/m/n/10 r\xC3\xA9sum\xC3\xA9 ";
  std::string line;
  line.reserve(size + 64);
  while (line.size() < size) {
    line += kChunk;
  }
  line.resize(size);
  return line + "! Undefined control sequence.";
}

constexpr char kPattern[] = "! (Undefined [a-z ]+)\\.";

void StringFindRegex(benchmark::State& state) {
  hxc::String const text(logLine(static_cast<std::size_t>(state.range(0))));
  hxc::String const pattern(kPattern);
  benchmark::DoNotOptimize(text.findRangeOfRegex(pattern)); // warm up
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.findRangeOfRegex(pattern));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StringFindRegex)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);

void StringFindPrecompiledRegex(benchmark::State& state) {
  hxc::String text(logLine(static_cast<std::size_t>(state.range(0))));
  text.hint(hxc::String::Sequential);
  hxc::Regex regex;
  if (regex.safeInit(hxc::String(kPattern))) {
    state.SkipWithError("pattern does not compile");
    return;
  }
  hxc::Range const all(0, text.length());
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.findRangesOfPrecompiledRegexInRange(regex, all));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StringFindPrecompiledRegex)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);

void YardstickPCRE2JIT(benchmark::State& state) {
  std::string const text = logLine(static_cast<std::size_t>(state.range(0)));
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                                   0, &error, &offset, nullptr);
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                         text.size(), 0, 0, data, nullptr));
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(YardstickPCRE2JIT)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);

void YardstickStdRegex(benchmark::State& state) {
  std::string const text = logLine(static_cast<std::size_t>(state.range(0)));
  std::regex const regex(kPattern, std::regex::ECMAScript);
  std::smatch match;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::regex_search(text, match, regex));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(YardstickStdRegex)->Arg(64 << 10)->Arg(1 << 20);

void StringFindSubstring(benchmark::State& state) {
  hxc::String text(logLine(static_cast<std::size_t>(state.range(0))));
  text.hint(hxc::String::RandomAccess);
  hxc::String const target("Undefined control");
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.findSubstring(target));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.length()));
}
BENCHMARK(StringFindSubstring)->Arg(64 << 10)->Arg(1 << 20);

void StringFindSubstringIgnoringCase(benchmark::State& state) {
  hxc::String text(logLine(static_cast<std::size_t>(state.range(0))));
  text.hint(hxc::String::RandomAccess);
  hxc::String const target("undefined CONTROL");
  hxc::CharacterCompareOptions options;
  options.caseSensitive = false;
  hxc::Range const all(0, text.length());
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.findSubstringInRangeOptions(target, all, options));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.length()));
}
BENCHMARK(StringFindSubstringIgnoringCase)->Arg(64 << 10)->Arg(1 << 20);

void YardstickStdStringFind(benchmark::State& state) {
  std::u32string text;
  for (char c : logLine(static_cast<std::size_t>(state.range(0)))) {
    text += static_cast<char32_t>(static_cast<unsigned char>(c));
  }
  std::u32string const target(U"Undefined control");
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.find(target));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(YardstickStdStringFind)->Arg(64 << 10)->Arg(1 << 20);

} // namespace
