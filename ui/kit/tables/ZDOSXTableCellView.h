// Cell views: one cell of a table row, drawn from its cell data. The base view holds a content
// container (whose border is the highlight ring shown while a context menu of the cell is open)
// and in it a horizontal tessellation that subclasses fill with tiles. Labels are sorted into five
// groups by role, each styled with the appearance's font and colour set for the row's background
// style (0 normal, 1 emphasised: a selected row of the focused table).
//
// A view shows one kind of cell data: handing it another kind is refused and logged, and the view
// keeps what it showed.
//
// Reuse: a view with a reuse identifier (given by the table's makeCellView) outlives its row.
// When its row leaves the screen or the rows are laid out again, the outline keeps it, out of
// any row and hidden, and hands it back for the next cell of that identifier, which it then
// shows; a view without one is deleted then.
//
// Threads: the main thread.
#pragma once

#include <QMenu>
#include <QPointer>
#include <vector>

#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableCellData.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"


class ZDOSXLabel;
class ZDOSXImageView;

class ZDOSXTableCellView : public ZDOSXView {
public:
  explicit ZDOSXTableCellView(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10), int32_t tessellationOrientation = 1);
  ~ZDOSXTableCellView() override;

  [[nodiscard]] ZDOSXTableCellDataPtr const& objectValue() const { return _objectValue; }
  // Keeps the value (when this view accepts it) and lays the cell out again; answers whether it was taken.
  bool setObjectValue(ZDOSXTableCellDataPtr value);
  [[nodiscard]] virtual ZDOSXTableCellDataPtr data() const { return nullptr; }
  [[nodiscard]] QString const& reuseIdentifier() const { return _reuseIdentifier; }
  void setReuseIdentifier(QString identifier) { _reuseIdentifier = std::move(identifier); }

  [[nodiscard]] ZDOSXTessellation* contentView() const { return _contentView; }
  [[nodiscard]] ZDOSXView* contentContainerView() const { return _contentContainerView; }
  [[nodiscard]] virtual hxc::Rect effectiveBoundsRect() const { return bounds(); }
  [[nodiscard]] virtual ZDEdgeInsets defaultTextInsets() const { return {}; }

  [[nodiscard]] virtual std::vector<ZDOSXLabel*> headerLabels() const { return {}; }
  [[nodiscard]] virtual std::vector<ZDOSXLabel*> primaryLabels() const { return {}; }
  [[nodiscard]] virtual std::vector<ZDOSXLabel*> primaryBoldLabels() const { return {}; }
  [[nodiscard]] virtual std::vector<ZDOSXLabel*> secondaryLabels() const { return {}; }
  [[nodiscard]] virtual std::vector<ZDOSXLabel*> greyedOutLabels() const { return {}; }
  void styleAllLabels();
  virtual void updateLabelFonts();
  // Every group's labels get their colour for the style (0 normal, 1 emphasised; any other
  // style changes nothing).
  virtual void updateLabelTextColoursForBackgroundStyle(int64_t style);
  [[nodiscard]] int64_t backgroundStyle() const { return _backgroundStyle; }
  virtual void setBackgroundStyle(int64_t style);

  void menuWillOpen();
  void menuDidClose();
  [[nodiscard]] bool menuVisible() const { return _menuDisplayCount > 0; }
  void applyCellHighlightAttributes();
  void removeCellHighlightAttributes();
  // Makes the cell the delegate of a menu: while it is open, the cell shows the ring.
  void becomeDelegateOfMenu(QMenu* menu);
  // The cell's context menu (not owned; null for none; cells may share one), popped up without
  // blocking by a right click on the cell, which is its delegate while it is open.
  void setContextMenu(QMenu* menu);
  [[nodiscard]] QMenu* contextMenu() const { return _contextMenu; }

protected:
  // Whether this view shows that kind of cell data; a subclass takes the value into its own fields.
  [[nodiscard]] virtual bool acceptObjectValue(ZDOSXTableCellDataPtr const& value);
  virtual void recomputeContentViewTessellation() {}
  void relayoutContent();
  void frameSizeChanged(hxc::Size const& oldSize) override;
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Keeps a view that the subclass made for its tiles. A tile places its view in the cell (which
  // then owns it) only once data is shown, and the data may leave a view out of the layout (the
  // double-icon cell's text stack without a detail): a kept view without a superview when the
  // cell goes is deleted with it.
  template <class V>
  V* keepView(V* view) {
    _keptViews.emplace_back(view);
    return view;
  }

private:
  std::vector<QPointer<zdui::appkit::View>> _keptViews;
  QPointer<QMenu> _contextMenu;
  ZDOSXView* _contentContainerView;
  ZDOSXTessellation* _contentView;
  int64_t _menuDisplayCount = 0;
  int64_t _backgroundStyle = 0;
  ZDOSXTableCellDataPtr _objectValue;
  QString _reuseIdentifier;
};

