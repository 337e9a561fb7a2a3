// ZDOSXPrintView: prints a whole displayable document. One page view per page (no delegate, no
// link zones, drawing forced into the foreground) is stacked in one tall view, page 1 at the
// top; printing draws each page view directly into the printer's painter, on paper of page 1's
// size with no margins (later pages of another size are scaled into it).
//
// Printing goes through Qt's print support: to a PDF file when a path is given (or when the
// system has no printer, after asking for one), else through the print dialog to a printer.
//
// Threads: the main thread; printing runs to its end before printDocument returns.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "platform/appkit/View.h"

class QPrinter;
class ZDOSXDisplayablePageView;
namespace zd {
class DisplayableDocument;
}

class ZDOSXPrintView : public zdui::appkit::View {
public:
  // A null document: one line on the error stream and a view with no pages (isValid false).
  explicit ZDOSXPrintView(std::shared_ptr<zd::DisplayableDocument> document);

  [[nodiscard]] bool isValid() const { return _document != nullptr; }
  // Pages 1 to n: (location 1, length n).
  [[nodiscard]] std::pair<uint64_t, uint64_t> knowsPageRange() const;
  [[nodiscard]] hxc::Rect rectForPage(uint64_t page) const;
  [[nodiscard]] std::vector<ZDOSXDisplayablePageView*> const& pageViews() const { return _pageViews; }

  // The printer made ready for the document: paper of page 1's size, no margins, full page.
  void configurePrinter(QPrinter& printer) const;
  // The pages to print, as indices of pageViews, in the order they go to the printer: the
  // range chosen in the print panel (every page unless one was chosen), the last first when the
  // panel asks for that.
  [[nodiscard]] std::vector<size_t> pagesToPrint(QPrinter const& printer) const;
  // Draws those pages on the printer, one sheet per page; false (and a line on the error
  // stream) when the range holds no page of the document.
  bool printOnPrinter(QPrinter& printer);
  // Runs the print job (see the header comment); false when nothing was printed.
  bool printDocument(QString const& pdfFilePath = QString());

private:
  std::shared_ptr<zd::DisplayableDocument> _document;
  hxc::Rect _individualPageRect;
  std::vector<ZDOSXDisplayablePageView*> _pageViews;
};
