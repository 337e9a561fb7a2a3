// hxt::coregraphics::PDFPageBoxes: the page geometry of a PDF document held in memory (what the
// platform's PDF parser answers for a page's boxes and rotation), over poppler-glib.
//
// Ownership: the object keeps its own copy of the bytes and the parsed document, released with
// it. Threads: not synchronised; separate objects may be used on separate threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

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
  // open the document" when poppler-glib cannot be loaded (its reason as cause).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::span<uint8_t const> bytes);

  [[nodiscard]] int32_t pageCount() const;
  // Pages are numbered from 1; absent for a number outside the document or a page the parser
  // cannot load.
  [[nodiscard]] std::optional<PDFPageGeometry> geometryOfPage(int32_t pageNumber) const;

private:
  struct Document;
  std::unique_ptr<Document> _document; // opaque: poppler types stay in the source
};

} // namespace hxt::coregraphics