// Icon, then the title with a detail line under it. Shows any cell data: the detail only of a
// detail cell. Tiles, left to right: the icon (24 wide, 5 points below the top), then the text
// over the rest of the width: the title on its own, or the title's line at the top (16 points,
// or the title font's line where taller) and the detail below it, top-aligned on one line.
class ZDOSXTableDetailCellView : public ZDOSXTableCellView {
public:
  explicit ZDOSXTableDetailCellView(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] ZDOSXImageView* iconImageView() const { return _iconImageView; }
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXLabel* detailField() const { return _detailField; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override;
  [[nodiscard]] std::vector<ZDOSXLabel*> secondaryLabels() const override;

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  ZDOSXTableCellDataPtr _data;
  ZDOSXTessellation* _textStack;
  ZDOSXLabel* _titleField;
  ZDOSXLabel* _detailField = nullptr;
  ZDOSXImageView* _iconImageView = nullptr;
};

// Icon, title and a rounded badge with a count or short text. Shows badged cell data only.
// Tiles, left to right: the icon (18 wide: a 16-point image with a point on either side), the
// title, which takes the width the others leave (at least 20), and the badge at the right end,
// as wide as its text in its current font (at least 16) with 4 points on either side, 3 points
// below and above. The badge is a rounded outline in the border colour around the text in the
// heavy foreground colour, in the small font; in a selected row of the focused table both turn
// white.
class ZDOSXTableBadgedCellView : public ZDOSXTableCellView {
public:
  explicit ZDOSXTableBadgedCellView(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXLabel* badgeField() const { return _badgeField; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override;
  // The data's title and badge again (a window changed them); the badge's tile is measured anew.
  void refreshTitle();
  void refreshBadgeValue();
  // The badge tile's width from the badge text's width in the badge label's current font.
  void updateBadgeTileWidth();
  [[nodiscard]] ZDOSXTilePtr const& badgeFieldTile() const { return _badgeFieldTile; }
  [[nodiscard]] virtual double iconTileWidth() const { return 18.0; }
  [[nodiscard]] virtual double iconWidth() const { return 16.0; }
  [[nodiscard]] virtual double badgeTextBorderPadding() const { return 4.0; }
  [[nodiscard]] static zd::ui::ColourPtr defaultBadgeBorderColour();
  [[nodiscard]] static zd::ui::ColourPtr defaultBadgeTextColour();
  void updateLabelFonts() override;
  void updateLabelTextColoursForBackgroundStyle(int64_t style) override;

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

  std::shared_ptr<ZDOSXTableBadgedCellData> _data;
  ZDOSXLabel* _titleField;
  ZDOSXLabel* _badgeField = nullptr;
  ZDOSXImageView* _iconImageView = nullptr;
  ZDOSXTilePtr _badgeFieldTile;
  bool _labelsMade = false;
};

// A badged cell styled as a header: the title in the header group, the badge secondary.
class ZDOSXTableHeaderCellView : public ZDOSXTableBadgedCellView {
public:
  using ZDOSXTableBadgedCellView::ZDOSXTableBadgedCellView;
  [[nodiscard]] std::vector<ZDOSXLabel*> headerLabels() const override;
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override { return {}; }
  [[nodiscard]] std::vector<ZDOSXLabel*> secondaryLabels() const override;
};

// Icon, title over a wrapping detail text, and a second icon at the end. Shows cell data with a
// secondary icon only.
class ZDOSXTableDoubleIconCellView : public ZDOSXTableCellView {
public:
  explicit ZDOSXTableDoubleIconCellView(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXLabel* detailField() const { return _detailField; }
  [[nodiscard]] ZDOSXImageView* iconImageView() const { return _iconImageView; }
  [[nodiscard]] ZDOSXImageView* secondaryIconImageView() const { return _secondaryIconImageView; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override;
  [[nodiscard]] std::vector<ZDOSXLabel*> secondaryLabels() const override;

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  std::shared_ptr<ZDOSXTableCellDataWithSecondaryIcon> _data;
  ZDOSXTessellation* _textStack;
  ZDOSXLabel* _titleField;
  ZDOSXLabel* _detailField = nullptr;
  ZDOSXImageView* _iconImageView = nullptr;
  ZDOSXImageView* _secondaryIconImageView = nullptr;
};
