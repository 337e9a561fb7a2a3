// hxt::coregraphics::GraphicsContext: soft masks. cairo masks by alpha only, so the mask's
// drawing is rendered over black into a bitmap in device space, whose luminosity becomes the
// alpha of the mask; what the state draws afterwards goes into a group that is composited through
// that alpha when the state is restored. A PDF page drawn directly gets PDF's own luminosity
// soft mask instead, set in a save of its own that ends with the state (each object drawn then
// is masked by itself, as pdftex's fadings are).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <cairo.h>

#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/PDFDirectDrawing.h"

namespace hxt::coregraphics {

namespace {

// Device pixels per unit of a PDF context's device space (points): 288 per inch, finer than a
// page is usually shown or printed at.
constexpr double kSoftMaskPDFScale = 4.0;
// The most pixels one mask may hold; a larger area is kept at a coarser scale.
constexpr double kSoftMaskMaximumPixels = 16.0e6;

// The luminosity of an opaque RGB24 pixel, as the alpha of an A8 pixel.
std::uint8_t softMaskLuminosity(std::uint32_t pixel) {
  double const red = double((pixel >> 16) & 0xFF);
  double const green = double((pixel >> 8) & 0xFF);
  double const blue = double(pixel & 0xFF);
  return static_cast<std::uint8_t>(std::lround(std::clamp(0.30 * red + 0.59 * green + 0.11 * blue, 0.0, 255.0)));
}

// The mask's drawing rendered over black within the device rectangle, as an alpha pattern that
// maps device space. Null when cairo fails.
cairo_pattern_t* softMaskPattern(cairo_pattern_t* drawing, cairo_matrix_t const& userToDevice,
                                 double x1, double y1, double x2, double y2, double scale) {
  double const width = std::max(x2 - x1, 0.0);
  double const height = std::max(y2 - y1, 0.0);
  if (width * height * scale * scale > kSoftMaskMaximumPixels) {
    scale = std::sqrt(kSoftMaskMaximumPixels / (width * height));
  }
  int const pixelWidth = std::max(1, int(std::ceil(width * scale)));
  int const pixelHeight = std::max(1, int(std::ceil(height * scale)));
  cairo_matrix_t toPixels;
  cairo_matrix_init_scale(&toPixels, scale, scale);
  cairo_matrix_translate(&toPixels, -x1, -y1);

  cairo_surface_t* colours = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelWidth, pixelHeight);
  cairo_t* painter = cairo_create(colours);
  cairo_set_source_rgb(painter, 0.0, 0.0, 0.0);
  cairo_paint(painter);
  if (width > 0.0 && height > 0.0) {
    cairo_matrix_t full;
    cairo_matrix_multiply(&full, &userToDevice, &toPixels);
    cairo_set_matrix(painter, &full);
    cairo_set_source(painter, drawing);
    cairo_paint(painter);
  }
  cairo_destroy(painter);
  cairo_surface_flush(colours);

  cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, pixelWidth, pixelHeight);
  if (cairo_surface_status(colours) == CAIRO_STATUS_SUCCESS && cairo_surface_status(alpha) == CAIRO_STATUS_SUCCESS) {
    unsigned char const* from = cairo_image_surface_get_data(colours);
    unsigned char* to = cairo_image_surface_get_data(alpha);
    int const fromStride = cairo_image_surface_get_stride(colours);
    int const toStride = cairo_image_surface_get_stride(alpha);
    for (int row = 0; row < pixelHeight; ++row) {
      auto const* fromRow = reinterpret_cast<std::uint32_t const*>(from + std::ptrdiff_t(row) * fromStride);
      unsigned char* toRow = to + std::ptrdiff_t(row) * toStride;
      for (int column = 0; column < pixelWidth; ++column) {
        toRow[column] = softMaskLuminosity(fromRow[column]);
      }
    }
    cairo_surface_mark_dirty(alpha);
  }
  cairo_surface_destroy(colours);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(alpha);
  cairo_surface_destroy(alpha);
  cairo_pattern_set_matrix(pattern, &toPixels);
  if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(pattern);
    return nullptr;
  }
  return pattern;
}

