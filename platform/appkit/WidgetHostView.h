// zdui::appkit::WidgetHostView: a View that holds one native Qt widget (a line edit, a push
// button) and keeps it filling its bounds, so that platform controls take part in the views'
// bottom-left frame geometry and tile layouts like any other view.
//
// Threads: the main thread only. Ownership: the host owns its widget.
#pragma once

#include "platform/appkit/View.h"

namespace zdui::appkit {

class WidgetHostView : public View {
public:
  // Takes the widget (reparented to the host) and sizes it to the frame.
  WidgetHostView(hxc::Rect const& frame, QWidget* widget);
  [[nodiscard]] QWidget* hostedWidget() const { return _widget; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QWidget* _widget;
};

} // namespace zdui::appkit
