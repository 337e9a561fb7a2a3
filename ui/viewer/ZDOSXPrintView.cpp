#include "ui/viewer/ZDOSXPrintView.h"

#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cstdio>

#include "common/core/Streams.h"
#include "core/display/Displayable.h"
#include "platform/appkit/StringBridge.h"
#include "ui/viewer/ZDOSXDisplayablePageView.h"

ZDOSXPrintView::ZDOSXPrintView(std::shared_ptr<zd::DisplayableDocument> document)
    : View(hxc::Rect(0, 0, 10, 10)), _document(std::move(document)) {
  if (!_document) {
    hxc::cerr << "Cannot create a print view for a nil document.\n";
    return;
  }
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

hxc::Rect ZDOSXPrintView::rectForPage(uint64_t page) const {
  double const w = _individualPageRect.size.width;
  double const h = _individualPageRect.size.height;
  uint64_t const n = _document ? _document->numberOfPages() : 0;
  return hxc::Rect(0, (static_cast<double>(n) - static_cast<double>(page)) * h, w, h);
}

void ZDOSXPrintView::configurePrinter(QPrinter& printer) const {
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

bool ZDOSXPrintView::printOnPrinter(QPrinter& printer) {
  if (_pageViews.empty()) {
    return false;
  }
  if (pagesToPrint(printer).empty()) {
    hxc::cerr << "Nothing to print: the pages asked for lie outside the document\n";
    return false;
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    hxc::cerr << "Cannot start printing\n";
    return false;
  }
  // Device pixels per point; the page images are made at the printer's resolution, at most 300 dpi.
  double const resolution = std::min(300, printer.resolution());
  double const scale = resolution / 72.0;
  double const deviceScale = printer.resolution() / 72.0;
  hxc::Rect const bounds(0, 0, _individualPageRect.size.width, _individualPageRect.size.height);
  std::vector<size_t> const pages = pagesToPrint(printer);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0 && !printer.newPage()) {
      painter.end();
      return false;
    }
    painter.save();
    painter.scale(deviceScale, deviceScale);
    painter.translate(0, bounds.size.height);
    painter.scale(1, -1);
    _pageViews[pages[i]]->renderer()->rendererDrawBounds(bounds, bounds, painter, false, scale);
    painter.restore();
  }
  return painter.end();
}

bool ZDOSXPrintView::printDocument(QString const& pdfFilePath) {
  if (!isValid() || _pageViews.empty()) {
    return false;
  }
  QPrinter printer(QPrinter::HighResolution);
  configurePrinter(printer);
  QString path = pdfFilePath;
  if (path.isEmpty() && QPrinterInfo::availablePrinters().isEmpty()) {
    path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Print to PDF File"), QStringLiteral("Output.pdf"),
                                        QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty()) {
      return false;
    }
  }
  if (!path.isEmpty()) {
    // Written beside the destination and moved over it only when complete: a failed print
    // leaves no half-written file and the old one as it was.
    QString const partial = path + QStringLiteral(".part");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(partial);
    bool const printed = printOnPrinter(printer);
    if (!printed || std::rename(partial.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) {
      hxc::cerr << "Cannot print to " << zdui::appkit::toHXString(path) << "\n";
      std::remove(partial.toLocal8Bit().constData());
      return false;
    }
    return true;
  }
  QPrintDialog dialog(&printer);
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  return printOnPrinter(printer);
}
