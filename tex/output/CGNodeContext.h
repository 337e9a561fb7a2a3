// hxt::CGNodeContext: the node drawing context that renders typeset pages through the platform
// drawing layer (platform/coregraphics): page background, glyph runs, rules, bitmap and PDF
// images, and every PGF picture operation. The PDF output makes one per page over its PDF
// context; the viewer makes one per paint over a bitmap (see drawPage).
//
// Coordinates: the platform context's user space has its origin 72 points right of the page's
// left edge and 72 points below its top edge, y upward. Each drawing step runs in the node's own
// frame: the node context's current transformation is concatenated before the step and its
// inverse after it, so long runs of characters cost no graphics-state copies.
//
// Deferred work, so that a page of characters costs a few platform calls rather than several
// per character (each character node sits in a box of its own, which saves and restores):
//  - saves: a save of the node context reaches the platform only when the platform's state is
//    about to change under it (a picture's transformation, clip, line style, alpha, blend mode
//    or transparency layer); a restore of a save that never reached the platform does nothing
//    there. Drawing steps that set state (rules, images, shadings, text) restore it themselves
//    or set it afresh each time, so what a deferred save would have kept is never changed.
//  - glyphs, over a PDF context only: a call for characters of a drawing font with shaped runs
//    (native and surrogate fonts) in an opaque colour, whose ink lies inside the clip, joins
//    the pending glyph run while font, colour and the linear part of the node frame stay the
//    same; the run is drawn in one call, at the glyphs' positions in that frame, before any
//    other platform drawing or state change, when the state stack is back at its first entry
//    (the end of a page, or characters drawn outside any box), and by finishDrawing. Any other
//    call is drawn on its own, as every call was before. The PDF written is the one drawing
//    each call on its own writes: the PDF surface gathers consecutive opaque glyphs of one font
//    into one text object either way, and leaves out a call only when it shows no ink within
//    the clip, which no gathered call does. A bitmap is painted one call at a time: in one
//    call, glyphs whose antialiased edges overlap would be covered as one shape.
//
// Ownership: shares the platform context (through its CGContextWrapper), the file-access set's
// file-system proxy and its native-font manager. Drawing fonts live in the context core's table
// kCoreGraphicsContextCacheId and are shared by every context of this kind over the same set.
// Threads: one context is used by one thread; any number of contexts draw at once on their own
// threads (drawing fonts, the image cache and the platform layer guard themselves).
//
// Faults this class keeps out of the platform context:
//  1. a node frame whose transformation cannot be inverted (a scale by 0) skips that node's
//     step and leaves the platform transformation untouched, so the nodes after it still draw;
//  2. PDF images with an empty crop box and GF fonts without a resolution draw nothing rather
//     than hand infinite scales to the platform;
//  3. a restore reaches the platform only while its save depth is above the depth it had when
//     this context was initialised, so an unbalanced Pop in a page never pops the state of the
//     caller (the page origin the PDF output or the viewer set before making the context);
//     drawPage also closes the saves a page leaves open.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "platform/coregraphics/GraphicsTypes.h"
#include "tex/output/NodeContext.h"

namespace hxt {

namespace coregraphics {
class GraphicsContext;
} // namespace coregraphics

class AppleNativeFontManager;
class CGContextWrapper;
class CGImageCache;
class CGNodeContextUnicodeFont;
class FileAccessSet;
class FileSystemProxy;

class CGNodeContext : public NodeContext {
public:
  CGNodeContext();
  ~CGNodeContext() override;

  using NodeContext::safeInit;
  // Runs NodeContext::safeInit with the set's context core, keeps the set's file-system proxy
  // and its native-font manager (when it is the platform's AppleNativeFontManager; otherwise
  // native and surrogate fonts draw nothing), and wraps the platform context. Errors:
  // "CGNodeContext::safeInit: no file access set", and the wrapper's error as cause of
  // "CGNodeContext::safeInit: unable to wrap the context".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<FileAccessSet> const& fileAccessSet,
      std::shared_ptr<coregraphics::GraphicsContext> context);

  // Draws the page as the viewer shows it: the page area (0, 0, width, height) of the context's
  // default user space painted white, the origin moved to (72, height - 72), then the page's
  // nodes through a new context. For a bitmap of the page's size at some scale, or a PDF page
  // of that size. The context's graphics state is left as it was found. Errors:
  // "CGNodeContext::drawPage: no context", and those of safeInit (the page area is painted
  // white all the same).
  [[nodiscard]] static std::shared_ptr<hxc::BaseError<>> drawPage(
      PageNode const& page, std::shared_ptr<FileAccessSet> const& fileAccessSet,
      std::shared_ptr<coregraphics::GraphicsContext> const& context);

