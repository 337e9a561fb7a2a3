// The private halves of the coregraphics classes, shared by this folder's sources only: the
// Impl records and the helpers that hand our objects to cairo and poppler. Callers outside
// platform/coregraphics/ never include it. The drawing libraries' types are only declared
// here; their headers stay in the sources.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Colour.h"
#include "common/core/Data.h"
#include "common/core/Geometry.h"
#include "platform/coregraphics/FontFace.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/GraphicsTypes.h"
#include "platform/coregraphics/Image.h"
#include "platform/coregraphics/ImageStructure.h"
#include "platform/coregraphics/PDFDocument.h"
#include "platform/coretext/FreeTypeFaces.h"

struct _cairo;
struct _cairo_surface;
struct _cairo_font_face;
struct _cairo_pattern;
struct _PopplerDocument;
struct _PopplerPage;

namespace hxt::coregraphics {

class PDFDirectDrawing;

struct Image::Impl {
  uint32_t width = 0;
  uint32_t height = 0;
  SourceFormat format = SourceFormat::pixels;
  // The file's bytes and their structure, for a PNG or JPEG image (null and absent otherwise).
  std::shared_ptr<hxc::Data const> bytes;
  std::optional<PNGStructure> png;
  std::optional<JPEGStructure> jpeg;
  // The file bytes when cairo may embed them unchanged in a PDF (a JPEG cairo writes as it is:
  // baseline or progressive in grey or RGB); null otherwise.
  std::shared_ptr<hxc::Data const> jpegBytes;
  // Lets a PDF context embed an image drawn several times only once.
  uint64_t uniqueId = 0;
  // For an image decoded from a file's bytes: their SHA-1 in hexadecimal, which stands for the
  // unique id, so that the same file decoded again is embedded once too.
  std::string contentKey;

  // cairo's ARGB32: premultiplied, one native-endian 32-bit word per pixel, alpha in the top
  // byte, rows of `width` words from the top. Decoded from `bytes` on the first call when the
  // image was made from a PNG or JPEG file (rows a damaged file does not give stay
  // transparent); never changed afterwards.
  [[nodiscard]] std::vector<uint32_t> const& pixels() const;

  // Filled at creation (before the image is shared), or by the first pixels() when
  // decodesOnFirstUse.
  mutable std::vector<uint32_t> pixelWords;
  bool decodesOnFirstUse = false;
  mutable std::once_flag decodedOnce;

  // The last reduced decode (Image::reducedForSize), under its mutex.
  mutable std::mutex reducedMutex;
  mutable std::shared_ptr<Image const> reduced;
};

// A fresh value for Image::Impl::uniqueId.
[[nodiscard]] uint64_t nextImageId();
// A new cairo image surface over the image's pixels (which it keeps alive), with the JPEG
// bytes and the unique id attached for PDF output. The caller owns the one reference.
[[nodiscard]] _cairo_surface* createCairoSurfaceForImage(std::shared_ptr<Image const> const& image);
// Premultiplied ARGB32 word to 8-bit components, not premultiplied.
[[nodiscard]] RGBA8 unpremultiplyPixel(uint32_t pixel);
// Encodes the image surface as PNG and atomically replaces the path; errors are prefixed by
// `who` ("Image::writePNG", "BitmapContext::writePNG").
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeSurfaceAsPNG(_cairo_surface* surface,
                                                                  std::string const& path,
                                                                  char const* who);

struct FontFace::Impl {
  // The font file's one parsed face, which the measuring fonts and the PDF embedding share.
  std::shared_ptr<coretext::freetype::SharedFace> shared;
  uint32_t glyphCount = 0;
  uint32_t unitsPerEm = 0;
  std::string postScriptName;
  // Where the face came from, for a PDF that embeds it: the file's bytes (read from the path
  // for a face made from one), its path (empty for bytes), the face's index in the file, and the
  // kind of outlines.
  std::shared_ptr<hxc::Data const> bytes;
  std::string path;
  uint32_t faceIndex = 0;
  enum class Outlines : uint8_t { other, type1, sfnt };
  Outlines outlines = Outlines::other;

