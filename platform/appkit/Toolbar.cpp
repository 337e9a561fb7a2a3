/*
 * Finds and installs a window's toolbar, fetches its items from the delegate and shows them in a
 * strip. A change to an item passes through Toolbar::itemsChanged to the strip's relayout, which
 * places the item views and refills the overflow menu. The frames are not stored: painting, clicks
 * and itemRect each compute the layout again from the items and the current width. A click runs
 * from mouseReleaseEvent to performItemClick and from there to the item's action. Toolbar, items,
 * strip and views refer to each other through QPointer, so one that is destroyed reads as null.
 */
#include "platform/appkit/Toolbar.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"

namespace zdui::appkit {

// Looks at the direct children of the window and answers the first Toolbar among them.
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
  // Installing the toolbar that is already there must stop here, or the next line would delete it.
  if (old == toolbar) return;
  // Deleting a child also takes it off the window's child list, so after setParent toolbarOfWindow
  // finds the new toolbar. The window is told last, when that lookup already gives the final
  // answer.
  delete old;
  if (toolbar) toolbar->setParent(window);
  if (auto* shown = dynamic_cast<Window*>(window)) shown->toolbarDidChange();
}

// Stores the identifier without asking the delegate whether it is selectable, and runs no action.
// The strip highlights the item whose identifier equals it.
void Toolbar::setSelectedItemIdentifier(QString const& identifier) {
  _selected = identifier;
  _changed();
}

void Toolbar::setVisible(bool visible) {
  if (_visible == visible) return;
  _visible = visible;
  if (auto* shown = dynamic_cast<Window*>(parent())) shown->toolbarDidChange();
}

// A ToolbarStrip is laid out again, which also repaints it; another kind of widget is just
// repainted, and without a strip nothing happens.
void Toolbar::_changed() {
  if (auto* strip = dynamic_cast<ToolbarStrip*>(_strip.data())) {
    strip->relayout();
  } else if (_strip) {
    _strip->update();
  }
}

// ---- Items ----

ToolbarItem::~ToolbarItem() { delete _view.data(); }

void ToolbarItem::setView(QWidget* view) {
  // Passing the current view again must not reach the delete below, which would destroy the view
  // being set.
  if (_view == view) return;
  delete _view.data();
  _view = view;
  if (view != nullptr) {
    view->setEnabled(_enabled);
    // Hidden until relayout finds room for it. Relayout hides only overflowed views that are
    // already children of the strip, so a view that overflows from the start depends on this call.
    view->hide();
  }
  changed();
}

void ToolbarItem::setMenuFormRepresentation(QAction* action) {
  _menuForm = action;
  changed();
}

void ToolbarItem::setEnabled(bool enabled) {
  _enabled = enabled;
  if (_view) _view->setEnabled(enabled);
  changed();
}

void ToolbarItem::changed() {
  if (_toolbar) _toolbar->itemsChanged();
}

// Forgets the cached items without deleting them, so the next call of items asks the new delegate.
// The delegate is held as a plain pointer and must stay alive while it is set.
void Toolbar::setDelegate(ToolbarDelegate* delegate) {
  _delegate = delegate;
  _items.clear();
  _changed();
}

// Answers one entry for each default identifier, in the delegate's order, null entries included,
// so callers must check each one. Items are cached by identifier: later calls give the same
// object, and an identifier listed twice gives the same item twice.
std::vector<ToolbarItem*> Toolbar::items() {
  std::vector<ToolbarItem*> result;
  if (!_delegate) return result;
  for (auto const& identifier : _delegate->toolbarDefaultItemIdentifiers()) {
    auto found = _items.find(identifier);
    // A cached item that was destroyed reads as null and is requested again, as is one for which
    // the delegate gave null before.
    if (found == _items.end() || !found->second) {
      _items[identifier] = _delegate->toolbarItemForIdentifier(identifier, true);
      if (_items[identifier]) _items[identifier]->_toolbar = this;
    }
    result.push_back(_items[identifier]);
  }
  return result;
}

// Answers whether an item with the identifier exists, even when it has no action. The enabled
// state is not looked at here; mouseReleaseEvent filters disabled items before it calls. The
// selection is set before the action runs, so the action sees the new one.
bool Toolbar::performItemClick(QString const& identifier) {
  for (auto* item : items()) {
    if (!item || item->itemIdentifier() != identifier) continue;
    if (_delegate->toolbarSelectableItemIdentifiers().contains(identifier)) {
      _selected = identifier;
      if (_strip) _strip->update(); // the highlight moves, whoever clicked
    }
    if (item->action) item->action(item);
    return true;
  }
  return false;
}

ToolbarStrip::ToolbarStrip(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  _overflowMenu = new QMenu(this);
  _chevron = new QToolButton(this);
  _chevron->setText(QString::fromUtf8("\u00BB"));
  _chevron->setAutoRaise(true);
  _chevron->setPopupMode(QToolButton::InstantPopup);
  _chevron->setMenu(_overflowMenu);
  _chevron->setToolTip(QStringLiteral("More items"));
  _chevron->hide();
}

