// hxt::coregraphics::PDFContext: a drawing context that writes a PDF file, page by page, each
// page with its own media box (0, 0, width, height); the default user space of a page has its
// origin at the bottom-left corner, y upward, in points. The document information, named
// destinations and link areas (to a destination name or a URI) are written too.
//
// Writing: the document is written by our own PDF writer. A page is drawn one of two ways:
//  - directly (setDrawsPagesDirectly): the drawing goes straight into the page's content
//    stream, for what pages of text and pictures need (paths filled, stroked and clipped, saves
//    and restores, glyphs of Type 1, OpenType and TrueType faces in the fill mode, axial and
//    radial gradients of opaque colours, shadings of calculator functions, images, transparency
//    layers, a soft mask at a time, each under an opacity and one of PDF's blend modes, and
//    pages of other PDFs, each copied once into the document as a form with its own resources).
//    Any other drawing (a PDF page that cannot be copied, a soft mask over another, gradients
//    through translucent colours, the compositing operators, other text modes, a face that
//    cannot be embedded) is left out and marks the page: pageNeedsCairo answers true, and the
//    page's drawer is to call restartPageWithCairo and draw the page again from its start (a
//    page ended without that makes finish fail);
//  - through cairo (the default), into a side document in an unnamed temporary file beside the
//    target; when finished, libqpdf puts each such page's contents and resources into its page
//    of our document (our links and destinations stay).
// Without pages drawn by cairo there is no qpdf pass. The result atomically replaces the
// target. Until then, and whenever a step fails, the target is not touched: a failure is
// reported by finish, never a success.
//
// Ownership: owns the writer, the cairo surface and the temporary file. Threads: one thread
// at a time.
//
// States: open (no page) -> page open: beginPage; page open -> open: endPage;
// open or page open -> finished: finish (an open page is ended first). Drawing, destinations
// and links outside an open page, and pages after finishing, are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/PDFDocumentWriter.h"

namespace hxt::coregraphics {

// The document information dictionary. Empty entries are written empty, not left out.
struct PDFDocumentInfo {
  hxc::String title;
  hxc::String author;
  hxc::String subject;
  hxc::String keywords;
  hxc::String creator;
  // The /CreationDate, in seconds since 1970; the moment the file is finished when unset.
  std::optional<int64_t> creationTime;
};

class PDFContext final : public GraphicsContext {
public:
  // A default page size below 1 point or not finite is replaced by 595 × 842, and such a size
  // given to beginPage by the default page size (cairo would refuse it and stop writing the
  // whole document). Errors:
  // "PDFContext::create: no path", "PDFContext::create: cannot create a file beside <path>"
  // (with the system's reason).
  [[nodiscard]] static std::pair<std::unique_ptr<PDFContext>, std::shared_ptr<hxc::BaseError<>>>
  create(std::string const& path, hxc::Size defaultPageSize, PDFDocumentInfo const& info);

  // Finishes the file when finish was not called; a failure is written to hxc::cerr.
  ~PDFContext() override;

  // Ends an open page first. Without a size the default page size is used.
  void beginPage(std::optional<hxc::Size> pageSize = std::nullopt);
  void endPage();
  [[nodiscard]] bool isPageOpen() const;
  // Whether pages begun from now on are drawn directly (see above); not at first.
  void setDrawsPagesDirectly(bool directly);
  [[nodiscard]] bool drawsPagesDirectly() const;
  // Whether the open page is drawn directly and asked for something only cairo draws.
  [[nodiscard]] bool pageNeedsCairo() const;
  // Throws away what the open direct page drew, its destinations and links, and opens it
  // again, of the same size, drawn by cairo in a fresh state. Ignored unless a direct page
  // is open.
  void restartPageWithCairo();
  // Pages begun so far.
  [[nodiscard]] int32_t pageCount() const;
  // The open page's size; zero when none is open.
  [[nodiscard]] hxc::Size pageSize() const;

  // Named destinations and links are placed in the open page's default user space (origin at
  // the bottom-left corner, y up), whatever the current transformation. Names and URIs are
  // written as given; a link to a name no destination has is written all the same. Link areas
  // are widened to whole points.
  void addDestination(hxc::String const& name, hxc::Point point);
  void setDestinationLink(hxc::String const& name, hxc::Rect const& rect, PDFLinkBorder const& border = {});
  // How far a viewer turns the open page clockwise (a landscape page's 90), in degrees; rounded
  // down to a quarter turn.
  void setPageRotation(int32_t degrees);
  void setURLLink(hxc::String const& url, hxc::Rect const& rect, PDFLinkBorder const& border = {});

  // Writes the file (a document without pages has none). The first call does the work and
  // answers its result; later calls answer the same result. Errors begin
  // "PDFContext::finish: " and name the failed step.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> finish();
  [[nodiscard]] bool isFinished() const;

  struct Writer;

private:
  PDFContext(std::unique_ptr<Impl> impl, std::unique_ptr<Writer> writer);
  // Draws the open page through cairo's side document (made on first use); its error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> beginCairoPage();

  std::unique_ptr<Writer> _writer;
};

} // namespace hxt::coregraphics