  // cairo's face, made on the first drawing through cairo (most faces are only ever written
  // into PDFs by our own writer): a FreeType face of its own, because cairo sets sizes on the
  // faces it draws with under locks of its own. Null when it cannot be made. Any thread.
  [[nodiscard]] _cairo_font_face* cairoFace() const;

  Impl() = default;
  Impl(Impl const&) = delete;
  Impl& operator=(Impl const&) = delete;
  ~Impl();

private:
  mutable std::once_flag _cairoMade;
  mutable _cairo_font_face* _cairoFace = nullptr; // one reference, owned
};

// Serialises every poppler call of the process made by this layer.
[[nodiscard]] std::mutex& popplerMutex();

struct PDFDocument::Impl {
  _PopplerDocument* document = nullptr; // one reference, owned; released under popplerMutex
  std::shared_ptr<hxc::Data const> bytes;
  // The bytes' SHA-1 in hexadecimal, made once on first use (contentKey): a PDF context embeds
  // a page drawn several times, from these bytes or the same bytes read again, only once.
  mutable std::once_flag contentKeyOnce;
  mutable std::string contentKey;
  [[nodiscard]] std::string const& contentKeyOfBytes() const;
  // Per page index, from qpdf; shorter than the page count when qpdf could not read the file.
  std::vector<hxc::Rect> mediaBoxes;
  std::vector<int32_t> rotations;

  Impl() = default;
  Impl(Impl const&) = delete;
  Impl& operator=(Impl const&) = delete;
  ~Impl();
};

struct PDFPage::Impl {
  std::shared_ptr<PDFDocument const> document;
  _PopplerPage* page = nullptr; // one reference, owned; released under popplerMutex
  int32_t pageNumber = 0;
  hxc::Rect cropBox;
  hxc::Rect mediaBox;
  int32_t rotation = 0;

  Impl() = default;
  Impl(Impl const&) = delete;
  Impl& operator=(Impl const&) = delete;
  ~Impl();
};

// The bounds of a page drawn through poppler (the viewer's pages, and a page of a figure that
// cannot be copied into a PDF as it is): a page whose content decodes to more is not drawn at
// all (poppler reading it alone takes seconds), and a drawing into pixels stops painting once it
// has made this many painting operations or taken this long, keeping what it painted.
inline constexpr size_t kLongestDrawnPDFContent = size_t(32) << 20;
inline constexpr uint64_t kMostPDFPageOperations = 400000;
inline constexpr double kLongestPDFPageDrawingSeconds = 5.0;

// Records the page as poppler draws it (annotations left out, form fields kept) into a new
// cairo recording surface, in poppler's render space: the page as shown (turned by its
// rotation), origin at its top-left corner, y downward. Null when poppler fails, or when the
// page's content is too long to be drawn (`complete` false then; why goes to hxc::cerr once per
// page and process). For a PDF made of the drawing: a recording keeps every operation. The caller
// owns the one reference.
[[nodiscard]] _cairo_surface* recordPDFPage(PDFPage const& page, bool& complete);
// Paints the page as poppler draws it onto the context, in pixels: `cr`'s user space is the
// page's render space (as above) and its clip what is to be painted; poppler paints into pixels
// of their own, as many as the clip's extents on the context's target, within the bounds above,
// and those are painted with the opacity. Answers whether the page was painted whole; when it
// was not, why goes to hxc::cerr once per page and process.
[[nodiscard]] bool paintPDFPageInPixels(PDFPage const& page, _cairo* cr, double opacity);
// Maps poppler's render space of a page onto the page's default user space (its crop box
// given as the file does, y up, not turned).
[[nodiscard]] AffineTransform renderSpaceToPageSpace(hxc::Rect const& cropBox, int32_t rotation);

struct GraphicsContext::Impl {
  // What saveGState keeps beside cairo's own state (cairo keeps the clip, line parameters,
  // dash, operator and antialiasing; it has no second colour, no global alpha, no font size
  // apart from its matrix, and must never see a singular transformation).
  struct State {
    AffineTransform ctm;      // user space to default user space
    bool singular = false;    // ctm cannot be inverted: cairo still has the last good one
    hxc::Colour fill = hxc::Colour(0.0, 0.0, 0.0, 1.0);
    hxc::Colour stroke = hxc::Colour(0.0, 0.0, 0.0, 1.0);
    double alpha = 1.0;
    BlendMode blend = BlendMode::normal;
    InterpolationQuality interpolation = InterpolationQuality::standard;
    double lineWidth = 1.0;
    std::shared_ptr<FontFace> font;
    double fontSize = 0.0;
    TextDrawingMode textMode = TextDrawingMode::fill;
    // Set on the record pushed by beginTransparencyLayer: what to composite the layer with.
    // beginSoftMask's record sets it too, so that whatever closes layers closes that one.
    bool opensLayer = false;
    // Set on the record pushed by beginSoftMask: the mask's own drawing follows.
    bool opensMaskCapture = false;
    // Set on the record pushed by endSoftMask: what the state draws after it goes into a group
    // that is composited through this mask (its pattern maps device space) when the state ends.
    std::shared_ptr<_cairo_pattern> mask;
  };

