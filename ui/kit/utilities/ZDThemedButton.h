// A flat push button showing an icon of the desktop's theme ("list-add", "list-remove", ...),
// or a short text where the theme has no such icon, for the small add and remove buttons of
// lists and bars.
//
// Threads: the main thread.
#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>

namespace zd::ui {

// The tool tip also names the button for accessibility; a caller may name it otherwise after.
inline QPushButton* flatThemedIconButton(QString const& themeName, QString const& fallbackText,
                                         QString const& toolTip) {
  auto* button = new QPushButton();
  button->setFlat(true);
  QIcon const icon = QIcon::fromTheme(themeName);
  if (icon.isNull()) {
    button->setText(fallbackText);
  } else {
    button->setIcon(icon);
  }
  button->setToolTip(toolTip);
  button->setAccessibleName(toolTip);
  return button;
}

} // namespace zd::ui
