// hxt::coregraphics::PDFFontFreeTypeFace: the FreeType library and face an embedded PDF font
// reads its names and metrics through, of its own, so that reading them never races the drawing
// library's use of the drawing face; with the font file's bytes it was opened from. Private to
// platform/coregraphics/ (the PDF fonts' sources).
//
// Ownership: owns the library, the face and the bytes. Threads: one thread at a time.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace hxt::coregraphics {

struct PDFFontFreeTypeFace {
  std::string bytes;
  uint32_t index = 0;
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  PDFFontFreeTypeFace() = default;
  PDFFontFreeTypeFace(PDFFontFreeTypeFace const&) = delete;
  PDFFontFreeTypeFace& operator=(PDFFontFreeTypeFace const&) = delete;
  ~PDFFontFreeTypeFace() {
    if (face != nullptr) {
      FT_Done_Face(face);
    }
    if (library != nullptr) {
      FT_Done_FreeType(library);
    }
  }
};

// Font units in thousandths of the font size, to two decimals: how widths and the content
// streams give them.
[[nodiscard]] inline double pdfFontThousandths(FT_Face face, long units) {
  double const scale = face->units_per_EM > 0 ? 1000.0 / face->units_per_EM : 1.0;
  return std::round(double(units) * scale * 100.0) / 100.0;
}

} // namespace hxt::coregraphics