  // Uses this cache for bitmaps instead of the process-wide one (tests count decodes with it).
  void setImageCache(std::shared_ptr<CGImageCache> cache);

  // The platform's form of a node transform: (xx, xy, yx, yy, dx, dy), the vertical
  // translation negated for the platform's upward y.
  [[nodiscard]] static coregraphics::AffineTransform platformTransform(Transform const& transform);
  // Runs the step in the current node frame (see fault 1 above). Steps that change the
  // platform's graphics state save and restore it themselves. The pending glyph run is drawn
  // first.
  void prepareContextAndCall(std::function<void()> const& step);
  // Draws the pending glyph run, if any. Called at the end of every page; callers that draw
  // single nodes inside saves of their own call it before reading the platform context.
  void finishDrawing();

  [[nodiscard]] CGContextWrapper& wrapper() const { return *_wrapper; }
  [[nodiscard]] coregraphics::GraphicsContext& platformContext() const;

  // ---- PGFPictureOutput ----
  void beginPicture() override;
  void endPicture() override;
  void savePictureState() override;
  void restorePictureState() override;
  void pictureTransform(Transform const& transform) override;
  void pictureSetLineJoin(PGFLineJoin join) override;
  void pictureSetLineCap(PGFLineCap cap) override;
  void pictureSetLineWidth(double width) override;
  void pictureSetMitreLimit(double limit) override;
  void pictureFillStrokeClip(PGFPath const& path, bool fill, bool stroke, bool clip, bool evenOdd,
                             hxc::Colour const& fillColour, hxc::Colour const& strokeColour) override;
  void pictureSetLineDash(std::vector<double> const& pattern, double phase) override;
  void pictureDrawEmbeddedNode(std::shared_ptr<Node> const& node) override;
  void pictureBlendMode(PGFBlendMode mode) override;
  void pictureSetAlpha(double alpha) override;
  void pictureBeginTransparency(bool first, bool second) override;
  void pictureEndTransparency() override;
  void pictureSoftMask(std::shared_ptr<Node> const& box, Transform const& transform) override;
  void pictureFunctionalShading(hxc::Rect const& domain, std::size_t components,
                                std::vector<hxc::Point> const& program) override;
  void pictureGradient(std::vector<PGFColourStop> const& stops, hxc::Size const& size,
                       GradientType type) override;
  void pictureRadialGradient(std::vector<PGFColourStop> const& stops, hxc::Point const& firstCentre,
                             double firstRadius, hxc::Point const& secondCentre,
                             double secondRadius) override;

  // ---- NodeContext ----
  // Fills the clip area with the background's colour, made opaque; nothing for a background
  // of transparent black.
  void outputPagePreamble(PageNode const& page) override;
  // finishDrawing.
  void outputPageEnd(PageNode const& page) override;
  void outputImage(hxc::String const& extension, hxc::Size const& naturalSize,
                   std::shared_ptr<hxc::Data> const& data, hxc::Rect const& sourcePortion,
                   std::uint64_t pageIndex) override;
  // Always opaque: the colour's alpha is not used.
  void outputRule(double width, double height, hxc::Colour const& colour) override;
  [[nodiscard]] std::uint64_t cacheId() const override { return kCoreGraphicsContextCacheId; }
  void implementSaveState() override;
  void implementRestoreState() override;
  [[nodiscard]] std::shared_ptr<NodeContextFont> createBackendFontForOutputFont(
      std::shared_ptr<OutputFont> const& font) override;
  void implementOutputCharacters(char32_t const* characters, std::uint64_t count,
                                 std::shared_ptr<NodeContextFont> const& font,
                                 hxc::Colour const& colour, hxc::Size const& size) override;

  // Takes spaced characters as the base does, and the skips between them (the spaces between
  // words, so that a line is taken in one call rather than a word at a time); a character that
  // joins the pending glyph run is appended to it directly (see queueCharacter).
  [[nodiscard]] std::size_t queueSpacedCharacters(std::vector<std::shared_ptr<Node>> const& children,
                                                  std::size_t index) override;

protected:
  // queueGlyphs with the one character.
  [[nodiscard]] bool queueCharacter(char32_t mapped, std::shared_ptr<NodeContextFont> const& font,
                                    hxc::Colour const& colour, ColourChannels const& channels,
                                    hxc::Size const& size) override;

private:
  // A run of glyphs of one font in one colour, positioned in the frame `linear` (the node
  // frame without its translation), waiting to be drawn in one call.
  struct PendingGlyphs {
    std::shared_ptr<NodeContextFont> font; // a CGNodeContextUnicodeFont
    hxc::Colour colour;
    // Its channels, compared with each character's.
    double red = 0.0, green = 0.0, blue = 0.0;
    coregraphics::AffineTransform linear;
    coregraphics::AffineTransform linearInverse;
    // The first `count` entries are the run's; the rest is room kept for it.
    std::vector<std::uint16_t> glyphs;
    std::vector<hxc::Point> positions;
    // Per glyph, the typeset advance (NaN where unknown): a PDF gives the glyph that width.
    std::vector<double> advances;
    std::size_t count = 0;

