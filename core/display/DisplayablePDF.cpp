// zd::DisplayablePDF, its pages and the pool of document instances.
#include "core/display/DisplayablePDF.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "common/core/Streams.h"
#include "core/display/PDFPageCharacterExtracter.h"
#include "platform/coregraphics/GraphicsContext.h"

namespace zd {

using hxt::coregraphics::PDFObject;
using hxt::coregraphics::PDFParsedDocument;
using hxt::coregraphics::PDFParsedPage;

// Reads a PDF through a pool of parsed document instances and presents its pages. An instance is
// borrowed with a PdfDocumentLoan for one operation (opening, measuring, drawing, reading text),
// and drawings that run at once each work on their own instance. Measuring a page also resolves
// its link annotations, so boxes and links are fixed when the page is made; drawing and text
// borrow again later. An instance keeps the parsed pages it has been asked for, and those are used
// while the loan lasts.
std::optional<PDFParsedPage> const& PdfDocumentWrapper::pdfPageAtIndex(uint64_t index) {
  auto found = _pages.find(index);
  if (found == _pages.end()) {
    std::optional<PDFParsedPage> page;
    // An index outside the document is stored as an empty entry, and the range test keeps the
    // narrowing to 32 bits from changing the number.
    if (index >= 1 && index <= uint64_t(_document->pageCount())) {
      page = _document->page(int32_t(index));
    }
    found = _pages.emplace(index, std::move(page)).first;
  }
  return found->second;
}

std::shared_ptr<PdfDocumentWrapper> PdfDocumentWrapperProxy::_createWrapper() {
  auto [document, error] = PDFParsedDocument::createWithPath(_path);
  if (!document) {
    hxc::cerr << "PdfDocumentWrapperProxy::_createWrapper: Could not create document at path: " << _path
              << std::endl;
    return nullptr;
  }
  return std::make_shared<PdfDocumentWrapper>(document);
}

std::shared_ptr<PdfDocumentWrapper> PdfDocumentWrapperProxy::getDocument(uint64_t pageIndex) {
  // Held while a file is opened as well, so threads that find the pool empty open their instances
  // one after another.
  std::lock_guard<std::mutex> lock(_mutex);
  if (pageIndex != 0) {
    for (auto it = _pool.begin(); it != _pool.end(); ++it) {
      if (!(*it)->hasPageAtIndex(pageIndex)) {
        std::shared_ptr<PdfDocumentWrapper> wrapper = *it;
        _pool.erase(it);
        return wrapper;
      }
    }
  }
  if (!_pool.empty()) {
    std::shared_ptr<PdfDocumentWrapper> wrapper = _pool.back();
    _pool.pop_back();
    return wrapper;
  }
  // Reached only with an empty pool, so a new instance is opened only when all the others are on
  // loan. Null when the file cannot be opened.
  return _createWrapper();
}

void PdfDocumentWrapperProxy::returnDocument(std::shared_ptr<PdfDocumentWrapper> wrapper) {
  // getDocument dereferences what it finds in the pool, so a null from a failed open must not get
  // in.
  if (!wrapper) {
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _pool.push_back(std::move(wrapper));
}

size_t PdfDocumentWrapperProxy::pooledCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _pool.size();
}

std::shared_ptr<hxc::BaseError<>> DisplayablePDF::init(hxc::String const& path) {
  _path = path;
  _proxy = std::make_shared<PdfDocumentWrapperProxy>(path);
  _displayName = path.lastPathComponent();
  PdfDocumentLoan loan(_proxy, 0);
  if (!loan) {
    return hxc::makeError("DisplayablePDF::init: Could not load PDF");
  }
  // A negative count would turn into a huge one in the unsigned type, so it is raised to 0 first
  // and reported as no pages.
  _pageCount = uint64_t(std::max(0, loan->document().pageCount()));
  if (_pageCount == 0) {
    return hxc::makeError("DisplayablePDF::init: No pages in PDF");
  }
  return nullptr;
}

std::shared_ptr<DisplayablePage> DisplayablePDF::createPageAtIndex(uint64_t index) {
  if (index < 1 || index > _pageCount) {
    hxc::cerr << "DisplayablePDF::createPageAtIndex: page out of bounds requested" << std::endl;
    return nullptr;
  }
  auto page = std::make_shared<DisplayablePDFPage>();
  page->safeInit(_proxy, index);
  return placeholderUnlessShowable(page, index);
}

namespace {

hxc::Rect pdfIntersection(hxc::Rect const& a, hxc::Rect const& b) {
  double const x1 = std::max(a.minx(), b.minx());
  double const y1 = std::max(a.miny(), b.miny());
  double const x2 = std::min(a.maxx(), b.maxx());
  double const y2 = std::min(a.maxy(), b.maxy());
  if (x2 < x1 || y2 < y1) {
    return hxc::Rect();
  }
  return hxc::Rect(x1, y1, x2 - x1, y2 - y1);
}

// The 1-based number of the page whose dictionary is this object, or -1.
int64_t pdfPageNumberOfDictionary(PdfDocumentWrapper& wrapper, PDFObject const& dictionary) {
  // Compares page by page, so a target near the end has every earlier page parsed; the wrapper
  // keeps them, which spares the next link the work.
  int32_t const count = wrapper.document().pageCount();
  for (int32_t j = 1; j <= count; ++j) {
    std::optional<PDFParsedPage> const& page = wrapper.pdfPageAtIndex(uint64_t(j));
    if (page && page->dictionary.isSameObject(dictionary)) {
      return j;
    }
  }
  return -1;
}

PDFObject pdfNameTreeLookupAt(PDFObject const& tree, std::string const& name, int depth) {
  // The depth limit ends the search in a tree whose kids lead back to an ancestor; the same-object
  // test below catches only a node that lists itself.
  if (!tree.isDictionary() || depth > 64) {
    return PDFObject();
  }
  PDFObject const limits = tree.valueForKey("Limits");
  std::optional<std::string> const low = limits.at(0).stringBytes();
  std::optional<std::string> const high = limits.at(1).stringBytes();
  // Skips a whole branch by byte order: with limits b and f, the name k cannot lie inside. A node
  // lacking either limit is searched in full.
  if (low && high && (name < *low || name > *high)) {
    return PDFObject();
  }
  PDFObject const names = tree.valueForKey("Names");
  size_t const count = names.count();
  for (size_t i = 0; i + 1 < count; i += 2) {
    std::optional<std::string> const key = names.at(i).stringBytes();
    if (key && *key == name) {
      PDFObject const value = names.at(i + 1);
      if (value.isArray()) {
        return value;
      }
      PDFObject const inner = value.valueForKey("D");
      // The destination may sit in a dictionary under D. A match with no array gives null, which
      // the level above reads as not found.
      return inner.isArray() ? inner : PDFObject();
    }
  }
  PDFObject const kids = tree.valueForKey("Kids");
  size_t const kidCount = kids.count();
  for (size_t i = 0; i < kidCount; ++i) {
    PDFObject const kid = kids.at(i);
    if (kid.isSameObject(tree)) {
      continue;
    }
    PDFObject const found = pdfNameTreeLookupAt(kid, name, depth + 1);
    if (!found.isNull()) {
      return found;
    }
  }
  return PDFObject();
}

DisplayableTarget pdfTargetOfAnnotation(PdfDocumentWrapper& wrapper, PDFObject const& annotation) {
  DisplayableTarget target;
  PDFObject const catalog = wrapper.document().catalog();
  PDFObject destination;
  std::optional<std::string> namedDestination;
  std::optional<std::string> nameDestination;
  PDFObject const action = annotation.valueForKey("A");
  // An action dictionary decides alone: Dest is read only when there is none.
  if (action.isDictionary()) {
    std::optional<std::string> const kind = action.valueForKey("S").nameValue();
    if (!kind) {
      return target;
    }
    if (*kind == "GoTo") {
      PDFObject const d = action.valueForKey("D");
      if (d.isArray()) {
        destination = d;
      } else if (std::optional<std::string> const name = d.stringBytes()) {
        namedDestination = name;
      } else if (std::optional<std::string> const name = d.nameValue()) {
        nameDestination = name;
      }
    } else if (*kind == "URI") {
      PDFObject const uri = action.valueForKey("URI");
      if (uri.stringBytes()) {
        target.kind = 2;
        target.url = hxc::String(*uri.stringBytes());
      }
      return target;
    } else {
      return target;
    }
  } else {
    PDFObject const d = annotation.valueForKey("Dest");
    if (d.isArray()) {
      destination = d;
    } else if (std::optional<std::string> const name = d.stringBytes()) {
      namedDestination = name;
    } else if (std::optional<std::string> const name = d.nameValue()) {
      nameDestination = name;
    }
  }
  // A string name is looked up in the name tree, a name object in the catalog's own Dests
  // dictionary.
  if (namedDestination) {
    destination = pdfNameTreeLookup(catalog.valueForKey("Names").valueForKey("Dests"), *namedDestination);
  } else if (nameDestination) {
    PDFObject const entry = catalog.valueForKey("Dests").valueForKey(*nameDestination);
    if (entry.isArray()) {
      destination = entry;
    } else if (entry.isDictionary()) {
      destination = entry.valueForKey("D");
    }
  }
  if (!destination.isArray()) {
    return target;
  }
  PDFObject const first = destination.at(0);
  if (std::optional<int64_t> const number = first.integerValue()) {
    // An integer counts pages from 0: 4 means page 5.
    target.page = *number + 1;
  } else if (first.isDictionary()) {
    target.page = pdfPageNumberOfDictionary(wrapper, first);
  }
  PDFObject const view = destination.at(1);
  std::optional<std::string> viewType = view.nameValue();
  if (!viewType) {
    viewType = view.stringBytes();
  }
  std::optional<double> const left = destination.at(2).numberValue();
  std::optional<double> const top = destination.at(3).numberValue();
  // Only an XYZ view with both coordinates sets a kind; for other views it stays 0 and safeInit
  // drops the link. The point is left in user space, without the page's rotation.
  if (viewType == std::optional<std::string>("XYZ") && left && top) {
    target.kind = 1;
    target.point = hxc::Point(*left, *top);
    target.scale = 1.0;
  }
  return target;
}

} // namespace

PDFObject pdfNameTreeLookup(PDFObject const& tree, std::string const& name) {
  return pdfNameTreeLookupAt(tree, name, 0);
}

void DisplayablePDFPage::safeInit(std::shared_ptr<PdfDocumentWrapperProxy> proxy, uint64_t index) {
  _proxy = std::move(proxy);
  _pageNumber = index;
  PdfDocumentLoan loan(_proxy, index);
  if (!loan) {
    return;
  }
  std::optional<PDFParsedPage> const& page = loan->pdfPageAtIndex(index);
  if (!page) {
    return;
  }
  hxc::Rect const r = pdfIntersection(page->cropBox, page->mediaBox);
  _cropBox = r;
  int32_t const a = page->rotationAngle;
  // A quarter turn exchanges the sides: 612 by 792 at 90 degrees shows as 792 by 612.
  _rect = a == 90 || a == 270 ? hxc::Rect(r.origin.y, r.origin.x, r.size.height, r.size.width) : r;
  _angle = double(a);
  std::vector<DisplayableHyperlink> links;
  PDFObject const annotations = page->dictionary.valueForKey("Annots");
  size_t const count = annotations.count();
  double const w = _rect.size.width;
  double const h = _rect.size.height;
  for (size_t i = 0; i < count; ++i) {
    PDFObject const annotation = annotations.at(i);
    if (!annotation.isDictionary() || annotation.valueForKey("Subtype").nameValue() != std::optional<std::string>("Link")) {
      continue;
    }
    DisplayableHyperlink link;
    PDFObject const area = annotation.valueForKey("Rect");
    if (area.isArray() && area.count() >= 4) {
      double v[4] = {0, 0, 0, 0};
      bool numbers = true;
      for (size_t k = 0; k < 4; ++k) {
        std::optional<double> const number = area.at(k).numberValue();
        numbers = numbers && number.has_value();
        v[k] = number.value_or(0);
      }
      if (numbers) {
        // The two corners may come in either order; once sorted, they are taken relative to the
        // corner of the visible box.
        double const minX = std::min(v[0], v[2]) - r.origin.x, maxX = std::max(v[0], v[2]) - r.origin.x;
        double const minY = std::min(v[1], v[3]) - r.origin.y, maxY = std::max(v[1], v[3]) - r.origin.y;
        // Turns the area with the page. For a box of 600 by 800 at 90 degrees, w is 800 and h is
        // 600; an area with x 100 to 200 and y 50 to 70 lands at (50, 400), 20 wide and 100 high.
        switch (a) {
        case 270:
          link.rect = hxc::Rect(w - maxY, minX, maxY - minY, maxX - minX);
          break;
        case 90:
          link.rect = hxc::Rect(minY, h - maxX, maxY - minY, maxX - minX);
          break;
        case 180:
          link.rect = hxc::Rect(w - maxX, h - maxY, maxX - minX, maxY - minY);
          break;
        default:
          link.rect = hxc::Rect(minX, minY, maxX - minX, maxY - minY);
          break;
        }
      }
    }
    link.target = pdfTargetOfAnnotation(*loan.operator->(), annotation);
    if (link.target.kind != 0) {
      links.push_back(link);
    }
  }
  _links = std::move(links);
}

void DisplayablePDFPage::drawInContext(hxt::coregraphics::GraphicsContext& context, hxc::Rect const& rect) {
  PdfDocumentLoan loan(_proxy, _pageNumber);
  context.saveGState();
  context.setFillColour(hxc::Colour(1.0, 1.0, 1.0, 1.0));
  // Painted before the loan is tested, so a page that cannot be loaded shows white.
  context.fillRect(context.clipBoundingBox());
  if (loan && _cropBox.size.width > 0 && _cropBox.size.height > 0) {
    // The transforms act on page points in reverse order: crop corner to the origin, box to the
    // unit square, turn about its centre, then stretch to rect. Turning inside the unit square
    // lets a quarter turn fill rect without exchanging sides. At 90 degrees the lower-left page
    // corner goes to (0, 1), the upper left, which agrees with the link areas.
    context.translateCTM(rect.origin.x, rect.origin.y);
    context.scaleCTM(rect.size.width, rect.size.height);
    context.translateCTM(0.5, 0.5);
    context.rotateCTM(-_angle * std::numbers::pi / 180.0);
    context.translateCTM(-0.5, -0.5);
    context.scaleCTM(1.0 / _cropBox.size.width, 1.0 / _cropBox.size.height);
    context.translateCTM(-_cropBox.origin.x, -_cropBox.origin.y);
    context.clipToRect(_cropBox);
    if (auto const error = loan->document().drawPage(int32_t(_pageNumber), context)) {
      hxc::cerr << "DisplayablePDFPage::drawInContext: " << error->message << std::endl;
    }
  }
  context.restoreGState();
}

std::shared_ptr<DisplayableCharacterInformation> DisplayablePDFPage::characterInformation() {
  // Only a finished result is kept: a failed attempt is made again on the next call, while a
  // successful one needs no further loan.
  if (_characterInformation) {
    return _characterInformation;
  }
  PdfDocumentLoan loan(_proxy, _pageNumber);
  if (!loan) {
    return nullptr;
  }
  std::optional<PDFParsedPage> const& page = loan->pdfPageAtIndex(_pageNumber);
  if (!page) {
    return nullptr;
  }
  auto extracter = std::make_shared<PDFPageCharacterExtracter>();
  if (auto const error = extracter->init(*page, _angle, _rect.size.width, _rect.size.height, &loan->fontCache())) {
    hxc::cerr << "Error creating character information object: " << error->message << std::endl;
    return nullptr;
  }
  // The scan reads the document instance: it runs now, while this caller holds the instance.
  extracter->scanner().ensureScanned();
  _characterInformation = extracter;
  return _characterInformation;
}

} // namespace zd
