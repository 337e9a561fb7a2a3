// hxt::GfFile: runs the paint commands of a GF file into per-character bitmaps.
//
// Every paint is checked against the box its boc declared before a bit is touched, so a corrupt
// file is refused rather than written outside the bitmap.
#include "tex/fonts/GfFile.h"

#include "tex/fonts/OrvaldFileReader.h"

namespace hxt {

namespace {

// Decodes a GF font by walking its opcode stream once and turning paint runs into packed one-bit
// images. GfFile::init builds a Painter for that one pass. Its run checks the preamble, then hands
// one opcode at a time to command until the data ends or an error comes back. A boc opens a box,
// paints and row moves advance a position inside it, and an eoc stores the result in the file's
// map under the character code. The postamble supplies the two resolutions that the
// pixel-per-point getters convert.
enum : uint32_t {
  kPaint0 = 0,
  kPaint63 = 63,
  kPaint1 = 64,
  kPaint3 = 66,
  kBoc = 67,
  kBoc1 = 68,
  kEoc = 69,
  kSkip0 = 70,
  kSkip1 = 71,
  kSkip3 = 73,
  kNewRow0 = 74,
  kNewRow164 = 238,
  kXxx1 = 239,
  kXxx4 = 242,
  kYyy = 243,
  kNoOp = 244,
  kCharLoc = 245,
  kCharLoc0 = 246,
  kPre = 247,
  kPost = 248,
  kPostPost = 249,
  kGFIdentification = 131,
};

} // namespace

bool GfGlyph::filledAt(uint64_t x, uint64_t y) const {
  uint64_t const w = width();
  // Without the x test, x == w would read the first pixel of the row above. An empty box fails
  // here for every pixel, so its empty word list is never indexed.
  if (x >= w || y >= height()) {
    return false;
  }
  uint64_t const bit = x + y * w;
  return ((_bits[bit / 64] >> (bit % 64)) & 1) != 0;
}

// The reading state of one init: the open character, the paint position and colour.
class GfFile::Painter {
public:
  Painter(GfFile& file, OrvaldFileReader& in) : _file(file), _in(in) {}

  // An error ends the pass at once, but glyphs stored by earlier eocs stay in the file's map.
  std::shared_ptr<hxc::BaseError<>> run() {
    if (_in.readUnsignedByte() != kPre) {
      return hxc::makeError("Did not find preamble at beginning of file");
    }
    if (_in.readUnsignedByte() != kGFIdentification) {
      return hxc::makeError("identification byte wrong");
    }
    (void)_in.readPrefixedString();
    while (!_in.endOfData()) {
      if (auto error = command(_in.readUnsignedByte())) {
        return error;
      }
    }
    return nullptr;
  }

private:
  // The tests run in ascending opcode order, so each upper bound relies on the branches before it
  // for its lower bound.
  std::shared_ptr<hxc::BaseError<>> command(uint32_t op) {
    if (op == kPaint0) {
      _black = !_black;
    } else if (op <= kPaint63) {
      return paint(op);
    } else if (op <= kPaint3) {
      return paint(_in.readUnsigned(op - kPaint1 + 1));
    } else if (op == kBoc) {
      uint64_t const code = _in.readUnsignedFour();
      _in.readUnsignedFour(); // back pointer
      // Each declarator is evaluated before the next, so the reads follow file order: min_m,
      // max_m, min_n, max_n.
      int64_t const minM = _in.readSignedFour(), maxM = _in.readSignedFour();
      int64_t const minN = _in.readSignedFour(), maxN = _in.readSignedFour();
      return begin(code, minM, maxM, minN, maxN);
    } else if (op == kBoc1) {
      uint64_t const code = _in.readUnsignedByte();
      int64_t const delM = _in.readUnsignedByte(), maxM = _in.readUnsignedByte();
      int64_t const delN = _in.readUnsignedByte(), maxN = _in.readUnsignedByte();
      // The short form gives extents instead of minimums: del_m 5 with max_m 7 means columns 2 to
      // 7, a width of 6.
      return begin(code, maxM - delM, maxM, maxN - delN, maxN);
    } else if (op == kEoc) {
      finish();
    } else if (op <= kSkip3) {
      // The operand counts the blank rows, so 4 moves down 5 rows; kSkip0 moves down just one.
      int64_t const rows = op == kSkip0 ? 1 : int64_t(_in.readUnsigned(op - kSkip1 + 1)) + 1;
      newRow(rows, 0, false);
    } else if (op <= kNewRow164) {
      newRow(1, op - kNewRow0, true);
    } else if (op <= kXxx4) {
      (void)_in.readString(_in.readUnsigned(op - kXxx1 + 1));
    } else if (op == kYyy) {
      _in.readUnsignedFour();
    } else if (op == kNoOp) {
    } else if (op == kCharLoc || op == kCharLoc0) {
      // The locators repeat what the characters say; nothing is compared with them.
      (void)_in.readString(op == kCharLoc ? 1 + 4 * 4 : 1 + 1 + 4 + 4);
    } else if (op == kPre) {
      return hxc::makeError("misplaced preamble");
    } else if (op == kPost) {
      postamble();
    } else if (op == kPostPost) {
      // Consumes the rest of the file, so trailing bytes are not taken for commands and the loop
      // in run ends.
      while (!_in.endOfData()) {
        _in.readUnsignedByte();
      }
    } else {
      return hxc::makeError("unknown command");
    }
    return nullptr;
  }

