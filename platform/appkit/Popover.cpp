// zdui::appkit::Popover: a Qt popup window placed beside a view's rectangle, one at a time.
#include "platform/appkit/Popover.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "platform/appkit/View.h"

namespace zdui::appkit {

namespace {

QPointer<Popover>& current() {
  static QPointer<Popover> popover;
  return popover;
}

} // namespace

Popover::Popover() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _outline = new PopoverOutline(this);
}

void Popover::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _outline->setGeometry(rect());
  _outline->raise();
}

PopoverOutline::PopoverOutline(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void PopoverOutline::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

Popover::~Popover() = default;

void Popover::setContentWidget(QWidget* content) {
  if (_content == content) {
    return;
  }
  delete _content;
  _content = content;
  if (content != nullptr) {
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
    _outline->raise();
  }
}

QWidget* Popover::takeContentWidget() {
  QWidget* const content = _content;
  if (content != nullptr) {
    layout()->removeWidget(content);
    content->hide();
    content->setParent(nullptr);
  }
  _content = nullptr;
  return content;
}

void Popover::setContentSize(hxc::Size const& size) {
  resize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}

void Popover::setRefuseFirstResponder(bool refuse) {
  _refuseFirstResponder = refuse;
  setFocusPolicy(refuse ? Qt::NoFocus : Qt::StrongFocus);
  // A Qt popup takes the keyboard while it shows; one that must leave the keys where they are
  // is a tool-tip window, shown without activation.
  bool const shown = isVisible();
  setWindowFlags(refuse ? (Qt::ToolTip | Qt::FramelessWindowHint) : (Qt::Popup | Qt::FramelessWindowHint));
  setAttribute(Qt::WA_ShowWithoutActivating, refuse);
  if (shown) {
    show();
  }
}

bool Popover::tryShowRelativeToRect(hxc::Rect const& rect, View* view, PopoverEdge edge) {
  return tryShowRelativeToWidgetRect(view != nullptr ? view->rectToQt(rect).toAlignedRect() : QRect(), view, edge);
}

bool Popover::tryShowRelativeToWidgetRect(QRect const& anchor, QWidget* widget, PopoverEdge edge) {
  Popover* const other = current();
  if (other != nullptr && other != this && other->isVisible()) {
    other->close();
    return false;
  }
  if (auto const* content = dynamic_cast<PopoverContent const*>(_content)) {
    setContentSize(content->recommendedSize());
  }
  current() = this;
  if (widget != nullptr) {
    QPoint const topLeft = widget->mapToGlobal(anchor.topLeft());
    QRect const global(topLeft, anchor.size());
    QSize const own = size();
    QPoint origin;
    switch (edge) {
    case PopoverEdge::minX:
      origin = QPoint(global.left() - own.width(), global.center().y() - own.height() / 2);
      break;
    case PopoverEdge::maxX:
      origin = QPoint(global.right() + 1, global.center().y() - own.height() / 2);
      break;
    case PopoverEdge::minY: // below the rectangle: y grows upwards in the view
      origin = QPoint(global.center().x() - own.width() / 2, global.bottom() + 1);
      break;
    case PopoverEdge::maxY:
      origin = QPoint(global.center().x() - own.width() / 2, global.top() - own.height());
      break;
    }
    setGeometry(QRect(origin, own));
  }
  show();
  if (!_refuseFirstResponder) {
    setFocus();
  }
  return true;
}

Popover* Popover::currentPopover() { return current(); }

void Popover::dismiss() {
  if (Popover* const popover = current()) {
    popover->close();
  }
}

} // namespace zdui::appkit
