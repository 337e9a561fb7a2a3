/*
 * Keeps a row of tab items in step with a data source and turns clicks, drags and menu choices
 * into calls on it or on the selection target. updateTabItems() rebuilds the items and ends in
 * layoutTabs(), which records each item's slot. A drag moves the item's frame; on release
 * tabDraggedToPoint() compares it with that slot and either slides the item back or asks the
 * source to move the tab. The source owns the order, and _tabItems follows it through the mutation
 * handler. Since such calls can rebuild the bar, callbacks hold items and bar weakly.
 */
#include "ui/projectwindow/ZDOSXWorkspaceTabBar.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <cmath>
#include <optional>

#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace {

zd::ui::AppAppearance& zdTabBarAppearance() { return zd::ui::AppAppearance::defaultAppearance(); }

constexpr double kZDTabCloseButtonSize = 16;
constexpr int kZDTabSlideMilliseconds = 300;

} // namespace

// ---- ZDOSXWorkspaceTabBarItem ----

zd::ui::ColourPtr ZDOSXWorkspaceTabBarItem::unselectedFillColour() {
  // Mixes a little of the foreground colour into the light background. The bar paints its own
  // background with the same colour, so unselected tabs merge with it.
  auto& appearance = zdTabBarAppearance();
  return appearance.lightBackgroundColour()->blendWithColour(0.15, appearance.primaryForegroundColour());
}

ZDOSXWorkspaceTabBarItem::ZDOSXWorkspaceTabBarItem(hxc::Rect const& frame, Tab dataSource, uint64_t accessibilityIndex)
    : ZDOSXView(frame), _dataSource(std::move(dataSource)), _accessibilityIndex(accessibilityIndex) {
  auto& appearance = zdTabBarAppearance();
  _titleColour = appearance.heavyForegroundColour();
  _titleColourSelected = appearance.primaryForegroundColour();
  fillColourOfSelectedState = appearance.lightBackgroundColour();
  fillColourOfUnselectedState = unselectedFillColour();
  strokeColour = appearance.primaryForegroundColour();
  // Derived from two colours assigned just above, so it has to follow them.
  _fillColourForCloseButtonWhenHovered = fillColourOfUnselectedState->blendWithColour(0.3, strokeColour);

  _container = new ZDOSXView(bounds());
  _container->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _container->setBorderComponents(hxc::EBorderComponents::None);
  addSubview(_container);

  _closeButtonBackground = new ZDOSXView(hxc::Rect(5, 0, kZDTabCloseButtonSize, kZDTabCloseButtonSize));
  _closeButtonBackground->setOutlineShape(kOutlineShapeRoundedRectangle);
  _closeButtonBackground->setBorderComponents(hxc::EBorderComponents::None);
  _container->addSubview(_closeButtonBackground);
  _closeButton = new QPushButton(_closeButtonBackground);
  _closeButton->setToolTip(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->closeThisTab()));
  _closeButton->setGeometry(0, 0, static_cast<int>(kZDTabCloseButtonSize), static_cast<int>(kZDTabCloseButtonSize));
  zdosx::applyStylingForContentType(_closeButton, 1, false);
  // Shared by the close button and the tab's handler below. The tab can outlive this item, and its
  // handler then finds the pointer null.
  QPointer<ZDOSXWorkspaceTabBarItem> weak(this);
  QObject::connect(_closeButton, &QPushButton::clicked, _closeButton, [weak] {
    if (weak) weak->close();
  });

  _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _titleField->setToolTip(zdui::appkit::toQString(_dataSource ? _dataSource->tabTooltip() : hxc::String()));
  _titleField->setFont(appearance.smallFont());
  _titleField->setTextColour(_titleColour);
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
  _titleField->setHorizontalAlignment(2);
  _titleField->setVerticalAlignment(1);
  _titleField->setBorderComponents(hxc::EBorderComponents::None);
  // Lets presses on the title through to the views beneath, so that they select or drag the tab
  // instead of ending in the label.
  _titleField->setAttribute(Qt::WA_TransparentForMouseEvents);
  _container->addSubview(_titleField);
  updateTitle();

  if (_dataSource) {
    _dataSource->setMutationHandler([weak] {
      if (weak) weak->updateTitle();
    });
  }

  setBorderColour(appearance.borderColour());
  setBorderComponents(static_cast<hxc::EBorderComponents>(4 | 16));
  setTabFill(fillColourOfUnselectedState);
  setRespondToMouseOver(true);
  setMouseTracking(true);
  // Called by hand because a frame set by the base constructor cannot reach this class's
  // frameSizeChanged().
  _layoutContents();
}

