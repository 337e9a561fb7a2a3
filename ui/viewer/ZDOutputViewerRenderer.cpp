#include "ui/viewer/ZDOutputViewerRenderer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "common/core/Streams.h"
#include "common/platform/Dispatch.h"
#include "core/display/Displayable.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/coregraphics/BitmapContext.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/viewer/ZDOutputViewerRenderPool.h"

namespace {

class ZDRendererStandardQueues final : public ZDOutputViewerRendererQueues {
public:
  void onMain(std::function<void()> block) override { hxc::DispatchQueue::main()->async(std::move(block)); }
  void afterOnMain(std::chrono::milliseconds delay, std::function<void()> block) override {
    hxc::DispatchQueue::main()->after(delay, std::move(block));
  }
  void render(uint64_t docId, uint64_t pageNumber, std::function<void()> job) override {
    ZDOutputViewerRenderPool::shared().submit({docId, pageNumber}, std::move(job));
  }
  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
};

// A rectangle in whole pixels within (0, 0, width, height).
hxc::Rect ZDRendererClipToImage(hxc::Rect const& rect, double width, double height) {
  double const x0 = std::clamp(std::floor(rect.origin.x), 0.0, width);
  double const y0 = std::clamp(std::floor(rect.origin.y), 0.0, height);
  double const x1 = std::clamp(std::ceil(rect.origin.x + rect.size.width), 0.0, width);
  double const y1 = std::clamp(std::ceil(rect.origin.y + rect.size.height), 0.0, height);
  return hxc::Rect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
}

bool ZDRendererRegionContains(hxc::Rect const& outer, hxc::Rect const& inner) {
  return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
         inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
         inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

// Draws the image into a rectangle of the flipped painter (view coordinates, y upwards).
void ZDRendererDrawImage(QPainter& painter, QImage const& image, hxc::Rect const& rect) {
  painter.save();
  painter.translate(rect.origin.x, rect.origin.y + rect.size.height);
  painter.scale(1, -1);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(0, 0, rect.size.width, rect.size.height), image);
  painter.restore();
}

} // namespace

std::shared_ptr<ZDOutputViewerRendererQueues> const& ZDOutputViewerRendererQueues::standard() {
  static std::shared_ptr<ZDOutputViewerRendererQueues> const queues = std::make_shared<ZDRendererStandardQueues>();
  return queues;
}

hxc::Rect ZDOutputViewerRendererSpec::renderedRegion() const {
  if (isPartial()) {
    return region;
  }
  return hxc::Rect(0, 0, std::floor(pixelSize.width), std::floor(pixelSize.height));
}

namespace {

// Draws the region of the page's whole image (fullPixelSize) on white into the context's
// width by height pixels whose bottom edge is `bottom` (y upwards).
void zdDrawPageRegion(zd::DisplayablePage& page, hxt::coregraphics::BitmapContext& context, double bottom,
                      double width, double height, hxc::Size const& fullPixelSize, hxc::Rect const& region) {
  context.saveGState();
  context.clipToRect(hxc::Rect(0, bottom, width, height));
  context.setFillColour(hxc::Colour(1.0));
  context.fillRect(hxc::Rect(0, bottom, width, height));
  hxc::Rect const whole(-region.origin.x, bottom - (fullPixelSize.height - region.origin.y - region.size.height),
                        fullPixelSize.width, fullPixelSize.height);
  page.drawInContext(context, whole);
  context.restoreGState();
}

} // namespace

QImage ZDRenderPageImageRegion(zd::DisplayablePage& page, hxc::Size const& fullPixelSize, hxc::Rect const& region) {
  double const width = std::floor(region.size.width);
  double const height = std::floor(region.size.height);
  if (!(width >= 1 && height >= 1)) {
    return {};
  }
  auto [bitmap, error] = hxt::coregraphics::BitmapContext::create(hxc::Size(width, height), 1.0);
  if (error || !bitmap) {
    return {};
  }
  zdDrawPageRegion(page, *bitmap, 0, width, height, fullPixelSize, region);
  // The bitmap was filled white: every pixel is opaque, and its words are RGB32's already.
  QImage image = zdui::appkit::opaqueImageFromBitmap(*bitmap);
  image.setDevicePixelRatio(1.0);
  return image;
}

