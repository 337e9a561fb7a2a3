/*
 * Turns a document into a stack of page views and sends chosen pages to a PDF file or a printer.
 * The constructor takes one size from page 1, and the frame, the stacking, the printer's paper and
 * the PDF sheets all use it. A print job runs from printDocument through configurePrinter and,
 * when no path is given, the dialog, then printOnPrinter, which asks pagesToPrint for indices and
 * has writePagesToPDF draw them. Both destinations share that PDF step, so they differ only in
 * where the file goes.
 */
#include "ui/viewer/ZDOSXPrintView.h"

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>

#include "common/core/Streams.h"
#include "core/display/Displayable.h"
#include "platform/appkit/PrintSystem.h"
#include "platform/appkit/StringBridge.h"
#include "platform/coregraphics/PDFContext.h"
#include "ui/viewer/ZDOSXDisplayablePageView.h"

ZDOSXPrintView::ZDOSXPrintView(std::shared_ptr<zd::DisplayableDocument> document)
    : View(hxc::Rect(0, 0, 10, 10)), _document(std::move(document)) {
  if (!_document) {
    hxc::cerr << "Cannot create a print view for a nil document.\n";
    return;
  }
  // Document pages count from 1, while _pageViews counts from 0. The page size has to be set
  // before the loop below, because rectForPage computes each frame from it.
  auto const first = _document->pageAtIndex(1);
  _individualPageRect = first ? first->pageRect() : hxc::Rect(0, 0, 612, 792);
  uint64_t const count = _document->numberOfPages();
  setFrame(hxc::Rect(0, 0, _individualPageRect.size.width, _individualPageRect.size.height * static_cast<double>(count)));
  for (uint64_t i = 1; i <= count; ++i) {
    auto* view = new ZDOSXDisplayablePageView(rectForPage(i), nullptr, false, true);
    view->setPage(_document->pageAtIndex(i));
    addSubview(view);
    _pageViews.push_back(view);
  }
}

std::pair<uint64_t, uint64_t> ZDOSXPrintView::knowsPageRange() const {
  return {1, _document ? _document->numberOfPages() : 0};
}

// With y upwards, page 1 gets the highest origin: for three pages 792 high, page 1 starts at y =
// 1584, page 2 at 792 and page 3 at 0.
hxc::Rect ZDOSXPrintView::rectForPage(uint64_t page) const {
  double const w = _individualPageRect.size.width;
  double const h = _individualPageRect.size.height;
  uint64_t const n = _document ? _document->numberOfPages() : 0;
  return hxc::Rect(0, (static_cast<double>(n) - static_cast<double>(page)) * h, w, h);
}

void ZDOSXPrintView::configurePrinter(QPrinter& printer) const {
  // ExactMatch keeps the page's own size; a fuzzy match could replace it with a standard paper of
  // nearly the same size.
  QPageSize const paper(QSizeF(_individualPageRect.size.width, _individualPageRect.size.height), QPageSize::Point,
                        QString(), QPageSize::ExactMatch);
  QPageLayout layout(paper, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  layout.setMode(QPageLayout::FullPageMode);
  printer.setPageLayout(layout);
  printer.setFullPage(true);
  printer.setFromTo(1, static_cast<int>(knowsPageRange().second));
}

std::vector<size_t> ZDOSXPrintView::pagesToPrint(QPrinter const& printer) const {
  size_t first = 1;
  size_t last = _pageViews.size();
  // The pages the user asked for in the print panel, within the document.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = static_cast<size_t>(printer.fromPage());
    if (printer.toPage() > 0) {
      // Only the end is cut to the document. Asking for 3 to 5 of four pages gives last = 4 and
      // indices 2, 3; asking for 6 onwards leaves the loop below nothing to add, and
      // printOnPrinter reports the empty result.
      last = std::min(last, static_cast<size_t>(printer.toPage()));
    }
  }
  std::vector<size_t> pages;
  for (size_t page = first; page <= last; ++page) {
    pages.push_back(page - 1);
  }
  if (printer.pageOrder() == QPrinter::LastPageFirst) {
    std::reverse(pages.begin(), pages.end());
  }
  return pages;
}

