// The page renderer on a manual clock: blank, loading dots after 100 ms, the bitmap; new
// versions of a page; late results; fast pages drawn directly; the pixel budget; failures; pages
// in view first, with a small picture at once.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/display/DisplayableNodeDocument.h"
#include "tests/ui/viewer/ViewerTestSupport.h"
#include "tex/nodes/PageNode.h"
#include "ui/viewer/ZDOutputViewerRenderPool.h"
#include "ui/viewer/ZDOutputViewerRenderer.h"

using zdui::viewertest::FakePage;
using zdui::viewertest::ManualQueues;

namespace {

class RendererTestDelegate final : public ZDOutputViewerRendererDelegate {
public:
  ZDOutputViewerRendererSpec currentRequiredImageSpec() override { return spec; }
  void forceRedraw() override { redraws += 1; }
  ZDOutputViewerRendererSpec spec{hxc::Size(200, 260), 1.0, 0, hxc::Rect()};
  int redraws = 0;
};

struct RendererRig {
  RendererRig() {
    queues = std::make_shared<ManualQueues>();
    renderer = std::make_shared<ZDOutputViewerRenderer>(&delegate, 7, false, queues);
  }
  ~RendererRig() {
    renderer->detachDelegate();
    queues->dropTimers();
  }
  std::shared_ptr<FakePage> page(uint64_t number, double seconds = 0.2) {
    auto made = std::make_shared<FakePage>(number, hxc::Size(612, 792));
    made->clock = queues.get();
    made->drawSeconds = seconds;
    return made;
  }
  // Runs the job waiting and hands its result back on the main queue.
  void finishJobs() {
    queues->runJobs();
    queues->runMain();
  }
  // What the view would show now: 'w' white, 'd' dots, 'i' the cached image, 's' drawn directly.
  char shown() const {
    if (renderer->synchronousRender()) {
      return 's';
    }
    if (renderer->currentlyShowingLoading()) {
      return 'd';
    }
    return renderer->lastDeliveredResult()._imageRef.isNull() ? 'w' : 'i';
  }
  RendererTestDelegate delegate;
  std::shared_ptr<ManualQueues> queues;
  std::shared_ptr<ZDOutputViewerRenderer> renderer;
};

} // namespace

TEST(ViewerRenderer, BlankThenDotsAtHundredMillisecondsThenTheBitmap) {
  RendererRig rig;
  rig.renderer->setPage(rig.page(1));
  rig.renderer->updatePageImageIfNecessary();
  EXPECT_EQ(rig.shown(), 'w');
  rig.queues->advance(0.099);
  EXPECT_EQ(rig.shown(), 'w');
  rig.queues->advance(0.002);
  EXPECT_EQ(rig.shown(), 'd');
  {
    // A white sheet with three grey dots across its middle.
    QImage canvas(140, 140, QImage::Format_RGB32);
    canvas.fill(Qt::red);
    QPainter painter(&canvas);
    painter.translate(0, 140);
    painter.scale(1, -1);
    rig.renderer->rendererDrawBounds(hxc::Rect(0, 0, 140, 140), hxc::Rect(0, 0, 140, 140), painter, false, 1.0);
    painter.end();
    EXPECT_EQ(QColor(canvas.pixel(5, 5)), QColor(Qt::white));
    for (int x : {30, 70, 110}) {
      EXPECT_LT(qGray(canvas.pixel(x, 70)), 230) << "a dot at " << x;
    }
  }
  double const phase = rig.renderer->loadingTimer();
  rig.queues->advance(0.05);
  EXPECT_GT(rig.renderer->loadingTimer(), phase) << "the dots move";
  rig.finishJobs();
  EXPECT_EQ(rig.shown(), 'i');
  QImage const& image = rig.renderer->lastDeliveredResult()._imageRef;
  EXPECT_EQ(image.width(), 200);
  EXPECT_EQ(image.height(), 260);
  EXPECT_FALSE(image.hasAlphaChannel());
  // The bar across the page's top is drawn at the image's top.
  EXPECT_EQ(QColor(image.pixel(100, 10)).blue() > 150, true);
  EXPECT_EQ(QColor(image.pixel(100, 250)), QColor(Qt::white));
}