QImage ZDRenderPageImageRegionInPlace(zd::DisplayablePage& page, hxc::Size const& fullPixelSize,
                                      hxc::Rect const& region) {
  double const width = std::floor(region.size.width);
  double const height = std::floor(region.size.height);
  if (!(width >= 1 && height >= 1)) {
    return {};
  }
  // One surface for the main thread's paints, grown to the largest part asked for: a page drawn
  // afresh on every live update would otherwise take a new buffer each time, whose first touch
  // of every memory page costs more than drawing the page.
  static std::unique_ptr<hxt::coregraphics::BitmapContext> surface;
  if (!surface || surface->pixelWidth() < width || surface->pixelHeight() < height) {
    double const surfaceWidth = surface ? std::max<double>(width, surface->pixelWidth()) : width;
    double const surfaceHeight = surface ? std::max<double>(height, surface->pixelHeight()) : height;
    surface.reset();
    auto [bitmap, error] = hxt::coregraphics::BitmapContext::create(hxc::Size(surfaceWidth, surfaceHeight), 1.0);
    if (error || !bitmap) {
      return {};
    }
    surface = std::move(bitmap);
  }
  // The part is drawn into the surface's top-left corner (y upwards: its top rows).
  zdDrawPageRegion(page, *surface, surface->pixelHeight() - height, width, height, fullPixelSize, region);
  size_t bytesPerRow = 0;
  uint8_t const* pixels = surface->pixelsInPlace(bytesPerRow);
  // Filled white first, so every pixel is opaque; the image only borrows the surface's pixels.
  QImage image(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(bytesPerRow),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1.0);
  return image;
}

ZDOutputViewerRenderer::ZDOutputViewerRenderer(ZDOutputViewerRendererDelegate* delegate, uint64_t docId,
                                               bool forceAllDrawingInForeground,
                                               std::shared_ptr<ZDOutputViewerRendererQueues> queues)
    : _delegate(delegate), _queues(std::move(queues)), _forceAllDrawingInForeground(forceAllDrawingInForeground),
      _docId(docId) {}

void ZDOutputViewerRenderer::cancelPendingRender() {
  _wanted->store(0);
  _inFlightSerial = 0;
  _updateInFlight = false;
}

void ZDOutputViewerRenderer::setPage(std::shared_ptr<zd::DisplayablePage> page) {
  // A page drawn directly that draws as the one shown (a live update that left it alone): the
  // pixels on the screen stand, and nothing is drawn again.
  if (_synchronousRender && _page && page && page->pageNumber() == _page->pageNumber() && page->drawsAs(*_page)) {
    _page = std::move(page);
    return;
  }
  if (_page && page && page->pageNumber() != _page->pageNumber()) {
    _someResultHasBeenDisplayed = false;
  }
  _page = std::move(page);
  _currentPageRevision += 1;
  cancelPendingRender();
  if (_forceAllDrawingInForeground) {
    _synchronousRender = true;
    setShowingLoading(false);
  } else if (_page && _page->pageDrawCanRunSlowly()) {
    _synchronousRender = false;
    _lastDeliveredResult = {};
  } else {
    // Pages that draw quickly, and no page at all (which draws white), need no bitmap.
    _synchronousRender = _page != nullptr;
    _lastDeliveredResult = {};
    setShowingLoading(false);
  }
  if (_delegate != nullptr) {
    _delegate->forceRedraw();
  }
}

void ZDOutputViewerRenderer::updatePageImageIfNecessary() {
  if (_synchronousRender) {
    if (_delegate != nullptr) {
      _delegate->forceRedraw();
    }
    return;
  }
  if (!_page) {
    return;
  }
  ZDOutputViewerRendererSpec spec = _delegate != nullptr ? _delegate->currentRequiredImageSpec() : ZDOutputViewerRendererSpec{};
  spec.pageRevision = _currentPageRevision;
  double const fullWidth = std::floor(spec.pixelSize.width);
  double const fullHeight = std::floor(spec.pixelSize.height);
  if (fullWidth * fullHeight <= kPixelBudget) {
    spec.region = hxc::Rect();
  } else {
    // Only the visible part, with a margin of half its size around it while the budget allows.
    hxc::Rect const visible = ZDRendererClipToImage(spec.region, fullWidth, fullHeight);
    if (visible.size.width <= 0 || visible.size.height <= 0) {
      return; // nothing of the page shows
    }
    ZDOutputViewerRendererSpec const& served = _lastSizeServed;
    if (served.pixelSize.width == spec.pixelSize.width && served.pixelSize.height == spec.pixelSize.height &&
        served.scale == spec.scale && served.pageRevision == spec.pageRevision && served.isPartial() &&
        ZDRendererRegionContains(served.region, visible)) {
      return; // the cached part still covers what shows
    }
    hxc::Rect grown(visible.origin.x - visible.size.width / 2, visible.origin.y - visible.size.height / 2,
                    visible.size.width * 2, visible.size.height * 2);
    grown = ZDRendererClipToImage(grown, fullWidth, fullHeight);
    spec.region = grown.size.width * grown.size.height <= kPixelBudget ? grown : visible;
  }
  dispatchUpdate(spec);
}