// The tab's handler holds the item weakly; a newer item of the same tab may own it by now.
ZDOSXWorkspaceTabBarItem::~ZDOSXWorkspaceTabBarItem() = default;

// Runs once while the item is built and again when the tab reports a change. The accessibility
// label carries the position and the description the title, so a new title leaves the label's
// wording alone.
void ZDOSXWorkspaceTabBarItem::updateTitle() {
  QString const title = zdui::appkit::toQString(_dataSource ? _dataSource->tabTitle() : hxc::String());
  _titleField->setText(title);
  _titleField->setAccessibilityLabel(QStringLiteral("Workspace Tab %1").arg(_accessibilityIndex));
  _titleField->setAccessibleDescription(title);
}

QString ZDOSXWorkspaceTabBarItem::titleText() const { return _titleField->text(); }

void ZDOSXWorkspaceTabBarItem::setSelected(bool selected) {
  // Selecting a tab twice repaints nothing. The fills are read at the moment of a change, so a new
  // value in the fill fields shows only at the next one or through setTabFill().
  if (selected == _selected) return;
  _selected = selected;
  _titleField->setTextColour(selected ? _titleColourSelected : _titleColour);
  setTabFill(selected ? fillColourOfSelectedState : fillColourOfUnselectedState);
  update();
}

void ZDOSXWorkspaceTabBarItem::setTabFill(zd::ui::ColourPtr colour) { _container->setBackgroundColour(std::move(colour)); }

zd::ui::ColourPtr ZDOSXWorkspaceTabBarItem::tabFill() const { return _container->backgroundColour(); }

void ZDOSXWorkspaceTabBarItem::demarcatesRightBorder(bool demarcates) {
  setBorderComponents(static_cast<hxc::EBorderComponents>(demarcates ? (4 | 16) : 4));
}

void ZDOSXWorkspaceTabBarItem::updateContainerFrame() {
  hxc::Rect frame = bounds();
  // A tab 120 wide has a container of 119; the bound keeps a tab narrower than 1 from getting a
  // negative width.
  frame.size.width = std::max(0.0, frame.size.width - 1); // the right border stays uncovered
  _container->setFrame(frame);
}

void ZDOSXWorkspaceTabBarItem::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  _layoutContents();
}

void ZDOSXWorkspaceTabBarItem::_layoutContents() {
  updateContainerFrame();
  double const height = bounds().size.height;
  double const width = bounds().size.width;
  // Centres the button: in a tab 30 high it starts at (30 - 16) * 0.5 = 7.
  _closeButtonBackground->setFrame(
      hxc::Rect(5, (height - kZDTabCloseButtonSize) * 0.5, kZDTabCloseButtonSize, kZDTabCloseButtonSize));
  // The title starts at 26, right of the button, and in a tab 120 wide is 88 wide, ending 6 before
  // the edge. Below a width of 32 it shrinks to nothing.
  _titleField->setFrame(hxc::Rect(kZDTabCloseButtonSize + 10, 0, std::max(0.0, width - 2 * kZDTabCloseButtonSize), height));
}

