// hxt::coregraphics::GraphicsContext: shadings (with one-sided extension), transparency layers,
// images, pages of PDF documents and glyphs.
//
// cairo extends a gradient on both sides or on neither. One side alone is drawn as a gradient
// over a wider parameter range with no extension: the colours are remapped so that the range
// [0, 1] keeps its colours and the added part repeats the end colour, and the range reaches
// exactly as far as the extension could be seen (the clip area for an axis or a radius that
// grows without end; the circle of radius 0 for a radius that shrinks to nothing).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/PDFDirectDrawing.h"
#include "platform/coregraphics/FontFace.h"
#include "platform/coregraphics/Gradient.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/Image.h"
#include "platform/coregraphics/PDFDocument.h"

namespace hxt::coregraphics {

namespace {

// Beyond this many axis lengths (or radius steps) the remapped colours would crowd into too
// small a part of the range to keep their precision; the extension then stops there.
constexpr double kLongestExtension = 1e5;

double drawingUnitComponent(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

bool drawingFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

void addStop(cairo_pattern_t* pattern, double offset, hxc::Colour const& colour) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, drawingUnitComponent(colour.red()),
                                    drawingUnitComponent(colour.green()), drawingUnitComponent(colour.blue()),
                                    drawingUnitComponent(colour.alpha()));
}

// Adds the stops for the parameter range [from, to] of the original gradient. cairo leaves
// the part of a gradient without extension outside its first and last stops transparent, so
// the end colours are repeated at both ends of the range.
void addStops(cairo_pattern_t* pattern, Gradient const& gradient, double from, double to) {
  double const span = to - from;
  addStop(pattern, 0.0, gradient.stops().front().colour);
  for (GradientStop const& stop : gradient.stops()) {
    addStop(pattern, (stop.location - from) / span, stop.colour);
  }
  addStop(pattern, 1.0, gradient.stops().back().colour);
}

// The corners of the clip area in user space.
std::vector<hxc::Point> clipCorners(cairo_t* cr) {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  return {hxc::Point(x1, y1), hxc::Point(x2, y1), hxc::Point(x1, y2), hxc::Point(x2, y2)};
}

// Paints the clip area with the pattern, under the global alpha, then releases the pattern.
void paintPattern(GraphicsContext::Impl& impl, cairo_pattern_t* pattern) {
  if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
    cairo_set_source(impl.cr, pattern);
    cairo_paint_with_alpha(impl.cr, impl.state.alpha);
  }
  cairo_pattern_destroy(pattern);
}

// How far, in multiples of the step from one circle to the next, the radial parameter of a
// point of the clip area can lie from 0.
double radialReach(cairo_t* cr, hxc::Point c0, double r0, double dcx, double dcy, double dr) {
  double farthest = 0.0;
  for (hxc::Point const& corner : clipCorners(cr)) {
    farthest = std::max(farthest, std::hypot(corner.x - c0.x, corner.y - c0.y));
  }
  double const slack = std::fabs(std::hypot(dcx, dcy) - std::fabs(dr));
  double const reach = slack > 0.0 ? (farthest + r0) / slack + 1.0 : kLongestExtension;
  return std::min(reach, kLongestExtension);
}

cairo_filter_t filterOf(GraphicsContext::Impl const& impl) {
  return static_cast<cairo_filter_t>(impl.imageFilter());
}

// A shading on a page drawn directly: PDF's own axial and radial shadings extend either end
// alone. Stops that are not opaque would need a soft mask: they mark the page for cairo.
void directShade(GraphicsContext::Impl& impl, Gradient const& gradient, bool radial, double const (&coordinates)[6],
                 bool before, bool after) {
  for (GradientStop const& stop : gradient.stops()) {
    if (!(stop.colour.alpha() >= 1.0)) {
      impl.direct->markNeedsCairo();
      return;
    }
  }
  if (!impl.directPaint(hxc::Colour(0.0, 0.0, 0.0, 1.0), false)) {
    return;
  }
  impl.direct->shade(impl.state.ctm, gradient.stops(), radial, std::span<double const, 6>(coordinates), before,
                     after);
}

} // namespace

// ---- Shadings ----

