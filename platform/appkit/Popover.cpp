// zdui::appkit::Popover: a Qt popup window placed beside a view's rectangle, one at a time.
#include "platform/appkit/Popover.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/appkit/View.h"

namespace zdui::appkit {

namespace {

QPointer<Popover>& current() {
  static QPointer<Popover> popover;
  return popover;
}

bool isHorizontal(PopoverEdge edge) { return edge == PopoverEdge::minX || edge == PopoverEdge::maxX; }

PopoverEdge opposite(PopoverEdge edge) {
  switch (edge) {
  case PopoverEdge::minX: return PopoverEdge::maxX;
  case PopoverEdge::maxX: return PopoverEdge::minX;
  case PopoverEdge::minY: return PopoverEdge::maxY;
  case PopoverEdge::maxY: return PopoverEdge::minY;
  }
  return edge;
}

// The frame of a popover of that size standing at the edge of the anchor (global coordinates, y
// downwards), centred along it.
QRect frameAtEdge(QRect const& anchor, QSize const& size, PopoverEdge edge) {
  QPoint origin;
  switch (edge) {
  case PopoverEdge::minX:
    origin = QPoint(anchor.left() - size.width(), anchor.center().y() - size.height() / 2);
    break;
  case PopoverEdge::maxX:
    origin = QPoint(anchor.right() + 1, anchor.center().y() - size.height() / 2);
    break;
  case PopoverEdge::minY: // below the rectangle: y grows upwards in the view
    origin = QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1);
    break;
  case PopoverEdge::maxY:
    origin = QPoint(anchor.center().x() - size.width() / 2, anchor.top() - size.height());
    break;
  }
  return QRect(origin, size);
}

// How far the screen goes beyond the anchor's edge, where a popover at that edge opens.
int roomBeyond(QRect const& anchor, PopoverEdge edge, QRect const& available) {
  switch (edge) {
  case PopoverEdge::minX: return anchor.left() - available.left();
  case PopoverEdge::maxX: return available.right() - anchor.right();
  case PopoverEdge::minY: return available.bottom() - anchor.bottom();
  case PopoverEdge::maxY: return anchor.top() - available.top();
  }
  return 0;
}

// The asked edge while the popover fits beyond it on the screen; else the opposite one when the
// popover fits there, or has more room there than at the asked one.
PopoverEdge edgeWithRoom(QRect const& anchor, QSize const& size, PopoverEdge asked, QRect const& available) {
  if (available.isEmpty()) {
    return asked;
  }
  int const needed = isHorizontal(asked) ? size.width() : size.height();
  int const room = roomBeyond(anchor, asked, available);
  if (room >= needed) {
    return asked;
  }
  PopoverEdge const other = opposite(asked);
  int const otherRoom = roomBeyond(anchor, other, available);
  return otherRoom >= needed || otherRoom > room ? other : asked;
}

// Where a span starting at `start` lies inside [low, high); one longer than that starts at low.
int pulledInto(int start, int length, int low, int high) {
  return length >= high - low ? low : std::clamp(start, low, high - length);
}

// The frame shifted into the screen's available area: along the anchor's edge, so that a popover
// at a corner stays whole, and across it when neither side had room.
QRect keptOnScreen(QRect const& frame, QRect const& available) {
  if (available.isEmpty()) {
    return frame;
  }
  QPoint const origin(pulledInto(frame.left(), frame.width(), available.left(), available.right() + 1),
                      pulledInto(frame.top(), frame.height(), available.top(), available.bottom() + 1));
  return QRect(origin, frame.size());
}

// A menu: a popup window (a menu, a combo box's list) that is not a popover.
bool isMenuWindow(QObject* object) {
  auto const* widget = qobject_cast<QWidget const*>(object);
  return widget != nullptr && widget->isWindow() && widget->windowType() == Qt::Popup &&
         dynamic_cast<Popover const*>(widget) == nullptr;
}

// Watches the whole application for what a popover that grabs nothing must mind: menus that
// open and close, and presses outside a transient one. It only looks; every event goes on.
class PopoverMenuWatch final : public QObject {
public:
  static void ensureInstalled() {
    static PopoverMenuWatch* watch = nullptr;
    if (watch == nullptr && qApp != nullptr) {
      watch = new PopoverMenuWatch(qApp);
      qApp->installEventFilter(watch);
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    Popover* const popover = current();
    if (popover == nullptr || !popover->refuseFirstResponder()) {
      return false;
    }
    switch (event->type()) {
    case QEvent::Show:
      if (popover->isVisible() && isMenuWindow(watched)) {
        popover->close();
      }
      break;
    case QEvent::Hide:
      if (popover->waitsForMenu() && isMenuWindow(watched)) {
        // Once the menu is gone (and no other took its place), and after the command it ran.
        QPointer<Popover> waiting(popover);
        QTimer::singleShot(0, this, [waiting] {
          if (waiting && waiting->waitsForMenu() && !Popover::menuIsOpen()) {
            waiting->showAtAnchor();
          }
        });
      }
      break;
    case QEvent::MouseButtonPress:
      if (popover->transient() && popover->isVisible()) {
        auto const* widget = qobject_cast<QWidget const*>(watched);
        if (widget != nullptr && widget->window() != popover) {
          popover->close();
        }
      }
      break;
    default: break;
    }
    return false;
  }

private:
  explicit PopoverMenuWatch(QObject* parent) : QObject(parent) {}
};

} // namespace

bool Popover::menuIsOpen() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && isMenuWindow(window)) {
      return true;
    }
  }
  return false;
}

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
  if (other != nullptr && other != this && other->_waitsForMenu) {
    other->close(); // it was never seen: this one goes up in its place
  }
  if (auto const* content = dynamic_cast<PopoverContent const*>(_content)) {
    setContentSize(content->recommendedSize());
  }
  current() = this;
  _anchorWidget = widget;
  _anchorRect = anchor;
  _askedEdge = edge;
  if (_refuseFirstResponder) {
    PopoverMenuWatch::ensureInstalled();
    _watchAnchorWindow(widget != nullptr ? widget->window() : nullptr);
    if (menuIsOpen()) {
      _waitsForMenu = true;
      return true;
    }
  }
  showAtAnchor();
  return true;
}

