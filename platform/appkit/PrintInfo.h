// zdui::appkit::PrintInfo: the application's shared print settings, the page layout that Page
// Setup changes and that every print of the application starts from (paper, orientation and
// margins), and the Page Setup dialog over it.
//
// Threads: the main thread. Ownership: one layout for the process.
#pragma once

#include <QPageLayout>
#include <functional>

class QWidget;

namespace zdui::appkit {

class PrintInfo {
public:
  PrintInfo() = delete;

  // The shared layout: A4 or US Letter as the locale prefers, portrait, margins of an inch, until
  // changed.
  [[nodiscard]] static QPageLayout sharedPageLayout();
  static void setSharedPageLayout(QPageLayout const& layout);

  // Page Setup: the page dialog over the shared layout, which takes what the user accepts; true
  // when accepted.
  static bool runPageLayout(QWidget* parent);
  // What shows the page dialog (tests answer in its place): it edits the layout and answers
  // whether the user accepted. An empty runner restores the platform's dialog.
  using PageLayoutRunner = std::function<bool(QPageLayout& layout, QWidget* parent)>;
  static void setPageLayoutRunner(PageLayoutRunner runner);
};

} // namespace zdui::appkit
