// Benchmarks of the output viewer: rendering a page at 2x (a pdflatex PDF and our engine's
// page-node document), a new output to its first pixels, flinging through 500 pages, the cache
// at 4x and 20x, and an editor jump to the sync indicator. Figures beside the mean: p50, p95
// and max in milliseconds where the benchmark collects samples.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/display/DisplayOutput.h"
#include "core/display/Displayable.h"
#include "platform/appkit/QtMainLoopDriver.h"
#include "platform/appkit/Window.h"
#include "tests/core/display/DisplayTestSupport.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOutputViewerRenderer.h"

namespace {

// Makes sample documents, shows or renders them, and times each page, output, frame or jump. The
// pdflatex documents are written to one folder per process and found again there by page count, so
// benchmarks that ask for the same length share one file. Two benchmarks render a page straight to
// an image; the others put a view in a real window and run its events themselves. Where samples
// are collected, the percentiles cover only the stretch between a timer's start and its reading,
// while the benchmark's own mean covers the whole loop body.
std::filesystem::path viewerBenchFolder() {
  // The static is set up on the first call, so the folder is created once and later calls return
  // the same path.
  static std::filesystem::path const folder = [] {
    std::filesystem::path made = std::filesystem::temp_directory_path() / ("zdui-viewer-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return folder;
}

// A pdflatex document of the given pages of text and formulas; empty when pdflatex fails.
std::string viewerBenchPDF(int pages) {
  std::filesystem::path const tex = viewerBenchFolder() / ("pages" + std::to_string(pages) + ".tex");
  std::filesystem::path pdf = tex;
  pdf.replace_extension(".pdf");
  // The name carries only the page count: 10 and 500 pages are each typeset once and then reused.
  // Different content of the same length would need another name, or it would get the older PDF.
  if (std::filesystem::exists(pdf)) {
    return pdf.string();
  }
  std::string body = "\\documentclass{article}\\begin{document}\n";
  for (int i = 0; i < pages; ++i) {
    body += "\\section{Part " + std::to_string(i + 1) + "}\n";
    for (int p = 0; p < 4; ++p) {
      body += "Typeset output shows page by page beside the source, and the viewer renders each page in the "
              "background before it draws it. $\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt\\pi}{2}$.\n\n";
    }
    // Ends the page after each part, so the number of parts sets the number of pages.
    body += "\\newpage\n";
  }
  body += "\\end{document}\n";
  zd::displaytest::writeText(tex, body);
  return zd::displaytest::runPdflatex(tex) ? pdf.string() : std::string();
}

// Passes a failed pdflatex run on as null, which callers must check before they use the document.
// Each call makes a new output, even when the PDF file is reused.
std::shared_ptr<zd::DisplayableDocument> viewerBenchDocument(int pages) {
  std::string const pdf = viewerBenchPDF(pages);
  return pdf.empty() ? nullptr : zd::DisplayOutput::outputWithPdfPath(hxc::String(pdf))->displayableDocument();
}

// Takes the samples by value because it sorts them. The indices round down: 40 samples give p50 at
// index 20 and p95 at index 38, while 10 samples give p95 at index 9, the same value as the
// maximum. With no samples it sets no counters.
void reportSamples(benchmark::State& state, std::vector<double> samples) {
  if (samples.empty()) {
    return;
  }
  std::sort(samples.begin(), samples.end());
  state.counters["p50_ms"] = samples[samples.size() / 2];
  state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
  state.counters["max_ms"] = samples.back();
}

// Divides nanoseconds, since the timer's elapsed() would give whole milliseconds and lose the
// fraction.
double viewerBenchMilliseconds(QElapsedTimer const& timer) {
  return double(timer.nsecsElapsed()) / 1e6;
}

// Needs neither a window nor an event loop, because the renderer is called directly and hands back
// the image. Twice the width and height means four times the pixels of a 1x render.
void renderPageAt2x(benchmark::State& state, std::shared_ptr<zd::DisplayablePage> const& page) {
  hxc::Size const size = page->pageRect().size;
  hxc::Size const pixels(size.width * 2, size.height * 2);
  std::vector<double> samples;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QImage const image = ZDRenderPageImageRegion(*page, pixels, hxc::Rect(0, 0, pixels.width, pixels.height));
    samples.push_back(viewerBenchMilliseconds(timer));
    benchmark::DoNotOptimize(image.constBits());
  }
  reportSamples(state, samples);
}

void BM_ViewerRenderPDFPageAt2x(benchmark::State& state) {
  auto document = viewerBenchDocument(10);
  if (!document) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  renderPageAt2x(state, document->pageAtIndex(3));
}
BENCHMARK(BM_ViewerRenderPDFPageAt2x)->Unit(benchmark::kMillisecond)->Iterations(40);

// Unlike the PDF case, this typesets its source on each call, before the timed loop begins.
void BM_ViewerRenderNodePageAt2x(benchmark::State& state) {
  std::filesystem::path const tex = viewerBenchFolder() / "engine.tex";
  std::string body = "\\documentclass{article}\\begin{document}\\section{Viewer}\n";
  for (int p = 0; p < 8; ++p) {
    body += "Typeset output shows page by page beside the source, and the viewer renders each page in the "
            "background before it draws it. $\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt\\pi}{2}$.\n\n";
  }
  zd::displaytest::writeText(tex, body + "\\end{document}\n");
  zd::displaytest::EngineOutput const output = zd::displaytest::typesetWithEngine(tex);
  if (!output.document) {
    state.SkipWithError(("our engine did not typeset: " + output.problem).c_str());
    return;
  }
  auto document = zd::DisplayOutput::outputWithNodeDocumentFileAccessSet(output.document, output.fileAccessSet)->displayableDocument();
  renderPageAt2x(state, document->pageAtIndex(1));
}
BENCHMARK(BM_ViewerRenderNodePageAt2x)->Unit(benchmark::kMillisecond)->Iterations(40);

// The driver is declared before the window and so outlives it, but the destructor's body
// uninstalls it before the window is destroyed.
struct ViewerBenchWindow {
  ViewerBenchWindow() : window(hxc::Rect(0, 0, 700, 900), zdui::appkit::kWindowStyleMaskTitled) {
    (void)driver.install();
    view = new ZDOSXDisplayableView(hxc::Rect(0, 0, 700, 900));
    window.contentView()->addSubview(view);
    window.show();
  }
  ~ViewerBenchWindow() { driver.uninstall(); }
  // The bytes of the bitmaps the page views keep.
  [[nodiscard]] double cachedBytes() const {
    double bytes = 0;
    // Counts only the views now in pageViews(); those waiting in the pool are left out.
    for (auto const& [number, page] : view->pageViews()) {
      bytes += double(page->renderer()->lastDeliveredResult()._imageRef.sizeInBytes());
    }
    return bytes;
  }
  // Whether every visible page shows its bitmap (or draws directly).
  [[nodiscard]] bool settled() const {
    for (auto const& [number, page] : view->pageViews()) {
      auto const& renderer = page->renderer();
      // Both tests are needed: a page can still show an old bitmap while a new one is on its way,
      // or have no bitmap though no update is running. With no page views at all the loop finds
      // nothing and the answer is true.
      if (!renderer->synchronousRender() && (renderer->updateInFlight() || renderer->lastDeliveredResult()._imageRef.isNull())) {
        return false;
      }
    }
    return true;
  }
  // Runs events in turns of up to 5 ms until the pages settle. After 20 seconds it gives up
  // without telling the caller, so a sample near 20,000 ms points to a page that did not settle.
  void waitUntilSettled() {
    QElapsedTimer timer;
    timer.start();
    while (!settled() && timer.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  zdui::appkit::QtMainLoopDriver driver;
  zdui::appkit::Window window;
  ZDOSXDisplayableView* view;
};

void BM_ViewerNewOutputToFirstPixels(benchmark::State& state) {
  std::string const pdf = viewerBenchPDF(10);
  if (pdf.empty()) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  ViewerBenchWindow bench;
  std::vector<double> samples;
  for (auto _ : state) {
    // Each iteration a new output of the same file, as after a typesetting run.
    auto document = zd::DisplayOutput::outputWithPdfPath(hxc::String(pdf))->displayableDocument();
    // Starts after the output is made, so opening the PDF is missing from the samples but still
    // part of the benchmark's mean.
    QElapsedTimer timer;
    timer.start();
    bench.view->showDisplayable(document);
    bench.waitUntilSettled();
    bench.view->repaint();
    samples.push_back(viewerBenchMilliseconds(timer));
  }
  reportSamples(state, samples);
}
BENCHMARK(BM_ViewerNewOutputToFirstPixels)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ViewerFling500Pages(benchmark::State& state) {
  auto document = viewerBenchDocument(500);
  if (!document) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  ViewerBenchWindow bench;
  bench.view->showDisplayable(document);
  // Holds one entry per frame, not per iteration, so a single pass gives enough samples for the
  // percentiles.
  std::vector<double> frames;
  double largestCache = 0;
  size_t largestViews = 0;
  for (auto _ : state) {
    bench.view->jumpToFirstPage();
    // One frame: 400 points further (a fast fling), the events of that turn, a paint.
    for (;;) {
      QElapsedTimer timer;
      timer.start();
      hxc::Point const before = bench.view->clipBounds().origin;
      (void)bench.view->positionAtNewOrigin(hxc::Point(before.x, before.y - 400), false);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      bench.view->repaint();
      frames.push_back(viewerBenchMilliseconds(timer));
      largestCache = std::max(largestCache, bench.cachedBytes());
      largestViews = std::max(largestViews, bench.view->pageViews().size() + bench.view->pagePoolCount());
      // Moving on lowers y, and at the end of the document the origin stops changing, which ends
      // the fling. That last frame without movement is counted too.
      if (bench.view->clipBounds().origin.y == before.y) {
        break;
      }
    }
  }
  reportSamples(state, frames);
  state.counters["frames"] = double(frames.size());
  state.counters["cache_MB"] = largestCache / 1e6;
  state.counters["page_views"] = double(largestViews);
}
BENCHMARK(BM_ViewerFling500Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reads one figure from Linux's process status. A line such as "VmRSS:   51200 kB" gives 51200, as
// atol skips the blanks after the label and stops before the unit. The field must include its
// colon; a missing file or field gives 0.
long viewerBenchRSSKilobytes(char const* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) {
      return std::atol(line.c_str() + std::strlen(field));
    }
  }
  return 0;
}

void BM_ViewerCacheAtZoom(benchmark::State& state) {
  auto document = viewerBenchDocument(10);
  if (!document) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  double const zoom = double(state.range(0));
  ViewerBenchWindow bench;
  bench.view->showDisplayable(document);
  // Settles at the starting zoom first, so that the memory reading below already includes the
  // bitmaps of the opening view.
  bench.waitUntilSettled();
  long const before = viewerBenchRSSKilobytes("VmRSS:");
  for (auto _ : state) {
    bench.view->setZoomScale(zoom);
    bench.view->scrollToPageAligningYProp(2, 0.0, 300, false);
    bench.waitUntilSettled();
    bench.view->repaint();
    bench.view->setZoomScale(1.0);
  }
  // The loop leaves the view at 1.0, so the zoom is set once more before the cache is measured.
  bench.view->setZoomScale(zoom);
  bench.waitUntilSettled();
  state.counters["cache_MB"] = bench.cachedBytes() / 1e6;
  state.counters["rss_growth_MB"] = double(viewerBenchRSSKilobytes("VmRSS:") - before) / 1024.0;
  // This is the peak of the whole process, so benchmarks run earlier can raise it, whereas the
  // growth above counts from the reading before the loop.
  state.counters["peak_rss_MB"] = double(viewerBenchRSSKilobytes("VmHWM:")) / 1024.0;
}
BENCHMARK(BM_ViewerCacheAtZoom)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewerEditorJumpToIndicator(benchmark::State& state) {
  auto document = viewerBenchDocument(500);
  if (!document) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  ViewerBenchWindow bench;
  bench.view->showDisplayable(document);
  std::vector<double> samples;
  uint64_t page = 17;
  for (auto _ : state) {
    zd::ViewerPosition exact;
    exact.interpolated = false;
    exact.page = page;
    exact.rect = hxc::Rect(100, 400, 300, 12);
    // Steps through a fixed, scattered order that is the same in each run: 17, 140, 191, 78 and so
    // on, with the remainder keeping it below 500.
    page = (page * 37 + 11) % 500;
    QElapsedTimer timer;
    timer.start();
    bench.view->synctexJumpToViewerPosition(exact);
    bench.view->repaint(); // the indicator on the screen, over whatever the page shows yet
    samples.push_back(viewerBenchMilliseconds(timer));
  }
  reportSamples(state, samples);
}
BENCHMARK(BM_ViewerEditorJumpToIndicator)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
