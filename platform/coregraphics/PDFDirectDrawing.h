// hxt::coregraphics::PDFDirectDrawing: what a PDF context's page drawn directly paints, as our
// own writer's content stream: fills, strokes and clips of paths in opaque colours, save and
// restore, and glyphs of faces the writer embeds (Type 1, OpenType, TrueType) in the fill mode.
// Private to platform/coregraphics/.
//
// The graphics context keeps drawing its path, clip and line parameters into a cairo context
// over a surface that shows nothing, which answers its queries (clip box, current point) as on
// a page of cairo's; the painting operations hand that context's path here instead of painting
// it. Whatever a page asks for that this class cannot write exactly (see needsCairo) marks the
// page: its content is then worthless, and the page is to be drawn again through cairo.
//
// Text: consecutive glyph runs share one text object while the text matrix's linear terms stay
// the same (a run's origin moves its glyphs instead); a face that cannot be embedded marks the
// page, and is not tried again.
//
// Ownership: keeps the faces it embedded alive (the document writer keys its fonts by them);
// writes into the document writer it is given, which outlives it. Threads: one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "platform/coregraphics/GraphicsTypes.h"
#include "platform/coregraphics/PDFContentStream.h"

struct _cairo;

namespace hxt::coregraphics {

class FontFace;
class PDFDocumentWriter;
class PDFOpenTypeFont;
class PDFType1Font;

class PDFDirectDrawing {
public:
  explicit PDFDirectDrawing(PDFDocumentWriter& document);
  ~PDFDirectDrawing();
  PDFDirectDrawing(PDFDirectDrawing const&) = delete;
  PDFDirectDrawing& operator=(PDFDirectDrawing const&) = delete;

  // A new page of the height (its device space, cairo's, has y downward from the top).
  void beginPage(double height);
  // The page's content stream, its text object closed and its saves restored; valid until the
  // next page begins (its buffer is kept for the next page's).
  [[nodiscard]] std::string_view finishPage();

  // Set once the page asked for something this class does not write; from then on nothing
  // more is written for the page.
  [[nodiscard]] bool needsCairo() const { return _needsCairo; }
  void markNeedsCairo() { _needsCairo = true; }

  void save();
  void restore();
  // The current path of the cairo context (device space), filled, or intersected with the
  // clip; the colour's alpha is the caller's to check.
  void fill(_cairo* cr, FillRule rule, hxc::Colour const& colour);
  void clip(_cairo* cr, FillRule rule);
  // The current path in user space (the cairo context's matrix is `ctm` then the page's flip),
  // stroked with the cairo context's line parameters, the width given.
  void stroke(_cairo* cr, AffineTransform const& ctm, double lineWidth, hxc::Colour const& colour);
  // The glyphs at their positions in text space; `textToPage` maps text space (before the
  // font size applies) to the page's default user space. `advances` (text space, NaN where
  // unknown, may be shorter) give glyphs their widths when first shown.
  void showGlyphs(std::shared_ptr<FontFace> const& face, double size, AffineTransform const& textToPage,
                  std::span<GlyphId const> glyphs, std::span<hxc::Point const> positions,
                  std::span<double const> advances, hxc::Colour const& colour);

private:
  struct EmbeddedFace {
    std::shared_ptr<FontFace> face;
    PDFType1Font* type1 = nullptr;
    PDFOpenTypeFont* openType = nullptr;
    uint32_t glyphCount = 0;
  };
  struct Resource {
    void const* font = nullptr;
    uint32_t index = 0;
    std::string name;
  };

  void endText();
  void setFillColour(hxc::Colour const& colour);
  // Writes cairo's current path; false when it has no segment.
  bool writePath(_cairo* cr, bool deviceSpace);
  [[nodiscard]] EmbeddedFace const* embedded(std::shared_ptr<FontFace> const& face);
  // The page's font resource of the face's PDF font `index`: its place in _pageResources (each
  // name there is another resource's).
  [[nodiscard]] std::size_t resource(EmbeddedFace const& face, uint32_t index);

  PDFDocumentWriter& _document;
  PDFContentStream _content;
  double _height = 0.0;
  bool _needsCairo = false;
  int32_t _depth = 0; // saves written and not restored
  // The fill colour the stream has set, per save level (black at the start, as PDF's).
  struct FillState {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
  };
  FillState _fill;
  std::vector<FillState> _savedFills;
  // The open text object: its matrix, font resource and size.
  bool _inText = false;
  AffineTransform _textMatrix;
  double _inverseA = 1.0, _inverseB = 0.0, _inverseC = 0.0, _inverseD = 1.0;
  static constexpr std::size_t kNoResource = SIZE_MAX;
  std::size_t _textResource = kNoResource; // its place in _pageResources
  double _textSize = 0.0;

  std::map<FontFace const*, EmbeddedFace> _faces; // null fonts: cannot be embedded
  FontFace const* _lastFace = nullptr;
  EmbeddedFace const* _lastEmbedded = nullptr;
  std::vector<Resource> _pageResources; // the page's font resources so far
};

} // namespace hxt::coregraphics
