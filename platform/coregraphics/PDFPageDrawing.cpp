// A PDF page drawn by poppler, within bounds (see recordPDFPage and paintPDFPageInPixels in
// CairoInternals.h): the length of the content it reads, and, in pixels, the painting operations
// it makes and the time it takes.
//
// Threads: any; poppler runs under the process-wide poppler mutex. The notes of pages and the
// canvases are process-wide, each under a mutex of its own, and never destroyed.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>

#include "common/core/Streams.h"
#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/PDFDocument.h"
#include "platform/coregraphics/PopplerLibrary.h"
#include "platform/coregraphics/QPDFBridge.h"

namespace hxt::coregraphics {

namespace {

// What is known of pages drawn through poppler, by the bytes' digest and the page number: whether
// the content is too long to draw, and whether the page's failure to be drawn whole was said.
struct DrawnPageNote {
  bool tooLong = false;
  bool said = false;
};

class DrawnPageNotes {
public:
  // The note of the page, made (its content measured) on first use.
  DrawnPageNote note(PDFPage const& page) {
    std::string const key = keyOf(page);
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (auto const found = _notes.find(key); found != _notes.end()) {
        return found->second;
      }
    }
    DrawnPageNote made;
    PDFDocument::Impl const& document = page.impl().document->impl();
    auto const [parsed, failure] = qpdf::Document::open(reinterpret_cast<char const*>(document.bytes->ptr()),
                                                        size_t(document.bytes->size()), "drawn PDF");
    int32_t const number = page.impl().pageNumber;
    if (parsed && number >= 1 && size_t(number) <= parsed->pages().size()) {
      made.tooLong = qpdf::pageContentLongerThan(parsed->pages()[size_t(number - 1)], kLongestDrawnPDFContent);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if (_notes.size() >= 256) {
      _notes.clear(); // a bound, not a policy: the figures of a few documents fit
    }
    return _notes.emplace(key, made).first->second;
  }

  // True the first time it is asked for the page: the caller says why the page is not whole.
  bool firstToSay(PDFPage const& page) {
    std::lock_guard<std::mutex> lock(_mutex);
    DrawnPageNote& note = _notes[keyOf(page)];
    return !std::exchange(note.said, true);
  }

private:
  static std::string keyOf(PDFPage const& page) {
    return page.impl().document->impl().contentKeyOfBytes() + " " + std::to_string(page.impl().pageNumber);
  }

  std::mutex _mutex;
  std::map<std::string, DrawnPageNote> _notes;
};

DrawnPageNotes& drawnPageNotes() {
  static DrawnPageNotes* notes = new DrawnPageNotes; // drawn on any thread until the process ends
  return *notes;
}

// False, and said once, when the page's content is too long to be drawn at all.
bool contentShortEnoughToDraw(PDFPage const& page) {
  DrawnPageNotes& notes = drawnPageNotes();
  if (!notes.note(page).tooLong) {
    return true;
  }
  if (notes.firstToSay(page)) {
    hxc::cerr << "PDFPage: page " << page.impl().pageNumber << " of a PDF is not drawn: its content is longer than "
              << (kLongestDrawnPDFContent >> 20) << " MB" << std::endl;
  }
  return false;
}

// Counts the painting operations of a drawing into pixels and watches its time; past either
// bound it puts the drawing's context into an error, so that every later operation of it is
// dropped at once (what was painted stays).
struct DrawingBudget {
  cairo_t* context = nullptr;
  std::chrono::steady_clock::time_point started;
  uint64_t operations = 0;
  bool stopped = false;

  static void spend(cairo_surface_t*, cairo_surface_t*, void* data) {
    auto& budget = *static_cast<DrawingBudget*>(data);
    if (budget.stopped || budget.context == nullptr) {
      return;
    }
    ++budget.operations;
    bool over = budget.operations > kMostPDFPageOperations;
    if (!over && budget.operations % 256 == 0) {
      over = std::chrono::duration<double>(std::chrono::steady_clock::now() - budget.started).count() >
             kLongestPDFPageDrawingSeconds;
    }
    if (over) {
      budget.stopped = true;
      // A null source is an error of the context, set without touching its state: safe while the
      // operation that called here is still returning.
      cairo_set_source(budget.context, nullptr);
    }
  }
};

// Pixels poppler paints a page into, with the observer that counts what it paints. cairo keeps an
// observer's callbacks until the process ends, so each canvas makes its observer once and is
// kept for the process: canvases are taken from a pool, one drawing at a time each, and a
// larger one is made only when none is large enough. Its pixels are mapped memory given back to
// the system after each drawing (which also clears them), so an idle canvas holds none.
struct PixelCanvas {
  int width = 0;
  int height = 0;
  int stride = 0;
  unsigned char* pixels = nullptr;
  cairo_surface_t* image = nullptr;
  cairo_surface_t* watcher = nullptr;
  DrawingBudget budget;
  bool busy = false;

