// Benchmarks of measuring characters through hxt::TypesetFontManager, the way the engine asks:
// each metric question looks its font up by TeX font number, then asks the typeset font for the
// character's width. 1,000,000 characters per iteration, cycling through the 128 characters of
// cmr10 (the installed tree's file, at 10pt):
//  - ManagerOneFont: every question about the same font number (the font-number memo answers);
//  - ManagerTwoFonts: alternating between cmr10 at 10pt and at 12pt (every question misses the
//    memo and goes through the identifier memo and the font cache);
//  - TFMFileArrays: the yardstick, the same widths straight from the TFM file's character array,
//    scaled on each question as TeX's own arrays are read.
//
// Run `hxt_bench --benchmark_filter=TypesetFontManager` from a Release build; items are
// characters. One run on an 8-core VM under a load average near 40 (CPU time per million
// characters): one font 8.3 ms, two fonts 11.2 ms, the TFM file's arrays 3.6 ms (about 8, 11 and
// 3.6 ns a character: 2.3 and 3.2 times the yardstick).
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "common/core/Data.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TFMFile.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/output/NativeFontManagerPlatformBackend.h"

namespace {

constexpr int64_t kCharacters = 1000000;
constexpr int64_t kTenPoints = 10 * 65536;
constexpr int64_t kTwelvePoints = 12 * 65536;
char const* const kFolder = "/usr/share/texlive/texmf-dist/fonts/tfm/public/cm";

// A manager over the installed Computer Modern folder, with cmr10 at 10pt as font 1 and at 12pt
// as font 2.
struct Setup {
  Setup() {
    if (!std::filesystem::exists(std::string(kFolder) + "/cmr10.tfm")) {
      return;
    }
    auto provider = std::make_shared<hxt::FileSystemFSProxy>();
    (void)provider->safeInit("");
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    if (proxy->init({provider})) {
      return;
    }
    searchPaths = std::make_shared<hxt::SearchPaths>();
    if (searchPaths->safeInit(proxy, nullptr, {kFolder}, {}, {}, hxt::PathRewrites())) {
      return;
    }
    auto outputFonts = std::make_shared<hxt::OutputFontManager>();
    if (outputFonts->safeInit(searchPaths, hxt::NativeFontManagerPlatformBackend::create(searchPaths))) {
      return;
    }
    manager = std::make_shared<hxt::TypesetFontManager>();
    if (manager->safeInit(outputFonts, searchPaths, false)) {
      manager.reset();
      return;
    }
    for (auto [number, size] : {std::pair{1, kTenPoints}, std::pair{2, kTwelvePoints}}) {
      hxt::TypesetFontIdentifier identifier;
      identifier.fontName = "cmr10";
      identifier.size = size;
      manager->setTexFontIdentifier(number, identifier);
    }
    if (!manager->fontWithTexIndex(1) || !manager->fontWithTexIndex(2)) {
      manager.reset();
    }
  }

  std::shared_ptr<hxt::SearchPaths> searchPaths;
  std::shared_ptr<hxt::TypesetFontManager> manager;
};

Setup& setup() {
  static Setup made;
  return made;
}

bool ready(benchmark::State& state) {
  if (!setup().manager) {
    state.SkipWithError("cmr10.tfm is not installed under texmf-dist/fonts/tfm/public/cm");
    return false;
  }
  return true;
}

// cmr10's characters are 0 to 127.
inline char32_t characterAt(int64_t i) { return char32_t(i & 127); }

void BM_TypesetFontManagerOneFont(benchmark::State& state) {
  if (!ready(state)) {
    return;
  }
  hxt::TypesetFontManager& manager = *setup().manager;
  for (auto _ : state) {
    int64_t total = 0;
    for (int64_t i = 0; i < kCharacters; ++i) {
      total += manager.fontWithTexIndex(1)->texMetricsForCharacter(characterAt(i)).width;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_TypesetFontManagerOneFont)->Unit(benchmark::kMillisecond);

void BM_TypesetFontManagerTwoFonts(benchmark::State& state) {
  if (!ready(state)) {
    return;
  }
  hxt::TypesetFontManager& manager = *setup().manager;
  for (auto _ : state) {
    int64_t total = 0;
    for (int64_t i = 0; i < kCharacters; ++i) {
      total += manager.fontWithTexIndex(1 + int32_t(i & 1))->texMetricsForCharacter(characterAt(i)).width;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_TypesetFontManagerTwoFonts)->Unit(benchmark::kMillisecond);

void BM_TypesetFontManagerYardstickTFMFileArrays(benchmark::State& state) {
  if (!ready(state)) {
    return;
  }
  auto const file = std::make_shared<hxt::TFMFile>();
  {
    std::shared_ptr<hxc::Data> const bytes =
        setup().searchPaths->fsProxy()->contentsAtPath(hxc::String(std::string(kFolder) + "/cmr10.tfm"));
    hxc::DataReader reader;
    reader.initWithData(bytes);
    if (!bytes || !file->initWithReader(reader)) {
      state.SkipWithError("cmr10.tfm does not load");
      return;
    }
  }
  hxt::TFMFile const& tfm = *file;
  for (auto _ : state) {
    int64_t total = 0;
    for (int64_t i = 0; i < kCharacters; ++i) {
      total += tfm.scaleValue(tfm.character(characterAt(i)).width(), kTenPoints);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_TypesetFontManagerYardstickTFMFileArrays)->Unit(benchmark::kMillisecond);

} // namespace
