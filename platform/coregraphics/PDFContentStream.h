// hxt::coregraphics::PDFContentStream: the operators of a page's content stream, written as
// text with PDFSyntax's numbers. Private to platform/coregraphics/.
//
// Coordinates are written with 4 decimals (glyphs' places with 3), colour components with 4,
// matrices' scale parts with 6, TJ adjustments as whole thousandths of the font size (a glyph
// lands within half a thousandth of an em of its place: 0.005 points at 10 points, and within
// half a thousandth of a point where a Td places it). Text is shown in runs: the
// glyphs of one font at one size, each at its own position in text space; a run is written as
// one TJ per line of glyphs with the differences between a glyph's position and where the
// previous glyph's advance left the pen as adjustments, and a Td where the line or the font
// changes. The pen follows the numbers as written, so rounding never accumulates along a line.
//
// Text is placed as pdftex places it, since a reader that rebuilds lines from the glyphs
// (pdftotext's raw order, copying from a viewer) decides at the edges of its tolerances by the
// numbers written: the glyphs' places are rounded to thousandths of a point on the page (a text
// matrix that only moves is folded into them, and a Td moves between such rounded places), and
// the first glyph after a change of font is placed with a Td rather than an adjustment. A
// subscript's baseline 2.4906 points under the text's, against pdftex's 2.491, kept the text
// after it on the subscript's line where pdflatex's file starts a new one.
//
// A stream whose text grows past a block (kBlockBytes) is compressed from then on a block at a
// time, as a zlib stream, and keeps only the compressed bytes and the text of the block being
// filled: a page of a million drawn leader copies holds a few megabytes rather than hundreds.
// A stream that stays within a block keeps its text whole, for the document writer to compress
// at once (or to write as it is).
//
// Ownership: owns its text and its compressed bytes. Threads: one thread at a time.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Geometry.h"
#include "platform/coregraphics/GraphicsTypes.h"
#include "platform/coregraphics/PDFObjectWriter.h"
#include "platform/coregraphics/PDFSyntax.h"

namespace hxt::coregraphics {

class PDFContentStream {
public:
  // A glyph of a text run: its character code in the PDF font (one byte for a simple font,
  // two for a composite one), its position in text space (the space of the text matrix set at
  // beginText, in points before the font size applies) and its advance in thousandths of
  // the font size (the width the PDF font gives the code).
  struct RunGlyph {
    uint16_t code = 0;
    double x = 0.0;
    double y = 0.0;
    double advance = 0.0;
  };

  // The most text a stream holds before it compresses: a megabyte, which the pages of a book
  // stay within (their text goes to the document writer whole, as it always has).
  static constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

  // Compresses past `blockBytes` of text; 0 never compresses (the text is kept whole).
  explicit PDFContentStream(std::size_t blockBytes = kBlockBytes);
  ~PDFContentStream();
  PDFContentStream(PDFContentStream&& other) noexcept;
  PDFContentStream& operator=(PDFContentStream&& other) noexcept;

  // The text not yet compressed: the whole text of a stream that has not grown past a block.
  [[nodiscard]] std::string const& text() const { return _text; }
  // Whether the stream has compressed blocks of its text.
  [[nodiscard]] bool compresses() const { return _deflated != 0; }
  // Ends the stream and gives what it holds: its text, or, once it compresses, the zlib stream
  // of all its text (the rest compressed now). Valid until the stream changes; nothing is
  // written to the stream after this but a clear.
  [[nodiscard]] PDFStreamData finish();
  // Empties the stream, keeping the room of its text for the next page's (not that of a large
  // page's compressed bytes).
  void clear();
  [[nodiscard]] bool empty() const { return _text.empty() && _deflated == 0; }

