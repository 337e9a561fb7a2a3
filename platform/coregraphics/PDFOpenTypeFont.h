// hxt::coregraphics::PDFOpenTypeFont: an OpenType or TrueType face as a PDF document embeds
// it: a composite font (Type0, Identity-H, two-byte codes that are the glyph ids), its
// descendant CIDFontType2 with the glyf outlines (/FontFile2) or CIDFontType0 with the CFF
// outlines as a CID-keyed CFF program of the glyphs used (/FontFile3 /CIDFontType0C; in their
// OpenType wrapper, /FontFile3 /OpenType, which makes the file PDF 1.6, when that cannot be
// made), /W from the face's advances, and
// a /ToUnicode map: the character the face's Unicode cmap gives a glyph, else what its name
// says ("uni00E9", "u1D504", or components joined by "_" as in "f_f_i", each read through the
// cmap). The outlines are HarfBuzz's subset keeping the glyph ids, without the layout tables.
// Private to platform/coregraphics/.
//
// Ownership: shares the file's parsed FreeType face (which holds its bytes) with the measuring
// fonts and the drawing, using it under its lock. Threads: one thread at a time.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"

namespace hxt::coregraphics {

class PDFObjectWriter;

class PDFOpenTypeFont {
public:
  // The face `faceIndex` of the file's bytes: the file's shared parsed face (found by equal
  // bytes). Error: "PDFOpenTypeFont: FreeType cannot load the font" (or it is no OpenType or
  // TrueType font).
  [[nodiscard]] static std::pair<std::unique_ptr<PDFOpenTypeFont>, std::shared_ptr<hxc::BaseError<>>>
  create(std::string_view file, uint32_t faceIndex = 0);
  ~PDFOpenTypeFont();
  PDFOpenTypeFont(PDFOpenTypeFont const&) = delete;
  PDFOpenTypeFont& operator=(PDFOpenTypeFont const&) = delete;

  struct Code {
    uint16_t code = 0;    // the glyph id (ids the face lacks show glyph 0)
    double advance = 0.0; // in thousandths of the font size, as /W gives it
  };
  // The width, always finite, is `width` (thousandths of the font size) when the glyph's first
  // use gives a finite one, else the face's advance (0 when the face cannot give it).
  [[nodiscard]] Code codeFor(uint32_t glyph, double width = std::numeric_limits<double>::quiet_NaN());
  // Whether the glyph was shown before, and then its code (what codeFor answers for it).
  [[nodiscard]] bool knownCode(uint32_t glyph, Code& code) const {
    if (glyph < _advances.size() && !std::isnan(_advances[glyph])) {
      code = Code{uint16_t(glyph), _advances[glyph]};
      return true;
    }
    return false;
  }

  // The subset of the glyphs (and glyph 0), ids kept; error when HarfBuzz cannot make it.
  [[nodiscard]] std::pair<std::string, std::shared_ptr<hxc::BaseError<>>>
  subset(std::set<uint32_t> const& glyphs) const;
  // For CFF outlines: the CID-keyed CFF program of the glyphs (and glyph 0), each under its id
  // as its CID (cidKeyedCFF); empty when it cannot be made.
  [[nodiscard]] std::string cidKeyedSubset(std::set<uint32_t> const& glyphs) const;
  // Whether the outlines are CFF (else glyf).
  [[nodiscard]] bool hasCFFOutlines() const { return _cff; }
  // The text the glyph stands for, in UTF-16BE; empty when nothing says.
  [[nodiscard]] std::string textOfGlyph(uint32_t glyph) const;

  // Writes the font as the object `object` (its descendant, descriptor, font file and map are
  // new objects of the writer).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> write(PDFObjectWriter& writer, int32_t object) const;

  struct Face;

private:
  PDFOpenTypeFont() = default;

  std::unique_ptr<Face> _face;
  bool _cff = false;
  std::string _postScriptName;
  std::map<uint32_t, double> _used; // glyph id to advance
  std::vector<double> _advances;    // the same by glyph id up to the largest used, NaN where unused
  std::map<uint32_t, char32_t> _characters; // the cmap reversed: the smallest character of each glyph
};

} // namespace hxt::coregraphics
