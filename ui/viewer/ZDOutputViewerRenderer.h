// ZDOutputViewerRenderer: makes the pixels of one output page view. A page is shown either
// drawn directly in the view's drawing pass (pages that draw quickly, and always when the owner
// forces foreground drawing, as printing does), or from a bitmap rendered on the shared render
// pool (ZDOutputViewerRenderPool) and cached, drawn stretched into the view until a newer one
// arrives. While the first bitmap of a page number has not come after 100 ms, three loading dots
// are drawn instead. A page that renders in under 0.05 s is drawn directly from then on.
//
// Pages in view come first and are never left blank: a job whose page left the view (the view
// was hidden, or given another page) before a worker took it is dropped unrun, so that the pool
// is never busy with pages scrolled past while the ones in view wait; and a page shown for the
// first time gets a small picture of the whole page first (at most kPreviewSide pixels a side),
// drawn stretched over the view until the full bitmap follows in the same job.
//
// Bitmaps are bounded: when the view's whole image would need more than kPixelBudget device
// pixels (a page at high zoom), only the part of the view that shows on the screen, with a
// margin, is rendered (the render request's region); meanwhile the older image stays, stretched over the
// part of the view it was made for. A render that fails (no bitmap) keeps the old image, is
// logged, and never counts as fast.
//
// The renderer talks to its page view only through ZDOutputViewerRendererDelegate, and to
// queues and the clock only through ZDOutputViewerRendererQueues, so tests drive it on a manual
// clock. Threads: every method on the main thread; only the job body runs on the pool.
#pragma once

#include <QImage>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/core/Geometry.h"

namespace zd {
class DisplayablePage;
}
class QPainter;

// The image wanted: the whole view's size in device pixels (fractions kept), the backing scale
// it was computed with, the page revision, and the part to render, in whole device pixels of
// the whole image, top-down (origin at the top-left). An empty region means the whole image.
struct ZDOutputViewerRendererSpec {
  hxc::Size pixelSize;
  double scale = 0;
  uint64_t pageRevision = 0;
  hxc::Rect region;

  bool operator==(ZDOutputViewerRendererSpec const& other) const {
    return pixelSize.width == other.pixelSize.width && pixelSize.height == other.pixelSize.height &&
           scale == other.scale && pageRevision == other.pageRevision && region == other.region;
  }
  [[nodiscard]] bool isPartial() const { return region.size.width > 0 && region.size.height > 0; }
  // The region rendered: the given one, or the whole image in whole pixels.
  [[nodiscard]] hxc::Rect renderedRegion() const;
};

struct ZDOutputViewerRendererResult {
  ZDOutputViewerRendererSpec _spec;
  QImage _imageRef; // null when the render failed
  double _renderTime = 0;
  bool _preview = false; // the small picture that comes first
};

struct BackgroundRenderJob {
  std::shared_ptr<zd::DisplayablePage> page;
  ZDOutputViewerRendererSpec spec;
  // The job's number, and the renderer's number of the job it still wants (0 for none): a job
  // no longer wanted when a worker takes it is dropped.
  uint64_t serial = 0;
  std::shared_ptr<std::atomic<uint64_t>> wanted;
  // The size of the small picture to render first; zero for none.
  hxc::Size previewPixelSize;

  [[nodiscard]] bool stillWanted() const { return !wanted || wanted->load() == serial; }
};

class ZDOutputViewerRendererDelegate {
public:
  virtual ~ZDOutputViewerRendererDelegate() = default;
  // pixelSize and scale (and the region, for large images) filled in; the revision is ignored.
  [[nodiscard]] virtual ZDOutputViewerRendererSpec currentRequiredImageSpec() = 0;
  virtual void forceRedraw() = 0;
};

// Where the renderer's work runs and what time it is.
class ZDOutputViewerRendererQueues {
public:
  virtual ~ZDOutputViewerRendererQueues() = default;
  virtual void onMain(std::function<void()> block) = 0;
  virtual void afterOnMain(std::chrono::milliseconds delay, std::function<void()> block) = 0;
  virtual void render(uint64_t docId, uint64_t pageNumber, std::function<void()> job) = 0;
  // Seconds on a monotonic clock.
  [[nodiscard]] virtual double now() = 0;
  // The main queue, the shared render pool and the steady clock.
  [[nodiscard]] static std::shared_ptr<ZDOutputViewerRendererQueues> const& standard();
};

// Renders the region (whole pixels, top-down) of the page's image of the given full pixel size,
// on white, without alpha. A null image when no bitmap can be made.
[[nodiscard]] QImage ZDRenderPageImageRegion(zd::DisplayablePage& page, hxc::Size const& fullPixelSize,
                                             hxc::Rect const& region);

