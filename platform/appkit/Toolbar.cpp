#include "platform/appkit/Toolbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/appkit/Window.h"

namespace zdui::appkit {

Toolbar* Toolbar::toolbarOfWindow(QObject* window) {
  if (!window) return nullptr;
  for (QObject* child : window->children()) {
    if (auto* toolbar = dynamic_cast<Toolbar*>(child)) return toolbar;
  }
  return nullptr;
}

void Toolbar::setToolbarOfWindow(QObject* window, Toolbar* toolbar) {
  if (!window) return;
  Toolbar* const old = toolbarOfWindow(window);
  if (old == toolbar) return;
  delete old;
  if (toolbar) toolbar->setParent(window);
  if (auto* shown = dynamic_cast<Window*>(window)) shown->toolbarDidChange();
}

void Toolbar::setSelectedItemIdentifier(QString const& identifier) {
  _selected = identifier;
  _changed();
}

void Toolbar::setVisible(bool visible) {
  if (_visible == visible) return;
  _visible = visible;
  if (auto* shown = dynamic_cast<Window*>(parent())) shown->toolbarDidChange();
}

void Toolbar::_changed() {
  if (_strip) _strip->update();
}

void Toolbar::setDelegate(ToolbarDelegate* delegate) {
  _delegate = delegate;
  _items.clear();
  _changed();
}

std::vector<ToolbarItem*> Toolbar::items() {
  std::vector<ToolbarItem*> result;
  if (!_delegate) return result;
  for (auto const& identifier : _delegate->toolbarDefaultItemIdentifiers()) {
    auto found = _items.find(identifier);
    if (found == _items.end() || !found->second) {
      _items[identifier] = _delegate->toolbarItemForIdentifier(identifier, true);
    }
    result.push_back(_items[identifier]);
  }
  return result;
}

bool Toolbar::performItemClick(QString const& identifier) {
  for (auto* item : items()) {
    if (!item || item->itemIdentifier() != identifier) continue;
    if (_delegate->toolbarSelectableItemIdentifiers().contains(identifier)) _selected = identifier;
    if (item->action) item->action(item);
    return true;
  }
  return false;
}

ToolbarStrip::ToolbarStrip(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void ToolbarStrip::setToolbar(Toolbar* toolbar) {
  _toolbar = toolbar;
  if (toolbar) toolbar->setStrip(this);
  update();
}

std::vector<std::pair<ToolbarItem*, QRect>> ToolbarStrip::_layout() {
  std::vector<std::pair<ToolbarItem*, QRect>> frames;
  if (!_toolbar) return frames;
  QFontMetrics const metrics(font());
  int x = 8;
  for (auto* item : _toolbar->items()) {
    if (!item) continue;
    int const width = std::max({metrics.horizontalAdvance(item->label) + 16, static_cast<int>(item->minSize.width), 48});
    frames.emplace_back(item, QRect(x, 4, width, kHeight - 8));
    x += width + 8;
  }
  return frames;
}

QRect ToolbarStrip::itemRect(QString const& identifier) {
  for (auto const& [item, rect] : _layout())
    if (item->itemIdentifier() == identifier) return rect;
  return {};
}

void ToolbarStrip::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPalette const colours = palette();
  painter.fillRect(rect(), colours.color(QPalette::Window));
  painter.setPen(colours.color(QPalette::Mid));
  painter.drawLine(0, height() - 1, width(), height() - 1);
  if (!_toolbar) return;
  for (auto const& [item, frame] : _layout()) {
    bool const selected = item->itemIdentifier() == _toolbar->selectedItemIdentifier();
    if (selected) {
      QPainterPath path;
      path.addRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      painter.fillPath(path, colours.color(QPalette::Midlight));
      painter.setPen(colours.color(QPalette::Mid));
      painter.drawPath(path);
    }
    int const labelHeight = fontMetrics().height();
    QRect const imageArea(frame.left(), frame.top() + 3, frame.width(), frame.height() - labelHeight - 6);
    if (!item->image.isNull()) {
      QSize const size = item->image.size().scaled(imageArea.size(), Qt::KeepAspectRatio).boundedTo(QSize(28, 28));
      QRect const place(imageArea.center().x() - size.width() / 2 + 1, imageArea.center().y() - size.height() / 2 + 1, size.width(), size.height());
      painter.drawImage(place, item->image);
    }
    painter.setPen(selected ? colours.color(QPalette::Highlight) : colours.color(QPalette::WindowText));
    painter.drawText(QRect(frame.left(), frame.bottom() - labelHeight - 2, frame.width(), labelHeight), Qt::AlignCenter, item->label);
  }
}

void ToolbarStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (!_toolbar || event->button() != Qt::LeftButton) return;
  for (auto const& [item, frame] : _layout()) {
    if (frame.contains(event->position().toPoint())) {
      QString const identifier = item->itemIdentifier();
      (void)_toolbar->performItemClick(identifier);
      update();
      return;
    }
  }
}

} // namespace zdui::appkit
