// hxt::CGPDFNodeOutput: pages of a node document into a PDF file through the PDF context of the
// graphics stand-in, which writes beside the target and moves the file into place when done.
#include "tex/output/CGPDFNodeOutput.h"

#include <cstdlib>
#include <string_view>

#include "common/core/Geometry.h"
#include "common/core/Streams.h"
#include "common/platform/Bundle.h"
#include "platform/coregraphics/PDFContext.h"
#include "tex/nodes/ConsistencyTestContext.h"
#include "tex/nodes/PageNode.h"
#include "tex/output/CGNodeContext.h"

namespace hxt {

namespace {

constexpr double kDefaultPageWidth = 595.0;
constexpr double kDefaultPageHeight = 842.0;
// The page content's origin sits one inch in from the top-left corner, as TeX's does.
constexpr double kPageOriginInset = 72.0;
// The default paper is A4, 297mm high: 55380990sp as TeX reads the length, which a media box
// gives as 841.89 points. The content hangs from the paper's own height, as pdftex hangs it:
// from the rounded one, every glyph stood 0.00024 points higher than in pdflatex's file, which
// rounded a subscript's place to the other thousandth as often as not, and a reader rebuilding
// lines from the glyphs (pdftotext) then ended a line after a subscript where pdflatex's did not.
constexpr double kA4PaperHeight = 55380990.0 / 65536.0 * 72.0 / 72.27;

// A URL is written as the document gives it, as pdfTeX writes hyperref's: spaces, braces,
// angle brackets, a lone percent sign or text outside ASCII stay (a mailto: with a subject, a
// DOI with "<>" in it); only an empty target or one holding control characters, which no
// reader can follow, is junk.
bool isWritableURL(hxc::String const& text) {
  int64_t const length = text.length();
  if (length == 0) {
    return false;
  }
  for (int64_t index = 0; index < length; ++index) {
    char32_t const c = text[index];
    if (c < 0x20 || c == 0x7F) {
      return false;
    }
  }
  return true;
}

} // namespace

CGPDFNodeOutput::CGPDFNodeOutput() = default;

CGPDFNodeOutput::~CGPDFNodeOutput() {
  if (_pdfContext) {
    if (auto error = writeToDiskAndCleanup()) {
      hxc::cerr << "CGPDFNodeOutput::~CGPDFNodeOutput: " << error << "\n";
      hxc::cerr.flush();
    }
  }
}

hxc::String CGPDFNodeOutput::creatorText() {
  hxc::String creator("ZendriTeX CGPDFContext backend");
  hxc::String const version = hxc::Bundle::main().infoValue(hxc::String("CFBundleVersion"));
  if (version.length() > 0) {
    creator = creator + hxc::String(": ") + version;
  }
  return creator;
}

std::shared_ptr<hxc::BaseError<>> CGPDFNodeOutput::init(std::shared_ptr<FileAccessSet> fileAccessSet,
                                                        std::string const& outputPath,
                                                        Metadata const& metadata) {
  // A file still open from an earlier init is finished now, not whenever its last page context
  // lets go of it.
  if (_pdfContext) {
    if (auto error = writeToDiskAndCleanup()) {
      hxc::cerr << "CGPDFNodeOutput::init: " << error << "\n";
      hxc::cerr.flush();
    }
  }
  if (auto error = NodeOutput::init(fileAccessSet)) {
    return error;
  }
  _outputPath = outputPath;
  _finished = false;
  _result.reset();
  _initError.reset();
  if (!fileAccessSet) {
    _initError = hxc::makeError("CGPDFNodeOutput::init: no file-access set");
    return _initError;
  }
  coregraphics::PDFDocumentInfo info;
  info.title = metadata.title;
  info.author = metadata.author;
  info.subject = metadata.subject;
  info.creator = creatorText();
  info.creationTime = metadata.creationTime;
  auto [context, error] =
      coregraphics::PDFContext::create(outputPath, hxc::Size(kDefaultPageWidth, kDefaultPageHeight), info);
  if (error) {
    _initError = hxc::makeError(
        hxc::String("CGPDFNodeOutput::init: unable to create PDF context for ") + hxc::String(outputPath),
        error);
    return _initError;
  }
  // Pages are drawn straight into our own PDF writer, and again through cairo when they ask
  // for what only cairo draws; ZENDRI_PDF_CAIRO_PAGES=1 has cairo draw every page (to compare).
  char const* const cairoPages = std::getenv("ZENDRI_PDF_CAIRO_PAGES");
  context->setDrawsPagesDirectly(cairoPages == nullptr || std::string_view(cairoPages) != "1");
  _pdfContext = std::move(context);
  return nullptr;
}

void CGPDFNodeOutput::willOutputPage(std::shared_ptr<PageNode> const& page) {
  if (!_pdfContext || !page) {
    return;
  }
  hxc::Size const size = page->pageSize();
  _pdfContext->beginPage(size);
  enterPageFrame(size);
}

void CGPDFNodeOutput::enterPageFrame(hxc::Size size) {
  _pdfContext->saveGState();
  double const top = size.height == hxc::Rect::a4MediaBox().size.height ? kA4PaperHeight : size.height;
  _pdfContext->translateCTM(kPageOriginInset, top - kPageOriginInset);
  _pdfContext->saveGState();
}

std::shared_ptr<NodeContext> CGPDFNodeOutput::createNewPageContext() {
  if (_pdfContext) {
    auto context = std::make_shared<CGNodeContext>();
    if (auto error = context->safeInit(fileAccessSet(), _pdfContext)) {
      hxc::cerr << "CGPDFNodeOutput::createNewPageContext: " << error << "\n";
      hxc::cerr.flush();
    } else {
      _pageContexts.push_back(context);
      return context;
    }
  }
  // Without a file the page is still walked, as the caller expects, but drawn nowhere.
  auto nowhere = std::make_shared<ConsistencyTestContext>();
  (void)nowhere->safeInit(nullptr);
  return nowhere;
}

void CGPDFNodeOutput::didOutputPage(std::shared_ptr<PageNode> const& page) {
  if (!_pdfContext || !page) {
    return;
  }
  if (_pdfContext->pageNeedsCairo()) {
    // Drawing a page is deterministic: the same page again, this time through cairo.
    _pdfContext->restartPageWithCairo();
    enterPageFrame(page->pageSize());
    std::shared_ptr<NodeContext> context = createNewPageContext();
    page->callWithContext(*context);
  }
  _pdfContext->setPageRotation(page->rotation());
  for (NamedDestination const& destination : page->destinationPoints()) {
    _pdfContext->addDestination(destination.name, page->convertPagePointToPDF(destination.location));
  }
  // The same conversion as the viewer's link areas, so a link covers the text it was made for
  // in both.
  for (GotoRect const& link : page->gotoRects()) {
    hxc::Rect const area = page->convertPageRectToPDF(link.pageRect);
    coregraphics::PDFLinkBorder const border{link.borderArray.getStdString(), link.borderColour.getStdString(),
                                             link.highlight.getStdString()};
    switch (link.type) {
    case GotoRectType::GotoDestination:
      _pdfContext->setDestinationLink(link.target, area, border);
      break;
    case GotoRectType::GotoHref:
      if (isWritableURL(link.target)) {
        _pdfContext->setURLLink(link.target, area, border);
      } else {
        hxc::cerr << "CGPDFNodeOutput::didOutputPage: url was junk: " << link.target << "\n";
        hxc::cerr.flush();
      }
      break;
    }
  }
  _pdfContext->restoreGState();
  _pdfContext->restoreGState();
  _pdfContext->endPage();
}

std::shared_ptr<hxc::BaseError<>> CGPDFNodeOutput::writeToDiskAndCleanup() {
  if (_finished) {
    return _result;
  }
  _finished = true;
  if (!_pdfContext) {
    _result = _initError
                  ? hxc::makeError("CGPDFNodeOutput::writeToDiskAndCleanup: no PDF file was opened", _initError)
                  : hxc::makeError("CGPDFNodeOutput::writeToDiskAndCleanup: no PDF file was opened");
    return _result;
  }
  if (auto error = _pdfContext->finish()) {
    _result = hxc::makeError(
        hxc::String("CGPDFNodeOutput::writeToDiskAndCleanup: unable to write ") + hxc::String(_outputPath),
        error);
  }
  _pdfContext.reset();
  return _result;
}

} // namespace hxt
