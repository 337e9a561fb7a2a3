// hxt::coregraphics::PDFContentStream: see PDFContentStream.h.
#include "platform/coregraphics/PDFContentStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <zlib.h>

#include "platform/coregraphics/PDFSyntax.h"

namespace hxt::coregraphics {

namespace {

// Decimals of positions, of a matrix's linear part, of colours and of TJ adjustments (whole
// thousandths of the font size).
constexpr int kPDFContentPositionDecimals = pdfcontent::kPositionDecimals;
constexpr int kPDFContentMatrixDecimals = 6;
constexpr int kPDFContentColourDecimals = 4;
constexpr int kPDFContentAdjustmentDecimals = pdfcontent::kAdjustmentDecimals;

constexpr double pdfContentPower(int decimals) { return decimals == 0 ? 1.0 : 10.0 * pdfContentPower(decimals - 1); }

double pdfContentUnit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

// The value as a number of the given decimals (0 to 6) reads it back.
[[gnu::always_inline]] inline double pdfContentRounded(double value, int decimals) {
  static constexpr double kPowers[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
  double const power = kPowers[decimals];
  return std::isfinite(value) ? pdfRoundedHalfAway(value * power) / power : 0.0;
}

} // namespace

// A zlib stream compressed as its text comes. zlib keeps a pointer to its stream's state, so
// the stream stays where it was made.
class PDFContentStream::Deflater {
public:
  // Fixed, so that the same text gives the same bytes. On the pages that grow this large (the
  // same few operators over and over) level 4 comes within a few percent of the default level
  // 6's size in three quarters of its time; level 1 is faster again but a third larger.
  static constexpr int kLevel = 4;
  // The compressed bytes are kept in parts of this size, so that a page's compressed bytes
  // take their own size and are never copied as they grow.
  static constexpr std::size_t kPartBytes = std::size_t(256) << 10;

  Deflater() = default;
  Deflater(Deflater const&) = delete;
  Deflater& operator=(Deflater const&) = delete;
  ~Deflater() {
    if (_ready) {
      deflateEnd(&_stream);
    }
  }

  // False when zlib cannot make its state (no memory).
  bool begin() {
    _ready = deflateInit(&_stream, kLevel) == Z_OK;
    return _ready;
  }
  void reset() { deflateReset(&_stream); }

