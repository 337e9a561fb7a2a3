// zdui::appkit::PrintInfo: the shared page layout and Page Setup over Qt's page dialog.
#include "platform/appkit/PrintInfo.h"

#include <QLocale>
#include <QPageSetupDialog>
#include <QPrinter>
#include <optional>

namespace zdui::appkit {

namespace {

std::optional<QPageLayout>& sharedLayout() {
  static std::optional<QPageLayout> layout;
  return layout;
}

PrintInfo::PageLayoutRunner& runner() {
  static PrintInfo::PageLayoutRunner current;
  return current;
}

QPageLayout defaultLayout() {
  QLocale::Territory const territory = QLocale::system().territory();
  bool const letter = territory == QLocale::UnitedStates || territory == QLocale::Canada ||
                      territory == QLocale::Mexico || territory == QLocale::Philippines;
  return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                     QMarginsF(72, 72, 72, 72), QPageLayout::Point);
}

bool runPlatformDialog(QPageLayout& layout, QWidget* parent) {
  QPrinter printer;
  printer.setPageLayout(layout);
  QPageSetupDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  layout = printer.pageLayout();
  return true;
}

} // namespace

QPageLayout PrintInfo::sharedPageLayout() {
  if (!sharedLayout()) {
    sharedLayout() = defaultLayout();
  }
  return *sharedLayout();
}

void PrintInfo::setSharedPageLayout(QPageLayout const& layout) { sharedLayout() = layout; }

bool PrintInfo::runPageLayout(QWidget* parent) {
  QPageLayout layout = sharedPageLayout();
  bool const accepted = runner() ? runner()(layout, parent) : runPlatformDialog(layout, parent);
  if (accepted && layout.isValid()) {
    setSharedPageLayout(layout);
  }
  return accepted;
}

void PrintInfo::setPageLayoutRunner(PageLayoutRunner replacement) { runner() = std::move(replacement); }

} // namespace zdui::appkit