ToolbarStrip::~ToolbarStrip() {
  // The item views belong to their items: hand them back before the strip's children go.
  for (auto const& view : _borrowedViews) {
    // A view destroyed meanwhile reads as null, and one that has moved to another parent is left
    // alone.
    if (view && view->parentWidget() == this) {
      view->hide();
      view->setParent(nullptr);
    }
  }
}

void ToolbarStrip::setToolbar(Toolbar* toolbar) {
  // The old toolbar's views are children of the strip and would stay visible among the new items,
  // so they are hidden and released first. With a null toolbar, relayout finds nothing to place
  // and hides the chevron.
  if (_toolbar && _toolbar != toolbar) {
    for (auto* item : _toolbar->items()) {
      if (item && item->view() && item->view()->parentWidget() == this) {
        item->view()->hide();
        item->view()->setParent(nullptr);
      }
    }
  }
  _toolbar = toolbar;
  if (toolbar) toolbar->setStrip(this);
  relayout();
}

namespace {

bool toolbarStripIsFlexibleSpace(ToolbarItem const* item) { return item->itemIdentifier() == kToolbarFlexibleSpaceItemIdentifier; }

} // namespace

// Measures the items, moves some to the overflow list while they are too wide, shares the spare
// width among the flexible spaces and sets the frames from left to right. For example, four plain
// items 48 wide need 8 + 4 * 56 = 232. In a strip 200 wide one of them goes, since the other three
// need 176, and 198 with the chevron.
std::pair<std::vector<ToolbarStrip::Placement>, std::vector<ToolbarItem*>> ToolbarStrip::_computeLayout() {
  std::vector<Placement> placements;
  std::vector<ToolbarItem*> overflow;
  if (!_toolbar) return {placements, overflow};
  QFontMetrics const metrics(font());
  bool const labels = _toolbar->displayMode != 2;
  auto widthOf = [&metrics, labels](ToolbarItem const* item) -> int {
    // A flexible space counts as 0 here because its width comes from the spare room later; its gap
    // of 8 is still counted.
    if (toolbarStripIsFlexibleSpace(item)) return 0;
    if (item->view() != nullptr) {
      // A minimum width of 0 means that the view's present width is used.
      int const own = static_cast<int>(std::lround(item->minSize.width > 0 ? item->minSize.width : item->view()->width()));
      return std::max(own, labels ? metrics.horizontalAdvance(item->label) : 0);
    }
    // A plain item gets 16 of padding around its label and at least 48: a label 40 wide gives 56,
    // one 20 wide gives 48.
    return std::max({metrics.horizontalAdvance(item->label) + 16, static_cast<int>(item->minSize.width), 48});
  };
  std::vector<ToolbarItem*> shown;
  for (auto* item : _toolbar->items()) {
    if (item) shown.push_back(item);
  }
  auto required = [&](std::vector<ToolbarItem*> const& items) {
    int total = 8;
    for (auto* item : items) total += widthOf(item) + 8;
    return total;
  };
  // The chevron is left out of this first test, so items that just fit without it all stay. Once
  // one has to go, the loop counts the chevron too.
  if (required(shown) > width()) {
    // Lowest visibility priority first (later items first among equals), until the rest and
    // the chevron fit.
    while (!shown.empty() && required(shown) + kChevronWidth > width()) {
      auto victim = shown.end();
      for (auto it = shown.begin(); it != shown.end(); ++it) {
        if (toolbarStripIsFlexibleSpace(*it)) continue;
        // The "<=" lets a later item win a tie. With priorities 0, 5, 0 the third item goes first,
        // then the first, then the second.
        if (victim == shown.end() || (*it)->visibilityPriority <= (*victim)->visibilityPriority) victim = it;
      }
      // Just flexible spaces are left, and they do not overflow; without this exit the loop would
      // erase the end iterator.
      if (victim == shown.end()) break;
      overflow.push_back(*victim);
      shown.erase(victim);
    }
  }
  int const spare = std::max(0, width() - required(shown) - (overflow.empty() ? 0 : kChevronWidth));
  int flexibleCount = 0;
  for (auto* item : shown) flexibleCount += toolbarStripIsFlexibleSpace(item) ? 1 : 0;
  int x = 8;
  for (auto* item : shown) {
    int itemWidth = widthOf(item);
    // The division rounds down: a spare width of 101 over two spaces gives 50 each and leaves 1
    // unused at the right.
    if (toolbarStripIsFlexibleSpace(item)) itemWidth = flexibleCount > 0 ? spare / flexibleCount : 0;
    placements.push_back(Placement{item, QRect(x, 4, itemWidth, kHeight - 8)});
    x += itemWidth + 8;
  }
  // The overflow menu lists its items in toolbar order.
  auto const all = _toolbar->items();
  std::sort(overflow.begin(), overflow.end(), [&all](ToolbarItem* a, ToolbarItem* b) {
    return std::find(all.begin(), all.end(), a) < std::find(all.begin(), all.end(), b);
  });
  return {placements, overflow};
}