// As ZDRenderPageImageRegion, for drawing at once on the main thread: the image borrows the
// pixels of a surface kept for the next call, and is valid until then.
[[nodiscard]] QImage ZDRenderPageImageRegionInPlace(zd::DisplayablePage& page, hxc::Size const& fullPixelSize,
                                                    hxc::Rect const& region);

class ZDOutputViewerRenderer : public std::enable_shared_from_this<ZDOutputViewerRenderer> {
public:
  // Above this many device pixels for the whole view, only the visible part renders.
  static constexpr double kPixelBudget = 4096.0 * 4096.0;
  static constexpr double kFastRenderSeconds = 0.05;
  // The longer side of the small picture a page's first bitmap starts with.
  static constexpr double kPreviewSide = 320;

  ZDOutputViewerRenderer(ZDOutputViewerRendererDelegate* delegate, uint64_t docId, bool forceAllDrawingInForeground,
                         std::shared_ptr<ZDOutputViewerRendererQueues> queues = ZDOutputViewerRendererQueues::standard());
  ZDOutputViewerRenderer(ZDOutputViewerRenderer const&) = delete;
  ZDOutputViewerRenderer& operator=(ZDOutputViewerRenderer const&) = delete;

  // The owner's destruction: no delegate calls after this, and the loading animation's ticks
  // stop, so that a renderer left showing "loading" does not keep itself alive by its timer.
  void detachDelegate() {
    _delegate = nullptr;
    _detached = true;
    cancelPendingRender();
  }
  // The view left the screen: a job not yet taken by a worker is dropped, and the next update
  // asks again.
  void cancelPendingRender();

  [[nodiscard]] std::shared_ptr<zd::DisplayablePage> const& page() const { return _page; }
  // A null page empties the renderer: nothing is drawn but white and no job starts.
  void setPage(std::shared_ptr<zd::DisplayablePage> page);
  void updatePageImageIfNecessary();

  void dispatchUpdate(ZDOutputViewerRendererSpec spec);
  void dispatchJob(BackgroundRenderJob job);
  void handleResult(ZDOutputViewerRendererResult result, BackgroundRenderJob const& job);

  void setShowingLoading(bool showing);
  void tickCallback();

  // Draws into the delegate's drawing pass; bounds and the part to redraw (dirty) in the view's
  // points, y upwards, with the painter already flipped to the view's coordinates.
  void rendererDrawBounds(hxc::Rect const& bounds, hxc::Rect const& dirty, QPainter& painter, bool showingSeparator,
                          double scale);

  // State, for the page view and tests.
  [[nodiscard]] bool synchronousRender() const { return _synchronousRender; }
  [[nodiscard]] bool updateInFlight() const { return _updateInFlight; }
  [[nodiscard]] bool currentlyShowingLoading() const { return _currentlyShowingLoading; }
  [[nodiscard]] bool someResultHasBeenDisplayed() const { return _someResultHasBeenDisplayed; }
  [[nodiscard]] double loadingTimer() const { return _loadingTimer; }
  [[nodiscard]] uint64_t currentPageRevision() const { return _currentPageRevision; }
  [[nodiscard]] ZDOutputViewerRendererResult const& lastDeliveredResult() const { return _lastDeliveredResult; }
  [[nodiscard]] ZDOutputViewerRendererSpec const& lastSizeServed() const { return _lastSizeServed; }
  [[nodiscard]] uint64_t jobsDispatched() const { return _jobsDispatched; }
  // The run of the job body, on the render worker (public for the pool's closure).
  [[nodiscard]] ZDOutputViewerRendererResult createResultForSpec(BackgroundRenderJob const& job);

private:
  void _drawLoading(hxc::Rect const& bounds, QPainter& painter) const;
  void _drawDirect(hxc::Rect const& bounds, hxc::Rect const& dirty, QPainter& painter, double scale);

  ZDOutputViewerRendererDelegate* _delegate;
  std::shared_ptr<ZDOutputViewerRendererQueues> _queues;
  bool _updateInFlight = false;
  bool _someResultHasBeenDisplayed = false;
  bool _currentlyShowingLoading = false;
  bool _synchronousRender = false;
  bool _awaitingTick = false;
  bool _detached = false;
  bool _forceAllDrawingInForeground;
  double _loadingTimer = 0;
  std::shared_ptr<zd::DisplayablePage> _page;
  uint64_t _docId;
  uint64_t _currentPageRevision = 0;
  ZDOutputViewerRendererResult _lastDeliveredResult;
  ZDOutputViewerRendererSpec _lastSizeServed;
  uint64_t _jobsDispatched = 0;
  uint64_t _inFlightSerial = 0; // the job whose results are awaited
  std::shared_ptr<std::atomic<uint64_t>> _wanted = std::make_shared<std::atomic<uint64_t>>(0);
};
