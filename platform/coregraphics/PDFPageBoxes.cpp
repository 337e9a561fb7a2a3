// hxt::coregraphics::PDFPageBoxes over poppler-glib (loaded on the first document, see
// PopplerLibrary.h), with the boxes as the file writes them and the page tree's soundness read
// through libqpdf first.
//
// poppler already turns a page's size by its /Rotate (poppler_page_get_size), while its crop box
// is the file's own; the two together give the rotation modulo a half turn without applying it
// twice.
#include "platform/coregraphics/PDFPageBoxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/PopplerLibrary.h"
#include "platform/coregraphics/QPDFBridge.h"

namespace hxt::coregraphics {

struct PDFPageBoxes::Document {
  PopplerDocument* document = nullptr; // one reference, owned

  ~Document() {
    if (document != nullptr) {
      PopplerLibrary::loaded().objectUnref(document);
    }
  }
};

hxc::Size PDFPageGeometry::displayedSize() const {
  double const width = std::fabs(cropBox.size.width);
  double const height = std::fabs(cropBox.size.height);
  return rotationAngle == 90 ? hxc::Size(height, width) : hxc::Size(width, height);
}

namespace {

// Whether the page shows nothing: its crop box (or media box) meeting its media box in an empty
// rectangle, both boxes taken with their corners in any order.
bool pageBoxesAreEmpty(qpdf::PageGeometry const& page) {
  if (!page.mediaBox) {
    return false;
  }
  auto const ordered = [](std::array<double, 4> const& box) {
    return std::array<double, 4>{std::fmin(box[0], box[2]), std::fmin(box[1], box[3]), std::fmax(box[0], box[2]),
                                 std::fmax(box[1], box[3])};
  };
  std::array<double, 4> const media = ordered(*page.mediaBox);
  std::array<double, 4> const crop = ordered(page.cropBox ? *page.cropBox : *page.mediaBox);
  double const width = std::fmin(media[2], crop[2]) - std::fmax(media[0], crop[0]);
  double const height = std::fmin(media[3], crop[3]) - std::fmax(media[1], crop[1]);
  return !(width > 0.0) || !(height > 0.0);
}

} // namespace

PDFPageBoxes::PDFPageBoxes() = default;
PDFPageBoxes::~PDFPageBoxes() = default;

std::shared_ptr<hxc::BaseError<>> PDFPageBoxes::safeInit(std::span<uint8_t const> bytes) {
  _document.reset();
  _pageTreeIsUnsafe = false;
  _emptyPages.clear();
  if (bytes.empty()) {
    return hxc::makeError("PDFPageBoxes::safeInit: no bytes");
  }
  std::string fault;
  for (qpdf::PageGeometry const& page :
       qpdf::readPageGeometry(reinterpret_cast<char const*>(bytes.data()), bytes.size(), &fault)) {
    _emptyPages.push_back(pageBoxesAreEmpty(page));
  }
  if (!fault.empty()) {
    _pageTreeIsUnsafe = true;
    return hxc::makeError("PDFPageBoxes::safeInit: the page tree is too deep or loops",
                          hxc::makeError(hxc::String(fault)));
  }
  auto [poppler, unavailable] = PopplerLibrary::shared();
  if (poppler == nullptr) {
    return hxc::makeError("PDFPageBoxes::safeInit: cannot open the document", unavailable);
  }
  // The document keeps its own reference to the copied bytes.
  GBytes* data = poppler->bytesNew(bytes.data(), bytes.size());
  GError* error = nullptr;
  PopplerDocument* document = poppler->documentNewFromBytes(data, nullptr, &error);
  poppler->bytesUnref(data);
  if (document == nullptr) {
    auto cause = hxc::makeError(error != nullptr ? hxc::String(error->message)
                                                 : hxc::String("no reason given"));
    if (error != nullptr) {
      poppler->errorFree(error);
    }
    return hxc::makeError("PDFPageBoxes::safeInit: cannot open the document", cause);
  }
  auto held = std::make_unique<Document>();
  held->document = document;
  if (poppler->documentGetNPages(document) < 1) {
    return hxc::makeError("PDFPageBoxes::safeInit: the document has no pages");
  }
  _document = std::move(held);
  return nullptr;
}

size_t PDFPageBoxes::drawnContentLimit() { return kLongestDrawnPDFContent; }

bool PDFPageBoxes::pageContentTooLongToDraw(std::span<uint8_t const> bytes, int32_t pageNumber) {
  // What the drawing asks of the page (see contentShortEnoughToDraw in PDFPageDrawing.cpp).
  auto const [parsed, failure] =
      qpdf::Document::open(reinterpret_cast<char const*>(bytes.data()), bytes.size(), "included PDF");
  return parsed && pageNumber >= 1 && size_t(pageNumber) <= parsed->pages().size() &&
         qpdf::pageContentLongerThan(parsed->pages()[size_t(pageNumber - 1)], kLongestDrawnPDFContent);
}

bool PDFPageBoxes::pageIsEmpty(int32_t pageNumber) const {
  return pageNumber >= 1 && size_t(pageNumber) <= _emptyPages.size() && _emptyPages[size_t(pageNumber - 1)];
}

int32_t PDFPageBoxes::pageCount() const {
  return _document ? PopplerLibrary::loaded().documentGetNPages(_document->document) : 0;
}

std::optional<PDFPageGeometry> PDFPageBoxes::geometryOfPage(int32_t pageNumber) const {
  if (pageNumber < 1 || pageNumber > pageCount()) {
    return std::nullopt;
  }
  PopplerLibrary const& poppler = PopplerLibrary::loaded();
  PopplerPage* page = poppler.documentGetPage(_document->document, pageNumber - 1);
  if (page == nullptr) {
    return std::nullopt;
  }
  PopplerRectangle crop{};
  poppler.pageGetCropBox(page, &crop);
  double shownWidth = 0;
  double shownHeight = 0;
  poppler.pageGetSize(page, &shownWidth, &shownHeight);
  poppler.objectUnref(page);

  PDFPageGeometry geometry;
  geometry.cropBox = hxc::Rect(std::fmin(crop.x1, crop.x2), std::fmin(crop.y1, crop.y2),
                               std::fabs(crop.x2 - crop.x1), std::fabs(crop.y2 - crop.y1));
  double const width = geometry.cropBox.size.width;
  double const height = geometry.cropBox.size.height;
  bool const exchanged = width != height && shownWidth == height && shownHeight == width;
  geometry.rotationAngle = exchanged ? 90 : 0;
  return geometry;
}

} // namespace hxt::coregraphics
