// hxt::coregraphics::PDFDirectDrawing: what a PDF context's page drawn directly paints, as our
// own writer's content stream: fills, strokes and clips of paths, save and restore, glyphs of
// faces the writer embeds (Type 1, OpenType, TrueType) in the fill mode, axial and radial
// shadings of opaque colours, shadings of calculator functions, images, transparency groups and
// luminosity soft masks (forms that share the page's resources), pages of other PDFs (forms
// copied from their documents); each under a constant opacity and one of PDF's blend modes (a
// graphics state set only where they change). Private to platform/coregraphics/.
//
// The graphics context keeps drawing its path, clip and line parameters into a cairo context
// over a surface that shows nothing, which answers its queries (clip box, current point) as on
// a page of cairo's; the painting operations hand that context's path here instead of painting
// it. Whatever a page asks for that this class cannot write exactly (see needsCairo) marks the
// page: its content is then worthless, and the page is to be drawn again through cairo.
//
// Text: consecutive glyph runs share one text object while the text matrix's linear terms stay
// the same (a run's origin moves its glyphs instead); a face that cannot be embedded marks the
// page, and is not tried again. Faces of one font file share one embedding of it.
//
// Ownership: keeps the faces it embedded alive (the document writer keys its fonts by them);
// writes into the document writer it is given, which outlives it. Threads: one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "platform/coregraphics/Gradient.h"
#include "platform/coregraphics/GraphicsTypes.h"
#include "platform/coregraphics/PDFContentStream.h"

struct _cairo;

namespace hxt::coregraphics {

class FontFace;
class Image;
class PDFDocumentWriter;
class PDFObjectWriter;
class PDFOpenTypeFont;
class PDFPage;
class PDFType1Font;
namespace qpdf {
class Document;
}

class PDFDirectDrawing {
public:
  explicit PDFDirectDrawing(PDFDocumentWriter& document);
  ~PDFDirectDrawing();
  PDFDirectDrawing(PDFDirectDrawing const&) = delete;
  PDFDirectDrawing& operator=(PDFDirectDrawing const&) = delete;

  // A new page of the size (its device space, cairo's, has y downward from the top).
  void beginPage(hxc::Size size);
  // The page's content stream, its text object closed and its saves restored (compressed when
  // it grew large); valid until releasePage or the next page.
  [[nodiscard]] PDFStreamData finishPage();
  // Lets go of what finishPage gave once it is written: a large page's compressed bytes are
  // not kept until the next page.
  void releasePage() { _content.clear(); }

  // Set once the page asked for something this class does not write; from then on nothing
  // more is written for the page.
  [[nodiscard]] bool needsCairo() const { return _needsCairo; }
  void markNeedsCairo() { _needsCairo = true; }