  // ---- State ----
  void save();    // q
  void restore(); // Q
  void concat(AffineTransform const& transform); // cm
  void setLineWidth(double width);               // w
  void setLineCap(LineCap cap);                  // J
  void setLineJoin(LineJoin join);               // j
  void setMiterLimit(double limit);              // M
  // d; no lengths is a solid line.
  void setDash(double phase, std::span<double const> lengths);
  // g/G when the components are equal, rg/RG otherwise; components clamped to 0...1.
  void setFillColour(double red, double green, double blue);
  void setStrokeColour(double red, double green, double blue);
  void setGraphicsState(std::string_view resourceName); // gs

  // ---- Paths ----
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void closePath();
  void rectangle(hxc::Rect const& rect);
  void fill(FillRule rule);       // f or f*
  void stroke();                  // S
  void fillStroke(FillRule rule); // B or B*
  // W n or W* n: the path becomes the clip and is ended.
  void clip(FillRule rule);
  void endPath(); // n

  // ---- Text ----
  // BT, the text matrix (Tm) and the font (Tf) with its size.
  void beginText(AffineTransform const& textMatrix, std::string_view fontResource, double size);
  // Tf within a text object.
  void setFont(std::string_view fontResource, double size);
  void setTextRenderingMode(int mode); // Tr
  // The glyphs in order; codes of two bytes when `twoByteCodes`.
  void showRun(std::span<RunGlyph const> glyphs, bool twoByteCodes);
  // showRun for the glyphs `next` gives one by one, without a list of them: next(glyph) sets
  // the next glyph and gives true, or gives false at the end of the run. At most `most`.
  // `FiniteGlyphs`: next never gives a glyph whose position or advance is not finite (otherwise
  // such a position leaves the glyph out, and such an advance counts as 0).
  template <bool FiniteGlyphs = false, class Next>
  void showRunFrom(std::size_t most, bool twoByteCodes, Next&& next);
  void endText(); // ET

  // ---- Objects ----
  void drawObject(std::string_view resourceName); // Do
  void paintShading(std::string_view resourceName); // sh

  // Raw operators (already formatted), for what the methods above do not cover.
  void appendRaw(std::string_view text);

private:
  class Deflater;

  // After a write: compresses the text once it reaches a block.
  void wrote() {
    if (_text.size() >= _blockBytes) [[unlikely]] {
      compressText(false);
    }
  }
  // Compresses the text written so far (and, `last`, ends the zlib stream).
  void compressText(bool last);
  void number(double value, int decimals = 4);
  // The six numbers of a matrix operand (cm, Tm).
  void matrix(AffineTransform const& t);
  void op(char const* name);

  std::string _text;
  // Once the stream compresses: its compressor, and the compressed bytes so far (and the text
  // they hold).
  std::size_t _blockBytes = kBlockBytes; // the largest size_t: never
  std::unique_ptr<Deflater> _deflater;
  std::vector<std::string> _compressed; // in parts, one after the other
  std::size_t _deflated = 0;
  bool _finished = false; // the zlib stream is ended
  std::vector<char> _runText; // room for a text run's operators, kept between runs
  // Within a text object: the translation folded into the glyphs' positions (the text matrix's
  // when beginText wrote none); the start of the current line in units of the positions' last
  // decimal, and as a position; the pen, in text space, as the operators written so far place
  // them; and the font size.
  double _originX = 0.0;
  double _originY = 0.0;
  double _lineXUnits = 0.0;
  double _lineYUnits = 0.0;
  double _lineX = 0.0;
  double _penX = 0.0;
  double _fontSize = 0.0;
  // Set by a change of font: the next glyph is placed with a Td.
  bool _fontChanged = false;
  // A shift of the pen (text space) that rounds to no adjustment at the font size.
  double _negligibleShift = 0.0;
  // The last glyph's y that was rounded (NaN: none), and its units: rounding depends on the
  // value alone, and the glyphs of a line share their y.
  double _roundedY = std::numeric_limits<double>::quiet_NaN();
  double _roundedYUnits = 0.0;
  // The Tf operators setFont wrote last, whole ("/<name> <size> Tf\n"): a page turns between a
  // few fonts and sizes, each time a run of glyphs starts. Keyed by the name and the size's
  // bits; the oldest gives way.
  struct FontOperator {
    std::string name;
    uint64_t sizeBits = 0;
    std::string text;
    double rounded = 0.0; // the size as the text gives it
  };
  static constexpr std::size_t kFontOperators = 8;
  std::array<FontOperator, kFontOperators> _fontOperators;
  std::size_t _fontOperatorCount = 0; // entries in use
  std::size_t _nextFontOperator = 0;  // the next to give way
  std::size_t _lastFontOperator = 0;  // the one used last, tried first
};

namespace pdfcontent {

// Decimals of positions (of glyphs: kTextPositionDecimals) and of TJ adjustments (whole
// thousandths of the font size).
inline constexpr int kPositionDecimals = 4;
inline constexpr int kTextPositionDecimals = 3;
inline constexpr int kAdjustmentDecimals = 0;
inline constexpr double kTextPositionPower = 1000.0;
inline constexpr double kAdjustmentPower = 1.0;
// An adjustment beyond this many thousandths starts a new line with Td instead.
inline constexpr double kLargestAdjustment = 1e5;
// Beyond this many units of the last decimal a number is written from its value rather than
// from its rounded units (which then stay exact through the division and product).
inline constexpr double kLargestScaled = 1e15;

// The bytes a literal string holds as they are: printable ASCII but the delimiters and the
// backslash.
inline constexpr auto kPlainCodeBytes = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    plain[std::size_t(byte)] = byte != '(' && byte != ')' && byte != '\\';
  }
  return plain;
}();