TEST(ViewerRenderer, NewVersionsOfAPageAndLateResults) {
  RendererRig rig;
  auto first = rig.page(3);
  rig.renderer->setPage(first);
  rig.renderer->updatePageImageIfNecessary();
  rig.finishJobs();
  ASSERT_EQ(rig.shown(), 'i');

  // A new version of page 3: white at once, and no dots however long it takes.
  rig.renderer->setPage(rig.page(3));
  rig.renderer->updatePageImageIfNecessary();
  EXPECT_EQ(rig.shown(), 'w');
  rig.queues->advance(0.5);
  EXPECT_EQ(rig.shown(), 'w');

  // Another page number before that result: the late result is dropped, the dots come.
  auto other = rig.page(4);
  rig.renderer->setPage(other);
  rig.renderer->updatePageImageIfNecessary();
  rig.queues->runJobs(); // both the job for the old version and the new one
  rig.queues->advance(0.101);
  EXPECT_EQ(rig.shown(), 'd') << "a dropped result stops no loading animation";
  rig.queues->runMain();
  EXPECT_EQ(rig.shown(), 'i');
  EXPECT_EQ(rig.renderer->page(), other);
}

TEST(ViewerRenderer, OneJobPerSpecAndAResizeWhileInFlight) {
  RendererRig rig;
  rig.renderer->setPage(rig.page(1));
  rig.renderer->updatePageImageIfNecessary();
  rig.renderer->updatePageImageIfNecessary();
  EXPECT_EQ(rig.renderer->jobsDispatched(), 1u);
  rig.delegate.spec.pixelSize = hxc::Size(400, 520);
  rig.renderer->updatePageImageIfNecessary();
  EXPECT_EQ(rig.renderer->jobsDispatched(), 1u) << "nothing more while one is in flight";
  rig.finishJobs(); // the result asks again: the new size goes out
  EXPECT_EQ(rig.renderer->jobsDispatched(), 2u);
  rig.finishJobs();
  EXPECT_EQ(rig.renderer->lastDeliveredResult()._imageRef.width(), 400);
  rig.renderer->updatePageImageIfNecessary();
  EXPECT_EQ(rig.renderer->jobsDispatched(), 2u) << "an image is never made twice";
}

TEST(ViewerRenderer, FastPagesAreDrawnDirectlyAndZeroSizesStartNothing) {
  RendererRig rig;
  rig.renderer->setPage(rig.page(1, 0.02));
  rig.renderer->updatePageImageIfNecessary();
  rig.finishJobs();
  EXPECT_EQ(rig.shown(), 's');
  rig.delegate.spec.pixelSize = hxc::Size(800, 1000);
  rig.renderer->updatePageImageIfNecessary();
  EXPECT_EQ(rig.renderer->jobsDispatched(), 1u) << "zooming a direct page starts no job";

  RendererRig zero;
  zero.delegate.spec.pixelSize = hxc::Size(0, 0);
  zero.renderer->setPage(zero.page(1));
  zero.renderer->updatePageImageIfNecessary();
  EXPECT_EQ(zero.renderer->jobsDispatched(), 0u);
  EXPECT_FALSE(zero.renderer->updateInFlight());
  zero.delegate.spec.pixelSize = hxc::Size(100, 100);
  zero.renderer->updatePageImageIfNecessary();
  EXPECT_EQ(zero.renderer->jobsDispatched(), 1u);
}

TEST(ViewerRenderer, ForcedForegroundNeverStartsAJob) {
  auto queues = std::make_shared<ManualQueues>();
  RendererTestDelegate delegate;
  auto renderer = std::make_shared<ZDOutputViewerRenderer>(&delegate, 1, true, queues);
  auto page = std::make_shared<FakePage>(1, hxc::Size(612, 792));
  renderer->setPage(page);
  renderer->updatePageImageIfNecessary();
  queues->advance(1.0);
  EXPECT_TRUE(renderer->synchronousRender());
  EXPECT_FALSE(renderer->currentlyShowingLoading());
  EXPECT_TRUE(queues->jobs.empty());
  // Drawing renders the page straight into the painter, with the separator when asked.
  QImage canvas(61, 79, QImage::Format_RGB32);
  canvas.fill(Qt::red);
  QPainter painter(&canvas);
  painter.translate(0, 79);
  painter.scale(1, -1);
  renderer->rendererDrawBounds(hxc::Rect(0, 0, 61, 79), hxc::Rect(0, 0, 61, 79), painter, true, 1.0);
  painter.end();
  EXPECT_GT(page->draws.load(), 0);
  EXPECT_EQ(QColor(canvas.pixel(30, 60)), QColor(Qt::white));
  EXPECT_NE(QColor(canvas.pixel(30, 0)), QColor(Qt::white)) << "separator or the page's bar at the top";
  renderer->detachDelegate();
}

