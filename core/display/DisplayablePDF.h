// zd::DisplayablePDF and zd::DisplayablePDFPage: a PDF file as a displayable document, its pages
// with their geometry (crop box within the media box, rotation), link areas and characters.
// zd::PdfDocumentWrapperProxy keeps a pool of independently opened instances of the file
// (zd::PdfDocumentWrapper), so that pages can be drawn on several threads at once, each drawing
// call working on an instance nobody else uses.
//
// Threads: the proxy's pool is guarded by its mutex; a wrapper is used only by the one caller
// that took it out. Pages are made on the application queue; drawInContext runs on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/core/BaseError.h"
#include "core/display/Displayable.h"
#include "core/display/PDFFonts.h"
#include "platform/coregraphics/PDFParsedDocument.h"

namespace zd {

class PdfDocumentWrapper {
public:
  explicit PdfDocumentWrapper(std::shared_ptr<hxt::coregraphics::PDFParsedDocument> document)
      : _document(std::move(document)) {}

  [[nodiscard]] hxt::coregraphics::PDFParsedDocument& document() const { return *_document; }
  // The page of a 1-based index (looked up once and kept, an absent page too).
  [[nodiscard]] std::optional<hxt::coregraphics::PDFParsedPage> const& pdfPageAtIndex(uint64_t index);
  [[nodiscard]] bool hasPageAtIndex(uint64_t index) const { return _pages.count(index) != 0; }
  // The fonts this instance has built for its pages' text.
  [[nodiscard]] pdf::FontCache& fontCache() { return _fontCache; }

private:
  std::shared_ptr<hxt::coregraphics::PDFParsedDocument> _document;
  std::map<uint64_t, std::optional<hxt::coregraphics::PDFParsedPage>> _pages;
  pdf::FontCache _fontCache;
};

class PdfDocumentWrapperProxy {
public:
  explicit PdfDocumentWrapperProxy(hxc::String path) : _path(std::move(path)) {}

  // A wrapper taken out of the pool (preferring one that has not yet looked the page up), or a
  // newly opened one; null when the file cannot be opened. Give it back with returnDocument.
  [[nodiscard]] std::shared_ptr<PdfDocumentWrapper> getDocument(uint64_t pageIndex);
  void returnDocument(std::shared_ptr<PdfDocumentWrapper> wrapper);
  [[nodiscard]] size_t pooledCount();

private:
  [[nodiscard]] std::shared_ptr<PdfDocumentWrapper> _createWrapper();

  hxc::String _path;
  std::mutex _mutex;
  std::vector<std::shared_ptr<PdfDocumentWrapper>> _pool;
};

// Takes a wrapper for a page and gives it back when it goes out of scope.
class PdfDocumentLoan {
public:
  PdfDocumentLoan(std::shared_ptr<PdfDocumentWrapperProxy> proxy, uint64_t pageIndex)
      : _proxy(std::move(proxy)), _wrapper(_proxy ? _proxy->getDocument(pageIndex) : nullptr) {}
  ~PdfDocumentLoan() {
    if (_wrapper) {
      _proxy->returnDocument(_wrapper);
    }
  }
  PdfDocumentLoan(PdfDocumentLoan const&) = delete;
  PdfDocumentLoan& operator=(PdfDocumentLoan const&) = delete;
  [[nodiscard]] PdfDocumentWrapper* operator->() const { return _wrapper.get(); }
  explicit operator bool() const { return _wrapper != nullptr; }

private:
  std::shared_ptr<PdfDocumentWrapperProxy> _proxy;
  std::shared_ptr<PdfDocumentWrapper> _wrapper;
};

class DisplayablePDF final : public DisplayableDocument {
public:
  // Errors: "DisplayablePDF::init: Could not load PDF", "DisplayablePDF::init: No pages in PDF".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& path);

  uint64_t numberOfPages() override { return _pageCount; }
  hxc::String displayName() override { return _displayName; }
  [[nodiscard]] std::shared_ptr<PdfDocumentWrapperProxy> const& proxy() const { return _proxy; }

protected:
  std::shared_ptr<DisplayablePage> createPageAtIndex(uint64_t index) override;

private:
  std::shared_ptr<PdfDocumentWrapperProxy> _proxy;
  hxc::String _displayName;
  uint64_t _pageCount = 0;
  hxc::String _path;
};

class DisplayablePDFPage final : public DisplayablePage {
public:
  void safeInit(std::shared_ptr<PdfDocumentWrapperProxy> proxy, uint64_t index);

  hxc::Rect pageRect() override { return _rect; }
  double pageAngle() override { return _angle; }
  uint64_t pageNumber() override { return _pageNumber; }
  bool pageDrawCanRunSlowly() override { return true; }
  void drawInContext(hxt::coregraphics::GraphicsContext& context, hxc::Rect const& rect) override;
  std::shared_ptr<DisplayableCharacterInformation> characterInformation() override;
  std::vector<DisplayableHyperlink> hyperlinks() override { return _links; }

  // The displayed box with its origin at (0, 0), as link areas and character boxes use it.
  [[nodiscard]] hxc::Size displayedSize() const { return _rect.size; }

private:
  std::shared_ptr<PdfDocumentWrapperProxy> _proxy;
  double _angle = 0;
  uint64_t _pageNumber = 0;
  hxc::Rect _rect;
  hxc::Rect _cropBox;
  std::shared_ptr<DisplayableCharacterInformation> _characterInformation;
  std::vector<DisplayableHyperlink> _links;
};

// The value of a named destination in a name tree ("Names" → "Dests"): its destination array,
// or null. Stops at a depth of 64 and at kids that lead back to an ancestor.
[[nodiscard]] hxt::coregraphics::PDFObject pdfNameTreeLookup(hxt::coregraphics::PDFObject const& tree,
                                                              std::string const& name);

} // namespace zd
