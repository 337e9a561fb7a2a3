// zd::ui::showWarningSheet: a window-modal warning with an OK button.
#include "ui/kit/utilities/ZDWarningSheet.h"

#include <QMessageBox>

namespace zd::ui {

QMessageBox* showWarningSheet(QWidget* window, QString const& title, QString const& text) {
  // The title is the sheet's message, the text its explanation below it. The window's own title
  // is the program's name: a window manager cuts a long one to the width of the box ("The file
  // co… inserted.").
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Zendri"), title, QMessageBox::Ok, window);
  box->setInformativeText(text);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box->open();
  return box;
}

} // namespace zd::ui