void ZDOSXWorkspaceTabBarItem::mouseOccupancyChanged() {
  // The icon shows only while the mouse is over the tab. Without a manager or an image it stays
  // empty, but the button still works.
  _closeIconShown = mouseIsInside();
  if (_closeIconShown) {
    QIcon icon;
    if (auto image = zd::ArtworkManager::globalManager() ? zd::ArtworkManager::globalManager()->editorTabbarClose() : nullptr) {
      if (auto platform = image->platformImage()) icon = QIcon(QPixmap::fromImage(zdui::appkit::imageFromPlatformImage(*platform)));
    }
    _closeButton->setIcon(icon);
  } else {
    _closeButton->setIcon(QIcon());
    // The hover fill is cleared here too, since mouseMovedTo() may get no further move once the
    // mouse has left.
    _closeButtonBackground->setBackgroundColour(nullptr);
  }
}

void ZDOSXWorkspaceTabBarItem::mouseMovedTo(hxc::Point location) {
  hxc::Rect const button = _closeButtonBackground->frame();
  // The right and bottom edges do not count: with the button at 5 and 16 wide, x = 20.9 is inside
  // and 21 is not.
  bool const inside = location.x >= button.origin.x && location.x < button.origin.x + button.size.width &&
                      location.y >= button.origin.y && location.y < button.origin.y + button.size.height;
  _closeButtonBackground->setBackgroundColour(inside ? _fillColourForCloseButtonWhenHovered : nullptr);
}

hxc::Point ZDOSXWorkspaceTabBarItem::_barLocation(QMouseEvent const& event) const {
  auto* bar = superview();
  // Drags are measured in the bar's coordinates, because the item moves with the mouse and its own
  // coordinates would shift during the drag. Without a superview the item's own are used.
  return bar != nullptr ? bar->pointFromQt(mapTo(bar, event.position())) : locationOfEvent(event);
}

void ZDOSXWorkspaceTabBarItem::mouseDownAt(hxc::Point barLocation) {
  // Recorded before the test for selection, so that a tab already selected can be dragged as well.
  _currentDragLocation = barLocation;
  if (_selected) return;
  // The item is raised before the selection is reported, and the report comes last because its
  // handler may rebuild the bar.
  if (bringToFront) bringToFront(this);
  if (singleClickHandler) singleClickHandler(_dataSource);
}

void ZDOSXWorkspaceTabBarItem::mouseDraggedTo(hxc::Point barLocation) {
  _draggingInProgress = true;
  hxc::Rect frame = this->frame();
  // Moves by the step since the last event, and only sideways: a press at 50 followed by moves to
  // 58 and 65 shifts the tab by 8 and then by 7.
  frame.origin.x += barLocation.x - _currentDragLocation.x;
  setFrame(frame);
  _currentDragLocation = barLocation;
}

void ZDOSXWorkspaceTabBarItem::mouseUpAt(hxc::Point barLocation) {
  (void)barLocation;
  // Without a move since the press this was a plain click, which mouseDownAt() has already
  // handled.
  if (!_draggingInProgress) return;
  // The handler may rebuild the bar and delete this item: nothing of it is touched afterwards.
  QPointer<ZDOSXWorkspaceTabBarItem> weak(this);
  // Handler, tab and location are copied out first, so the call does not depend on members of an
  // item that may go away during it. The location is that of the last drag step, not of the
  // release.
  auto const handler = dragLocationHandler;
  Tab const tab = _dataSource;
  hxc::Point const location = _currentDragLocation;
  if (handler) handler(tab, location);
  if (weak) weak->_draggingInProgress = false;
}

void ZDOSXWorkspaceTabBarItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    ZDOSXView::mousePressEvent(event);
    return;
  }
  // Accepting the press makes Qt send the following moves and the release to this item, even when
  // the mouse leaves it.
  event->accept();
  mouseDownAt(_barLocation(*event));
}

void ZDOSXWorkspaceTabBarItem::mouseMoveEvent(QMouseEvent* event) {
  ZDOSXView::mouseMoveEvent(event);
  // Mouse tracking is on, so moves also arrive without a button held. Those only update the close
  // button's fill, and are measured in the item's coordinates instead of the bar's.
  if ((event->buttons() & Qt::LeftButton) != 0) {
    mouseDraggedTo(_barLocation(*event));
  } else {
    mouseMovedTo(locationOfEvent(*event));
  }
}

void ZDOSXWorkspaceTabBarItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    ZDOSXView::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  mouseUpAt(_barLocation(*event));
}

QMenu* ZDOSXWorkspaceTabBarItem::makeContextMenu() {
  // The previous menu goes first, so an item holds one menu at a time. Being a child of the item,
  // the menu is also deleted along with it.
  delete _contextMenu;
  auto* menu = new QMenu(QStringLiteral("Contextual Menu"), this);
  QPointer<ZDOSXWorkspaceTabBarItem> weak(this);
  menu->addAction(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->closeThisTab()), menu, [weak] {
    if (weak) weak->close();
  });
  menu->addAction(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->duplicate()), menu, [weak] {
    if (weak) weak->duplicate();
  });
  _contextMenu = menu;
  return menu;
}

void ZDOSXWorkspaceTabBarItem::contextMenuEvent(QContextMenuEvent* event) {
  // popup() returns at once, so the menu has to outlive this call; the item keeps it.
  makeContextMenu()->popup(event->globalPos());
  event->accept();
}

void ZDOSXWorkspaceTabBarItem::close() {
  if (closeHandler) {
    auto const handler = closeHandler; // may rebuild the bar and delete this item
    handler(_dataSource);
  }
}

void ZDOSXWorkspaceTabBarItem::duplicate() {
  if (duplicateHandler) {
    // Copied as in close(), because duplicating a tab may rebuild the bar as well.
    auto const handler = duplicateHandler;
    handler(_dataSource);
  }
}

// ---- ZDOSXWorkspaceTabBar ----

ZDOSXWorkspaceTabBar::ZDOSXWorkspaceTabBar(hxc::Rect const& frame, std::shared_ptr<zd::WorkspaceTabBarDataSource> dataSource,
                                           std::shared_ptr<zd::WorkspaceTabBarSelectionTarget> selectionTarget)
    : ZDOSXView(frame), _dataSource(std::move(dataSource)), _selectionTarget(std::move(selectionTarget)) {
  auto& appearance = zdTabBarAppearance();
  setBorderComponents(static_cast<hxc::EBorderComponents>(4));
  setBorderColour(appearance.lightForegroundColour());
  setOutlineShape(kOutlineShapeRectangle);
  setBackgroundColour(ZDOSXWorkspaceTabBarItem::unselectedFillColour());
  if (_dataSource) {
    // The source is shared and may outlive the bar, so its two handlers must not keep a plain
    // pointer.
    QPointer<ZDOSXWorkspaceTabBar> weak(this);
    _dataSource->setTabsMutationHandler([weak] {
      if (weak) weak->updateTabItems();
    });
    _dataSource->setTabSelectionUpdateHandler([weak] {
      if (weak) weak->updateTabSelectionsIfNecessary();
    });
  }
  updateTabItems();
  // Without a source updateTabItems() returns before the layout, so the bar is hidden here.
  if (!_dataSource) setVisible(false);
}

ZDOSXWorkspaceTabBar::~ZDOSXWorkspaceTabBar() = default;

