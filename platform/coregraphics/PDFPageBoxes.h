// hxt::coregraphics::PDFPageBoxes: the page geometry of a PDF document held in memory (what the
// platform's PDF parser answers for a page's boxes and rotation), over poppler-glib, whether a
// page's own boxes leave it empty, and whether its content is too long to be drawn.
//
// Ownership: the object keeps its own copy of the bytes and the parsed document, released with
// it. Threads: not synchronised; separate objects may be used on separate threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"

namespace hxt::coregraphics {

// One page's geometry in PDF points.
struct PDFPageGeometry {
  // As the file gives it, clipped to the media box, NOT turned by the page's rotation.
  hxc::Rect cropBox;
  // The page's rotation, normalised to 0 or 90 degrees: the parser reports only whether the page
  // is shown a quarter turn from its crop box (a /Rotate of 90 or 270), which is all a size
  // needs. Half turns (180) cannot be told from none and read as 0, and neither can a quarter
  // turn of a square crop box.
  int32_t rotationAngle = 0;

  // The crop box's size as the page is shown: width and height exchanged for a quarter turn.
  [[nodiscard]] hxc::Size displayedSize() const;
};

class PDFPageBoxes {
public:
  PDFPageBoxes();
  ~PDFPageBoxes();
  PDFPageBoxes(PDFPageBoxes const&) = delete;
  PDFPageBoxes& operator=(PDFPageBoxes const&) = delete;

  // Parses the document (the bytes are copied). An error for bytes that are no PDF, an encrypted
  // document that needs a password, or a document without pages; "PDFPageBoxes::safeInit: cannot
  // open the document" when poppler-glib cannot be loaded (its reason as cause);
  // "PDFPageBoxes::safeInit: the page tree is too deep or loops" (pageTreeIsUnsafe) when the
  // page tree is deeper than a few hundred levels or loops: such a tree is never given to the
  // parsers to walk.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::span<uint8_t const> bytes);

  // Whether the last safeInit failed for the page tree.
  [[nodiscard]] bool pageTreeIsUnsafe() const { return _pageTreeIsUnsafe; }

  [[nodiscard]] int32_t pageCount() const;
  // Pages are numbered from 1; absent for a number outside the document or a page the parser
  // cannot load.
  [[nodiscard]] std::optional<PDFPageGeometry> geometryOfPage(int32_t pageNumber) const;
  // True when the page's boxes, as the file writes them, leave nothing to show: its crop box (its
  // media box when it has none) meets its media box in a width or height of zero. The parser
  // answers such a page with a default size of its own (a letter page for a media box of
  // [0 0 0 0]). A page without a media box is not empty (the default size is the reader's).
  [[nodiscard]] bool pageIsEmpty(int32_t pageNumber) const;
  // True when the content of the document's page (numbered from 1) is longer than what is
  // drawn of one page (drawnContentLimit): into pixels or into a PDF such a page is a red
  // crossed box. The content is read up to the limit. False for a page that cannot be read.
  [[nodiscard]] static bool pageContentTooLongToDraw(std::span<uint8_t const> bytes, int32_t pageNumber);
  // The longest content of a page that is drawn, in bytes.
  [[nodiscard]] static size_t drawnContentLimit();

private:
  struct Document;
  std::unique_ptr<Document> _document; // opaque: poppler types stay in the source
  bool _pageTreeIsUnsafe = false;
  std::vector<bool> _emptyPages; // by page index, as far as the file's boxes could be read
};

} // namespace hxt::coregraphics
