// zdui::appkit::WidgetHostView: a native widget that fills a view.
#include "platform/appkit/WidgetHostView.h"

#include <QResizeEvent>

namespace zdui::appkit {

WidgetHostView::WidgetHostView(hxc::Rect const& frame, QWidget* widget) : View(frame), _widget(widget) {
  if (_widget != nullptr) {
    _widget->setParent(this);
    _widget->setGeometry(0, 0, width(), height());
    // Reparenting hides a widget, so it has to be shown again here.
    _widget->show();
    // Keyboard focus given to the host goes on to the widget.
    setFocusProxy(_widget);
  }
}

void WidgetHostView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  // A plain QWidget has no autoresizing mask, so its size follows the host's from here.
  if (_widget != nullptr) {
    _widget->setGeometry(0, 0, width(), height());
  }
}

} // namespace zdui::appkit