void ZDOSXWorkspaceTabBar::updateTabItems() {
  if (!_dataSource) return;
  for (ZDOSXWorkspaceTabBarItem* item : _tabItems) {
    item->removeFromSuperview();
    item->deleteLater(); // an item may be inside its own handler right now
  }
  _tabItems.clear();
  auto const tabs = _dataSource->tabs();
  auto const current = _dataSource->currentTab();
  QPointer<ZDOSXWorkspaceTabBar> weak(this);
  uint64_t index = 1;
  for (auto const& tab : tabs) {
    auto* item = new ZDOSXWorkspaceTabBarItem(hxc::Rect(0, 0, 10, 10), tab, index++);
    // Item i belongs to tab i of the source. The selection update and the drag code rely on this
    // when they use a tab's position as an index into _tabItems.
    _tabItems.push_back(item);
    addSubview(item);
    item->setVisible(true);
    // Tabs are compared by identity, so two tabs with equal titles are not both shown as selected.
    item->setSelected(tab.get() == current.get());
    item->singleClickHandler = [weak](Tab const& clicked) {
      // The click is only reported; the item is marked when the source announces its new current
      // tab.
      if (weak && weak->_selectionTarget) weak->_selectionTarget->didSelectTabItem(clicked);
    };
    item->closeHandler = [weak](Tab const& closed) {
      if (weak && weak->_dataSource) weak->_dataSource->closeTab(closed);
    };
    item->duplicateHandler = [weak](Tab const& duplicated) {
      if (weak && weak->_dataSource) weak->_dataSource->duplicateTab(duplicated);
    };
    item->dragLocationHandler = [weak](Tab const& dragged, hxc::Point point) {
      if (weak) weak->tabDraggedToPoint(dragged, point);
    };
    item->bringToFront = [weak](ZDOSXWorkspaceTabBarItem* front) {
      if (weak && front != nullptr) front->raise(); // drawn above its neighbours
    };
  }
  // Not animated: fresh items have no earlier place to slide from.
  layoutTabs(false);
}

void ZDOSXWorkspaceTabBar::updateTabSelectionsIfNecessary() {
  if (!_dataSource) return;
  auto const tabs = _dataSource->tabs();
  auto const current = _dataSource->currentTab();
  for (std::size_t position = 0; position < tabs.size(); ++position) {
    if (tabs[position].get() != current.get()) continue;
    // Does nothing when the right item is already selected. The size test covers a moment when the
    // source has more tabs than the bar has items.
    if (position < _tabItems.size() && !_tabItems[position]->selected()) {
      for (std::size_t i = 0; i < _tabItems.size(); ++i) _tabItems[i]->setSelected(i == position);
    }
    return;
  }
}

bool ZDOSXWorkspaceTabBar::shouldHide() const {
  if (!_dataSource) return true;
  std::size_t const count = _dataSource->tabs().size();
  // No tabs hide the bar, two or more show it, and for a single tab the source decides.
  if (count == 0) return true;
  if (count == 1) return _dataSource->hideTabBarForSingleTab();
  return false;
}

void ZDOSXWorkspaceTabBar::layoutTabs(bool animated) {
  if (shouldHide()) {
    setVisible(false);
    return;
  }
  setVisible(true);
  // Also keeps the division by the count below from dividing by zero.
  if (_tabItems.empty()) return;
  double const barWidth = bounds().size.width;
  double const height = bounds().size.height;
  double const count = static_cast<double>(_tabItems.size());
  // Four tabs in a bar 600 wide get 150 each, or kMaxTabWidth if that is less.
  double const width = std::min(barWidth / count, kMaxTabWidth);
  for (std::size_t i = 0; i < _tabItems.size(); ++i) {
    ZDOSXWorkspaceTabBarItem* item = _tabItems[i];
    hxc::Rect const frame(static_cast<double>(i) * width, 1, width, height);
    // The slot is recorded even when the item is still sliding towards it, because
    // tabDraggedToPoint() measures against the slot and not against the moving frame.
    item->frameTabLastDrawnAtByTabBar = frame;
    if (animated && item->frame() != frame) {
      // Slides home: the view geometry steps through the animation, the frame is set at its end.
      auto* animation = new QPropertyAnimation(item, "geometry", item);
      animation->setDuration(kZDTabSlideMilliseconds);
      // The start must be read before setFrame(), which puts the item in its slot so that the end
      // can be read back in Qt's geometry; the animation then runs from the old place.
      animation->setStartValue(item->geometry());
      QPointer<ZDOSXWorkspaceTabBarItem> weakItem(item);
      item->setFrame(frame);
      animation->setEndValue(item->geometry());
      QObject::connect(animation, &QPropertyAnimation::finished, item, [weakItem, frame] {
        if (weakItem) weakItem->setFrame(frame);
      });
      animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
      item->setFrame(frame);
    }
    bool const last = i + 1 == _tabItems.size();
    // The last tab loses its right border when the tabs fill the bar, as with 4 * 150 in 600. If
    // the width were capped at 100, they would end at 400 and the border would stay.
    item->demarcatesRightBorder(!(last && barWidth <= count * width));
  }
}