// Writes the glyph's code within a string of codes at `out` (room for 4 bytes); returns the end.
[[gnu::always_inline]] inline char* writeCode(char* out, uint16_t code, bool twoByteCodes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (twoByteCodes) {
    *out++ = kDigits[(code >> 12) & 0xF];
    *out++ = kDigits[(code >> 8) & 0xF];
    *out++ = kDigits[(code >> 4) & 0xF];
    *out++ = kDigits[code & 0xF];
    return out;
  }
  auto const byte = static_cast<unsigned char>(code & 0xFF);
  if (kPlainCodeBytes[byte]) [[likely]] {
    *out++ = char(byte);
    return out;
  }
  if (byte == '(' || byte == ')' || byte == '\\') {
    *out++ = '\\';
    *out++ = char(byte);
  } else { // a control byte or one above ASCII
    *out++ = '\\';
    *out++ = char('0' + (byte >> 6));
    *out++ = char('0' + ((byte >> 3) & 7));
    *out++ = char('0' + (byte & 7));
  }
  return out;
}

// Writes the number rounded to `units` of 10^-decimals (its value `rounded`), as
// writePDFNumber would write `rounded`.
template <int Decimals>
[[gnu::always_inline]] inline char* writeRounded(char* out, double units, double rounded) {
  if (std::fabs(units) < kLargestScaled) {
    return writePDFScaledAs<Decimals>(out, static_cast<int64_t>(units));
  }
  return writePDFNumber(out, rounded, Decimals);
}

// The value in units of the last decimal, rounded half away from zero (0 for a value that is
// not finite).
[[gnu::always_inline]] inline double units(double value, double power) {
  return std::isfinite(value) ? pdfRoundedHalfAway(value * power) : 0.0;
}

} // namespace pdfcontent