void ZDOutputViewerRenderer::dispatchUpdate(ZDOutputViewerRendererSpec spec) {
  if (_updateInFlight) {
    return;
  }
  if (spec == _lastSizeServed) {
    return;
  }
  _updateInFlight = true;
  if (!_someResultHasBeenDisplayed) {
    auto self = shared_from_this();
    _queues->afterOnMain(std::chrono::milliseconds(100), [self] {
      if (!self->_someResultHasBeenDisplayed && !self->_detached) {
        self->setShowingLoading(true);
        if (self->_delegate != nullptr) {
          self->_delegate->forceRedraw();
        }
      }
    });
  }
  BackgroundRenderJob job;
  job.page = _page;
  job.spec = spec;
  if (!_someResultHasBeenDisplayed) {
    // Nothing of this page shows yet: a small picture of the whole page first.
    double const side = std::max(spec.pixelSize.width, spec.pixelSize.height);
    if (side > 2 * kPreviewSide) {
      double const factor = kPreviewSide / side;
      job.previewPixelSize = hxc::Size(std::floor(spec.pixelSize.width * factor), std::floor(spec.pixelSize.height * factor));
    }
  }
  dispatchJob(std::move(job));
}

void ZDOutputViewerRenderer::dispatchJob(BackgroundRenderJob job) {
  if (job.spec.pixelSize.width < 1 || job.spec.pixelSize.height < 1) {
    _updateInFlight = false;
    return;
  }
  _jobsDispatched += 1;
  job.serial = _jobsDispatched;
  job.wanted = _wanted;
  _wanted->store(job.serial);
  _inFlightSerial = job.serial;
  auto self = shared_from_this();
  uint64_t const pageNumber = job.page ? job.page->pageNumber() : 0;
  _queues->render(_docId, pageNumber, [self, job = std::move(job)] {
    if (!job.stillWanted()) {
      return; // the page left the view before its turn
    }
    if (job.previewPixelSize.width >= 1 && job.previewPixelSize.height >= 1 && job.page) {
      ZDOutputViewerRendererResult preview;
      preview._spec = job.spec;
      preview._preview = true;
      preview._imageRef = ZDRenderPageImageRegion(*job.page, job.previewPixelSize,
                                                  hxc::Rect(hxc::Point(), job.previewPixelSize));
      self->_queues->onMain([self, preview = std::move(preview), job] { self->handleResult(preview, job); });
      if (!job.stillWanted()) {
        return;
      }
    }
    ZDOutputViewerRendererResult result = self->createResultForSpec(job);
    self->_queues->onMain([self, result = std::move(result), job] { self->handleResult(result, job); });
  });
}

ZDOutputViewerRendererResult ZDOutputViewerRenderer::createResultForSpec(BackgroundRenderJob const& job) {
  ZDOutputViewerRendererResult result;
  result._spec = job.spec;
  if (!job.page) {
    return result;
  }
  hxc::Rect const region = job.spec.renderedRegion();
  double const start = _queues->now();
  result._imageRef = ZDRenderPageImageRegion(*job.page, job.spec.pixelSize, region);
  result._renderTime = _queues->now() - start;
  if (result._imageRef.isNull()) {
    hxc::cerr << "createResultForSpec: Context was nil when creating image of size " << region.size.width << " x "
              << region.size.height << "\n";
  }
  return result;
}

void ZDOutputViewerRenderer::handleResult(ZDOutputViewerRendererResult result, BackgroundRenderJob const& job) {
  if (job.page != _page || job.serial != _inFlightSerial) {
    return; // another page, or a job given up
  }
  if (result._preview) {
    // Shown until the full bitmap comes, unless a bitmap of the page shows already.
    if (!result._imageRef.isNull() && (_lastDeliveredResult._imageRef.isNull() || _lastDeliveredResult._preview)) {
      _someResultHasBeenDisplayed = true;
      _lastDeliveredResult = std::move(result);
      setShowingLoading(false);
      if (_delegate != nullptr) {
        _delegate->forceRedraw();
      }
    }
    return;
  }
  _someResultHasBeenDisplayed = true;
  setShowingLoading(false);
  _lastSizeServed = job.spec;
  _updateInFlight = false;
  _inFlightSerial = 0;
  if (result._imageRef.isNull()) {
    // A failed render keeps whatever image there was and never moves the page to direct
    // drawing: the same size and scale is not asked for again until the view changes.
  } else if (result._renderTime < kFastRenderSeconds && !job.spec.isPartial()) {
    _synchronousRender = true;
    _lastDeliveredResult = {};
  } else {
    _lastDeliveredResult = std::move(result);
  }
  if (_delegate != nullptr) {
    _delegate->forceRedraw();
  }
  updatePageImageIfNecessary();
}