  [[nodiscard]] size_t bytes() const { return size_t(stride) * size_t(height); }
};

class PixelCanvases {
public:
  // A canvas of at least this many pixels, or null when none can be had.
  PixelCanvas* take(int width, int height) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (PixelCanvas* canvas : _canvases) {
      if (!canvas->busy && canvas->width >= width && canvas->height >= height) {
        canvas->busy = true;
        return canvas;
      }
    }
    // Rounded up, so that a drawing a little larger than the last finds this one.
    auto made = std::make_unique<PixelCanvas>();
    made->width = (width + 511) / 512 * 512;
    made->height = (height + 511) / 512 * 512;
    made->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, made->width);
    void* mapped = ::mmap(nullptr, made->bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      return nullptr;
    }
    made->pixels = static_cast<unsigned char*>(mapped);
    made->image =
        cairo_image_surface_create_for_data(made->pixels, CAIRO_FORMAT_ARGB32, made->width, made->height, made->stride);
    made->watcher = cairo_surface_create_observer(made->image, CAIRO_SURFACE_OBSERVER_NORMAL);
    for (auto add : {cairo_surface_observer_add_paint_callback, cairo_surface_observer_add_mask_callback,
                     cairo_surface_observer_add_fill_callback, cairo_surface_observer_add_stroke_callback,
                     cairo_surface_observer_add_glyphs_callback}) {
      (void)add(made->watcher, &DrawingBudget::spend, &made->budget);
    }
    made->busy = true;
    _canvases.push_back(made.release());
    return _canvases.back();
  }

  void giveBack(PixelCanvas* canvas) {
    cairo_surface_flush(canvas->image);
    (void)::madvise(canvas->pixels, canvas->bytes(), MADV_DONTNEED);
    cairo_surface_mark_dirty(canvas->image);
    std::lock_guard<std::mutex> lock(_mutex);
    canvas->busy = false;
  }

private:
  std::mutex _mutex;
  std::vector<PixelCanvas*> _canvases; // never freed (see PixelCanvas)
};

PixelCanvases& pixelCanvases() {
  static PixelCanvases* canvases = new PixelCanvases;
  return *canvases;
}

} // namespace

_cairo_surface* recordPDFPage(PDFPage const& page, bool& complete) {
  complete = contentShortEnoughToDraw(page);
  if (!complete) {
    return nullptr;
  }
  PDFPage::Impl const& impl = page.impl();
  PopplerLibrary const& poppler = PopplerLibrary::loaded();
  std::lock_guard<std::mutex> lock(popplerMutex());
  double width = 0;
  double height = 0;
  poppler.pageGetSize(impl.page, &width, &height);
  cairo_rectangle_t const extents{0.0, 0.0, width, height};
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* context = cairo_create(recording);
  poppler.pageRenderForPrintingWithOptions(impl.page, context, POPPLER_PRINT_DOCUMENT);
  cairo_status_t const status = cairo_status(context);
  cairo_destroy(context);
  if (status != CAIRO_STATUS_SUCCESS || cairo_surface_status(recording) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(recording);
    return nullptr;
  }
  return recording;
}

bool paintPDFPageInPixels(PDFPage const& page, cairo_t* cr, double opacity) {
  if (!contentShortEnoughToDraw(page)) {
    return false;
  }
  // The clip's extents in the target's device space, in whole pixels of its device scale.
  cairo_matrix_t userToDevice;
  cairo_get_matrix(cr, &userToDevice);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  cairo_restore(cr);
  double scaleX = 1.0, scaleY = 1.0;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &scaleX, &scaleY);
  double const left = std::floor(x1 * scaleX);
  double const top = std::floor(y1 * scaleY);
  double const columns = std::ceil(x2 * scaleX) - left;
  double const rows = std::ceil(y2 * scaleY) - top;
  // Nothing to paint, or more pixels than any surface the viewer draws on holds.
  if (!(columns >= 1.0 && rows >= 1.0) || columns > 32767.0 || rows > 32767.0 ||
      columns * rows > double(uint64_t(1) << 28)) {
    return true;
  }
  int const width = int(columns);
  int const height = int(rows);
  PixelCanvas* const canvas = pixelCanvases().take(width, height);
  if (canvas == nullptr) {
    return true;
  }
  cairo_surface_set_device_scale(canvas->image, scaleX, scaleY);
  cairo_t* context = cairo_create(canvas->watcher);
  cairo_rectangle(context, 0.0, 0.0, width / scaleX, height / scaleY);
  cairo_clip(context);
  cairo_translate(context, -left / scaleX, -top / scaleY);
  cairo_transform(context, &userToDevice);
  canvas->budget = DrawingBudget{context, std::chrono::steady_clock::now(), 0, false};
  {
    PopplerLibrary const& poppler = PopplerLibrary::loaded();
    std::lock_guard<std::mutex> lock(popplerMutex());
    poppler.pageRenderForPrintingWithOptions(page.impl().page, context, POPPLER_PRINT_DOCUMENT);
    cairo_destroy(context);
  }
  DrawingBudget const budget = std::exchange(canvas->budget, DrawingBudget{});
  cairo_surface_flush(canvas->image);
  // The pixels, painted where they were drawn.
  cairo_surface_t* painted =
      cairo_image_surface_create_for_data(canvas->pixels, CAIRO_FORMAT_ARGB32, width, height, canvas->stride);
  cairo_surface_set_device_scale(painted, scaleX, scaleY);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, painted, left / scaleX, top / scaleY);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
  cairo_surface_destroy(painted);
  pixelCanvases().giveBack(canvas);
  if (budget.stopped && drawnPageNotes().firstToSay(page)) {
    hxc::cerr << "PDFPage: page " << page.impl().pageNumber << " of a PDF is drawn in part: it was stopped after "
              << budget.operations << " painting operations" << std::endl;
  }
  return !budget.stopped;
}

} // namespace hxt::coregraphics
