// hxt::coregraphics::PDFType1Font: a Type 1 face as a PDF document embeds it, in simple fonts
// of up to 256 codes each (a face drawn with more glyphs than that becomes several PDF fonts).
// Each PDF font names its glyphs in an /Encoding with /Differences (so that text extraction
// reads the glyph names, as with TeX's own PDF writers), a /ToUnicode map for readers that
// take the text from it (the distribution's glyph list, as pdflatex's maps read, ligatures as
// their letters), gives /Widths from the face's advances (or the widths its user placed the glyphs with), and embeds the subset of the font program it uses under a six-letter tag
// derived from the glyphs kept (the same glyphs, the same tag). Private to
// platform/coregraphics/.
//
// Ownership: shares the file's parsed FreeType face (and the file's bytes it reads) with the
// measuring fonts and the drawing, using it under its lock; the font program is taken apart when
// the font is made (so that damage is known before a page uses it) and again when it is written,
// not kept in between: a document's fonts are all made before the first is written, and their
// parts were megabytes beside the pages. Threads: one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"

namespace hxt::coregraphics {

class PDFObjectWriter;
class Type1FontProgram;

class PDFType1Font {
public:
  // The face in the file's bytes (PFB or PFA): the file's shared parsed face (the one the
  // drawing and the measuring fonts read, found by equal bytes). Errors: "PDFType1Font: FreeType
  // cannot load the font", or the program's damage (Type1FontProgram's errors).
  [[nodiscard]] static std::pair<std::unique_ptr<PDFType1Font>, std::shared_ptr<hxc::BaseError<>>>
  create(std::string_view file);
  ~PDFType1Font();
  PDFType1Font(PDFType1Font const&) = delete;
  PDFType1Font& operator=(PDFType1Font const&) = delete;

  struct Code {
    uint32_t font = 0;    // which of the face's PDF fonts
    uint8_t code = 0;
    double advance = 0.0; // in thousandths of the font size, as /Widths gives it
  };
  // The code that shows the glyph (ids the face lacks show glyph 0), assigned on first use:
  // the font's own code for the glyph when it is free, otherwise the first free one. Its width,
  // always finite, is `width` (thousandths of the font size) when the first use gives a finite
  // one, else the face's advance (0 when the face cannot give it).
  [[nodiscard]] Code codeFor(uint32_t glyph, double width = std::numeric_limits<double>::quiet_NaN());
  // The code of a glyph shown before (what codeFor answers for it), or null: for the glyphs of
  // a page, nearly all of which were.
  [[nodiscard]] Code const* knownCode(uint32_t glyph) const {
    return glyph < _hasCode.size() && _hasCode[glyph] != 0 ? &_codes[glyph] : nullptr;
  }
  [[nodiscard]] uint32_t pdfFontCount() const { return uint32_t(_fonts.size()); }

  // Writes the PDF font `index` as the object `object` (its descriptor and font file are new
  // objects of the writer). Error when the subset cannot be made.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> write(PDFObjectWriter& writer, uint32_t index,
                                                        int32_t object) const;

  // The six capital letters naming a subset of the font with these glyphs.
  [[nodiscard]] static std::string subsetTag(std::string_view fontName,
                                             std::vector<std::string> const& glyphs);

  struct Face;

private:
  PDFType1Font() = default;

  struct SimpleFont {
    std::array<int32_t, 256> glyphs; // per code: the glyph id, or -1 while free
    std::array<double, 256> advances;
  };

  std::unique_ptr<Face> _face;
  std::string _fontName; // the program's /FontName
  std::vector<SimpleFont> _fonts;
  std::vector<Code> _codes;          // by glyph id
  std::vector<uint8_t> _hasCode;     // by glyph id
  std::map<uint32_t, uint8_t> _preferredCodes; // the font's own encoding, by glyph id
};

} // namespace hxt::coregraphics
