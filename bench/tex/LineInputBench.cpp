// Benchmarks of hxt::LineInput::cinput_ln: reading a whole in-memory input file of 72-character
// lines through the file system proxy, in 8-bit mode (one proxy call per byte) and in Unicode
// mode (UTF-8 decoding over the proxy, which costs an end-of-file query per byte besides the
// read). Sweeps the file size; reports bytes per second. Run `hxt_bench
// --benchmark_filter=LineInput` from a Release build. Typical CPU-time figures of a Debug build on
// a loaded shared VM: about 10 MB/s in 8-bit mode and 3.8 MB/s in Unicode mode, flat from 4 KB to
// 1 MB (the cost is per byte: the proxy's lock, twice per byte in Unicode mode).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/core/Data.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/host/LineInput.h"

namespace {

std::shared_ptr<hxc::Data> makeText(size_t bytes) {
  std::string line(71, 'a');
  line[10] = ' ';
  line += '\n';
  std::string text;
  while (text.size() < bytes) {
    text += line;
  }
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

void readWholeFile(benchmark::State& state, bool unicodeMode) {
  auto const text = makeText(static_cast<size_t>(state.range(0)));
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  if (proxy->init({}) != nullptr) {
    state.SkipWithError("proxy init failed");
    return;
  }
  hxt::LineInput input;
  if (input.safeInit(proxy, unicodeMode) != nullptr) {
    state.SkipWithError("line input init failed");
    return;
  }
  int64_t lines = 0;
  for (auto _ : state) {
    auto const file = proxy->fopenBlobForRead(text);
    input.resetForRun();
    while (input.cinput_ln(file, true)) {
      ++lines;
    }
    (void)proxy->fclose(file);
    benchmark::DoNotOptimize(input.last);
  }
  if (lines == 0) {
    state.SkipWithError("no line was read");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text->size()));
}

void BM_LineInputEightBit(benchmark::State& state) {
  readWholeFile(state, false);
}
void BM_LineInputUnicode(benchmark::State& state) {
  readWholeFile(state, true);
}

BENCHMARK(BM_LineInputEightBit)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_LineInputUnicode)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20);

} // namespace
