// hxt::coregraphics::PDFContentStream: the operators of a page's content stream, written as
// text with PDFSyntax's numbers. Private to platform/coregraphics/.
//
// Coordinates are written with 4 decimals, colour components with 4, matrices' scale parts
// with 6, TJ adjustments with 1 (in thousandths of the font size: a thousandth of a point at
// 10 points). Text is shown in runs: the glyphs of one font at one size, each at its own position
// in text space; a run is written as one TJ per line of glyphs with the differences between
// a glyph's position and where the previous glyph's advance left the pen as adjustments, and
// a Td where the line changes. The pen follows the numbers as written, so rounding never
// accumulates along a line.
//
// Ownership: owns its text. Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Geometry.h"
#include "platform/coregraphics/GraphicsTypes.h"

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

  [[nodiscard]] std::string const& text() const { return _text; }
  [[nodiscard]] std::string takeText();
  // Empties the text, keeping its room for the next page's.
  void clear() { _text.clear(); }
  [[nodiscard]] bool empty() const { return _text.empty(); }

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
  void endText(); // ET

  // ---- Objects ----
  void drawObject(std::string_view resourceName); // Do

  // Raw operators (already formatted), for what the methods above do not cover.
  void appendRaw(std::string_view text);

private:
  void number(double value, int decimals = 4);
  void op(char const* name);

  std::string _text;
  std::vector<char> _runText; // room for a text run's operators, kept between runs
  // Within a text object: the start of the current line and the pen, in text space, as the
  // operators written so far place them; and the font size.
  double _lineX = 0.0;
  double _lineY = 0.0;
  double _penX = 0.0;
  double _fontSize = 0.0;
  // A shift of the pen (text space) that rounds to no adjustment at the font size.
  double _negligibleShift = 0.0;
  // The last size setFont wrote (its bits), its text " <size> Tf\n" and its rounded value.
  double _fontOperatorSize = 0.0;
  std::string _fontOperatorText;
  double _fontOperatorRounded = 0.0;
};

} // namespace hxt::coregraphics
