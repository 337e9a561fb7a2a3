// Fuzz target gf: a METAFONT generic font file as the output reads it for bitmap glyphs: the
// preamble, every character's box painted row by row, the postamble's resolution, and each
// glyph's pixels read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/core/Data.h"
#include "tex/fonts/GfFile.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  hxc::DataReader reader;
  (void)reader.initWithData(std::make_shared<hxc::Data>(data, size));
  hxt::GfFile file;
  if (file.init(reader)) {
    return 0;
  }
  (void)file.horizontalPixelPerPoint();
  (void)file.verticalPixelPerPoint();
  for (auto const& [code, glyph] : file.glyphs()) {
    (void)file.glyphForChar(code);
    uint64_t const width = std::min<uint64_t>(glyph->width(), 512);
    uint64_t const height = std::min<uint64_t>(glyph->height(), 512);
    for (uint64_t y = 0; y <= height; ++y) {
      for (uint64_t x = 0; x <= width; ++x) {
        (void)glyph->filledAt(x, y);
      }
    }
  }
  return 0;
}
