// zd::ui::showWarningSheet: a refusal told over the window it happened in: a warning whose title
// says what could not be done and whose text says why, with an OK button, modal to that window
// alone (to the application when there is no window). It deletes itself once answered.
//
// Threads: the main thread.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace zd::ui {

// Opens the sheet and returns it (already open).
QMessageBox* showWarningSheet(QWidget* window, QString const& title, QString const& text);

} // namespace zd::ui
