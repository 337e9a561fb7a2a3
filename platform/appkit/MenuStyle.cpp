// zdui::appkit::MenuStyle: an item that shows a key is three average characters wider, all of it
// between the title and the key's column, which the style keeps at the item's right end.
#include "platform/appkit/MenuStyle.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStyleOptionMenuItem>

namespace zdui::appkit {

QSize MenuStyle::sizeFromContents(ContentsType type, QStyleOption const* option, QSize const& size,
                                  QWidget const* widget) const {
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  if (type == CT_MenuItem) {
    auto const* item = qstyleoption_cast<QStyleOptionMenuItem const*>(option);
    if (item != nullptr && item->text.contains(QLatin1Char('\t'))) {
      result.rwidth() += 3 * item->fontMetrics.averageCharWidth();
    }
  }
  return result;
}

void applyMenuStyle(QMenu& menu) {
  static QPointer<MenuStyle> shared;
  if (!shared) {
    shared = new MenuStyle();
    shared->setParent(QApplication::instance());
  }
  menu.setStyle(shared);
}

} // namespace zdui::appkit
