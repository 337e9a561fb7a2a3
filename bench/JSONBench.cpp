// Benchmarks of JSON text to tree and tree to text, against raw nlohmann-json on the same text.
//
// The document is generated: records of the kind the system stores (ids, names with escapes
// and non-ASCII text, tag arrays, coordinate dictionaries, flags), swept from 64 KiB to 5 MiB.
// Typical figures (Release, g++ 12, one core of a shared 8-core build machine; MB/s of input
// text for parsing, of printed text for printing):
//                         64 KiB        5 MiB
//   parse (ours)          75 MB/s       40 MB/s (125 ms)
//   nlohmann::json::parse 107 MB/s      83 MB/s (60 ms)
//   print (ours)          530 MB/s      145 MB/s (52 ms)
//   nlohmann dump(2)      465 MB/s      470 MB/s (16 ms)
// Our tree costs several allocations per value (object, String storage, buffer) where the
// library's DOM stores values inline, so parsing is allocation-bound and printing a tree that
// no longer fits in cache is bound by the pointer walk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/core/JSONObject.h"
#include "common/core/String.h"

namespace {

// One record in compact JSON text; varied enough that no key order or number form dominates.
void appendRecord(std::string& text, uint64_t index) {
  text += "{\"id\":" + std::to_string(index * 7919);
  text += ",\"name\":\"Section " + std::to_string(index) + " \\u2014 r\xC3\xA9sum\xC3\xA9 \\\"draft\\\"\\n\"";
  text += ",\"path\":\"/Users/someone/Documents/thesis/chapter" + std::to_string(index % 40) + ".tex\"";
  text += ",\"position\":{\"x\":" + std::to_string(static_cast<double>(index) * 1.25) +
          ",\"y\":" + std::to_string(static_cast<double>(index) / 3.0) + "}";
  text += ",\"tags\":[\"latex\",\"bib\",\"todo_" + std::to_string(index % 13) + "\"]";
  text += ",\"scroll_lock_on\":" + std::string(index % 2 ? "true" : "false");
  text += ",\"last_opened\":" + std::to_string(1700000000 + index);
  text += ",\"note\":null}";
}

std::string const& documentOfSize(size_t bytes) {
  static std::map<size_t, std::string> documents;
  std::string& text = documents[bytes];
  if (text.empty()) {
    text = "{\"version\":3,\"records\":[";
    for (uint64_t index = 0; text.size() < bytes; ++index) {
      if (index != 0) {
        text += ',';
      }
      appendRecord(text, index);
    }
    text += "]}";
  }
  return text;
}

void BM_ParseJSONObjectFromString(benchmark::State& state) {
  std::string const& text = documentOfSize(static_cast<size_t>(state.range(0)));
  hxc::String source(text);
  benchmark::DoNotOptimize(hxc::parseJSONObjectFromString(source)); // warm up
  for (auto _ : state) {
    auto tree = hxc::parseJSONObjectFromString(source);
    benchmark::DoNotOptimize(tree.get());
    if (!tree) {
      state.SkipWithError("parse failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  std::string const& text = documentOfSize(static_cast<size_t>(state.range(0)));
  benchmark::DoNotOptimize(nlohmann::json::parse(text)); // warm up
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_JSONObjectToString(benchmark::State& state) {
  auto tree = hxc::parseJSONObjectFromString(hxc::String(documentOfSize(static_cast<size_t>(state.range(0)))));
  auto warmUp = hxc::jsonObjectToString(tree);
  int64_t const printedBytes = static_cast<int64_t>(warmUp.first.getStdString().size());
  for (auto _ : state) {
    auto [text, error] = hxc::jsonObjectToString(tree);
    benchmark::DoNotOptimize(text.length());
    if (error) {
      state.SkipWithError("print failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * printedBytes);
}

void BM_NlohmannDump(benchmark::State& state) {
  auto value = nlohmann::json::parse(documentOfSize(static_cast<size_t>(state.range(0))));
  int64_t const printedBytes = static_cast<int64_t>(value.dump(2).size()); // warm up
  for (auto _ : state) {
    std::string text = value.dump(2);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * printedBytes);
}

constexpr int64_t kSmall = 64 << 10;
constexpr int64_t kLarge = 5 << 20;

BENCHMARK(BM_ParseJSONObjectFromString)->RangeMultiplier(8)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->RangeMultiplier(8)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONObjectToString)->RangeMultiplier(8)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->RangeMultiplier(8)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);

} // namespace
