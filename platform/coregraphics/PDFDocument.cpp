// hxt::coregraphics::PDFDocument and PDFPage over poppler-glib (parsing, drawing; loaded on the
// first document, see PopplerLibrary.h) and libqpdf (media boxes and rotations, which
// poppler-glib does not answer).
#include "platform/coregraphics/PDFDocument.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>
#include "common/core/Streams.h"
#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/PopplerLibrary.h"
#include "platform/coregraphics/QPDFBridge.h"

namespace hxt::coregraphics {

std::mutex& popplerMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

namespace {

void releaseBytesReference(gpointer reference) {
  delete static_cast<std::shared_ptr<hxc::Data const>*>(reference);
}

// A /Rotate value as 0, 90, 180 or 270; anything that is not a multiple of 90 counts as 0, as
// poppler draws it.
int32_t normalisedRotation(std::optional<double> rotate) {
  if (!rotate) {
    return 0;
  }
  double const value = *rotate;
  if (!std::isfinite(value) || std::fabs(value) > 1e6) {
    return 0;
  }
  long const whole = std::lround(value);
  if (whole % 90 != 0) {
    return 0;
  }
  return int32_t(((whole % 360) + 360) % 360);
}

hxc::Rect rectOfBox(std::optional<std::array<double, 4>> const& box) {
  if (!box) {
    return hxc::Rect();
  }
  auto const [llx, lly, urx, ury] = *box;
  return hxc::Rect(std::fmin(llx, urx), std::fmin(lly, ury), std::fabs(urx - llx), std::fabs(ury - lly));
}

// qpdf reads what poppler-glib does not tell; a file qpdf cannot read keeps no boxes, and its
// pages then report their crop box as media box and no rotation. The page tree's fault, when it
// has one (which poppler is then not given to walk).
std::string readPageAttributes(hxc::Data const& bytes, PDFDocument::Impl& impl) {
  std::string fault;
  for (qpdf::PageGeometry const& page :
       qpdf::readPageGeometry(reinterpret_cast<char const*>(bytes.ptr()), size_t(bytes.size()), &fault)) {
    impl.mediaBoxes.push_back(rectOfBox(page.mediaBox));
    impl.rotations.push_back(normalisedRotation(page.rotate));
  }
  return fault;
}

} // namespace

AffineTransform renderSpaceToPageSpace(hxc::Rect const& cropBox, int32_t rotation) {
  double const x1 = cropBox.minx();
  double const y1 = cropBox.miny();
  double const x2 = cropBox.maxx();
  double const y2 = cropBox.maxy();
  switch (rotation) {
  case 90:
    return AffineTransform::make(0.0, 1.0, 1.0, 0.0, x1, y1);
  case 180:
    return AffineTransform::make(-1.0, 0.0, 0.0, 1.0, x2, y1);
  case 270:
    return AffineTransform::make(0.0, -1.0, -1.0, 0.0, x2, y2);
  default:
    return AffineTransform::make(1.0, 0.0, 0.0, -1.0, x1, y2);
  }
}

PDFDocument::Impl::~Impl() {
  if (document != nullptr) {
    std::lock_guard<std::mutex> lock(popplerMutex());
    PopplerLibrary::loaded().objectUnref(document);
  }
}

PDFPage::Impl::~Impl() {
  if (page != nullptr) {
    std::lock_guard<std::mutex> lock(popplerMutex());
    PopplerLibrary::loaded().objectUnref(page);
  }
}

PDFDocument::PDFDocument(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
PDFDocument::~PDFDocument() = default;

std::pair<std::shared_ptr<PDFDocument>, std::shared_ptr<hxc::BaseError<>>>
PDFDocument::createWithData(std::shared_ptr<hxc::Data const> bytes) {
  if (!bytes || bytes->size() == 0) {
    return {nullptr, hxc::makeError("PDFDocument::createWithData: no bytes")};
  }
  auto [poppler, unavailable] = PopplerLibrary::shared();
  if (poppler == nullptr) {
    return {nullptr, hxc::makeError("PDFDocument::createWithData: cannot open the document", unavailable)};
  }
  auto impl = std::make_unique<Impl>();
  impl->bytes = bytes;
  if (std::string const fault = readPageAttributes(*bytes, *impl); !fault.empty()) {
    return {nullptr, hxc::makeError("PDFDocument::createWithData: the page tree is too deep or loops",
                                    hxc::makeError(hxc::String(fault)))};
  }
  {
    std::lock_guard<std::mutex> lock(popplerMutex());
    GBytes* shared = poppler->bytesNewWithFreeFunc(bytes->ptr(), bytes->size(), releaseBytesReference,
                                                   new std::shared_ptr<hxc::Data const>(bytes));
    GError* error = nullptr;
    impl->document = poppler->documentNewFromBytes(shared, nullptr, &error);
    poppler->bytesUnref(shared);
    if (impl->document == nullptr) {
      hxc::String reason(error != nullptr ? error->message : "no reason given");
      if (error != nullptr) {
        poppler->errorFree(error);
      }
      return {nullptr, hxc::makeError("PDFDocument::createWithData: cannot open the document",
                                      hxc::makeError(reason))};
    }
  }
  return {std::make_shared<PDFDocument>(std::move(impl)), nullptr};
}

int32_t PDFDocument::pageCount() const {
  std::lock_guard<std::mutex> lock(popplerMutex());
  return PopplerLibrary::loaded().documentGetNPages(_impl->document);
}

std::shared_ptr<PDFPage const> PDFDocument::page(int32_t pageNumber) const {
  if (pageNumber < 1 || pageNumber > pageCount()) {
    return nullptr;
  }
  auto impl = std::make_unique<PDFPage::Impl>();
  {
    PopplerLibrary const& poppler = PopplerLibrary::loaded();
    std::lock_guard<std::mutex> lock(popplerMutex());
    impl->page = poppler.documentGetPage(_impl->document, pageNumber - 1);
    if (impl->page == nullptr) {
      return nullptr;
    }
    PopplerRectangle crop{};
    poppler.pageGetCropBox(impl->page, &crop);
    impl->cropBox = hxc::Rect(std::fmin(crop.x1, crop.x2), std::fmin(crop.y1, crop.y2),
                              std::fabs(crop.x2 - crop.x1), std::fabs(crop.y2 - crop.y1));
  }
  impl->document = shared_from_this();
  impl->pageNumber = pageNumber;
  size_t const index = size_t(pageNumber - 1);
  impl->mediaBox = index < _impl->mediaBoxes.size() ? _impl->mediaBoxes[index] : impl->cropBox;
  impl->rotation = index < _impl->rotations.size() ? _impl->rotations[index] : 0;
  return std::make_shared<PDFPage const>(std::move(impl));
}

PDFPage::PDFPage(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
PDFPage::~PDFPage() = default;

int32_t PDFPage::pageNumber() const { return _impl->pageNumber; }
hxc::Rect PDFPage::cropBox() const { return _impl->cropBox; }
hxc::Rect PDFPage::mediaBox() const { return _impl->mediaBox; }
int32_t PDFPage::rotationAngle() const { return _impl->rotation; }

std::string const& PDFDocument::Impl::contentKeyOfBytes() const {
  std::call_once(contentKeyOnce, [this] {
    if (bytes) {
      contentKey = bytes->sha1().encodeAsHex();
    }
  });
  return contentKey;
}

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
  static DrawnPageNotes* notes = new DrawnPageNotes; // never destroyed: drawn on any thread until the end
  return *notes;
}

// Counts the painting operations of a drawing into pixels and watches its time; past either
// bound it finishes the pixels' surface, so that every later operation fails at once (the
// pixels, which are the caller's, keep what was painted).
struct DrawingBudget {
  cairo_surface_t* pixels = nullptr;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  uint64_t operations = 0;
  bool stopped = false;

  static void spend(cairo_surface_t*, cairo_surface_t*, void* data) {
    auto& budget = *static_cast<DrawingBudget*>(data);
    if (budget.stopped) {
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
      cairo_surface_finish(budget.pixels);
    }
  }
};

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
  if (!(columns >= 1.0 && rows >= 1.0) || columns * rows > double(uint64_t(1) << 28)) {
    return true;
  }
  int const width = int(columns);
  int const height = int(rows);
  int const stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  std::vector<unsigned char> data(size_t(stride) * size_t(height), 0);
  DrawingBudget budget;
  budget.pixels = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_surface_set_device_scale(budget.pixels, scaleX, scaleY);
  cairo_surface_t* watcher = cairo_surface_create_observer(budget.pixels, CAIRO_SURFACE_OBSERVER_NORMAL);
  for (auto add : {cairo_surface_observer_add_paint_callback, cairo_surface_observer_add_mask_callback,
                   cairo_surface_observer_add_fill_callback, cairo_surface_observer_add_stroke_callback,
                   cairo_surface_observer_add_glyphs_callback}) {
    (void)add(watcher, &DrawingBudget::spend, &budget);
  }
  cairo_t* context = cairo_create(watcher);
  cairo_translate(context, -left / scaleX, -top / scaleY);
  cairo_transform(context, &userToDevice);
  {
    PopplerLibrary const& poppler = PopplerLibrary::loaded();
    std::lock_guard<std::mutex> lock(popplerMutex());
    poppler.pageRenderForPrintingWithOptions(page.impl().page, context, POPPLER_PRINT_DOCUMENT);
    cairo_destroy(context);
    cairo_surface_destroy(watcher);
  }
  cairo_surface_destroy(budget.pixels);
  // The pixels, painted where they were drawn (a surface of their own: the one drawn into may be
  // finished).
  cairo_surface_t* painted = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_surface_set_device_scale(painted, scaleX, scaleY);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, painted, left / scaleX, top / scaleY);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
  cairo_surface_destroy(painted);
  if (budget.stopped && drawnPageNotes().firstToSay(page)) {
    hxc::cerr << "PDFPage: page " << page.impl().pageNumber << " of a PDF is drawn in part: it was stopped after "
              << budget.operations << " painting operations" << std::endl;
  }
  return !budget.stopped;
}

} // namespace hxt::coregraphics