    [[nodiscard]] bool empty() const { return count == 0; }
    [[gnu::always_inline]] void append(std::uint16_t glyph, double x, double y, double advance) {
      if (count == glyphs.size()) [[unlikely]] {
        grow();
      }
      glyphs[count] = glyph;
      positions[count] = hxc::Point(x, y);
      advances[count] = advance;
      ++count;
    }
    // Doubles the room of each list.
    void grow();
  };

  // The usual character: one glyph more for the pending run, of its font and colour, in a
  // straight frame, its ink inside the clip. Appends it as queueGlyphs would and gives true;
  // false, with nothing done, for anything else (queueGlyphs then decides). `note`, when not
  // null, is the character memo's note: the glyph run found for the character, kept there.
  bool joinPendingRun(char32_t mapped, NodeContextFont const* font, ColourChannels const& channels, double width,
                      void const** note);
  // queueSpacedCharacters from its first child, a growing box, on; out of line, so that the many
  // calls for a child of another kind stay short.
  [[gnu::noinline]] std::size_t queueSpacedCharactersFrom(std::vector<std::shared_ptr<Node>> const& children,
                                                          std::size_t first);
  // Before a step that draws on the platform: the pending glyphs are drawn first.
  void beforePlatformDrawing();
  // Before a step that changes the platform's state for the steps after it: the pending glyphs
  // are drawn and the deferred saves made, so that the restores find what they expect.
  void beforePlatformStateChange();
  // Queues the shaped run of the characters when it can join a glyph run; false when the call
  // is to be drawn on its own through the font. `width` is the typeset width of a single
  // character (the advance TeX placed it with), NaN when the call has several.
  bool queueGlyphs(char32_t const* characters, std::uint64_t count,
                   std::shared_ptr<NodeContextFont> const& font, hxc::Colour const& colour,
                   ColourChannels const& channels, double width);
  // Both draw the image over (0, 0, natural size) and show only the source portion of it.
  void drawPDFImage(hxc::Size const& naturalSize, std::shared_ptr<hxc::Data> const& data,
                    hxc::Rect const& sourcePortion, std::uint64_t pageIndex);
  void drawBitmapImage(hxc::Size const& naturalSize, std::shared_ptr<hxc::Data> const& data,
                       hxc::Rect const& sourcePortion);

  std::shared_ptr<CGContextWrapper> _wrapper;
  std::shared_ptr<FileSystemProxy> _fsProxy;
  std::shared_ptr<AppleNativeFontManager> _nativeFontManager;
  // Null: the process-wide cache.
  std::shared_ptr<CGImageCache> _imageCache;
  // The platform's save depth when this context took it over: restores never go below it.
  std::int32_t _baseDepth = 0;
  // Saves of the node context above the platform's, not made there yet; always the latest.
  std::int32_t _deferredSaves = 0;
  // Whether characters gather into runs (over a PDF context).
  bool _gathersGlyphs = false;
  // The edges of a rectangle, as hxc::Rect gives them.
  struct Edges {
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  };
  // The clip's bounding box in the platform's user space, asked once after each change of the
  // platform's state (see beforePlatformStateChange), by its edges less the margin glyphs keep.
  std::optional<Edges> _clipBox;
  PendingGlyphs _pending;
  // While glyphs are pending: their font as a font with shaped runs, and whether their frame's
  // linear part is the identity's (the usual run, which a straight frame joins).
  CGNodeContextUnicodeFont* _pendingUnicodeFont = nullptr;
  bool _pendingStraight = false;
  // The pending run's mark, new for each run (from _runMarks, never 0): a character memo marked
  // with it is of the run's font and colour, with its glyph run noted.
  std::uint64_t _pendingMark = 0;
  std::uint64_t _runMarks = 0;
  // The last few drawing fonts queueGlyphs saw, each with it as a font with shaped runs (null
  // when it is not one), so that the cast is asked once for each font of a paragraph (roman,
  // italic, bold, mathematics) rather than at every change of font. Each is held, so that no
  // other font can take its address; the oldest gives way.
  struct CastFont {
    std::shared_ptr<NodeContextFont> font;
    CGNodeContextUnicodeFont* unicode = nullptr;
  };
  std::array<CastFont, 8> _castFonts;
  std::size_t _nextCastFont = 0;
  // The font as a font with shaped runs, null when it is not one.
  [[nodiscard]] CGNodeContextUnicodeFont* unicodeFontOf(std::shared_ptr<NodeContextFont> const& font);
};

} // namespace hxt
