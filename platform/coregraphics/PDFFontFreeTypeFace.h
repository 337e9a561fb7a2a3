// hxt::coregraphics::PDFFontFreeTypeFace: the FreeType face an embedded PDF font reads its names
// and metrics through: the font file's one parsed face, shared with the measuring fonts and the
// drawing (coretext::freetype::SharedFace), and used only under its lock. Private to
// platform/coregraphics/ (the PDF fonts' sources).
//
// Ownership: shares the face, which holds the file's bytes. Threads: one thread at a time, each
// use of the face under a FaceLock.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/coregraphics/PDFSyntax.h"
#include "platform/coretext/FreeTypeFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace hxt::coregraphics {

struct PDFFontFreeTypeFace {
  std::shared_ptr<coretext::freetype::SharedFace> shared;

  // The font file's bytes, which the face reads.
  [[nodiscard]] std::string_view bytes() const {
    return std::string_view(reinterpret_cast<char const*>(shared->bytes()->ptr()), shared->bytes()->size());
  }
  [[nodiscard]] uint32_t index() const { return shared->faceIndex(); }

  // The shared face of these bytes: the one already parsed from equal bytes (the drawing's and
  // the measuring fonts'), else one parsed from a copy of them. False when FreeType cannot read
  // them.
  [[nodiscard]] bool open(std::string_view file, uint32_t faceIndex) {
    if (file.empty()) {
      return false;
    }
    auto const copy = std::make_shared<hxc::Data const>(reinterpret_cast<uint8_t const*>(file.data()), file.size());
    shared = coretext::freetype::SharedFace::of(copy, faceIndex);
    return shared != nullptr;
  }
};

// Font units in thousandths of the font size, to two decimals: how widths and the content
// streams give them.
[[nodiscard]] inline double pdfFontThousandths(FT_Face face, long units) {
  double const scale = face->units_per_EM > 0 ? 1000.0 / face->units_per_EM : 1.0;
  return std::round(double(units) * scale * 100.0) / 100.0;
}

// What a font descriptor says of a face besides its box, in thousandths of the font size.
struct PDFFontDescriptorMetrics {
  double italicAngle = 0.0;
  double ascent = 0.0;
  double descent = 0.0;
  double capHeight = 0.0;
  double stemV = 0.0;
};

// A font descriptor from its opening to its /StemV: the name, the flags (symbolic, fixed pitch
// and italic as the face says), the face's box and the metrics. The caller adds its font
// file's entry and closes the dictionary.
inline void appendPDFFontDescriptorHead(std::string& text, FT_Face face, std::string const& fontName,
                                        PDFFontDescriptorMetrics const& metrics) {
  int flags = 4; // symbolic: the font's own glyph set
  flags |= FT_IS_FIXED_WIDTH(face) ? 1 : 0;
  flags |= metrics.italicAngle != 0.0 ? 64 : 0;
  text += "<< /Type /FontDescriptor /FontName ";
  appendPDFName(text, fontName);
  text += " /Flags ";
  appendPDFInteger(text, flags);
  text += " /FontBBox [";
  long const box[] = {long(face->bbox.xMin), long(face->bbox.yMin), long(face->bbox.xMax), long(face->bbox.yMax)};
  for (size_t corner = 0; corner < 4; ++corner) {
    text += corner > 0 ? " " : "";
    appendPDFNumber(text, pdfFontThousandths(face, box[corner]), 0);
  }
  text += "] /ItalicAngle ";
  appendPDFNumber(text, metrics.italicAngle, 2);
  text += " /Ascent ";
  appendPDFNumber(text, metrics.ascent, 0);
  text += " /Descent ";
  appendPDFNumber(text, metrics.descent, 0);
  text += " /CapHeight ";
  appendPDFNumber(text, metrics.capHeight, 0);
  text += " /StemV ";
  appendPDFNumber(text, metrics.stemV, 0);
}

} // namespace hxt::coregraphics
