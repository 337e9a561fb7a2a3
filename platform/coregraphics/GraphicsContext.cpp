// hxt::coregraphics::GraphicsContext: the graphics state, transformation, path, painting and
// state parameters over cairo. Shadings, layers, images, PDF pages and glyphs are in
// GraphicsContextDrawing.cpp.
#include "platform/coregraphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cairo.h>

#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/PDFDirectDrawing.h"
#include "platform/coregraphics/Path.h"

namespace hxt::coregraphics {

namespace {

cairo_matrix_t cairoMatrix(AffineTransform const& transform) {
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, transform.a, transform.b, transform.c, transform.d, transform.tx,
                    transform.ty);
  return matrix;
}

// Every non-finite value becomes 0, positive infinity included, while 1.7 becomes 1.
double unitComponent(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

// True when no value is NaN or infinite; the path methods use it to drop a bad element before
// cairo sees it.
bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The platform's blend modes in its order, as cairo operators.
cairo_operator_t operatorForBlendMode(BlendMode mode) {
  static constexpr cairo_operator_t kOperators[] = {
      CAIRO_OPERATOR_OVER,           CAIRO_OPERATOR_MULTIPLY,    CAIRO_OPERATOR_SCREEN,
      CAIRO_OPERATOR_OVERLAY,        CAIRO_OPERATOR_DARKEN,      CAIRO_OPERATOR_LIGHTEN,
      CAIRO_OPERATOR_COLOR_DODGE,    CAIRO_OPERATOR_COLOR_BURN,  CAIRO_OPERATOR_SOFT_LIGHT,
      CAIRO_OPERATOR_HARD_LIGHT,     CAIRO_OPERATOR_DIFFERENCE,  CAIRO_OPERATOR_EXCLUSION,
      CAIRO_OPERATOR_HSL_HUE,        CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR,
      CAIRO_OPERATOR_HSL_LUMINOSITY, CAIRO_OPERATOR_CLEAR,       CAIRO_OPERATOR_SOURCE,
      CAIRO_OPERATOR_IN,             CAIRO_OPERATOR_OUT,         CAIRO_OPERATOR_ATOP,
      CAIRO_OPERATOR_DEST_OVER,      CAIRO_OPERATOR_DEST_IN,     CAIRO_OPERATOR_DEST_OUT,
      CAIRO_OPERATOR_DEST_ATOP,      CAIRO_OPERATOR_XOR,
      CAIRO_OPERATOR_OVER, // plusDarker: cairo has no such operator
      CAIRO_OPERATOR_ADD,
  };
  // The mode's number is the index into the table, so the table has to follow the order of
  // BlendMode entry for entry. A number outside it paints as normal.
  auto const index = static_cast<int32_t>(mode);
  return index >= 0 && index <= kLastBlendMode ? kOperators[index] : CAIRO_OPERATOR_OVER;
}

// What a line of width 0 is drawn with, in device units: a pixel of a bitmap; a tenth of a
// point in a PDF (cairo cannot write PDF's own zero width).
constexpr double kBitmapHairline = 1.0;
constexpr double kPDFHairline = 0.1;

} // namespace

// ---- Impl ----

GraphicsContext::Impl::~Impl() {
  if (cr != nullptr) {
    cairo_destroy(cr);
  }
  if (surface != nullptr) {
    cairo_surface_destroy(surface);
  }
}

// Takes over the caller's reference to the context, which detach or the destructor later destroys.
// The new context and a fresh state have to be in place before applyMatrix, which reads both.
void GraphicsContext::Impl::attach(_cairo* context, AffineTransform const& baseTransform) {
  detach();
  cr = context;
  base = baseTransform;
  state = State();
  saved.clear();
  textMatrix = AffineTransform::identity();
  applyMatrix();
  // Cairo would start with a width of 2 and a tolerance of 0.1, so these are set for each new
  // context.
  cairo_set_line_width(cr, 1.0);
  cairo_set_miter_limit(cr, 10.0);
  cairo_set_tolerance(cr, 0.05);
  // The platform neither hints outlines nor rounds advances.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

void GraphicsContext::Impl::detach() {
  if (cr != nullptr) {
    cairo_destroy(cr); // drops any save or group the drawing left open
    cr = nullptr;
  }
  state = State();
  saved.clear();
}

void GraphicsContext::Impl::applyMatrix() {
  // A point goes through the user's ctm first and then through base to the device. The matrix
  // replaces cairo's whole one, so state.ctm and base alone decide it.
  cairo_matrix_t const matrix = cairoMatrix(state.ctm.concatenated(base));
  cairo_set_matrix(cr, &matrix);
}

// The colour's own alpha and the state's multiply: 0.5 and 0.5 paint at 0.25. It is called right
// before painting, so a later setAlpha also affects a colour set earlier.
void GraphicsContext::Impl::setSourceColour(hxc::Colour const& colour) {
  cairo_set_source_rgba(cr, unitComponent(colour.red()), unitComponent(colour.green()),
                        unitComponent(colour.blue()), unitComponent(colour.alpha()) * state.alpha);
}

double GraphicsContext::Impl::hairlineWidth() const {
  // One device unit in user space, averaged over the axes.
  AffineTransform const full = state.ctm.concatenated(base);
  // The root of the determinant is the mean scale. Scaling by 2 and 8 gives 16, hence 4, and a
  // hairline of 1 / 4 = 0.25 user units in a bitmap or 0.025 in a PDF. A zero determinant gives
  // infinity, which falls back to 1.
  double const determinant = std::fabs(full.a * full.d - full.b * full.c);
  double const width = (pdfOutput ? kPDFHairline : kBitmapHairline) / std::sqrt(determinant);
  return std::isfinite(width) ? width : 1.0;
}

// Strokes the current path, through the direct writer if there is one and through cairo otherwise.
// With preserve the path stays for another operation; without it both branches leave the path
// empty.
void GraphicsContext::Impl::stroke(bool preserve) {
  bool const hairline = state.lineWidth == 0.0;
  if (direct != nullptr) {
    if (directPaint(state.stroke, true)) {
      direct->stroke(cr, state.ctm, hairline ? hairlineWidth() : state.lineWidth, state.stroke);
    }
    if (!preserve) {
      cairo_new_path(cr);
    }
    return;
  }
  setSourceColour(state.stroke);
  if (hairline) {
    // The save keeps the substitute width from outlasting this stroke. Cairo's path is not part of
    // its saved state, so a preserved path survives the restore.
    cairo_save(cr);
    cairo_set_line_width(cr, hairlineWidth());
  }
  if (preserve) {
    cairo_stroke_preserve(cr);
  } else {
    cairo_stroke(cr);
  }
  if (hairline) {
    cairo_restore(cr);
  }
}

// Hands opacity and blend mode to the direct writer before a fill or stroke. On false the caller
// skips the painting but still consumes the path.
bool GraphicsContext::Impl::directPaint(hxc::Colour const& colour, bool stroking) {
  double const opacity = unitComponent(colour.alpha()) * state.alpha;
  // Nothing painted at opacity 0 shows under PDF's blend modes; the compositing operators
  // (which could clear) mark the page.
  if (opacity == 0.0 && static_cast<int32_t>(state.blend) <= static_cast<int32_t>(BlendMode::luminosity)) {
    return false;
  }
  return direct->setTransparency(stroking, opacity, state.blend);
}

// Answers true, after marking the direct writer, when there is one; without one there is nothing
// to mark and the answer is false.
bool GraphicsContext::Impl::directNeedsCairo() {
  if (direct == nullptr) {
    return false;
  }
  direct->markNeedsCairo();
  return true;
}

int GraphicsContext::Impl::imageFilter() const {
  switch (state.interpolation) {
  case InterpolationQuality::none:
    return CAIRO_FILTER_NEAREST;
  case InterpolationQuality::low:
    return CAIRO_FILTER_FAST;
  case InterpolationQuality::medium:
    return CAIRO_FILTER_GOOD;
  case InterpolationQuality::high:
    return CAIRO_FILTER_BEST;
  case InterpolationQuality::standard:
    break;
  }
  // A PDF then asks viewers not to smooth images, as TeX's PDF writers do; a bitmap smooths.
  return pdfOutput ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD;
}

// ---- Lifecycle ----

GraphicsContext::GraphicsContext(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
GraphicsContext::~GraphicsContext() = default;

// ---- Graphics state ----

void GraphicsContext::saveGState() {
  _impl->saved.push_back(_impl->state);
  // The copied state may carry the flag of an enclosing layer. Left set, it would make
  // restoreGState take this plain save for a layer's and refuse to close it.
  _impl->saved.back().opensLayer = false;
  if (_impl->cr != nullptr) {
    cairo_save(_impl->cr);
  }
  if (_impl->direct != nullptr) {
    _impl->direct->save();
  }
}

void GraphicsContext::restoreGState() {
  // A soft mask set in the state that ends here ends with it.
  while (!_impl->saved.empty() && _impl->saved.back().mask) {
    _impl->closeMaskedGroup();
  }
  if (_impl->saved.empty() || _impl->saved.back().opensLayer) {
    return; // unbalanced, or the save of a layer, which only endTransparencyLayer closes
  }
  // Brings back the singular flag along with the ctm, so a collapsed transformation ends here.
  // Cairo's own restore returns its matrix, clip, line settings and operator, which is why
  // applyMatrix is not called; the three stacks must move together.
  _impl->state = _impl->saved.back();
  _impl->saved.pop_back();
  if (_impl->cr != nullptr) {
    cairo_restore(_impl->cr);
  }
  if (_impl->direct != nullptr) {
    _impl->direct->restore();
  }
}

int32_t GraphicsContext::gStateDepth() const { return int32_t(_impl->saved.size()); }

// ---- Transformation ----

void GraphicsContext::concatCTM(AffineTransform const& transform) {
  Impl& impl = *_impl;
  // The new transform acts on points before the existing ones. After translating by (10, 0),
  // scaling by 2 sends the point (1, 1) to (2, 2) and then to (12, 2).
  AffineTransform const combined = transform.concatenated(impl.state.ctm);
  impl.state.ctm = combined;
  // Cairo goes into a lasting error state when given a matrix it cannot invert, so such a matrix
  // is kept from it and the state is flagged instead. The flag stays through later transforms
  // until an earlier state is restored, while ctm() still reports the combined value.
  if (impl.state.singular || !combined.isInvertible() ||
      !combined.concatenated(impl.base).isInvertible()) {
    impl.state.singular = true;
    return;
  }
  if (impl.cr != nullptr) {
    impl.applyMatrix();
  }
}

void GraphicsContext::translateCTM(double tx, double ty) {
  concatCTM(AffineTransform::translation(tx, ty));
}

void GraphicsContext::scaleCTM(double sx, double sy) { concatCTM(AffineTransform::scale(sx, sy)); }

void GraphicsContext::rotateCTM(double radians) { concatCTM(AffineTransform::rotation(radians)); }

AffineTransform GraphicsContext::ctm() const { return _impl->state.ctm; }

// ---- Current path ----

void GraphicsContext::beginPath() {
  // Needs no more than a context, not canPaint, so the painting methods can use it to discard a
  // path they are unable to paint.
  if (_impl->cr != nullptr) {
    cairo_new_path(_impl->cr);
  }
}

void GraphicsContext::moveTo(double x, double y) {
  // Cairo transforms each point as it is added, so a later change of the ctm does not move points
  // already in the path.
  if (_impl->canPaint() && finite({x, y})) {
    cairo_move_to(_impl->cr, x, y);
  }
}

void GraphicsContext::lineTo(double x, double y) {
  // Without a current point cairo would treat a line as a move and start a subpath; here such a
  // line is ignored, and curveTo does the same.
  if (_impl->canPaint() && finite({x, y}) && cairo_has_current_point(_impl->cr)) {
    cairo_line_to(_impl->cr, x, y);
  }
}

void GraphicsContext::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (_impl->canPaint() && finite({c1x, c1y, c2x, c2y, x, y}) && cairo_has_current_point(_impl->cr)) {
    cairo_curve_to(_impl->cr, c1x, c1y, c2x, c2y, x, y);
  }
}

void GraphicsContext::closePath() {
  if (_impl->canPaint() && cairo_has_current_point(_impl->cr)) {
    cairo_close_path(_impl->cr);
  }
}

void GraphicsContext::addRect(hxc::Rect const& rect) {
  // Only non-finite values are turned away; zero and negative sizes reach cairo as given.
  if (_impl->canPaint() && finite({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height})) {
    cairo_rectangle(_impl->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  }
}

void GraphicsContext::addEllipseInRect(hxc::Rect const& rect) {
  Path ellipse;
  ellipse.addEllipseInRect(rect);
  addPath(ellipse);
}

void GraphicsContext::addPath(Path const& path) {
  for (Path::Element const& element : path.elements()) {
    // Moves and lines use the first point, curves all three with the end point last, and a close
    // none.
    auto const& p = element.points;
    switch (element.type) {
    case Path::ElementType::moveTo:
      moveTo(p[0].x, p[0].y);
      break;
    case Path::ElementType::lineTo:
      lineTo(p[0].x, p[0].y);
      break;
    case Path::ElementType::curveTo:
      curveTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
      break;
    case Path::ElementType::closeSubpath:
      closePath();
      break;
    }
  }
}

bool GraphicsContext::isPathEmpty() const {
  // Asks for a current point, not for segments, so a lone moveTo already counts as a path.
  return _impl->cr == nullptr || !cairo_has_current_point(_impl->cr);
}

// ---- Painting ----

void GraphicsContext::fillPath(FillRule rule) {
  Impl& impl = *_impl;
  // The path is consumed even when nothing can be painted, so it cannot leak into the next
  // drawing.
  if (!impl.canPaint()) {
    beginPath();
    return;
  }
  if (impl.direct != nullptr) {
    if (impl.directPaint(impl.state.fill, false)) {
      impl.direct->fill(impl.cr, rule, impl.state.fill);
    }
    // The direct writer is handed cairo's context with the path still on it, so the path is
    // cleared only afterwards; in the other branch cairo_fill clears it.
    cairo_new_path(impl.cr);
    return;
  }
  // Filling and clipping share cairo's one fill rule, so each sets its own just before use.
  cairo_set_fill_rule(impl.cr, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                         : CAIRO_FILL_RULE_WINDING);
  impl.setSourceColour(impl.state.fill);
  cairo_fill(impl.cr);
}

void GraphicsContext::strokePath() {
  if (!_impl->canPaint()) {
    beginPath();
    return;
  }
  _impl->stroke(false);
}

void GraphicsContext::fillRect(hxc::Rect const& rect) {
  // Discards any path under construction, unlike clipToRect, which puts it back.
  beginPath();
  addRect(rect);
  fillPath(FillRule::nonZero);
}

void GraphicsContext::strokeRect(hxc::Rect const& rect) {
  beginPath();
  addRect(rect);
  strokePath();
}

void GraphicsContext::clip(FillRule rule) {
  Impl& impl = *_impl;
  if (!impl.canPaint()) {
    beginPath();
    return;
  }
  cairo_set_fill_rule(impl.cr, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                         : CAIRO_FILL_RULE_WINDING);
  // Must come before cairo_clip, which empties the path. Cairo is clipped in both cases, so
  // clipBoundingBox answers from cairo even with a direct writer.
  if (impl.direct != nullptr) {
    impl.direct->clip(impl.cr, rule);
  }
  cairo_clip(impl.cr);
}

void GraphicsContext::clipToRect(hxc::Rect const& rect) {
  Impl& impl = *_impl;
  if (!impl.canPaint()) {
    return;
  }
  // The current path survives a rectangle clip.
  cairo_path_t* path = cairo_copy_path(impl.cr);
  cairo_new_path(impl.cr);
  addRect(rect);
  cairo_set_fill_rule(impl.cr, CAIRO_FILL_RULE_WINDING);
  if (impl.direct != nullptr) {
    impl.direct->clip(impl.cr, FillRule::nonZero);
  }
  cairo_clip(impl.cr);
  if (path->status == CAIRO_STATUS_SUCCESS) {
    cairo_append_path(impl.cr, path);
  }
  cairo_path_destroy(path);
}

hxc::Rect GraphicsContext::clipBoundingBox() const {
  if (!_impl->canPaint()) {
    return hxc::Rect();
  }
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  // The box is in user space, so under a rotation it can be larger than the clip itself.
  cairo_clip_extents(_impl->cr, &x1, &y1, &x2, &y2);
  return hxc::Rect(x1, y1, x2 - x1, y2 - y1);
}

// ---- State parameters ----

void GraphicsContext::setLineWidth(double width) {
  if (!std::isfinite(width)) {
    return;
  }
  // A width of -3 draws as 3, and a non-finite one leaves the old width in place. Zero is stored
  // as it is, and stroke replaces it with a hairline.
  width = std::fabs(width);
  _impl->state.lineWidth = width;
  if (_impl->cr != nullptr) {
    cairo_set_line_width(_impl->cr, width);
  }
}

void GraphicsContext::setLineJoin(LineJoin join) {
  if (_impl->cr == nullptr) {
    return;
  }
  // Join, cap, miter limit and dash are held by cairo alone, so they follow its save and restore
  // and have no copy in state.
  cairo_set_line_join(_impl->cr, join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                                 : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
}

void GraphicsContext::setLineCap(LineCap cap) {
  if (_impl->cr == nullptr) {
    return;
  }
  cairo_set_line_cap(_impl->cr, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                                : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::setMiterLimit(double limit) {
  if (_impl->cr != nullptr && std::isfinite(limit)) {
    cairo_set_miter_limit(_impl->cr, limit);
  }
}

void GraphicsContext::setLineDash(double phase, std::span<double const> lengths) {
  if (_impl->cr == nullptr) {
    return;
  }
  // Cairo reports an error for negative lengths or a pattern that is all zeros, so these are
  // caught first. Lengths 3 and 0 pass with a total of 3; 0 and 0 do not. An unusable or empty
  // pattern turns dashing off rather than keeping the earlier one.
  bool usable = !lengths.empty();
  double total = 0.0;
  for (double const length : lengths) {
    usable = usable && std::isfinite(length) && length >= 0.0;
    total += length;
  }
  usable = usable && total > 0.0 && std::isfinite(total);
  if (!usable) {
    cairo_set_dash(_impl->cr, nullptr, 0, 0.0);
    return;
  }
  std::vector<double> const copy(lengths.begin(), lengths.end());
  cairo_set_dash(_impl->cr, copy.data(), int(copy.size()), std::isfinite(phase) ? phase : 0.0);
}

// Resolved when set, so the state holds a concrete colour and later painting does not look it up
// again.
void GraphicsContext::setFillColour(hxc::Colour const& colour) { _impl->state.fill = colour.resolved(); }

void GraphicsContext::setStrokeColour(hxc::Colour const& colour) {
  _impl->state.stroke = colour.resolved();
}

void GraphicsContext::setAlpha(double alpha) {
  // NaN means opaque here, whereas unitComponent turns a NaN colour component into 0.
  _impl->state.alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::setBlendMode(BlendMode mode) {
  // Kept in state as well as in cairo, because directPaint and the getter read it from there.
  _impl->state.blend = mode;
  if (_impl->cr != nullptr) {
    cairo_set_operator(_impl->cr, operatorForBlendMode(mode));
  }
}

void GraphicsContext::setInterpolationQuality(InterpolationQuality quality) {
  _impl->state.interpolation = quality;
}

void GraphicsContext::setShouldAntialias(bool antialias) {
  if (_impl->cr != nullptr) {
    cairo_set_antialias(_impl->cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  }
}

double GraphicsContext::lineWidth() const { return _impl->state.lineWidth; }
double GraphicsContext::alpha() const { return _impl->state.alpha; }
BlendMode GraphicsContext::blendMode() const { return _impl->state.blend; }
hxc::Colour GraphicsContext::fillColour() const { return _impl->state.fill; }
hxc::Colour GraphicsContext::strokeColour() const { return _impl->state.stroke; }

// ---- Status ----

std::shared_ptr<hxc::BaseError<>> GraphicsContext::status() const {
  // Cairo keeps the first error of a context and ignores drawing after it, so one check at the end
  // of a drawing is enough to find it. The surface is asked only when the context reports none,
  // and null means success.
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (_impl->cr != nullptr) {
    status = cairo_status(_impl->cr);
  }
  if (status == CAIRO_STATUS_SUCCESS && _impl->surface != nullptr) {
    status = cairo_surface_status(_impl->surface);
  }
  if (status == CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  return hxc::makeError(hxc::String("GraphicsContext: cairo stopped drawing: ") +
                        hxc::String(cairo_status_to_string(status)));
}

} // namespace hxt::coregraphics
