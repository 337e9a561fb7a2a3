// zdui::appkit::PrintSystem: hands a finished PDF file to the desktop's print system, CUPS, as
// Qt's own printing does with the PDF it makes. Printing keeps the document's own PDF this way:
// its text stays text and the pages of other PDFs stay as they are, which Qt's painter would take
// only as pictures. CUPS is loaded on first use (libcups.so.2, which Qt's print support brings),
// not linked.
//
// Threads: the main thread (the first use loads the library once, under a once-flag).
#pragma once

#include <QString>
#include <memory>

#include "common/core/BaseError.h"

namespace zdui::appkit {

struct PrintJobOptions {
  QString title;
  int copies = 1;
  bool collate = true;
  // 0: one side; 1: both sides, turned on the long edge; 2: on the short edge.
  int duplex = 0;
};

class PrintSystem {
public:
  PrintSystem() = delete;

  // Submits the file to the printer (a CUPS destination, "name" or "name/instance"). Errors:
  // "The print system is not available: <why>" and "The printer <name> refused the job: <why>".
  [[nodiscard]] static std::shared_ptr<hxc::BaseError<>> printPDFFile(QString const& printer, QString const& path,
                                                                      PrintJobOptions const& options);
};

} // namespace zdui::appkit
