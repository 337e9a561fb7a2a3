// hxt::coregraphics::PDFDocument and PDFPage over poppler-glib (parsing, drawing; loaded on the
// first document, see PopplerLibrary.h) and libqpdf (media boxes and rotations, which
// poppler-glib does not answer).
#include "platform/coregraphics/PDFDocument.h"

#include <cmath>
#include <exception>
#include <string>

#include <cairo.h>
#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/PopplerLibrary.h"
#include "platform/coregraphics/QPDFBridge.h"

namespace hxt::coregraphics {

// Opens a PDF held in memory and hands out its pages, joining what two libraries read from the
// same bytes. createWithData lets qpdf read boxes and rotations first, and poppler gets the bytes
// only when that found no fault in the page tree; page() then combines poppler's page and crop box
// with the stored values of the same index. Poppler calls on documents and pages here, releases
// included, hold the one mutex, which is not recursive. That mutex is never deleted, so a document
// released while the process exits can still lock it.
std::mutex& popplerMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

namespace {

// Runs when the last reference to the GBytes made in createWithData goes. It deletes the heap copy
// of the shared pointer, not the data itself, which lives on while others share it.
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
  // The bound keeps the value well within a long, so that lround has a defined result.
  if (!std::isfinite(value) || std::fabs(value) > 1e6) {
    return 0;
  }
  // Rounding comes before the test for a multiple of 90: 89.7 counts as 90, while 89.4 becomes 89
  // and so gives 0.
  long const whole = std::lround(value);
  if (whole % 90 != 0) {
    return 0;
  }
  // The remainder of a negative number is negative or zero in C++, hence the added turn: -90 gives
  // -90, then 270; 450 gives 90, then 450, then 90.
  return int32_t(((whole % 360) + 360) % 360);
}

// A PDF box may name any two opposite corners, so they are put in order here: [612 792 0 0] gives
// the origin 0, 0 and the size 612 by 792.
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
    // Both vectors grow together, one entry per page in page order, so page() can use one index
    // for both.
    impl.mediaBoxes.push_back(rectOfBox(page.mediaBox));
    impl.rotations.push_back(normalisedRotation(page.rotate));
  }
  return fault;
}

} // namespace

// Maps a point of the page as shown, from its top left corner with y downward, to the page's own
// user space. For a crop box of 0 0 612 792, the point 10, 20 becomes 10, 772 unturned, and 20, 10
// at a rotation of 90, where the shown top left is the box's lower left corner. The rotation is
// expected as normalisedRotation gives it; other values are treated as 0.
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
  // Null when opening failed, perhaps because the library could not be loaded; loaded() is then
  // not called and the mutex not taken.
  if (document != nullptr) {
    std::lock_guard<std::mutex> lock(popplerMutex());
    PopplerLibrary::loaded().objectUnref(document);
  }
}

PDFPage::Impl::~Impl() {
  if (page != nullptr) {
    // The lock ends with this block, before the members are destroyed. That order matters: letting
    // go of the last reference to the document runs its destructor, which takes the same mutex.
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
    // The GBytes points into the data without copying it, so it needs a shared pointer of its own
    // to keep the data alive as long as poppler may read it.
    GBytes* shared = poppler->bytesNewWithFreeFunc(bytes->ptr(), bytes->size(), releaseBytesReference,
                                                   new std::shared_ptr<hxc::Data const>(bytes));
    GError* error = nullptr;
    impl->document = poppler->documentNewFromBytes(shared, nullptr, &error);
    // Our own reference is dropped whether or not the document opened; the data's extra shared
    // pointer goes with the last reference.
    poppler->bytesUnref(shared);
    if (impl->document == nullptr) {
      // The message is copied before errorFree destroys it.
      hxc::String reason(error != nullptr ? error->message : "no reason given");
      if (error != nullptr) {
        poppler->errorFree(error);
      }
      return {nullptr, hxc::makeError("PDFDocument::createWithData: cannot open the document",
                                      hxc::makeError(reason))};
    }
  }
  // The document must be owned by a shared pointer, since page() calls shared_from_this.
  return {std::make_shared<PDFDocument>(std::move(impl)), nullptr};
}

int32_t PDFDocument::pageCount() const {
  std::lock_guard<std::mutex> lock(popplerMutex());
  return PopplerLibrary::loaded().documentGetNPages(_impl->document);
}

std::shared_ptr<PDFPage const> PDFDocument::page(int32_t pageNumber) const {
  // pageCount takes and releases the mutex itself, so it has to be called before the lock below;
  // calling it under that lock would hang.
  if (pageNumber < 1 || pageNumber > pageCount()) {
    return nullptr;
  }
  auto impl = std::make_unique<PDFPage::Impl>();
  {
    PopplerLibrary const& poppler = PopplerLibrary::loaded();
    std::lock_guard<std::mutex> lock(popplerMutex());
    // Poppler counts pages from 0, this class from 1.
    impl->page = poppler.documentGetPage(_impl->document, pageNumber - 1);
    if (impl->page == nullptr) {
      // Returning under the lock works because the Impl's page is null, so its destructor does not
      // lock again.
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
  // The vectors hold nothing for this page when qpdf could not read the file or found fewer pages
  // than poppler.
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

// Hashes the bytes at the first call and keeps the hex text; call_once makes threads that ask
// together wait for one computation, after which the returned reference can be read without a
// lock.
std::string const& PDFDocument::Impl::contentKeyOfBytes() const {
  std::call_once(contentKeyOnce, [this] {
    if (bytes) {
      contentKey = bytes->sha1().encodeAsHex();
    }
  });
  return contentKey;
}

} // namespace hxt::coregraphics