void ZDOSXWorkspaceTabBar::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  layoutTabs(false);
}

void ZDOSXWorkspaceTabBar::_slideBack() {
  // Counts the drags that ended without a move.
  ++_slideBacks;
  layoutTabs(true);
}

void ZDOSXWorkspaceTabBar::tabDraggedToPoint(Tab const& tab, hxc::Point point) {
  (void)point; // the decision rests on where the tab is now
  if (!_dataSource || !tab) return;
  auto const tabs = _dataSource->tabs();
  std::size_t from = tabs.size();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].get() == tab.get()) {
      from = i;
      break;
    }
  }
  // Covers a tab that has left the source, and a position for which the bar has no item.
  if (from >= tabs.size() || from >= _tabItems.size()) return;
  ZDOSXWorkspaceTabBarItem* const item = _tabItems[from];
  double const x = item->frame().origin.x;
  double const width = item->frame().size.width;
  double const centre = x + width * 0.5;
  hxc::Rect const home = item->frameTabLastDrawnAtByTabBar;
  // A shift of up to half the tab's width does not count as a move. With a home at 200 and a width
  // of 100, x = 240 slides back and x = 251 goes on.
  if (std::fabs(x - home.origin.x) <= width * 0.5) {
    _slideBack();
    return;
  }
  std::optional<std::size_t> target;
  if (x > home.origin.x + width * 0.5) {
    // The last tab has no slot further right.
    if (from + 1 >= _tabItems.size()) {
      _slideBack();
      return;
    }
    // Takes the furthest slot whose left edge the dragged centre has passed. With slots at 0, 100,
    // 200 and 300, tab 0 dropped at x = 160 has its centre at 210; it passes 100 and 200 but not
    // 300, so the target is 2.
    for (std::size_t j = from + 1; j < _tabItems.size(); ++j) {
      if (_tabItems[j]->frameTabLastDrawnAtByTabBar.origin.x >= centre) break;
      target = j;
    }
  } else if (home.origin.x + home.size.width - width * 0.5 > x + width) {
    if (from == 0) {
      _slideBack();
      return;
    }
    // The mirror image, testing right edges. Tab 3 dropped at x = 120 has its centre at 170; slots
    // 2 and 1 end at 300 and 200, beyond it, and slot 0 ends at 100, so the target is 1. The test
    // before the decrement lets the unsigned index reach 0 without wrapping round.
    for (std::size_t j = from; j-- > 0;) {
      hxc::Rect const slot = _tabItems[j]->frameTabLastDrawnAtByTabBar;
      if (slot.origin.x + slot.size.width <= centre) break;
      target = j;
    }
  }
  if (!target) {
    _slideBack();
    return;
  }
  // The core reorders its tabs and fires the mutation handler, which rebuilds the items.
  _dataSource->moveTabAtIndex(static_cast<int64_t>(from), static_cast<int64_t>(*target));
}

void ZDOSXWorkspaceTabBar::doubleClickAt(hxc::Point location) {
  for (ZDOSXWorkspaceTabBarItem* item : _tabItems) {
    hxc::Rect const frame = item->frame();
    // Only the horizontal position counts, and a double click on a tab does nothing here.
    if (location.x >= frame.origin.x && location.x < frame.origin.x + frame.size.width) return;
  }
  // Empty space in the bar names no tab, so null is passed and the source decides what to open.
  if (_dataSource) _dataSource->duplicateTab(nullptr);
}

void ZDOSXWorkspaceTabBar::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  doubleClickAt(locationOfEvent(*event));
}
