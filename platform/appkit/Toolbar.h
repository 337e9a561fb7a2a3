// zdui::appkit::Toolbar: a window's toolbar as the platform models it: an identifier, items made
// on demand by a delegate from item identifiers, a selected item, display and size modes. The
// toolbar belongs to its window (a Qt child object) and is found again with toolbarOfWindow.
// Each item carries an identifier, labels, an image, a tool tip, a tag and an action; a click
// on an item (performItemClick) selects it when it is selectable and runs its action.
//
// A Window shows its toolbar as a strip along its top edge (ToolbarStrip): one button per item,
// image over label, the selected item on a rounded highlight; a click is performItemClick.
//
// An item may instead carry a view of its own (a control the item shows as it is, its label
// under it), sized by the item's minimum and maximum sizes. A flexible space takes the width the
// items leave. When the items do not fit, those of the lowest visibility priority go first into
// the overflow menu behind a chevron at the strip's right end, each shown there by its menu form
// representation (an action, possibly with a submenu), or by its label when it has none.
//
// Threads: the main thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QToolButton;
#include <map>

#include "common/core/Geometry.h"

namespace zdui::appkit {

inline constexpr char const* kToolbarSeparatorItemIdentifier = "NSToolbarSeparatorItem";
inline constexpr char const* kToolbarSpaceItemIdentifier = "NSToolbarSpaceItem";
inline constexpr char const* kToolbarFlexibleSpaceItemIdentifier = "NSToolbarFlexibleSpaceItem";

class Toolbar;

class ToolbarItem : public QObject {
public:
  explicit ToolbarItem(QString identifier) : _identifier(std::move(identifier)) {}
  // The item owns its view (the strip only borrows it while it shows it).
  ~ToolbarItem() override;
  [[nodiscard]] QString const& itemIdentifier() const { return _identifier; }
  QString label;
  QString paletteLabel;
  QString toolTip;
  QImage image;
  int64_t tag = 0;
  hxc::Size minSize;
  // The item's action, given the item.
  std::function<void(ToolbarItem*)> action;

  // ---- Items with a view of their own ----
  [[nodiscard]] QWidget* view() const { return _view.data(); }
  // The item takes the view over; the strip shows it at the item's size.
  void setView(QWidget* view);
  // The largest size of the view (empty: the minimum size).
  hxc::Size maxSize;
  // Items of lower priority go to the overflow menu first.
  int64_t visibilityPriority = 0;
  // What stands for the item in the overflow menu (not owned); none: an entry with the label.
  [[nodiscard]] QAction* menuFormRepresentation() const { return _menuForm.data(); }
  void setMenuFormRepresentation(QAction* action);
  [[nodiscard]] bool isEnabled() const { return _enabled; }
  void setEnabled(bool enabled);
  // Tells the toolbar's strip that the item's size or content changed.
  void changed();

private:
  friend class Toolbar;
  QString _identifier;
  QPointer<Toolbar> _toolbar; // the toolbar that asked for the item last
  QPointer<QWidget> _view;
  QPointer<QAction> _menuForm;
  bool _enabled = true;
};

class ToolbarDelegate {
public:
  virtual ~ToolbarDelegate() = default;
  [[nodiscard]] virtual ToolbarItem* toolbarItemForIdentifier(QString const& identifier, bool willBeInserted) = 0;
  [[nodiscard]] virtual QStringList toolbarDefaultItemIdentifiers() = 0;
  [[nodiscard]] virtual QStringList toolbarAllowedItemIdentifiers() = 0;
  [[nodiscard]] virtual QStringList toolbarSelectableItemIdentifiers() = 0;
};

class Toolbar : public QObject {
public:
  explicit Toolbar(QString identifier) : _identifier(std::move(identifier)) {}
  [[nodiscard]] QString const& identifier() const { return _identifier; }
  // The toolbar a window shows, or null; installing one replaces (and deletes) any other.
  [[nodiscard]] static Toolbar* toolbarOfWindow(QObject* window);
  static void setToolbarOfWindow(QObject* window, Toolbar* toolbar);

  void setDelegate(ToolbarDelegate* delegate);
  [[nodiscard]] ToolbarDelegate* delegate() const { return _delegate; }
  // The items of the delegate's default identifiers, in order (null where it gives none).
  [[nodiscard]] std::vector<ToolbarItem*> items();
  void setSelectedItemIdentifier(QString const& identifier);
  [[nodiscard]] QString const& selectedItemIdentifier() const { return _selected; }
  [[nodiscard]] bool isVisible() const { return _visible; }
  void setVisible(bool visible);
  uint64_t displayMode = 0;
  uint64_t sizeMode = 0;
  bool allowsUserCustomization = true;
  bool autosavesConfiguration = true;
  // A click on the item with that identifier: selects it when selectable, then runs its action.
  bool performItemClick(QString const& identifier);

  // The strip that shows the toolbar, told of changes; set by the window.
  void setStrip(QWidget* strip) { _strip = strip; }
  [[nodiscard]] QWidget* strip() const { return _strip.data(); }
  // The items' sizes or contents changed: the strip lays them out again.
  void itemsChanged() { _changed(); }

private:
  void _changed();

  QString _identifier;
  QPointer<QWidget> _strip;
  ToolbarDelegate* _delegate = nullptr;
  std::map<QString, QPointer<ToolbarItem>> _items;
  QString _selected;
  bool _visible = true;
};

// The strip a window shows its toolbar in. Item frames are laid out from the left, each as wide
// as its label needs (at least its minimum width), with 8 points between them.
class ToolbarStrip : public QWidget {
public:
  static constexpr int kHeight = 56;
  static constexpr int kChevronWidth = 22;
  explicit ToolbarStrip(QWidget* parent);
  ~ToolbarStrip() override;
  void setToolbar(Toolbar* toolbar);
  [[nodiscard]] Toolbar* toolbar() const { return _toolbar; }
  // The rectangle (widget coordinates) of the item with that identifier; empty when not shown.
  [[nodiscard]] QRect itemRect(QString const& identifier);
  // The identifiers of the items in the overflow menu, in toolbar order.
  [[nodiscard]] QStringList overflowItemIdentifiers();
  // The chevron that opens the overflow menu (hidden while everything fits) and its menu.
  [[nodiscard]] QToolButton* overflowButton() const { return _chevron; }
  [[nodiscard]] QMenu* overflowMenu() const { return _overflowMenu; }
  // Places the item views and fills the overflow menu for the strip's width now.
  void relayout();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Placement {
    ToolbarItem* item;
    QRect frame;
  };
  // The shown items with their frames, and the overflowed items.
  [[nodiscard]] std::pair<std::vector<Placement>, std::vector<ToolbarItem*>> _computeLayout();
  [[nodiscard]] std::vector<std::pair<ToolbarItem*, QRect>> _layout();
  QPointer<Toolbar> _toolbar;
  QToolButton* _chevron;
  QMenu* _overflowMenu;
  std::vector<QPointer<QAction>> _overflowStandIns;
  std::vector<QPointer<QWidget>> _borrowedViews;
};

} // namespace zdui::appkit
