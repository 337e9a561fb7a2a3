// hxt::CGPDFNodeOutput: writes the pages of a node document into a PDF file through the
// platform's PDF drawing context, with the document information, each page's media box, its
// named destinations and its link areas; hxt::Metadata, the document information it is given.
//
// Ownership: owns the PDF context (shared with the page contexts it makes) and keeps every page
// context until it is destroyed. Threads: one thread from init to the end (the typesetting
// job's thread, or the viewer's caller); its page contexts share the drawing back end's
// process-wide caches.
//
// The target file is never half-written: the PDF context writes beside it and moves the
// finished file into place, so a run that fails leaves the last good PDF where it was.
//
// States:
//   made -> open: init (the PDF context could be created)
//   made -> failed: init (it could not; the error is answered and kept)
//   open -> open: addPage (willOutputPage, createNewPageContext, drawing, didOutputPage)
//   open -> finished: writeToDiskAndCleanup, or destruction
//   failed -> failed, finished -> finished: addPage draws into nothing; writeToDiskAndCleanup
//     answers the kept result again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "tex/nodes/NodeOutput.h"

namespace hxt {

namespace coregraphics {
class PDFContext;
} // namespace coregraphics

// The document information written into the PDF. Empty entries are written empty.
struct Metadata {
  hxc::String title;
  hxc::String author;
  hxc::String subject;
  // The /CreationDate, in seconds since 1970; the moment the file is finished when unset.
  std::optional<int64_t> creationTime;
};

class CGPDFNodeOutput final : public NodeOutput {
public:
  CGPDFNodeOutput();
  // Finishes the file when writeToDiskAndCleanup was not called; a failure goes to hxc::cerr.
  ~CGPDFNodeOutput() override;
  CGPDFNodeOutput(CGPDFNodeOutput const&) = delete;
  CGPDFNodeOutput& operator=(CGPDFNodeOutput const&) = delete;

  // The base initialiser alone opens no file: pages then draw into nothing.
  using NodeOutput::init;
  // NodeOutput::init, then opens the PDF context for the file at `outputPath` (UTF-8) with a
  // default media box of 595 × 842 and the information dictionary (Title, Author, Subject, and
  // Creator "ZendriTeX CGPDFContext backend", followed by ": " and the application's version
  // when it has one). Errors: "CGPDFNodeOutput::init: no file-access set", or
  // "CGPDFNodeOutput::init: unable to create PDF context for <path>" over the context's error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<FileAccessSet> fileAccessSet,
                                                       std::string const& outputPath,
                                                       Metadata const& metadata);

  // Begins the PDF page with the page's media box and moves the origin 72 points right of the
  // page's left edge and 72 points below its top edge, y upward.
  void willOutputPage(std::shared_ptr<PageNode> const& page) override;
  // A Core Graphics node context over the PDF context; without an open file, a context that
  // draws nothing.
  [[nodiscard]] std::shared_ptr<NodeContext> createNewPageContext() override;
  // A page that asked for what only cairo draws is first drawn again through cairo (see
  // coregraphics::PDFContext). Adds the page's named destinations and link areas, both placed with the page's own
  // conversions to PDF coordinates (the viewer's), then ends the PDF page. A URL is written as
  // the document gives it (spaces, "<>{}" and all, as pdfTeX writes it); an empty one or one
  // holding control characters is left out with the line
  // "CGPDFNodeOutput::didOutputPage: url was junk: <target>" on hxc::cerr.
  void didOutputPage(std::shared_ptr<PageNode> const& page) override;

  // Finishes the file and moves it into place. The first call does the work; every call
  // answers its result. Errors: "CGPDFNodeOutput::writeToDiskAndCleanup: no PDF file was
  // opened" (over init's error when it failed), or "CGPDFNodeOutput::writeToDiskAndCleanup:
  // unable to write <path>" over the PDF context's error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeToDiskAndCleanup();

  // The Creator entry this output writes.
  [[nodiscard]] static hxc::String creatorText();

private:
  // The two saves of a page: the page's own, then the origin's move (see willOutputPage).
  void enterPageFrame(hxc::Size size);

  std::string _outputPath;
  std::shared_ptr<coregraphics::PDFContext> _pdfContext; // null unless open
  std::shared_ptr<hxc::BaseError<>> _initError;
  std::shared_ptr<hxc::BaseError<>> _result;
  bool _finished = false;
  std::vector<std::shared_ptr<NodeContext>> _pageContexts;
};

} // namespace hxt