  std::shared_ptr<hxc::BaseError<>> begin(uint64_t code, int64_t minM, int64_t maxM, int64_t minN,
                                          int64_t maxN) {
    uint64_t const width = maxM >= minM ? uint64_t(maxM - minM + 1) : 0;
    uint64_t const height = maxN >= minN ? uint64_t(maxN - minN + 1) : 0;
    // Each side is tested before the product: two full 32-bit ranges give 2^32 each, and their
    // product would wrap to 0.
    if (width > kMaximumGlyphPixels || height > kMaximumGlyphPixels ||
        width * height > kMaximumGlyphPixels) {
      return hxc::makeError("character box too large");
    }
    _open = true;
    _code = code;
    _minM = minM;
    _maxM = maxM;
    _minN = minN;
    _maxN = maxN;
    _width = width;
    _height = height;
    // Rounds up to whole words: 10 by 7 pixels is 70 bits, so 2 words. All pixels start white.
    _bits.assign((width * height + 63) / 64, 0);
    // Painting starts at the top left, since rows run down from max_n.
    _m = minM;
    _n = maxN;
    _black = false;
    return nullptr;
  }

  std::shared_ptr<hxc::BaseError<>> paint(uint64_t count) {
    if (count > 0) {
      // The _m >= _minM test must come before the unsigned subtraction, which would otherwise
      // wrap.
      bool const inside = _open && _n >= _minN && _n <= _maxN && _m >= _minM &&
                          uint64_t(_m - _minM) + count <= _width;
      if (!inside) {
        return hxc::makeError("paint outside the character box");
      }
      // With width 10, column offset 3 and row offset 2 from the bottom, the run starts at bit 23.
      uint64_t bit = uint64_t(_m - _minM) + uint64_t(_n - _minN) * _width;
      for (uint64_t i = 0; i < count; ++i, ++bit) {
        uint64_t const mask = uint64_t(1) << (bit % 64);
        _bits[bit / 64] = _black ? (_bits[bit / 64] | mask) : (_bits[bit / 64] & ~mask);
      }
      _m += int64_t(count);
    }
    // The colour flips even for a count of 0, which therefore acts like kPaint0.
    _black = !_black;
    return nullptr;
  }

  // The position may leave the box here without an error; only a later paint of at least one pixel
  // is refused.
  void newRow(int64_t rowsDown, int64_t column, bool black) {
    _n -= rowsDown;
    _m = _minM + column;
    _black = black;
  }

  // An eoc without an open character has nothing to store.
  void finish() {
    if (!_open) {
      return;
    }
    // The bitmap is copied, so the next boc can reuse _bits without changing this glyph. A
    // repeated code replaces the earlier glyph.
    _file._glyphs[_code] = std::make_shared<GfGlyph>(_bits, _minM, _minN, _maxM, _maxN);
    _open = false;
  }

  void postamble() {
    _in.readUnsignedFour(); // pointer
    _in.readUnsignedFour(); // design size
    _in.readUnsignedFour(); // check sum
    // The reads before this one must stay, because they bring the reader to these two fields.
    _file._hppp = _in.readSignedFour();
    _file._vppp = _in.readSignedFour();
    for (int i = 0; i < 4; ++i) {
      _in.readSignedFour(); // the box of all characters
    }
  }

  GfFile& _file;
  OrvaldFileReader& _in;
  bool _open = false;
  uint64_t _code = 0;
  int64_t _minM = 0, _maxM = 0, _minN = 0, _maxN = 0;
  uint64_t _width = 0, _height = 0;
  // Position in the file's own coordinates, which may be negative; paint subtracts the box
  // minimums to get bit offsets.
  int64_t _m = 0, _n = 0;
  bool _black = false;
  std::vector<uint64_t> _bits;
};

std::shared_ptr<hxc::BaseError<>> GfFile::init(hxc::Reader& reader) {
  OrvaldFileReader in(reader);
  return Painter(*this, in).run();
}

std::shared_ptr<GfGlyph> GfFile::glyphForChar(uint64_t code) const {
  auto const found = _glyphs.find(code);
  return found == _glyphs.end() ? nullptr : found->second;
}

double GfFile::horizontalPixelPerPoint() const {
  return OrvaldFileReader::convertTexPointToPostscriptPoint(_hppp / 65536.0);
}

double GfFile::verticalPixelPerPoint() const {
  return OrvaldFileReader::convertTexPointToPostscriptPoint(_vppp / 65536.0);
}

} // namespace hxt
