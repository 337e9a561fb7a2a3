// ZDOSXSplitView: thin dividers in the border colour.
#include "ui/kit/base/ZDOSXSplitView.h"

#include <QPainter>

#include "ui/kit/appearance/KitAppearance.h"

// Builds a splitter whose dividers are plain filled bars: Qt asks createHandle for each divider it
// needs, and the divider looks its colour up at every paint instead of keeping a copy.
ZDOSXSplitView::ZDOSXSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  setHandleWidth(1); // the platform's thin divider style
  setChildrenCollapsible(false);
}

QSplitterHandle* ZDOSXSplitView::createHandle() { return new ZDOSXSplitViewDivider(orientation(), this); }

void ZDOSXSplitViewDivider::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.fillRect(rect(), zd::ui::AppAppearance::defaultAppearance().borderColour()->platformColour());
}