template <bool FiniteGlyphs, class Next>
void PDFContentStream::showRunFrom(std::size_t most, bool twoByteCodes, Next&& next) {
  using namespace pdfcontent;
  char const open = twoByteCodes ? '<' : '(';
  char const close = twoByteCodes ? '>' : ')';
  bool inArray = false;  // "[" written, "]TJ" not yet
  bool inString = false; // a string of codes is open within the array
  // The run is assembled in a buffer of room for its longest text and appended whole. A glyph
  // adds at most a closing ")]TJ", a Td with its two numbers, "[", an adjustment, "(" and a code.
  constexpr std::size_t kLongestGlyph = 8 + 2 * (kPDFNumberLongest + 1) + 4 + kPDFNumberLongest + 8;
  std::size_t const room = (most + 1) * kLongestGlyph;
  if (_runText.size() < room) {
    _runText.resize(room);
  }
  char* const start = _runText.data();
  char* out = start;
  auto const closeArray = [&]() {
    if (inString) {
      *out++ = close;
      inString = false;
    }
    if (inArray) {
      *out++ = ']';
      *out++ = 'T';
      *out++ = 'J';
      *out++ = '\n';
      inArray = false;
    }
  };
  RunGlyph glyph;
  for (std::size_t taken = 0; taken < most && next(glyph); ++taken) {
    if (!FiniteGlyphs && (!std::isfinite(glyph.x) || !std::isfinite(glyph.y))) {
      continue;
    }
    // The glyph's place on the rounded grid, in units kept to write the numbers from. Most
    // glyphs stay on the line (the y of the glyph before) and need no adjustment (a shift well
    // within half a unit rounds to zero): neither is divided then.
    double const x = glyph.x + _originX;
    if (glyph.y != _roundedY) {
      _roundedY = glyph.y;
      _roundedYUnits = units(glyph.y + _originY, kTextPositionPower);
    }
    double const dyUnits = _roundedYUnits - _lineYUnits;
    // The adjustment in whole thousandths, as a double and as the integer written.
    static_assert(kAdjustmentDecimals == 0);
    double adjustment = 0.0;
    int64_t adjustmentUnits = 0;
    bool newLine = dyUnits != 0.0 || _fontChanged || _fontSize == 0.0;
    if (!newLine && !(std::fabs(x - _penX) <= _negligibleShift)) {
      double const shift = -(x - _penX) * 1000.0 / _fontSize;
      if (std::fabs(shift) < kLargestAdjustment) [[likely]] {
        // pdfRoundedHalfAway's steps, kept in the integer (a zero is not written either way).
        auto whole = static_cast<int64_t>(shift);
        double const rest = shift - static_cast<double>(whole);
        whole += rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0;
        adjustmentUnits = whole;
        adjustment = static_cast<double>(whole);
      } else {
        adjustment = units(shift, kAdjustmentPower);
        newLine = std::fabs(adjustment) > kLargestAdjustment;
        adjustmentUnits = newLine ? 0 : static_cast<int64_t>(adjustment);
      }
    }
    if (newLine) {
      closeArray();
      _fontChanged = false;
      double const dxUnits = units(x, kTextPositionPower) - _lineXUnits;
      // Td moves from the start of the line, and brings the pen back to it.
      if (dxUnits != 0.0 || dyUnits != 0.0 || _penX != _lineX) {
        out = writeRounded<kTextPositionDecimals>(out, dxUnits, dxUnits / kTextPositionPower);
        *out++ = ' ';
        out = writeRounded<kTextPositionDecimals>(out, dyUnits, dyUnits / kTextPositionPower);
        *out++ = ' ';
        *out++ = 'T';
        *out++ = 'd';
        *out++ = '\n';
      }
      _lineXUnits += dxUnits;
      _lineYUnits += dyUnits;
      _lineX = _lineXUnits / kTextPositionPower;
      _penX = _lineX;
      adjustment = 0.0;
    }
    if (!inArray) {
      *out++ = '[';
      inArray = true;
    }
    if (adjustment != 0.0) {
      if (inString) {
        *out++ = close;
        inString = false;
      }
      out = writePDFScaledAs<kAdjustmentDecimals>(out, adjustmentUnits);
      _penX -= adjustment * _fontSize / 1000.0;
    }
    if (!inString) {
      *out++ = open;
      inString = true;
    }
    out = writeCode(out, glyph.code, twoByteCodes);
    _penX += (FiniteGlyphs || std::isfinite(glyph.advance) ? glyph.advance : 0.0) * _fontSize / 1000.0;
  }
  closeArray();
  _text.append(start, static_cast<std::size_t>(out - start));
  wrote();
}

} // namespace hxt::coregraphics