// Where the drawing, painted in device space, puts ink; nothing when cairo cannot tell (the
// drawing is not recorded, as it is for PDF output, but rendered).
std::optional<hxc::Rect> softMaskInkExtents(cairo_pattern_t* drawing, cairo_matrix_t const& userToDevice) {
  cairo_surface_t* surface = nullptr;
  if (cairo_pattern_get_surface(drawing, &surface) != CAIRO_STATUS_SUCCESS || surface == nullptr ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_RECORDING) {
    return std::nullopt;
  }
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  cairo_recording_surface_ink_extents(surface, &x, &y, &width, &height);
  // From the recording's space back to the user space of the pop, then to the device.
  cairo_matrix_t toDevice;
  cairo_pattern_get_matrix(drawing, &toDevice);
  if (cairo_matrix_invert(&toDevice) != CAIRO_STATUS_SUCCESS || !std::isfinite(width) || !std::isfinite(height)) {
    return std::nullopt;
  }
  cairo_matrix_multiply(&toDevice, &toDevice, &userToDevice);
  double minx = 0.0, miny = 0.0, maxx = 0.0, maxy = 0.0;
  for (int corner = 0; corner < 4; ++corner) {
    double cx = x + ((corner & 1) != 0 ? width : 0.0), cy = y + ((corner & 2) != 0 ? height : 0.0);
    cairo_matrix_transform_point(&toDevice, &cx, &cy);
    minx = corner == 0 ? cx : std::min(minx, cx);
    maxx = corner == 0 ? cx : std::max(maxx, cx);
    miny = corner == 0 ? cy : std::min(miny, cy);
    maxy = corner == 0 ? cy : std::max(maxy, cy);
  }
  return hxc::Rect(minx, miny, maxx - minx, maxy - miny);
}

} // namespace

void GraphicsContext::beginSoftMask() {
  Impl& impl = *_impl;
  if (impl.direct != nullptr) {
    impl.direct->beginSoftMask();
  }
  impl.saved.push_back(impl.state);
  impl.saved.back().opensLayer = true;
  impl.saved.back().opensMaskCapture = true;
  impl.state.alpha = 1.0;
  if (impl.cr != nullptr) {
    cairo_push_group(impl.cr);
  }
  setBlendMode(BlendMode::normal);
}

void GraphicsContext::endSoftMask() {
  Impl& impl = *_impl;
  auto const capture = std::find_if(impl.saved.rbegin(), impl.saved.rend(),
                                    [](Impl::State const& record) { return record.opensMaskCapture; });
  if (capture == impl.saved.rend()) {
    return;
  }
  // Saves and layers left open inside the mask's drawing close with it.
  while (!impl.saved.back().opensMaskCapture) {
    if (impl.saved.back().opensLayer) {
      endTransparencyLayer();
    } else {
      restoreGState();
    }
  }
  impl.state = impl.saved.back();
  impl.state.opensLayer = false;
  impl.state.opensMaskCapture = false;
  impl.saved.pop_back();
  if (impl.cr == nullptr) {
    return;
  }
  if (impl.direct != nullptr) {
    // The page's own soft mask, in a save of its own that closeMaskedGroup restores; cairo's
    // groups (over the surface that shows nothing) only keep the clip queries right.
    cairo_pattern_destroy(cairo_pop_group(impl.cr));
    impl.direct->endSoftMask();
    impl.saved.push_back(impl.state);
    impl.saved.back().mask = std::shared_ptr<_cairo_pattern>(cairo_pattern_create_rgba(0.0, 0.0, 0.0, 1.0),
                                                             cairo_pattern_destroy);
    cairo_push_group(impl.cr);
    return;
  }
  cairo_pattern_t* drawing = cairo_pop_group(impl.cr);
  cairo_matrix_t userToDevice;
  cairo_get_matrix(impl.cr, &userToDevice);
  cairo_save(impl.cr);
  cairo_identity_matrix(impl.cr);
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  cairo_clip_extents(impl.cr, &x1, &y1, &x2, &y2);
  cairo_restore(impl.cr);
  // Only where the mask's drawing put ink can the mask be other than transparent.
  if (std::optional<hxc::Rect> const ink = softMaskInkExtents(drawing, userToDevice)) {
    x1 = std::max(x1, ink->minx());
    y1 = std::max(y1, ink->miny());
    x2 = std::min(x2, ink->maxx());
    y2 = std::min(y2, ink->maxy());
  }
  cairo_pattern_t* mask = softMaskPattern(drawing, userToDevice, x1, y1, x2, y2,
                                          impl.pdfOutput ? kSoftMaskPDFScale : 1.0);
  cairo_pattern_destroy(drawing);
  if (mask == nullptr) {
    return;
  }
  // What follows is drawn into a group of its own, composited through the mask when the state
  // it belongs to is restored.
  impl.saved.push_back(impl.state);
  impl.saved.back().mask = std::shared_ptr<_cairo_pattern>(mask, cairo_pattern_destroy);
  cairo_push_group(impl.cr);
}

void GraphicsContext::Impl::closeMaskedGroup() {
  std::shared_ptr<_cairo_pattern> const mask = saved.back().mask;
  state = saved.back();
  state.mask.reset();
  saved.pop_back();
  if (direct != nullptr) {
    direct->restoreSoftMask();
  }
  if (cr == nullptr) {
    return;
  }
  cairo_pop_group_to_source(cr);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_mask(cr, mask.get());
  cairo_restore(cr);
}

} // namespace hxt::coregraphics