void ZDOutputViewerRenderer::setShowingLoading(bool showing) {
  _currentlyShowingLoading = showing;
  if (!_awaitingTick) {
    tickCallback();
  }
}

void ZDOutputViewerRenderer::tickCallback() {
  _awaitingTick = false;
  if (_detached) {
    return;
  }
  _loadingTimer += 0.003;
  while (_loadingTimer > 1) {
    _loadingTimer -= 1;
  }
  if (_currentlyShowingLoading) {
    _awaitingTick = true;
    auto self = shared_from_this();
    _queues->afterOnMain(std::chrono::milliseconds(10), [self] { self->tickCallback(); });
  }
  if (_delegate != nullptr) {
    _delegate->forceRedraw();
  }
}

void ZDOutputViewerRenderer::_drawDirect(hxc::Rect const& bounds, hxc::Rect const& dirty, QPainter& painter,
                                         double scale) {
  // Only the part being painted is rendered.
  hxc::Size const full(bounds.size.width * scale, bounds.size.height * scale);
  // To top-down pixels of the whole image.
  hxc::Rect pixels(dirty.origin.x * scale, (bounds.size.height - dirty.origin.y - dirty.size.height) * scale,
                   dirty.size.width * scale, dirty.size.height * scale);
  pixels = ZDRendererClipToImage(pixels, std::ceil(full.width), std::ceil(full.height));
  if (pixels.size.width < 1 || pixels.size.height < 1 || !_page) {
    return;
  }
  QImage const image = ZDRenderPageImageRegionInPlace(*_page, full, pixels);
  if (image.isNull()) {
    return;
  }
  hxc::Rect const target(pixels.origin.x / scale, bounds.size.height - (pixels.origin.y + pixels.size.height) / scale,
                         pixels.size.width / scale, pixels.size.height / scale);
  ZDRendererDrawImage(painter, image, target);
}

void ZDOutputViewerRenderer::rendererDrawBounds(hxc::Rect const& bounds, hxc::Rect const& dirty, QPainter& painter,
                                                bool showingSeparator, double scale) {
  double const s = scale > 0 ? scale : 1.0;
  if (_synchronousRender) {
    _drawDirect(bounds, dirty, painter, s);
    if (showingSeparator) {
      painter.fillRect(QRectF(0, bounds.size.height - 1 / s, bounds.size.width, 1 / s),
                       zd::ui::AppAppearance::defaultAppearance().borderColour()->platformColour());
    }
    return;
  }
  if (_currentlyShowingLoading) {
    // The page stays a white sheet under the dots, so that a page still loading never looks
    // like a hole in the document.
    painter.fillRect(QRectF(0, 0, bounds.size.width, bounds.size.height), Qt::white);
    _drawLoading(bounds, painter);
    return;
  }
  if (!_lastDeliveredResult._imageRef.isNull()) {
    ZDOutputViewerRendererSpec const& spec = _lastDeliveredResult._spec;
    if (!spec.isPartial()) {
      ZDRendererDrawImage(painter, _lastDeliveredResult._imageRef, bounds);
      return;
    }
    // A part of the page: white around it, the part stretched over where it belongs now.
    painter.fillRect(QRectF(0, 0, bounds.size.width, bounds.size.height), Qt::white);
    double const fx = bounds.size.width / spec.pixelSize.width;
    double const fy = bounds.size.height / spec.pixelSize.height;
    hxc::Rect const target(spec.region.origin.x * fx,
                           bounds.size.height - (spec.region.origin.y + spec.region.size.height) * fy,
                           spec.region.size.width * fx, spec.region.size.height * fy);
    ZDRendererDrawImage(painter, _lastDeliveredResult._imageRef, target);
    return;
  }
  painter.fillRect(QRectF(0, 0, bounds.size.width, bounds.size.height), Qt::white);
}

void ZDOutputViewerRenderer::_drawLoading(hxc::Rect const& bounds, QPainter& painter) const {
  double const w = bounds.size.width;
  double const h = bounds.size.height;
  double const m = std::min(w, h);
  double const left = (w - m) / 2;
  double const midY = (h - m) / 2 + m / 2;
  double const r = m / 14;
  double t = 3 * _loadingTimer;
  int k = 0;
  while (t >= 1 && k < 1000) {
    t -= 1;
    k += 1;
  }
  double const u = 0.8 - 0.3 * (1 - 2 * std::abs(t - 0.5));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  for (int j = 0; j < 3; ++j) {
    double const grey = j == k ? u : 0.8;
    painter.setBrush(QColor::fromRgbF(float(grey), float(grey), float(grey), 1.0f));
    painter.drawEllipse(QRectF(left + 2 * r + 4 * r * j, midY - r, 2 * r, 2 * r));
  }
  painter.restore();
}