TEST(ViewerRenderer, HighZoomRendersOnlyTheVisiblePartAndFailuresNeverCountAsFast) {
  RendererRig rig;
  // A letter page at 20x on a scale-2 screen: 24480 x 31680 pixels, far above the budget.
  rig.delegate.spec = ZDOutputViewerRendererSpec{hxc::Size(24480, 31680), 2.0, 0, hxc::Rect(2000, 3000, 1600, 1200)};
  rig.renderer->setPage(rig.page(1));
  rig.renderer->updatePageImageIfNecessary();
  ASSERT_EQ(rig.queues->jobs.size(), 1u);
  rig.finishJobs();
  ZDOutputViewerRendererResult const& result = rig.renderer->lastDeliveredResult();
  ASSERT_FALSE(result._imageRef.isNull());
  EXPECT_TRUE(result._spec.isPartial());
  EXPECT_LE(double(result._imageRef.width()) * result._imageRef.height(), ZDOutputViewerRenderer::kPixelBudget);
  EXPECT_LE(result._spec.region.origin.x, 2000);
  EXPECT_GE(result._spec.region.origin.x + result._spec.region.size.width, 3600);
  // A small scroll stays inside the rendered part: no new job.
  rig.delegate.spec.region = hxc::Rect(2100, 3100, 1600, 1200);
  rig.renderer->updatePageImageIfNecessary();
  EXPECT_TRUE(rig.queues->jobs.empty());
  // Far away: a new part, while the old image stays shown meanwhile.
  rig.delegate.spec.region = hxc::Rect(20000, 30000, 1600, 1200);
  rig.renderer->updatePageImageIfNecessary();
  EXPECT_EQ(rig.queues->jobs.size(), 1u);
  EXPECT_EQ(rig.shown(), 'i');

  // A failed render (no bitmap, no time) keeps the old image and the background mode.
  BackgroundRenderJob job;
  job.page = rig.renderer->page();
  job.spec = rig.delegate.spec;
  job.serial = rig.renderer->jobsDispatched(); // the job awaited
  rig.queues->jobs.clear();
  ZDOutputViewerRendererResult failed;
  failed._spec = job.spec;
  rig.renderer->handleResult(failed, job);
  EXPECT_FALSE(rig.renderer->synchronousRender());
  EXPECT_EQ(rig.shown(), 'i');
}

// Pages in view come first and are never left blank: a render still waiting for a worker when
// its page leaves the view (hidden, or the view given another page) is dropped unrun, and the
// view asks again when it shows; a page shown for the first time gets a small picture of the
// whole page at once, then its bitmap. Regression: renders of pages scrolled past kept the
// workers busy while a page half in view stayed blank for seconds.
TEST(ViewerRenderer, PagesInViewComeFirstAndStartWithASmallPicture) {
  RendererRig rig;
  rig.delegate.spec = ZDOutputViewerRendererSpec{hxc::Size(700, 990), 1.0, 0, hxc::Rect()};
  auto const first = rig.page(1);
  rig.renderer->setPage(first);
  rig.renderer->updatePageImageIfNecessary();
  ASSERT_EQ(rig.queues->jobs.size(), 1u);
  rig.renderer->cancelPendingRender(); // scrolled out of view before a worker took it
  rig.finishJobs();
  EXPECT_EQ(first->draws, 0);
  EXPECT_EQ(rig.shown(), 'w');
  rig.renderer->updatePageImageIfNecessary(); // back in view
  ASSERT_EQ(rig.queues->jobs.size(), 1u);
  auto const second = rig.page(2);
  rig.renderer->setPage(second); // the view taken for another page meanwhile
  rig.renderer->updatePageImageIfNecessary();
  ASSERT_EQ(rig.queues->jobs.size(), 2u);
  rig.queues->runJobs();
  EXPECT_EQ(first->draws, 0);
  EXPECT_EQ(second->draws, 2); // the small picture, then the bitmap
  // The small picture shows first, stretched over the view, before any loading dots ...
  ASSERT_EQ(rig.queues->main.size(), 2u);
  auto const firstResult = std::move(rig.queues->main.front());
  rig.queues->main.erase(rig.queues->main.begin());
  firstResult();
  EXPECT_EQ(rig.shown(), 'i');
  EXPECT_TRUE(rig.renderer->lastDeliveredResult()._preview);
  QImage const small = rig.renderer->lastDeliveredResult()._imageRef;
  EXPECT_LE(std::max(small.width(), small.height()), int(ZDOutputViewerRenderer::kPreviewSide));
  EXPECT_GT(small.width(), 100);
  rig.queues->advance(0.2);
  EXPECT_EQ(rig.shown(), 'i');
  // ... until the bitmap of the view's size takes its place.
  rig.queues->runMain();
  EXPECT_FALSE(rig.renderer->lastDeliveredResult()._preview);
  EXPECT_EQ(rig.renderer->lastDeliveredResult()._imageRef.width(), 700);
  // A later bitmap of the same page (a zoom) starts without a small picture.
  rig.delegate.spec.pixelSize = hxc::Size(800, 1130);
  rig.renderer->updatePageImageIfNecessary();
  rig.finishJobs();
  EXPECT_EQ(second->draws, 3);
  EXPECT_EQ(rig.renderer->lastDeliveredResult()._imageRef.width(), 800);
}

