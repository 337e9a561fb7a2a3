// hxt::coregraphics::PDFDocument and PDFPage: a PDF document held in memory, parsed with
// poppler-glib for drawing, and its pages with their boxes and rotation (the page's /Rotate,
// read with libqpdf since poppler-glib does not answer it).
//
// Ownership: shared pointers; a page keeps its document alive, the document shares the bytes.
// Threads: poppler's parser and renderer are not known to be safe across threads, so every
// poppler call of this layer (opening, page lookup, drawing, release) runs under one
// process-wide mutex. Documents and pages may be shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Geometry.h"

namespace hxt::coregraphics {

class PDFPage;

class PDFDocument : public std::enable_shared_from_this<PDFDocument> {
public:
  // Errors: "PDFDocument::createWithData: no bytes", "PDFDocument::createWithData: cannot open
  // the document" (with poppler's reason as cause, or the reason poppler-glib cannot be loaded),
  // "PDFDocument::createWithData: the page tree is too deep or loops" (found before poppler or
  // qpdf walk it; see qpdf::pageTreeFault). A document without pages opens.
  [[nodiscard]] static std::pair<std::shared_ptr<PDFDocument>, std::shared_ptr<hxc::BaseError<>>>
  createWithData(std::shared_ptr<hxc::Data const> bytes);

  PDFDocument(PDFDocument const&) = delete;
  PDFDocument& operator=(PDFDocument const&) = delete;
  ~PDFDocument();

  [[nodiscard]] int32_t pageCount() const;
  // Pages are numbered from 1; null outside the document or for a page poppler cannot load.
  [[nodiscard]] std::shared_ptr<PDFPage const> page(int32_t pageNumber) const;

  struct Impl;
  explicit PDFDocument(std::unique_ptr<Impl> impl);
  [[nodiscard]] Impl const& impl() const { return *_impl; }

private:
  std::unique_ptr<Impl> _impl;
};

class PDFPage {
public:
  PDFPage(PDFPage const&) = delete;
  PDFPage& operator=(PDFPage const&) = delete;
  ~PDFPage();

  [[nodiscard]] int32_t pageNumber() const;
  // In the page's default user space (PDF points, y up), as the file gives it.
  [[nodiscard]] hxc::Rect cropBox() const;
  [[nodiscard]] hxc::Rect mediaBox() const;
  // The page's /Rotate: 0, 90, 180 or 270 (clockwise, as PDF counts); 0 when absent or not a
  // multiple of 90.
  [[nodiscard]] int32_t rotationAngle() const;

  struct Impl;
  explicit PDFPage(std::unique_ptr<Impl> impl);
  [[nodiscard]] Impl const& impl() const { return *_impl; }

private:
  std::unique_ptr<Impl> _impl;
};

} // namespace hxt::coregraphics
