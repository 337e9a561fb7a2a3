// hxt::coregraphics::GraphicsContext: the platform drawing context over cairo, with the
// platform's conventions so that drawing code reads as written for it:
//  - the default user space has its origin at the bottom-left corner, y upward, in points;
//  - the graphics state (transformation, clip, line width, join, cap, mitre limit, dash, fill
//    and stroke colours, global alpha, blend mode, interpolation, font, font size and text
//    drawing mode) is saved and restored as a whole; the path and the text matrix are not part
//    of it;
//  - painting consumes the current path;
//  - global alpha, one-sided gradient extension, transparency layers that composite with
//    the alpha and blend mode in force when they began, and luminosity soft masks are emulated
//    here, cairo having none of them as such.
// BitmapContext and PDFContext are the two kinds.
//
// Ownership: a context owns its cairo objects; images, fonts and PDF pages drawn are shared
// (a PDF context keeps what it needs of them until it is finished).
// Threads: a context is used by one thread at a time (asserted nowhere; contexts are cheap,
// make one per thread). Shared inputs (Image, FontFace, PDFPage) may be drawn by several
// contexts on several threads at once.
//
// Invariants:
//  1. every saveGState has a cairo save and a state record; restoreGState without a matching
//     save is ignored, so cairo never sees an unbalanced restore;
//  2. a transformation that cannot be inverted is never handed to cairo (it would disable the
//     cairo context for good); while the current one is singular, painting and path building
//     do nothing, as with the platform, until a restore brings back an invertible one;
//  3. invalid dash patterns and non-finite widths, sizes or colour components are mended or
//     ignored before they reach cairo, for the same reason;
//  4. a transparency layer is closed only at the state depth where it began; closing one pops
//     any save left open inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "platform/coregraphics/GraphicsTypes.h"

namespace hxt::coregraphics {

class FontFace;
class Gradient;
class Image;
class PDFPage;
class Path;

class GraphicsContext {
public:
  GraphicsContext(GraphicsContext const&) = delete;
  GraphicsContext& operator=(GraphicsContext const&) = delete;
  virtual ~GraphicsContext();

  // ---- Graphics state ----
  void saveGState();
  void restoreGState();
  // Saves not yet restored (transparency layers count as one each).
  [[nodiscard]] int32_t gStateDepth() const;

  // ---- Transformation ----
  // The transform applies first, then the current transformation.
  void concatCTM(AffineTransform const& transform);
  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double radians);
  // From user space to the context's default user space.
  [[nodiscard]] AffineTransform ctm() const;

  // ---- Current path (in user space at the time each element is added) ----
  void beginPath();
  void moveTo(double x, double y);
  // Ignored without a current point.
  void lineTo(double x, double y);
  void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void closePath();
  void addRect(hxc::Rect const& rect);
  void addEllipseInRect(hxc::Rect const& rect);
  void addPath(Path const& path);
  [[nodiscard]] bool isPathEmpty() const;

  // ---- Painting ----
  void fillPath(FillRule rule = FillRule::nonZero);
  void strokePath();
  void fillRect(hxc::Rect const& rect);
  void strokeRect(hxc::Rect const& rect);
  // Intersects the clip with the current path, then clears the path.
  void clip(FillRule rule = FillRule::nonZero);
  void clipToRect(hxc::Rect const& rect);
  // In user space; all zero when nothing can be drawn.
  [[nodiscard]] hxc::Rect clipBoundingBox() const;

  // ---- State parameters ----
  void setLineWidth(double width);
  void setLineJoin(LineJoin join);
  void setLineCap(LineCap cap);
  void setMiterLimit(double limit);
  // No lengths, or lengths that are negative, not finite or all zero: a solid line.
  void setLineDash(double phase, std::span<double const> lengths);
  // Semantic colours are resolved when set.
  void setFillColour(hxc::Colour const& colour);
  void setStrokeColour(hxc::Colour const& colour);
  // Clamped to 0...1 (a NaN reads as 1). Multiplies everything drawn afterwards.
  void setAlpha(double alpha);
  void setBlendMode(BlendMode mode);
  void setInterpolationQuality(InterpolationQuality quality);
  void setShouldAntialias(bool antialias);