void Popover::showAtAnchor() {
  _waitsForMenu = false;
  _place();
  show();
  if (!_refuseFirstResponder) {
    setFocus();
  }
}

void Popover::_place() {
  QWidget* const widget = _anchorWidget;
  if (widget == nullptr) {
    _shownEdge = _askedEdge;
    return;
  }
  QRect const global(widget->mapToGlobal(_anchorRect.topLeft()), _anchorRect.size());
  QScreen* screen = QGuiApplication::screenAt(global.center());
  if (screen == nullptr) {
    screen = widget->screen();
  }
  QRect const available = screen != nullptr ? screen->availableGeometry() : QRect();
  _shownEdge = edgeWithRoom(global, size(), _askedEdge, available);
  setGeometry(keptOnScreen(frameAtEdge(global, size(), _shownEdge), available));
}

void Popover::_watchAnchorWindow(QWidget* window) {
  if (_anchorWindow == window) {
    return;
  }
  if (_anchorWindow) {
    _anchorWindow->removeEventFilter(this);
  }
  _anchorWindow = window;
  if (window != nullptr && window != this) {
    window->installEventFilter(this);
  }
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _anchorWindow && watched != this) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
      // Placed again once the window's own layout has followed the change.
      if (isVisible()) {
        QTimer::singleShot(0, this, [this] {
          if (isVisible()) {
            _place();
          }
        });
      }
      break;
    case QEvent::Hide:
    case QEvent::Close:
      close();
      break;
    default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Popover::closeEvent(QCloseEvent* event) {
  _waitsForMenu = false;
  QWidget::closeEvent(event);
}

Popover* Popover::currentPopover() { return current(); }

void Popover::dismiss() {
  if (Popover* const popover = current()) {
    popover->_waitsForMenu = false;
    popover->close();
  }
}

} // namespace zdui::appkit
