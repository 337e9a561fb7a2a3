// zdui::appkit::MenuStyle: the style of the application's menus, the desktop's style with room
// between an item's title and its key (the plain style leaves the widest title a few pixels
// short of its key, so that they read as one).
//
// Threads: the main thread. Ownership: one style for the process, owned by the application
// object; menus only point at it.
#pragma once

#include <QProxyStyle>

class QMenu;

namespace zdui::appkit {

class MenuStyle : public QProxyStyle {
public:
  MenuStyle() = default;
  [[nodiscard]] QSize sizeFromContents(ContentsType type, QStyleOption const* option, QSize const& size,
                                       QWidget const* widget) const override;
};

// Gives the menu the application's menu style (made on first use).
void applyMenuStyle(QMenu& menu);

} // namespace zdui::appkit