// Leaves out the flexible spaces, so they are not painted, take no clicks and have an empty
// itemRect.
std::vector<std::pair<ToolbarItem*, QRect>> ToolbarStrip::_layout() {
  std::vector<std::pair<ToolbarItem*, QRect>> frames;
  for (auto const& placement : _computeLayout().first) {
    if (!toolbarStripIsFlexibleSpace(placement.item)) frames.emplace_back(placement.item, placement.frame);
  }
  return frames;
}

QStringList ToolbarStrip::overflowItemIdentifiers() {
  QStringList identifiers;
  for (auto* item : _computeLayout().second) identifiers << item->itemIdentifier();
  return identifiers;
}

void ToolbarStrip::relayout() {
  auto const [placements, overflow] = _computeLayout();
  bool const labels = _toolbar && _toolbar->displayMode != 2;
  for (auto const& placement : placements) {
    QWidget* view = placement.item->view();
    if (view == nullptr) continue;
    if (view->parentWidget() != this) {
      // Taking a widget as a child hides it, hence the show call further down. The view is also
      // remembered so that the destructor can release it.
      view->setParent(this);
      _borrowedViews.emplace_back(view);
    }
    int const viewHeight = static_cast<int>(std::lround(placement.item->minSize.height > 0 ? placement.item->minSize.height : view->height()));
    int const viewWidth = static_cast<int>(std::lround(placement.item->minSize.width > 0 ? placement.item->minSize.width : view->width()));
    // With labels the view sits near the top and leaves room for the label below; without them it
    // is centred, so a view 24 high starts at (56 - 24) / 2 = 16.
    int const top = labels ? 6 : (kHeight - viewHeight) / 2;
    int const left = placement.frame.left() + (placement.frame.width() - viewWidth) / 2;
    if (auto* platformView = dynamic_cast<View*>(view)) {
      // A view keeps its frame in the platform's coordinates (y upwards from the strip's bottom).
      platformView->setFrame(hxc::Rect(left, height() - top - viewHeight, viewWidth, viewHeight));
    } else {
      view->setGeometry(left, top, viewWidth, viewHeight);
    }
    view->setEnabled(placement.item->isEnabled());
    view->show();
  }
  for (auto* item : overflow) {
    if (item->view() && item->view()->parentWidget() == this) item->view()->hide();
  }
  _overflowMenu->clear();
  for (auto& standIn : _overflowStandIns) delete standIn.data();
  _overflowStandIns.clear();
  for (auto* item : overflow) {
    QAction* entry = item->menuFormRepresentation();
    if (entry == nullptr) {
      entry = new QAction(item->label, this);
      // The entry can outlive its item, so it holds a weak pointer. The action is read when the
      // entry is triggered, so one set later is the one that runs.
      QPointer<ToolbarItem> weak(item);
      QObject::connect(entry, &QAction::triggered, this, [weak] {
        if (weak && weak->action) weak->action(weak.data());
      });
      _overflowStandIns.emplace_back(entry);
    }
    entry->setEnabled(item->isEnabled() && entry->isEnabled());
    _overflowMenu->addAction(entry);
  }
  _chevron->setVisible(!overflow.empty());
  _chevron->setGeometry(width() - kChevronWidth - 2, (kHeight - 24) / 2, kChevronWidth, 24);
  update();
}

void ToolbarStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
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
    if (item->view() != nullptr) {
      if (_toolbar->displayMode == 2) continue;
      int const labelHeight = fontMetrics().height();
      painter.setPen(colours.color(item->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      // The label may reach 8 into the gap on each side, because it can be wider than the frame.
      painter.drawText(QRect(frame.left() - 8, frame.bottom() - labelHeight - 2, frame.width() + 16, labelHeight), Qt::AlignCenter, item->label);
      continue;
    }
    bool const selected = item->itemIdentifier() == _toolbar->selectedItemIdentifier();
    if (selected) {
      QPainterPath path;
      // The inset of half a pixel puts the outline on pixel centres, so it stays sharp and inside
      // the frame.
      path.addRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      painter.fillPath(path, colours.color(QPalette::Midlight));
      painter.setPen(colours.color(QPalette::Mid));
      painter.drawPath(path);
    }
    int const labelHeight = fontMetrics().height();
    // The frame is 48 high; with a label 16 high the image area is 48 - 16 - 6 = 26 high.
    QRect const imageArea(frame.left(), frame.top() + 3, frame.width(), frame.height() - labelHeight - 6);
    if (!item->image.isNull()) {
      QSize const size = item->image.size().scaled(imageArea.size(), Qt::KeepAspectRatio).boundedTo(QSize(28, 28));
      // For an even size, QRect::center lies just before the true middle, hence the + 1: an image
      // 26 wide in an area 60 wide starts at 29 - 13 + 1 = 17 and leaves 17 on each side.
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
    // Views handle their own mouse events, and a disabled item ignores the click.
    if (item->view() != nullptr || !item->isEnabled()) continue;
    if (frame.contains(event->position().toPoint())) {
      // A copy, because the item's action may destroy the item that holds the string. The loop is
      // left right after the call for the same reason.
      QString const identifier = item->itemIdentifier();
      (void)_toolbar->performItemClick(identifier);
      return;
    }
  }
}

} // namespace zdui::appkit