  _cairo_surface* surface = nullptr; // one reference, owned
  _cairo* cr = nullptr;              // one reference, owned; null when nothing can be drawn
  AffineTransform base;              // default user space to cairo device space
  bool pdfOutput = false;
  // Set while a PDF page is drawn directly: painting goes there, and cr (over a surface that
  // shows nothing) keeps the path, clip and line parameters only.
  PDFDirectDrawing* direct = nullptr;
  uint32_t pixelWidth = 0;
  uint32_t pixelHeight = 0;
  double scale = 1.0;

  State state;
  std::vector<State> saved;
  AffineTransform textMatrix;
  // The last text space glyphs were shown in directly, found invertible: its font size, text
  // matrix and CTM (bit for bit) and the text matrix on the page they make. A page's runs of
  // glyphs nearly all share one.
  struct DirectTextSpace {
    bool known = false;
    double fontSize = 0.0;
    AffineTransform textMatrix;
    AffineTransform ctm;
    AffineTransform textToPage;
  };
  DirectTextSpace directText;

  Impl() = default;
  Impl(Impl const&) = delete;
  Impl& operator=(Impl const&) = delete;
  ~Impl();

  // Takes the cairo context (one reference) and gives it the fresh state of a page.
  void attach(_cairo* context, AffineTransform const& baseTransform);
  // Releases the cairo context, popping whatever the drawing left saved.
  void detach();
  // Whether painting can happen now.
  [[nodiscard]] bool canPaint() const { return cr != nullptr && !state.singular; }
  // Sets cairo's matrix to ctm then base (the ctm must be invertible).
  void applyMatrix();
  // The colour, times the global alpha, as cairo's source; non-finite components read as 0.
  void setSourceColour(hxc::Colour const& colour);
  // Strokes the current path with the stroke colour, preserving the path when asked. A line
  // width of 0 means the thinnest line the device shows (cairo would draw nothing).
  void stroke(bool preserve);
  // A hairline's width in user space: one device unit (a tenth of a point in PDF).
  [[nodiscard]] double hairlineWidth() const;
  // cairo's filter for images under the current interpolation quality.
  [[nodiscard]] int imageFilter() const;
  // Pops the record of a soft mask (the last one) and composites its group through the mask.
  void closeMaskedGroup();
  // On a direct page: whether painting in the colour (filling, or stroking) can be written
  // there, its opacity and blend mode set for it; false when it shows nothing, or (the page
  // marked for cairo) when its blend mode is a compositing operator PDF does not have.
  [[nodiscard]] bool directPaint(hxc::Colour const& colour, bool stroking);
  // On a direct page: marks it for cairo; true when the page is direct.
  bool directNeedsCairo();
};

} // namespace hxt::coregraphics
