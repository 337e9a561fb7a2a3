// zdui::appkit::PrintInfo: the shared page layout and Page Setup over Qt's page dialog.
#include "platform/appkit/PrintInfo.h"

#include <QLocale>
#include <QPageSetupDialog>
#include <QPrinter>
#include <cstdio>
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

// Qt's page dialog, made for a machine without printers (its printer prints to PDF), warns on
// the error stream that it is for native printers, though it sets the page as well. That warning
// alone is left out; every other message goes on.
QtMessageHandler& pageDialogPreviousHandler() {
  static QtMessageHandler previous = nullptr;
  return previous;
}

void pageDialogMessageFilter(QtMsgType type, QMessageLogContext const& context, QString const& message) {
  if (type == QtWarningMsg && message.startsWith(QStringLiteral("QPageSetupDialog: Cannot be used on non-native printers"))) {
    return;
  }
  if (QtMessageHandler const previous = pageDialogPreviousHandler()) {
    previous(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

bool runPlatformDialog(QPageLayout& layout, QWidget* parent) {
  QPrinter printer;
  printer.setPageLayout(layout);
  pageDialogPreviousHandler() = qInstallMessageHandler(pageDialogMessageFilter);
  int result = QDialog::Rejected;
  {
    QPageSetupDialog dialog(&printer, parent);
    result = dialog.exec();
  }
  qInstallMessageHandler(pageDialogPreviousHandler());
  if (result != QDialog::Accepted) {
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
