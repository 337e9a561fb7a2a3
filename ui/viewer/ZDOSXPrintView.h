// ZDOSXPrintView: prints a whole displayable document. One page view per page (no delegate, no
// link zones, drawing forced into the foreground) is stacked in one tall view, page 1 at the
// top. Printing draws the pages asked for, in the order asked for, straight into a PDF drawing
// context (our PDF writer, the one the typeset PDF comes from), as vectors: glyphs as text with
// their fonts, rules and pictures as the pages have them, pages of other PDFs copied as they are.
// Every sheet has page 1's size with no margins (later pages of another size are scaled into it).
// Qt's painter is not the print context: it would take the pages of a PDF only as pictures.
//
// Printing goes through Qt's print dialog and the printer it sets up: to a PDF file when a path
// is given, or when the dialog (which offers that on a machine without printers) chose a
// file, the file being that PDF; else the PDF goes to the chosen printer through the print
// system (CUPS), with the dialog's copies, collation and sides.
//
// Threads: the main thread; printing runs to its end before printDocument returns.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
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
  // Prints those pages on the printer, one sheet per page (see the header comment); false (and a
  // line on the error stream) when the range holds no page of the document or the PDF cannot be
  // written or handed over. A PDF file is written whole or not at all.
  bool printOnPrinter(QPrinter& printer);
  // Draws those pages into a new PDF file at the path; the error of a failed write (the file is
  // then left as it was).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> writePagesToPDF(std::vector<size_t> const& pages,
                                                                   QString const& path) const;
  // Runs the print job (see the header comment); false when nothing was printed.
  bool printDocument(QString const& pdfFilePath = QString());

private:
  std::shared_ptr<zd::DisplayableDocument> _document;
  hxc::Rect _individualPageRect;
  std::vector<ZDOSXDisplayablePageView*> _pageViews;
};