  [[nodiscard]] double lineWidth() const;
  [[nodiscard]] double alpha() const;
  [[nodiscard]] BlendMode blendMode() const;
  [[nodiscard]] hxc::Colour fillColour() const;
  [[nodiscard]] hxc::Colour strokeColour() const;

  // ---- Shadings: paint the clip area, not the path ----
  // Along the axis from start to end; `options` are GradientDrawingOptions. An empty gradient
  // or a zero-length axis draws nothing.
  void drawLinearGradient(Gradient const& gradient, hxc::Point start, hxc::Point end,
                          uint32_t options);
  // From the start circle to the end circle; negative radii count as 0.
  void drawRadialGradient(Gradient const& gradient, hxc::Point startCentre, double startRadius,
                          hxc::Point endCentre, double endRadius, uint32_t options);
  // A shading whose colour at each point of the domain (its function's inputs x and y) is what
  // the PDF calculator function `function` (its text in braces) leaves, `components` numbers
  // (1 grey, 3 RGB, 4 CMYK); `domainToUser` places the domain in user space, and nothing is
  // painted outside it. Only a PDF page written directly draws it; elsewhere nothing is drawn and
  // the answer is false: the caller draws the shading another way.
  bool drawFunctionShading(hxc::Rect const& domain, std::size_t components, std::string_view function,
                           AffineTransform const& domainToUser);

  // ---- Transparency layers ----
  // Saves the state and draws what follows into a transparent layer with alpha 1 and the
  // normal blend mode; endTransparencyLayer composites the layer with the alpha and blend mode
  // in force at the begin, within the clip of that time, and restores the state.
  void beginTransparencyLayer();
  // Ignored without an open layer.
  void endTransparencyLayer();

  // ---- Soft masks ----
  // What is drawn between the two calls is not shown: its luminosity over black (white opaque,
  // black transparent, and transparent wherever nothing was drawn) becomes the opacity of what
  // the current state draws after endSoftMask, until the state is restored. A second mask in
  // the same state applies on top of the first to what follows. The mask is kept at a resolution of a
  // few device pixels per unit for PDF output and at the device's for bitmaps.
  void beginSoftMask();
  // Ignored without beginSoftMask; saves left open since then close with it.
  void endSoftMask();

  // ---- Images and PDF pages ----
  // The image fills the rectangle upright (its top row at the rectangle's top).
  void drawImage(std::shared_ptr<Image const> const& image, hxc::Rect const& rect);
  // The page in its own default user space (not turned by its rotation), clipped to its crop
  // box, annotations left out. Drawn by poppler (into a PDF as a recording, into a bitmap as
  // pixels), a page is bounded in its content's length and, in pixels, in its operations and
  // time; a page not drawn whole is crossed out in red (see recordPDFPage in CairoInternals.h).
  void drawPDFPage(PDFPage const& page);

  // ---- Text ----
  void setFont(std::shared_ptr<FontFace> font);
  void setFontSize(double size);
  // Not part of the graphics state.
  void setTextMatrix(AffineTransform const& matrix);
  [[nodiscard]] AffineTransform textMatrix() const;
  // The text matrix's translation.
  void setTextPosition(double x, double y);
  [[nodiscard]] hxc::Point textPosition() const;
  void setTextDrawingMode(TextDrawingMode mode);
  // Each glyph at its position in text space (through the text matrix), at the font size, y
  // upward; the text position does not advance. Glyph ids the face lacks draw as glyph 0;
  // glyphs at non-finite positions are left out; with fewer positions than glyphs the extra
  // glyphs are left out. Nothing is drawn without a font or with size 0. `advances` may give
  // glyphs the advance they were placed with (text space, NaN where unknown): a PDF page drawn
  // directly gives a glyph its first such advance as its width, in place of the face's own.
  void showGlyphsAtPositions(std::span<GlyphId const> glyphs, std::span<hxc::Point const> positions,
                             std::span<double const> advances = {});

  // ---- Status ----
  // Null while the context draws; the drawing library's error once it has stopped drawing.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> status() const;

  struct Impl;

protected:
  explicit GraphicsContext(std::unique_ptr<Impl> impl);
  [[nodiscard]] Impl& impl() { return *_impl; }
  [[nodiscard]] Impl const& impl() const { return *_impl; }

private:
  std::unique_ptr<Impl> _impl;
};

} // namespace hxt::coregraphics