TEST(ViewerRenderer, LoadingPhaseWraps) {
  RendererRig rig;
  for (int i = 0; i < 400; ++i) {
    rig.renderer->tickCallback();
    EXPECT_GE(rig.renderer->loadingTimer(), 0.0);
    EXPECT_LE(rig.renderer->loadingTimer(), 1.0);
  }
}

// At exit the pool lets the page being drawn finish and draws no other: the libraries pages are
// drawn with are torn down next.
TEST(ViewerRenderPoolThreads, StoppingForExitFinishesTheRunningJobAndRunsNoOther) {
  std::atomic<bool> firstDone{false};
  std::atomic<bool> secondRan{false};
  {
    auto pool = std::make_unique<ZDOutputViewerRenderPool>(1);
    std::promise<void> bothSubmitted;
    std::shared_future<void> const submitted = bothSubmitted.get_future().share();
    ZDOutputViewerRenderPool* const raw = pool.get();
    pool->submit({1, 1}, [raw, submitted, &firstDone] {
      submitted.wait();
      raw->stopForExit(); // from the worker itself, so the stop comes before the job ends
      firstDone = true;
    });
    pool->submit({2, 1}, [&secondRan] { secondRan = true; });
    bothSubmitted.set_value();
    while (!firstDone.load()) {
      std::this_thread::yield();
    }
  }
  EXPECT_TRUE(firstDone.load());
  EXPECT_FALSE(secondRan.load());
}

TEST(ViewerRenderPoolThreads, KeysRunInOrderOnABoundedPoolAndTheTableEmpties) {
  ZDOutputViewerRenderPool pool(2);
  std::mutex mutex;
  std::map<uint64_t, std::vector<int>> order;
  std::atomic<int> done{0};
  for (int i = 0; i < 40; ++i) {
    uint64_t const key = uint64_t(i % 4);
    pool.submit({key, 1}, [&, key, i] {
      std::lock_guard<std::mutex> lock(mutex);
      order[key].push_back(i);
      done += 1;
    });
  }
  while (done.load() < 40) {
    std::this_thread::yield();
  }
  for (auto const& [key, list] : order) {
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << "key " << key;
  }
  while (pool.activeKeyCount() != 0) {
    std::this_thread::yield();
  }
  EXPECT_EQ(pool.workerCount(), 2u);
}

// Pages drawn in the paint event share one surface, grown to the largest part asked for and
// drawn into its top-left corner: each part comes out as a bitmap of its own would have it,
// whether the surface was larger, just grown, or left over from a taller part.
TEST(ViewerRenderer, PartsDrawnOnTheKeptSurfaceMatchTheirOwnBitmaps) {
  FakePage page(1, hxc::Size(612, 792), false);
  hxc::Size const full(612, 792);
  for (hxc::Rect const& part : {hxc::Rect(0, 0, 612, 792), hxc::Rect(40, 150, 300, 120), hxc::Rect(0, 100, 612, 200),
                                hxc::Rect(10, 180, 700, 30), hxc::Rect(0, 0, 612, 792)}) {
    QImage const own = ZDRenderPageImageRegion(page, full, part).convertToFormat(QImage::Format_RGB32);
    QImage const kept = ZDRenderPageImageRegionInPlace(page, full, part).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(kept.size(), own.size()) << part.origin.y << " " << part.size.height;
    EXPECT_TRUE(kept == own) << part.origin.y << " " << part.size.height;
  }
}

// A live update hands every page view a page of the new document; the engine's pages it did not
// typeset again keep their nodes, and a view showing one is not drawn again. Another node, or
// another page number, is.
TEST(ViewerRenderer, AnEnginePageLeftAloneByALiveUpdateIsNotDrawnAgain) {
  RendererRig rig;
  auto const node = std::make_shared<hxt::PageNode>();
  auto const pageOf = [](std::shared_ptr<hxt::PageNode> const& made, uint64_t number) {
    auto page = std::make_shared<zd::DisplayableNode>();
    page->safeInit(made, number, nullptr, {});
    return page;
  };
  rig.renderer->setPage(pageOf(node, 1));
  EXPECT_EQ(rig.shown(), 's');
  int const redraws = rig.delegate.redraws;
  auto const same = pageOf(node, 1);
  rig.renderer->setPage(same);
  EXPECT_EQ(rig.delegate.redraws, redraws);
  EXPECT_EQ(rig.renderer->page(), same);
  rig.renderer->setPage(pageOf(node, 2));
  EXPECT_GT(rig.delegate.redraws, redraws);
  int const renumbered = rig.delegate.redraws;
  rig.renderer->setPage(pageOf(std::make_shared<hxt::PageNode>(), 2));
  EXPECT_GT(rig.delegate.redraws, renumbered);
}