void GraphicsContext::drawLinearGradient(Gradient const& gradient, hxc::Point start,
                                         hxc::Point end, uint32_t options) {
  Impl& impl = *_impl;
  double const dx = end.x - start.x;
  double const dy = end.y - start.y;
  double const length2 = dx * dx + dy * dy;
  if (!impl.canPaint() || gradient.isEmpty() || !drawingFinite({start.x, start.y, end.x, end.y}) ||
      !(length2 > 0.0) || !std::isfinite(length2)) {
    return;
  }
  bool const before = (options & kGradientDrawsBeforeStartLocation) != 0;
  bool const after = (options & kGradientDrawsAfterEndLocation) != 0;
  if (impl.direct != nullptr) {
    double const coordinates[6] = {start.x, start.y, end.x, end.y, 0.0, 0.0};
    directShade(impl, gradient, false, coordinates, before, after);
    return;
  }
  double from = 0.0;
  double to = 1.0;
  if (before != after) {
    double lowest = 0.0;
    double highest = 1.0;
    for (hxc::Point const& corner : clipCorners(impl.cr)) {
      double const t = ((corner.x - start.x) * dx + (corner.y - start.y) * dy) / length2;
      lowest = std::min(lowest, t);
      highest = std::max(highest, t);
    }
    from = before ? std::max(lowest, -kLongestExtension) : 0.0;
    to = after ? std::min(highest, 1.0 + kLongestExtension) : 1.0;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_linear(
      start.x + from * dx, start.y + from * dy, start.x + to * dx, start.y + to * dy);
  addStops(pattern, gradient, from, to);
  cairo_pattern_set_extend(pattern, before && after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  paintPattern(impl, pattern);
}

void GraphicsContext::drawRadialGradient(Gradient const& gradient, hxc::Point startCentre,
                                         double startRadius, hxc::Point endCentre,
                                         double endRadius, uint32_t options) {
  Impl& impl = *_impl;
  if (!impl.canPaint() || gradient.isEmpty() ||
      !drawingFinite({startCentre.x, startCentre.y, startRadius, endCentre.x, endCentre.y, endRadius})) {
    return;
  }
  double const r0 = std::max(startRadius, 0.0);
  double const r1 = std::max(endRadius, 0.0);
  double const dcx = endCentre.x - startCentre.x;
  double const dcy = endCentre.y - startCentre.y;
  double const dr = r1 - r0;
  bool const before = (options & kGradientDrawsBeforeStartLocation) != 0;
  bool const after = (options & kGradientDrawsAfterEndLocation) != 0;
  if (impl.direct != nullptr) {
    double const coordinates[6] = {startCentre.x, startCentre.y, r0, endCentre.x, endCentre.y, r1};
    directShade(impl, gradient, true, coordinates, before, after);
    return;
  }
  double from = 0.0;
  double to = 1.0;
  if (before && !after) {
    // Going back, the circles either shrink to a point or grow without end.
    from = dr > 0.0 ? -r0 / dr : -radialReach(impl.cr, startCentre, r0, dcx, dcy, dr);
  } else if (after && !before) {
    to = dr < 0.0 ? r0 / -dr : 1.0 + radialReach(impl.cr, startCentre, r0, dcx, dcy, dr);
  }
  cairo_pattern_t* pattern = cairo_pattern_create_radial(
      startCentre.x + from * dcx, startCentre.y + from * dcy, std::max(r0 + from * dr, 0.0),
      startCentre.x + to * dcx, startCentre.y + to * dcy, std::max(r0 + to * dr, 0.0));
  addStops(pattern, gradient, from, to);
  cairo_pattern_set_extend(pattern, before && after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  paintPattern(impl, pattern);
}

bool GraphicsContext::drawFunctionShading(hxc::Rect const& domain, std::size_t components, std::string_view function,
                                          AffineTransform const& domainToUser) {
  Impl& impl = *_impl;
  if (impl.direct == nullptr) {
    return false;
  }
  if (!impl.canPaint() || (components != 1 && components != 3 && components != 4) ||
      !drawingFinite({domain.origin.x, domain.origin.y, domain.size.width, domain.size.height, domainToUser.a,
                      domainToUser.b, domainToUser.c, domainToUser.d, domainToUser.tx, domainToUser.ty}) ||
      !(domain.size.width > 0.0) || !(domain.size.height > 0.0)) {
    return true; // nothing to draw
  }
  if (impl.directPaint(hxc::Colour(0.0, 0.0, 0.0, 1.0), false)) {
    impl.direct->shadeFunction(domainToUser.concatenated(impl.state.ctm), domain, components, function);
  }
  return true;
}

// ---- Transparency layers ----

void GraphicsContext::beginTransparencyLayer() {
  Impl& impl = *_impl;
  if (impl.direct != nullptr) {
    impl.direct->beginGroup();
  }
  impl.saved.push_back(impl.state);
  impl.saved.back().opensLayer = true;
  impl.state.alpha = 1.0;
  if (impl.cr != nullptr) {
    cairo_push_group(impl.cr); // saves cairo's state too
  }
  setBlendMode(BlendMode::normal);
}

void GraphicsContext::endTransparencyLayer() {
  Impl& impl = *_impl;
  auto const layer = std::find_if(impl.saved.rbegin(), impl.saved.rend(),
                                  [](Impl::State const& record) { return record.opensLayer; });
  if (layer == impl.saved.rend()) {
    return;
  }
  // Saves left open inside the layer close with it.
  while (!impl.saved.back().opensLayer) {
    restoreGState();
  }
  impl.state = impl.saved.back();
  impl.state.opensLayer = false;
  impl.saved.pop_back();
  if (impl.direct != nullptr && impl.cr != nullptr) {
    // cairo's group (over the surface that shows nothing) only kept the clip queries right.
    cairo_pattern_destroy(cairo_pop_group(impl.cr));
    impl.direct->endGroup(impl.state.alpha, impl.state.blend);
  } else if (impl.cr != nullptr) {
    // Restores cairo's state of the begin: its clip, and the operator of its blend mode.
    cairo_pop_group_to_source(impl.cr);
    cairo_paint_with_alpha(impl.cr, impl.state.alpha);
  }
}

// ---- Images and PDF pages ----

void GraphicsContext::drawImage(std::shared_ptr<Image const> const& image, hxc::Rect const& rect) {
  Impl& impl = *_impl;
  if (!image || !impl.canPaint() ||
      !drawingFinite({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height}) ||
      rect.size.width == 0.0 || rect.size.height == 0.0) {
    return;
  }
  if (impl.direct != nullptr) {
    // The unit square onto the rectangle, upright: a PDF image's top row is at the square's top.
    if (impl.directPaint(hxc::Colour(0.0, 0.0, 0.0, 1.0), false)) {
      AffineTransform const square = AffineTransform::make(std::fabs(rect.size.width), 0.0, 0.0,
                                                           std::fabs(rect.size.height), rect.minx(), rect.miny());
      int const filter = impl.imageFilter();
      impl.direct->drawImage(image, square.concatenated(impl.state.ctm),
                             filter == CAIRO_FILTER_GOOD || filter == CAIRO_FILTER_BEST);
    }
    return;
  }
  // Into pixels, a picture shown smaller than it is is decoded at (about) the size shown; a PDF
  // takes it whole.
  std::shared_ptr<Image const> drawn = image;
  if (!impl.pdfOutput) {
    double widthX = std::fabs(rect.size.width);
    double widthY = 0.0;
    double heightX = 0.0;
    double heightY = std::fabs(rect.size.height);
    cairo_user_to_device_distance(impl.cr, &widthX, &widthY);
    cairo_user_to_device_distance(impl.cr, &heightX, &heightY);
    double const shownWidth = std::ceil(std::hypot(widthX, widthY));
    double const shownHeight = std::ceil(std::hypot(heightX, heightY));
    if (shownWidth >= 1.0 && shownHeight >= 1.0 && shownWidth < image->width() && shownHeight < image->height()) {
      if (auto reduced = image->reducedForSize(uint32_t(shownWidth), uint32_t(shownHeight))) {
        drawn = std::move(reduced);
      }
    }
  }
  double const width = drawn->width();
  double const height = drawn->height();
  // The image's top row goes to the top of the rectangle: image space has y downward.
  AffineTransform const placement = AffineTransform::make(
      std::fabs(rect.size.width) / width, 0.0, 0.0, -std::fabs(rect.size.height) / height,
      rect.minx(), rect.maxy());
  cairo_surface_t* surface = createCairoSurfaceForImage(drawn);
  cairo_save(impl.cr);
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, placement.a, placement.b, placement.c, placement.d, placement.tx,
                    placement.ty);
  cairo_transform(impl.cr, &matrix);
  cairo_set_source_surface(impl.cr, surface, 0.0, 0.0);
  cairo_pattern_t* source = cairo_get_source(impl.cr);
  cairo_pattern_set_filter(source, filterOf(impl));
  if (!impl.pdfOutput) {
    // Smoothing against transparency outside would soften the edges; padding and a clip keep
    // them sharp. (A PDF draws the image itself, sharp, and padding would make cairo turn it
    // into new pixels instead of embedding it.)
    cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
    cairo_rectangle(impl.cr, 0.0, 0.0, width, height);
    cairo_clip(impl.cr);
  }
  cairo_paint_with_alpha(impl.cr, impl.state.alpha);
  cairo_restore(impl.cr);
  cairo_surface_destroy(surface);
}

namespace {

// Over a page that was not drawn whole (see recordPDFPage): its crop box framed and crossed in
// red, so that what is missing shows as missing.
void markPageNotDrawnWhole(cairo_t* cr, hxc::Rect const& crop) {
  double const width = std::fmax(std::fmin(crop.size.width, crop.size.height) / 100.0, 0.5);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
  cairo_set_line_width(cr, width);
  cairo_set_dash(cr, nullptr, 0, 0.0);
  cairo_rectangle(cr, crop.origin.x, crop.origin.y, crop.size.width, crop.size.height);
  cairo_move_to(cr, crop.minx(), crop.miny());
  cairo_line_to(cr, crop.maxx(), crop.maxy());
  cairo_move_to(cr, crop.minx(), crop.maxy());
  cairo_line_to(cr, crop.maxx(), crop.miny());
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Clips to a page's crop box and maps the page's own space onto it (the page's rotation taken).
void clipToPageSpace(cairo_t* cr, hxc::Rect const& crop, int32_t rotationAngle) {
  cairo_rectangle(cr, crop.origin.x, crop.origin.y, crop.size.width, crop.size.height);
  cairo_clip(cr);
  AffineTransform const toPage = renderSpaceToPageSpace(crop, rotationAngle);
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, toPage.a, toPage.b, toPage.c, toPage.d, toPage.tx, toPage.ty);
  cairo_transform(cr, &matrix);
}

} // namespace

void GraphicsContext::drawPDFPage(PDFPage const& page) {
  Impl& impl = *_impl;
  hxc::Rect const crop = page.cropBox();
  if (!impl.canPaint() || !(crop.size.width > 0.0) || !(crop.size.height > 0.0)) {
    return;
  }
  if (impl.direct != nullptr) {
    // A form copied from the page's document; cairo draws the page when it cannot be copied.
    BlendMode const blend = impl.state.blend;
    double const alpha = impl.state.alpha;
    bool drawn = false;
    if (alpha == 1.0 && blend == BlendMode::normal) {
      // The form's content starts opaque, as the page's own did.
      drawn = impl.direct->setTransparency(false, 1.0, blend) && impl.direct->setTransparency(true, 1.0, blend) &&
              impl.direct->drawPDFPage(page, impl.state.ctm);
    } else if (alpha == 0.0 && static_cast<int32_t>(blend) <= static_cast<int32_t>(BlendMode::luminosity)) {
      return; // nothing shows
    } else {
      // The page is painted as a whole under the opacity and blend mode, as cairo paints it.
      impl.direct->beginGroup();
      drawn = impl.direct->drawPDFPage(page, impl.state.ctm);
      impl.direct->endGroup(alpha, blend);
    }
    if (!drawn) {
      impl.direct->markNeedsCairo();
    }
    return;
  }
  if (!impl.pdfOutput) {
    // Pixels: poppler paints into pixels of the clip's size, bounded in its operations and time.
    cairo_save(impl.cr);
    clipToPageSpace(impl.cr, crop, page.rotationAngle());
    bool const whole = paintPDFPageInPixels(page, impl.cr, impl.state.alpha);
    cairo_restore(impl.cr);
    if (!whole) {
      markPageNotDrawnWhole(impl.cr, crop);
    }
    return;
  }
  bool complete = true;
  cairo_surface_t* recording = recordPDFPage(page, complete);
  if (recording == nullptr) {
    if (!complete) {
      markPageNotDrawnWhole(impl.cr, crop);
    }
    return;
  }
  {
    // cairo writes each recording it paints as a form of its own, unless recordings carry the
    // same unique id: the bytes' digest and the page number make one form of a page however
    // often it is drawn.
    std::string const& key = page.impl().document->impl().contentKeyOfBytes();
    if (!key.empty()) {
      auto* id = new std::string("pdf-page " + key + " " + std::to_string(page.impl().pageNumber));
      cairo_status_t const attached = cairo_surface_set_mime_data(
          recording, CAIRO_MIME_TYPE_UNIQUE_ID, reinterpret_cast<unsigned char const*>(id->data()), id->size(),
          [](void* text) { delete static_cast<std::string*>(text); }, id);
      if (attached != CAIRO_STATUS_SUCCESS) {
        delete id; // cairo took nothing
      }
    }
  }
  cairo_save(impl.cr);
  clipToPageSpace(impl.cr, crop, page.rotationAngle());
  cairo_set_source_surface(impl.cr, recording, 0.0, 0.0);
  cairo_paint_with_alpha(impl.cr, impl.state.alpha);
  cairo_restore(impl.cr);
  // The recording holds poppler's fonts; they are released under poppler's mutex.
  std::lock_guard<std::mutex> lock(popplerMutex());
  cairo_surface_destroy(recording);
}

// ---- Text ----

void GraphicsContext::setFont(std::shared_ptr<FontFace> font) { _impl->state.font = std::move(font); }

void GraphicsContext::setFontSize(double size) {
  _impl->state.fontSize = std::isfinite(size) ? size : 0.0;
}

void GraphicsContext::setTextMatrix(AffineTransform const& matrix) { _impl->textMatrix = matrix; }

AffineTransform GraphicsContext::textMatrix() const { return _impl->textMatrix; }

void GraphicsContext::setTextPosition(double x, double y) {
  _impl->textMatrix.tx = x;
  _impl->textMatrix.ty = y;
}

hxc::Point GraphicsContext::textPosition() const {
  return hxc::Point(_impl->textMatrix.tx, _impl->textMatrix.ty);
}

void GraphicsContext::setTextDrawingMode(TextDrawingMode mode) { _impl->state.textMode = mode; }

namespace {

std::vector<cairo_glyph_t> cairoGlyphs(std::span<GlyphId const> glyphs,
                                       std::span<hxc::Point const> positions, uint32_t glyphCount) {
  std::vector<cairo_glyph_t> result;
  size_t const count = std::min(glyphs.size(), positions.size());
  result.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (!drawingFinite({positions[i].x, positions[i].y})) {
      continue;
    }
    // An id the face lacks would make cairo fail for the whole context.
    unsigned long const index = glyphs[i] < glyphCount ? glyphs[i] : 0;
    result.push_back(cairo_glyph_t{index, positions[i].x, positions[i].y});
  }
  return result;
}

// Sets the text space (the text matrix, then the font size with y upward) and the font.
bool enterTextSpace(GraphicsContext::Impl& impl) {
  AffineTransform const& text = impl.textMatrix;
  double const size = impl.state.fontSize;
  AffineTransform const glyphSpace = AffineTransform::scale(size, -size).concatenated(text);
  if (!glyphSpace.isInvertible() || !glyphSpace.concatenated(impl.state.ctm).isInvertible()) {
    return false;
  }
  cairo_font_face_t* const face = impl.state.font->impl().cairoFace();
  if (face == nullptr) {
    return false;
  }
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, text.a, text.b, text.c, text.d, text.tx, text.ty);
  cairo_transform(impl.cr, &matrix);
  cairo_set_font_face(impl.cr, face);
  cairo_matrix_t fontMatrix;
  cairo_matrix_init(&fontMatrix, size, 0.0, 0.0, -size, 0.0, 0.0);
  cairo_set_font_matrix(impl.cr, &fontMatrix);
  return true;
}

} // namespace

void GraphicsContext::showGlyphsAtPositions(std::span<GlyphId const> glyphs,
                                            std::span<hxc::Point const> positions,
                                            std::span<double const> advances) {
  Impl& impl = *_impl;
  TextDrawingMode const mode = impl.state.textMode;
  if (!impl.canPaint() || !impl.state.font || impl.state.fontSize == 0.0 ||
      mode == TextDrawingMode::invisible) {
    return;
  }
  if (impl.direct != nullptr) {
    if (mode != TextDrawingMode::fill) {
      impl.direct->markNeedsCairo();
      return;
    }
    Impl::DirectTextSpace& space = impl.directText;
    bool const known = space.known && std::memcmp(&space.fontSize, &impl.state.fontSize, sizeof(double)) == 0 &&
                       std::memcmp(&space.textMatrix, &impl.textMatrix, sizeof(AffineTransform)) == 0 &&
                       std::memcmp(&space.ctm, &impl.state.ctm, sizeof(AffineTransform)) == 0;
    if (!known) {
      AffineTransform const glyphSpace =
          AffineTransform::scale(impl.state.fontSize, impl.state.fontSize).concatenated(impl.textMatrix);
      if (!glyphSpace.isInvertible() || !glyphSpace.concatenated(impl.state.ctm).isInvertible()) {
        return;
      }
      space = Impl::DirectTextSpace{true, impl.state.fontSize, impl.textMatrix, impl.state.ctm,
                                    impl.textMatrix.concatenated(impl.state.ctm)};
    }
    if (!impl.directPaint(impl.state.fill, false)) {
      return;
    }
    impl.direct->showGlyphs(impl.state.font, impl.state.fontSize, space.textToPage, glyphs, positions, advances,
                            impl.state.fill);
    return;
  }
  std::vector<cairo_glyph_t> const list =
      cairoGlyphs(glyphs, positions, impl.state.font->glyphCount());
  if (list.empty()) {
    return;
  }
  if (mode == TextDrawingMode::fill) {
    cairo_save(impl.cr);
    if (enterTextSpace(impl)) {
      impl.setSourceColour(impl.state.fill);
      cairo_show_glyphs(impl.cr, list.data(), int(list.size()));
    }
    cairo_restore(impl.cr);
    return;
  }
  // The other modes work on the outlines, which must not join the current path.
  cairo_path_t* kept = cairo_copy_path(impl.cr);
  cairo_new_path(impl.cr);
  cairo_save(impl.cr);
  bool const entered = enterTextSpace(impl);
  if (entered) {
    cairo_glyph_path(impl.cr, list.data(), int(list.size()));
  }
  cairo_restore(impl.cr); // the outlines stay, in device space
  if (entered) {
    bool const fills = mode == TextDrawingMode::fillStroke || mode == TextDrawingMode::fillClip ||
                       mode == TextDrawingMode::fillStrokeClip;
    bool const strokes = mode == TextDrawingMode::stroke || mode == TextDrawingMode::fillStroke ||
                         mode == TextDrawingMode::strokeClip ||
                         mode == TextDrawingMode::fillStrokeClip;
    bool const clips = mode == TextDrawingMode::fillClip || mode == TextDrawingMode::strokeClip ||
                       mode == TextDrawingMode::fillStrokeClip || mode == TextDrawingMode::clip;
    cairo_set_fill_rule(impl.cr, CAIRO_FILL_RULE_WINDING);
    if (fills) {
      impl.setSourceColour(impl.state.fill);
      cairo_fill_preserve(impl.cr);
    }
    if (strokes) {
      impl.stroke(true);
    }
    if (clips) {
      cairo_clip(impl.cr);
    }
  }
  cairo_new_path(impl.cr);
  if (kept->status == CAIRO_STATUS_SUCCESS) {
    cairo_append_path(impl.cr, kept);
  }
  cairo_path_destroy(kept);
}

} // namespace hxt::coregraphics
