// ZDOSXWorkspaceTabBar and ZDOSXWorkspaceTabBarItem: the editor tabs of a project window in a
// bar above its panes. The core owns the tabs and their order (zd::WorkspaceTabBarDataSource,
// implemented by the workspace controller); the bar shows them side by side at equal widths of
// at most 250, keeps the selection in step with the core and reports the user's gestures:
// select (a click), close and duplicate (the close button and the context menu), reorder (a
// drag: the dropped tab moves past the tabs whose home slots it covers, else slides back), and
// duplicate the current tab (a double click on the bar outside the tabs). Tabs are told apart
// by the identity of their data-source objects.
//
// Items are made afresh whenever the core's list of tabs changes. Every handler holds the bar
// or the item weakly and does nothing once it is gone.
//
// Threads: the main thread (the core calls the handlers on the application queue, which is it).
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "core/workspace/WorkspaceNavigation.h"
#include "ui/kit/base/ZDOSXView.h"

class QMenu;
class QPushButton;
class ZDOSXLabel;

class ZDOSXWorkspaceTabBarItem : public ZDOSXView {
public:
  using Tab = std::shared_ptr<zd::WorkspaceTabBarItemDataSource>;

  ZDOSXWorkspaceTabBarItem(hxc::Rect const& frame, Tab dataSource, uint64_t accessibilityIndex);
  ~ZDOSXWorkspaceTabBarItem() override;

  [[nodiscard]] static zd::ui::ColourPtr unselectedFillColour();

  [[nodiscard]] Tab const& dataSource() const { return _dataSource; }
  [[nodiscard]] uint64_t accessibilityIndex() const { return _accessibilityIndex; }
  void updateTitle();
  [[nodiscard]] QString titleText() const;
  [[nodiscard]] bool selected() const { return _selected; }
  void setSelected(bool selected);
  void demarcatesRightBorder(bool demarcates);
  [[nodiscard]] bool draggingInProgress() const { return _draggingInProgress; }
  // The frame the bar last gave the tab: its home slot.
  hxc::Rect frameTabLastDrawnAtByTabBar;
  void updateContainerFrame();
  // The fill of the tab (the container's background).
  void setTabFill(zd::ui::ColourPtr colour);
  [[nodiscard]] zd::ui::ColourPtr tabFill() const;

  // The actions of the close button and the context menu.
  void close();
  void duplicate();
  // The context menu (made for each right click; the last one is kept for tests).
  [[nodiscard]] QMenu* lastContextMenu() const { return _contextMenu; }
  [[nodiscard]] QMenu* makeContextMenu();
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] QPushButton* closeButton() const { return _closeButton; }
  [[nodiscard]] ZDOSXView* closeButtonBackground() const { return _closeButtonBackground; }
  [[nodiscard]] bool closeIconShown() const { return _closeIconShown; }

  // The gestures in the bar's coordinates (the mouse events come here; tests call them directly).
  void mouseDownAt(hxc::Point barLocation);
  void mouseDraggedTo(hxc::Point barLocation);
  void mouseUpAt(hxc::Point barLocation);
  // The pointer moved to a point of the item (its own coordinates).
  void mouseMovedTo(hxc::Point location);

  std::function<void(Tab const&)> singleClickHandler;
  std::function<void(Tab const&)> closeHandler;
  std::function<void(Tab const&)> duplicateHandler;
  std::function<void(Tab const&, hxc::Point)> dragLocationHandler;
  std::function<void(ZDOSXWorkspaceTabBarItem*)> bringToFront;

  zd::ui::ColourPtr fillColourOfSelectedState;
  zd::ui::ColourPtr fillColourOfUnselectedState;
  zd::ui::ColourPtr strokeColour;

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;
  void mouseOccupancyChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void _layoutContents();
  [[nodiscard]] hxc::Point _barLocation(QMouseEvent const& event) const;

  Tab _dataSource;
  uint64_t _accessibilityIndex;
  ZDOSXView* _container = nullptr;
  ZDOSXLabel* _titleField = nullptr;
  ZDOSXView* _closeButtonBackground = nullptr;
  QPushButton* _closeButton = nullptr;
  QPointer<QMenu> _contextMenu;
  bool _selected = false;
  bool _draggingInProgress = false;
  bool _closeIconShown = false;
  hxc::Point _currentDragLocation;
  zd::ui::ColourPtr _titleColour;
  zd::ui::ColourPtr _titleColourSelected;
  zd::ui::ColourPtr _fillColourForCloseButtonWhenHovered;
};

class ZDOSXWorkspaceTabBar : public ZDOSXView {
public:
  using Tab = std::shared_ptr<zd::WorkspaceTabBarItemDataSource>;
  static constexpr double kMaxTabWidth = 250;

  // Both may be null (a window without a project): then the bar shows nothing and stays hidden.
  ZDOSXWorkspaceTabBar(hxc::Rect const& frame, std::shared_ptr<zd::WorkspaceTabBarDataSource> dataSource,
                       std::shared_ptr<zd::WorkspaceTabBarSelectionTarget> selectionTarget);
  ~ZDOSXWorkspaceTabBar() override;

  [[nodiscard]] std::shared_ptr<zd::WorkspaceTabBarDataSource> const& dataSource() const { return _dataSource; }
  [[nodiscard]] std::shared_ptr<zd::WorkspaceTabBarSelectionTarget> const& selectionTarget() const {
    return _selectionTarget;
  }
  [[nodiscard]] double maxTabWidth() const { return kMaxTabWidth; }
  [[nodiscard]] std::vector<ZDOSXWorkspaceTabBarItem*> const& tabItems() const { return _tabItems; }

  void reload() { updateTabItems(); }
  void updateTabItems();
  void updateTabSelectionsIfNecessary();
  void layoutTabs(bool animated);
  [[nodiscard]] bool shouldHide() const;
  // A dragged tab was let go: move it in the core's order, or slide it back home.
  void tabDraggedToPoint(Tab const& tab, hxc::Point point);
  // A double click on the bar outside the tabs duplicates the current tab.
  void doubleClickAt(hxc::Point location);
  // How often the tabs slid back home after a drop (for tests).
  [[nodiscard]] int slideBacks() const { return _slideBacks; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void _slideBack();

  std::shared_ptr<zd::WorkspaceTabBarDataSource> _dataSource;
  std::shared_ptr<zd::WorkspaceTabBarSelectionTarget> _selectionTarget;
  std::vector<ZDOSXWorkspaceTabBarItem*> _tabItems;
  int _slideBacks = 0;
};