std::shared_ptr<hxc::BaseError<>> ZDOSXPrintView::writePagesToPDF(std::vector<size_t> const& pages,
                                                                   QString const& path) const {
  hxc::Size const sheet = _individualPageRect.size;
  hxt::coregraphics::PDFDocumentInfo info;
  info.title = _document ? _document->displayName() : hxc::String();
  info.creator = hxc::String("Zendri");
  auto [context, error] = hxt::coregraphics::PDFContext::create(QFile::encodeName(path).toStdString(), sheet, info);
  if (error) {
    return error;
  }
  // Drawn straight into the file, and again through cairo for a page that asks for what only
  // cairo draws (both keep text as text).
  context->setDrawsPagesDirectly(true);
  hxc::Rect const bounds(0, 0, sheet.width, sheet.height);
  for (size_t const index : pages) {
    // An index without a page still begins and ends a sheet, so the PDF has one sheet per entry in
    // pages, blank where there is nothing to draw.
    auto const page = index < _pageViews.size() ? _pageViews[index]->page() : nullptr;
    context->beginPage(sheet);
    if (page) {
      page->drawInContext(*context, bounds);
      // The answer is known only once the page has been drawn, hence the second full drawing after
      // the restart.
      if (context->pageNeedsCairo()) {
        context->restartPageWithCairo();
        page->drawInContext(*context, bounds);
      }
    }
    context->endPage();
  }
  return context->finish();
}

bool ZDOSXPrintView::printOnPrinter(QPrinter& printer) {
  if (_pageViews.empty()) {
    return false;
  }
  std::vector<size_t> const pages = pagesToPrint(printer);
  if (pages.empty()) {
    hxc::cerr << "Nothing to print: the pages asked for lie outside the document\n";
    return false;
  }
  // Copies, collation and sides play no part in this branch; they are handed to the print system
  // further down.
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    QString const path = printer.outputFileName();
    if (path.isEmpty()) {
      hxc::cerr << "Cannot print: no file to print to\n";
      return false;
    }
    if (auto error = writePagesToPDF(pages, path)) {
      hxc::cerr << "Cannot print to " << zdui::appkit::toHXString(path) << ": " << error->message << "\n";
      return false;
    }
    return true;
  }
  // A printer: the PDF, written beside the other temporary files, goes to the print system.
  QTemporaryDir folder;
  // The folder and the PDF in it are deleted when this function returns, so the print system must
  // need the file no longer than the printPDFFile call.
  QString const path = folder.filePath(QStringLiteral("print.pdf"));
  if (!folder.isValid()) {
    hxc::cerr << "Cannot print: no temporary folder\n";
    return false;
  }
  if (auto error = writePagesToPDF(pages, path)) {
    hxc::cerr << "Cannot print: " << error->message << "\n";
    return false;
  }
  zdui::appkit::PrintJobOptions options;
  options.title = _document ? zdui::appkit::toQString(_document->displayName()) : QString();
  options.copies = printer.copyCount();
  options.collate = printer.collateCopies();
  // 1 is the long side and 2 the short side; every other mode, automatic duplex included, becomes
  // 0.
  options.duplex = printer.duplex() == QPrinter::DuplexLongSide    ? 1
                   : printer.duplex() == QPrinter::DuplexShortSide ? 2
                                                                   : 0;
  if (auto error = zdui::appkit::PrintSystem::printPDFFile(printer.printerName(), path, options)) {
    hxc::cerr << "Cannot print: " << error->message << "\n";
    return false;
  }
  return true;
}

bool ZDOSXPrintView::printDocument(QString const& pdfFilePath) {
  if (!isValid() || _pageViews.empty()) {
    return false;
  }
  QPrinter printer(QPrinter::HighResolution);
  // Done before the dialog opens, so that it starts from the document's paper and page range. What
  // the user picks there is read afterwards, in printOnPrinter.
  configurePrinter(printer);
  if (!pdfFilePath.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFilePath);
    return printOnPrinter(printer);
  }
  // The print dialog, as for the source: it offers the printers and, on a machine without any,
  // printing to a PDF file.
  QPrintDialog dialog(&printer, QApplication::activeWindow());
  // Cancelling returns false like a failure, but without a line on the error stream.
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  return printOnPrinter(printer);
}
