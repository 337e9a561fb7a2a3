// Benchmark of the text model under typing: single-character edits (insertions and deletions
// in turn) at random places in a 1 MB document with 1,000 registered locations, each edit
// keeping the highlight states in step and moving every location. The figure to read is the
// time per edit (the benchmark's time per iteration).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"

namespace {

void BM_DocumentModelSingleCharacterEdits(benchmark::State& state) {
  std::string text;
  text.reserve(1 << 20);
  while (text.size() < (1 << 20)) {
    text += "\\section{Caf\xC3\xA9} Some text of a paragraph, with $x^2$ maths.\n";
  }
  auto model = std::make_shared<zd::DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String(text));
  int64_t const length = model->contentsLength();
  std::mt19937_64 random(42);
  std::vector<std::shared_ptr<zd::DocumentModelLocation>> locations;
  for (int i = 0; i < 1000; ++i) {
    auto location = std::make_shared<zd::DocumentModelLocation>();
    location->safeInit(model, hxc::Range(static_cast<int64_t>(random() % static_cast<uint64_t>(length - 20)), 10));
    locations.push_back(location);
  }
  bool insert = true;
  for (auto _ : state) {
    int64_t const current = model->contentsLength();
    int64_t const at = static_cast<int64_t>(random() % static_cast<uint64_t>(current - 1));
    if (insert) {
      model->replaceCharactersInRangeWithString(hxc::Range(at, 0), "x");
    } else {
      model->replaceCharactersInRangeWithString(hxc::Range(at, 1), hxc::String());
    }
    insert = !insert;
  }
  state.counters["locations"] = static_cast<double>(model->registeredLocations().size());
  state.counters["characters"] = static_cast<double>(model->contentsLength());
}

BENCHMARK(BM_DocumentModelSingleCharacterEdits)->Iterations(10000)->Unit(benchmark::kMicrosecond);

} // namespace