  // Compresses the text onto the parts (the last one filled as far as it holds bytes), and ends
  // the zlib stream when `last`. zlib fails only on a state it did not make; the bytes are then
  // those it gave.
  void compress(std::string_view text, bool last, std::vector<std::string>& parts) {
    while (true) {
      // zlib counts in 32 bits: the text goes in parts of at most a gigabyte.
      std::size_t const piece = std::min<std::size_t>(text.size(), std::size_t(1) << 30);
      bool const ends = last && piece == text.size();
      _stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      _stream.avail_in = static_cast<uInt>(piece);
      int status = Z_OK;
      do {
        if (parts.empty() || parts.back().size() == kPartBytes) {
          parts.emplace_back().reserve(kPartBytes);
        }
        std::string& part = parts.back();
        std::size_t const used = part.size();
        part.resize(kPartBytes);
        _stream.next_out = reinterpret_cast<Bytef*>(part.data() + used);
        _stream.avail_out = static_cast<uInt>(kPartBytes - used);
        status = deflate(&_stream, ends ? Z_FINISH : Z_NO_FLUSH);
        part.resize(kPartBytes - _stream.avail_out);
        if (status != Z_OK && status != Z_BUF_ERROR) {
          break; // the end of the stream, or a fault
        }
      } while (ends || _stream.avail_in > 0); // the end goes on to Z_STREAM_END
      text.remove_prefix(piece);
      if (text.empty() || (status != Z_OK && status != Z_BUF_ERROR)) {
        return;
      }
    }
  }

private:
  z_stream _stream{};
  bool _ready = false;
};

PDFContentStream::PDFContentStream(std::size_t blockBytes)
    : _blockBytes(blockBytes == 0 ? std::numeric_limits<std::size_t>::max() : blockBytes) {}

PDFContentStream::~PDFContentStream() = default;
PDFContentStream::PDFContentStream(PDFContentStream&& other) noexcept = default;
PDFContentStream& PDFContentStream::operator=(PDFContentStream&& other) noexcept = default;

void PDFContentStream::compressText(bool last) {
  if (_deflater == nullptr) {
    _deflater = std::make_unique<Deflater>();
    if (!_deflater->begin()) {
      // Without memory for zlib the text is kept whole, as a stream that never compresses.
      _deflater.reset();
      _blockBytes = std::numeric_limits<std::size_t>::max();
      return;
    }
  }
  _deflater->compress(_text, last, _compressed);
  _deflated += _text.size();
  _text.clear();
}

PDFStreamData PDFContentStream::finish() {
  if (_deflated == 0) {
    return PDFStreamData(std::string_view(_text));
  }
  if (!_text.empty() || !_finished) {
    compressText(true);
    _finished = true;
  }
  return PDFStreamData::compressedAs(_compressed);
}

void PDFContentStream::clear() {
  _text.clear();
  if (_deflated != 0) {
    _deflater->reset();
    std::vector<std::string>().swap(_compressed); // the room of a large page is not kept
    _deflated = 0;
    _finished = false;
  }
}

void PDFContentStream::number(double value, int decimals) {
  appendPDFNumber(_text, value, decimals);
  _text += ' ';
}

void PDFContentStream::op(char const* name) {
  _text += name;
  _text += '\n';
  wrote();
}

void PDFContentStream::appendRaw(std::string_view text) {
  _text += text;
  wrote();
}

// ---- State ----

void PDFContentStream::save() { op("q"); }
void PDFContentStream::restore() { op("Q"); }

void PDFContentStream::matrix(AffineTransform const& t) {
  number(t.a, kPDFContentMatrixDecimals);
  number(t.b, kPDFContentMatrixDecimals);
  number(t.c, kPDFContentMatrixDecimals);
  number(t.d, kPDFContentMatrixDecimals);
  number(t.tx, kPDFContentPositionDecimals);
  number(t.ty, kPDFContentPositionDecimals);
}

void PDFContentStream::concat(AffineTransform const& t) {
  matrix(t);
  op("cm");
}

void PDFContentStream::setLineWidth(double width) {
  number(std::fabs(width), kPDFContentPositionDecimals);
  op("w");
}

void PDFContentStream::setLineCap(LineCap cap) {
  appendPDFInteger(_text, int64_t(cap));
  op(" J");
}

void PDFContentStream::setLineJoin(LineJoin join) {
  appendPDFInteger(_text, int64_t(join));
  op(" j");
}

void PDFContentStream::setMiterLimit(double limit) {
  number(std::max(limit, 1.0), kPDFContentPositionDecimals);
  op("M");
}

void PDFContentStream::setDash(double phase, std::span<double const> lengths) {
  _text += '[';
  for (size_t index = 0; index < lengths.size(); ++index) {
    if (index > 0) {
      _text += ' ';
    }
    appendPDFNumber(_text, std::fabs(lengths[index]), kPDFContentPositionDecimals);
  }
  _text += "] ";
  number(lengths.empty() ? 0.0 : phase, kPDFContentPositionDecimals);
  op("d");
}

namespace {

void appendPDFContentColour(std::string& text, double red, double green, double blue, bool stroke) {
  red = pdfContentUnit(red);
  green = pdfContentUnit(green);
  blue = pdfContentUnit(blue);
  if (red == green && green == blue) {
    appendPDFNumber(text, red, kPDFContentColourDecimals);
    text += stroke ? " G\n" : " g\n";
    return;
  }
  appendPDFNumber(text, red, kPDFContentColourDecimals);
  text += ' ';
  appendPDFNumber(text, green, kPDFContentColourDecimals);
  text += ' ';
  appendPDFNumber(text, blue, kPDFContentColourDecimals);
  text += stroke ? " RG\n" : " rg\n";
}

} // namespace

void PDFContentStream::setFillColour(double red, double green, double blue) {
  appendPDFContentColour(_text, red, green, blue, false);
  wrote();
}

void PDFContentStream::setStrokeColour(double red, double green, double blue) {
  appendPDFContentColour(_text, red, green, blue, true);
  wrote();
}

void PDFContentStream::setGraphicsState(std::string_view resourceName) {
  appendPDFName(_text, resourceName);
  op(" gs");
}

// ---- Paths ----

void PDFContentStream::moveTo(double x, double y) {
  number(x);
  number(y);
  op("m");
}

void PDFContentStream::lineTo(double x, double y) {
  number(x);
  number(y);
  op("l");
}

void PDFContentStream::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  number(c1x);
  number(c1y);
  number(c2x);
  number(c2y);
  number(x);
  number(y);
  op("c");
}

void PDFContentStream::closePath() { op("h"); }

void PDFContentStream::rectangle(hxc::Rect const& rect) {
  number(rect.origin.x);
  number(rect.origin.y);
  number(rect.size.width);
  number(rect.size.height);
  op("re");
}

void PDFContentStream::fill(FillRule rule) { op(rule == FillRule::evenOdd ? "f*" : "f"); }
void PDFContentStream::stroke() { op("S"); }
void PDFContentStream::fillStroke(FillRule rule) { op(rule == FillRule::evenOdd ? "B*" : "B"); }
void PDFContentStream::clip(FillRule rule) { op(rule == FillRule::evenOdd ? "W* n" : "W n"); }
void PDFContentStream::endPath() { op("n"); }

// ---- Text ----

void PDFContentStream::beginText(AffineTransform const& textMatrix, std::string_view fontResource,
                                 double size) {
  op("BT");
  bool const moves = textMatrix.a == 1.0 && textMatrix.b == 0.0 && textMatrix.c == 0.0 &&
                     textMatrix.d == 1.0 && std::isfinite(textMatrix.tx) && std::isfinite(textMatrix.ty);
  if (moves) {
    // The glyphs are placed on the page itself, as pdftex places them.
    _originX = textMatrix.tx;
    _originY = textMatrix.ty;
  } else {
    matrix(textMatrix);
    op("Tm");
    _originX = 0.0;
    _originY = 0.0;
  }
  _lineXUnits = 0.0;
  _lineYUnits = 0.0;
  _lineX = 0.0;
  _penX = 0.0;
  _roundedY = std::numeric_limits<double>::quiet_NaN();
  setFont(fontResource, size);
}

void PDFContentStream::setFont(std::string_view fontResource, double size) {
  auto const sizeBits = std::bit_cast<uint64_t>(size);
  auto const matches = [&](FontOperator const& known) {
    return known.sizeBits == sizeBits && std::string_view(known.name) == fontResource;
  };
  FontOperator const* found = nullptr;
  if (_fontOperatorCount > 0 && matches(_fontOperators[_lastFontOperator])) {
    found = &_fontOperators[_lastFontOperator];
  } else {
    for (std::size_t index = 0; index < _fontOperatorCount; ++index) {
      if (matches(_fontOperators[index])) {
        _lastFontOperator = index;
        found = &_fontOperators[index];
        break;
      }
    }
  }
  if (found == nullptr) {
    std::size_t const index = _fontOperatorCount < kFontOperators ? _fontOperatorCount++ : _nextFontOperator;
    if (_fontOperatorCount == kFontOperators) {
      _nextFontOperator = (index + 1) % kFontOperators;
    }
    FontOperator& made = _fontOperators[index];
    made.name.assign(fontResource);
    made.sizeBits = sizeBits;
    made.text.clear();
    appendPDFName(made.text, fontResource);
    made.text += ' ';
    appendPDFNumber(made.text, size, kPDFContentPositionDecimals);
    made.text += " Tf\n";
    made.rounded = pdfContentRounded(size, kPDFContentPositionDecimals);
    _lastFontOperator = index;
    found = &made;
  }
  _text += found->text;
  wrote();
  _fontSize = found->rounded;
  _fontChanged = true;
  // 0.45 units of the adjustments' last decimal: a shift within this rounds to no adjustment
  // whatever the division's rounding (its relative error is near 1e-16).
  _negligibleShift = 0.45 / pdfContentPower(kPDFContentAdjustmentDecimals) * _fontSize / 1000.0;
}

void PDFContentStream::setTextRenderingMode(int mode) {
  appendPDFInteger(_text, std::clamp(mode, 0, 7));
  op(" Tr");
}

void PDFContentStream::showRun(std::span<RunGlyph const> glyphs, bool twoByteCodes) {
  std::size_t index = 0;
  showRunFrom(glyphs.size(), twoByteCodes, [&](RunGlyph& glyph) {
    if (index == glyphs.size()) {
      return false;
    }
    glyph = glyphs[index++];
    return true;
  });
}

void PDFContentStream::endText() { op("ET"); }

// ---- Objects ----

void PDFContentStream::paintShading(std::string_view resourceName) {
  appendPDFName(_text, resourceName);
  op(" sh");
}

void PDFContentStream::drawObject(std::string_view resourceName) {
  appendPDFName(_text, resourceName);
  op(" Do");
}

} // namespace hxt::coregraphics