  void save();
  void restore();
  // The opacity (0...1) and blend mode what follows is painted with: filled (glyphs and
  // shadings too), or stroked. False, and the page marked, for a mode PDF does not have (the
  // compositing operators).
  bool setTransparency(bool stroking, double opacity, BlendMode blend);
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
  // The image over the unit square that `unitToPage` maps to the page's default user space (its
  // top row along the square's top), smoothed when `interpolate`; one image object per image
  // (or per file the image was decoded from) in the document.
  void drawImage(std::shared_ptr<Image const> const& image, AffineTransform const& unitToPage, bool interpolate);
  // A transparency group: what is drawn until endGroup goes into an isolated group, started
  // opaque in the normal blend mode, which endGroup paints with the opacity and blend mode given
  // (PDF's, or the page is marked). Saves made within the group are restored at its end; an
  // endGroup without a group open is ignored.
  // A page of another PDF, in its own default user space (not turned by its rotation) that
  // `toPage` maps to the page's default user space, clipped to its crop box: a form copied object
  // by object from its document, the page's resources (fonts, images, shadings) as they are.
  // One form per source page in the document, however often drawn; objects that pages of one
  // document share are written once. False, and nothing written, when the page cannot be copied
  // (its document unreadable to qpdf, damaged objects, content that cannot be decoded).
  bool drawPDFPage(PDFPage const& page, AffineTransform const& toPage);
  void beginGroup();
  void endGroup(double opacity, BlendMode blend);
  // A luminosity soft mask: what is drawn until endSoftMask is the mask's drawing (over black,
  // not shown); endSoftMask saves the state and sets the mask in it, until restoreSoftMask
  // restores that save. A mask set while another is in force marks the page (PDF's would
  // replace the first rather than apply on top of it).
  void beginSoftMask();
  void endSoftMask();
  void restoreSoftMask() { restore(); }
  // Paints the clip area with the shading of the gradient's stops (opaque colours) between two
  // points (`radial` false: x0 y0 x1 y1) or two circles (x0 y0 r0 x1 y1 r1) of user space, that
  // `ctm` maps to the page's default user space, extended before its start and after its end as
  // asked.
  void shade(AffineTransform const& ctm, std::span<GradientStop const> stops, bool radial,
             std::span<double const, 6> coordinates, bool before, bool after);
  // A shading of type 1 over the domain of a calculator function (type 4) of `components`
  // outputs (1, 3 or 4: grey, RGB or CMYK), in the user space that `ctm` maps to the page's
  // default user space.
  void shadeFunction(AffineTransform const& ctm, hxc::Rect const& domain, std::size_t components,
                     std::string_view function);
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
  PDFContentStream leaveNestedContent();
  void setFillColour(hxc::Colour const& colour);
  // Writes cairo's current path; false when it has no segment.
  bool writePath(_cairo* cr, bool deviceSpace);
  [[nodiscard]] EmbeddedFace const* embedded(std::shared_ptr<FontFace> const& face);
  // Writes the form of the page copied from the document with the digest; its object, 0 when
  // it cannot be copied (nothing written then).
  int32_t writeCopiedPage(PDFObjectWriter& writer, std::string const& digest, PDFPage const& page);
  // The page's font resource of the face's PDF font `index`: its place in _pageResources (each
  // name there is another resource's).
  [[nodiscard]] std::size_t resource(EmbeddedFace const& face, uint32_t index);

  PDFDocumentWriter& _document;
  PDFContentStream _content;
  double _width = 0.0;
  double _height = 0.0;
  bool _needsCairo = false;
  int32_t _depth = 0; // saves written and not restored
  // The fill colour the stream has set, per save level (black at the start, as PDF's), and the
  // opacities and blend mode of its graphics state (opaque and normal at the start).
  struct FillState {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double fillAlpha = 1.0;
    double strokeAlpha = 1.0;
    BlendMode blend = BlendMode::normal;
    bool masked = false; // a soft mask is in force
  };
  FillState _fill;
  std::vector<FillState> _savedFills;
  // The streams and states around the open groups, the innermost last.
  struct Outside {
    PDFContentStream content;
    FillState fill;
    std::vector<FillState> savedFills;
    int32_t depth = 0;
  };
  std::vector<Outside> _outside;
  // The open text object: its matrix, font resource and size.
  bool _inText = false;
  AffineTransform _textMatrix;
  double _inverseA = 1.0, _inverseB = 0.0, _inverseC = 0.0, _inverseD = 1.0;
  static constexpr std::size_t kNoResource = SIZE_MAX;
  std::size_t _textResource = kNoResource; // its place in _pageResources
  double _textSize = 0.0;

  std::map<FontFace const*, EmbeddedFace> _faces; // null fonts: cannot be embedded
  // The faces embedded by font file (its path and the face's index in it), and by the size of
  // its bytes and that index (the bytes are then compared): faces of one file (the engine makes
  // one per size) share its first face's PDF font.
  std::map<std::pair<std::string, uint32_t>, EmbeddedFace const*> _files;
  std::multimap<std::pair<std::size_t, uint32_t>, EmbeddedFace const*> _filesBySize;
  FontFace const* _lastFace = nullptr;
  EmbeddedFace const* _lastEmbedded = nullptr;
  std::vector<Resource> _pageResources; // the page's font resources so far
  // The documents whose pages were drawn, by their bytes' digest (null: qpdf cannot read it);
  // the objects copied from them (digest, number, generation) and their numbers here; the pages
  // that could not be copied.
  std::map<std::string, std::shared_ptr<qpdf::Document>> _sources;
  std::map<std::tuple<std::string, int32_t, int32_t>, int32_t> _copied;
  std::set<std::string> _uncopiable;
};

} // namespace hxt::coregraphics
