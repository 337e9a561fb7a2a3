// Benchmarks of the native-font back end (hxt::AppleNativeFontRepresentation over our Core Text
// stand-in) against raw HarfBuzz, on the same 100,000 distinct words of Latin Modern Roman 10.
//
// Back end, word metrics: every word measured once on a fresh representation (shaping, ink boxes
// of the glyphs, the word cache's insertion), then the same words again from the warm cache.
// Back end, lines: createLineForWord for every word (shaping only, as drawing asks). Yardsticks:
// hb_shape of each word on one hb_font with the advances summed; and the same plus the glyphs'
// extents, the raw equivalent of word metrics. Run `hxt_bench --benchmark_filter=NativeFont`
// from a Release build. Typical figures for the 100,000 words on a loaded 8-core VM: word metrics
// 365 ms fresh (3.6 us a word: shaping, then the word cache's allocations) and 44 ms cached; lines
// 179 ms; raw hb_shape 126 ms; raw hb_shape with extents 1230 ms (HarfBuzz interprets each CFF
// glyph's charstring for every extents call, where the fonts here keep each glyph's box).
#include <benchmark/benchmark.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/coretext/CoreText.h"
#include "tex/output/AppleNativeFontManager.h"
#include "tex/output/AppleNativeFontRepresentation.h"

namespace {

constexpr size_t kWordCount = 100000;
constexpr char const* kFontPath = "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf";

// Distinct words of 2 to 10 letters, ligature-prone pairs among the letters.
std::vector<std::u32string> const& words() {
  static std::vector<std::u32string> const list = [] {
    std::mt19937 random(2024);
    std::u32string const letters = U"abcdefghijklmnopqrstuvwxyzeeaaoiffflTAVW";
    std::set<std::u32string> seen;
    std::vector<std::u32string> made;
    while (made.size() < kWordCount) {
      std::u32string word(2 + random() % 9, U'a');
      for (char32_t& c : word) {
        c = letters[random() % letters.size()];
      }
      if (seen.insert(word).second) {
        made.push_back(word);
      }
    }
    return made;
  }();
  return list;
}

std::shared_ptr<hxt::AppleNativeFontRepresentation> freshFont() {
  auto manager = std::make_shared<hxt::AppleNativeFontManager>();
  (void)manager->safeInit(nullptr);
  return std::dynamic_pointer_cast<hxt::AppleNativeFontRepresentation>(
      manager->getFontWithId(hxt::BackendFontIdentifier("LMRoman10-Regular", "", 10.0, 0)));
}

void BM_NativeFontBackendWordMetrics(benchmark::State& state) {
  std::vector<std::vector<char32_t>> list;
  for (std::u32string const& word : words()) {
    list.emplace_back(word.begin(), word.end());
  }
  int64_t total = 0;
  std::shared_ptr<hxt::AppleNativeFontRepresentation> font;
  for (auto _ : state) {
    // Loading the font and dropping the previous one's 100,000 cached words stay untimed.
    state.PauseTiming();
    font.reset();
    font = freshFont();
    state.ResumeTiming();
    if (!font) {
      state.SkipWithError("Latin Modern Roman is not installed");
      return;
    }
    for (auto const& word : list) {
      total += font->createTexMetricsForWord(word)->width;
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

void BM_NativeFontBackendWordMetricsCached(benchmark::State& state) {
  std::vector<std::vector<char32_t>> list;
  for (std::u32string const& word : words()) {
    list.emplace_back(word.begin(), word.end());
  }
  auto font = freshFont();
  if (!font) {
    state.SkipWithError("Latin Modern Roman is not installed");
    return;
  }
  for (auto const& word : list) {
    (void)font->createTexMetricsForWord(word);
  }
  int64_t total = 0;
  for (auto _ : state) {
    for (auto const& word : list) {
      total += font->createTexMetricsForWord(word)->width;
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

void BM_NativeFontBackendLines(benchmark::State& state) {
  auto font = freshFont();
  if (!font) {
    state.SkipWithError("Latin Modern Roman is not installed");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    for (std::u32string const& word : words()) {
      total += font->createLineForWord(word.data(), word.size(), std::nullopt)->typographicWidth();
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(words().size()));
}

// The yardstick: one hb_font over the file, one reused buffer.
void rawHarfBuzz(benchmark::State& state, bool extents) {
  if (!std::filesystem::exists(kFontPath)) {
    state.SkipWithError("Latin Modern Roman is not installed");
    return;
  }
  hb_blob_t* blob = hb_blob_create_from_file(kFontPath);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  int64_t total = 0;
  for (auto _ : state) {
    for (std::u32string const& word : words()) {
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf32(buffer, reinterpret_cast<uint32_t const*>(word.data()), int(word.size()), 0,
                          int(word.size()));
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, nullptr, 0);
      unsigned count = 0;
      hb_glyph_info_t const* infos = hb_buffer_get_glyph_infos(buffer, &count);
      hb_glyph_position_t const* positions = hb_buffer_get_glyph_positions(buffer, &count);
      int32_t top = 0, bottom = 0;
      for (unsigned i = 0; i < count; ++i) {
        total += positions[i].x_advance;
        if (extents) {
          hb_glyph_extents_t box;
          if (hb_font_get_glyph_extents(font, infos[i].codepoint, &box)) {
            top = std::max(top, box.y_bearing);
            bottom = std::min(bottom, box.y_bearing + box.height);
          }
        }
      }
      total += top - bottom;
    }
  }
  benchmark::DoNotOptimize(total);
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(words().size()));
}

void BM_NativeFontRawHarfBuzzShape(benchmark::State& state) { rawHarfBuzz(state, false); }
void BM_NativeFontRawHarfBuzzShapeAndExtents(benchmark::State& state) { rawHarfBuzz(state, true); }

BENCHMARK(BM_NativeFontBackendWordMetrics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeFontBackendWordMetricsCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeFontBackendLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeFontRawHarfBuzzShape)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeFontRawHarfBuzzShapeAndExtents)->Unit(benchmark::kMillisecond);

} // namespace
