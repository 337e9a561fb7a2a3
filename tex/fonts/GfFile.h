// hxt::GfFile, a GF bitmap font read into one bitmap per character (hxt::GfGlyph) and the
// resolutions of its postamble.
//
// Filled once by init, then only read: the file and its glyphs are shared with the drawing side
// and may be read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"

namespace hxc {
class Reader;
}

namespace hxt {

// One character's pixels. Pixel (x, y), x from the left (column min_m + x) and y from the bottom
// (row min_n + y), is bit x + y * width of the packed words, least significant bit first.
class GfGlyph {
public:
  GfGlyph(std::vector<uint64_t> bits, int64_t minM, int64_t minN, int64_t maxM, int64_t maxN)
      : _bits(std::move(bits)), _minM(minM), _minN(minN), _maxM(maxM), _maxN(maxN) {}

  // 0 for an empty box.
  uint64_t width() const { return _maxM >= _minM ? uint64_t(_maxM - _minM + 1) : 0; }
  uint64_t height() const { return _maxN >= _minN ? uint64_t(_maxN - _minN + 1) : 0; }
  // False outside the box.
  bool filledAt(uint64_t x, uint64_t y) const;

  int64_t minM() const { return _minM; }
  int64_t minN() const { return _minN; }
  int64_t maxM() const { return _maxM; }
  int64_t maxN() const { return _maxN; }
  // The packed pixels, (width * height + 63) / 64 words.
  std::vector<uint64_t> const& bits() const { return _bits; }

private:
  std::vector<uint64_t> _bits;
  int64_t _minM;
  int64_t _minN;
  int64_t _maxM;
  int64_t _maxN;
};

class GfFile {
public:
  // The largest character box accepted, in pixels; far above any real font and small enough
  // that a corrupt box cannot exhaust memory.
  static constexpr uint64_t kMaximumGlyphPixels = uint64_t(1) << 26;

  // Reads the whole file. Errors: "Did not find preamble at beginning of file", "identification
  // byte wrong", "misplaced preamble", "unknown command", "character box too large", and
  // "paint outside the character box" for a paint before any boc or beyond the box.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::Reader& reader);

  // The glyph of exactly that code, or null.
  std::shared_ptr<GfGlyph> glyphForChar(uint64_t code) const;
  std::map<uint64_t, std::shared_ptr<GfGlyph>> const& glyphs() const { return _glyphs; }
  // PostScript points: hppp / 65536 * 0.99626401; 0 without postamble.
  double horizontalPixelPerPoint() const;
  double verticalPixelPerPoint() const;

private:
  class Painter;

  std::map<uint64_t, std::shared_ptr<GfGlyph>> _glyphs;
  int32_t _hppp = 0;
  int32_t _vppp = 0;
};

} // namespace hxt
