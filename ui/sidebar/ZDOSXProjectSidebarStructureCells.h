// The rows, cells and utility bar of the structure outline.
//
// ZDProjectSidebarCursorTracker: lights the entry under the editor's caret. Each entry cell on
// screen installs one handler for its marker; the marker watches the editors' selection itself
// (zd::Marker::setCursorChangeHandler) and tells its cells, on the next turn of the application
// queue, when the caret enters or leaves it. A marker shown by several cells (an included file's
// section in the outlines of two projects) has one handler that tells them all. A cell removes
// its handler when it is dropped or given other data, and a marker without cells stops watching,
// so the cost of a caret move follows the rows on screen, not the length of the outline.
//
// Group headers (one per marker set) show the set's name, icon and entry count, kept current by
// observing the set. Entries show a marker's icon and title and, at the right edge, the caret
// indicator; their context menu offers "Copy to Clipboard". The utility bar holds the filter
// field and the button of the detail filter menu, which the outline fills.
//
// Threads: the main thread.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/commands/DocumentStructure.h"
#include "core/parser/Marker.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"
#include "ui/kit/tiles/ZDOSXTile.h"

class QPushButton;
class ZDOSXFilterField;
class ZDOSXImageView;
class ZDOSXLabel;

class ZDProjectSidebarCursorTracker {
public:
  using Handler = std::function<void(bool caretInside)>;
  using HandlerId = uint64_t;

  ZDProjectSidebarCursorTracker() = default;
  ZDProjectSidebarCursorTracker(ZDProjectSidebarCursorTracker const&) = delete;
  ZDProjectSidebarCursorTracker& operator=(ZDProjectSidebarCursorTracker const&) = delete;
  // Removes the handlers its cells still hold (a view's cells outlive its tracker).
  ~ZDProjectSidebarCursorTracker();

  // Adds a handler for the marker; it hears the marker's present state on the next turn of the
  // application queue, and every change after that.
  HandlerId setCursorChangeHandler(std::shared_ptr<zd::Marker> const& marker, Handler handler);
  // Removes the handler the id names (once only).
  void removeCursorChangeHandler(zd::Marker const* marker, HandlerId id);
  // The handlers this tracker's cells hold.
  [[nodiscard]] size_t installedHandlerCount() const { return _installed.size(); }

private:
  std::unordered_map<HandlerId, zd::Marker const*> _installed;
};

class ZDOSXProjectSidebarStructureHeaderRowData : public ZDOSXTableRowData {
public:
  using ZDOSXTableRowData::ZDOSXTableRowData;
  [[nodiscard]] bool selectable() const override { return false; }
};

class ZDOSXProjectSidebarStructureHeaderCellData : public ZDOSXTableBadgedCellData {
public:
  explicit ZDOSXProjectSidebarStructureHeaderCellData(std::shared_ptr<zd::DocumentStructure::MarkerSet> markerSet);
  [[nodiscard]] std::shared_ptr<zd::DocumentStructure::MarkerSet> markerSet() const { return _markerSet; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarStructureHeaderCellData"); }

private:
  std::shared_ptr<zd::DocumentStructure::MarkerSet> _markerSet;
};

class ZDOSXProjectSidebarStructureHeaderCellView : public ZDOSXTableHeaderCellView {
public:
  ZDOSXProjectSidebarStructureHeaderCellView(hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarStructureHeaderCellData> data);
  void refreshCount();
  [[nodiscard]] std::shared_ptr<ZDOSXProjectSidebarStructureHeaderCellData> headerData() const { return _headerData; }

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;

private:
  void observeMarkerSet();

  std::shared_ptr<ZDOSXProjectSidebarStructureHeaderCellData> _headerData;
  std::shared_ptr<hxc::Deferred> _markerSetObserverToken;
};

class ZDOSXProjectSidebarDocumentStructureCellData : public ZDOSXTableCellData {
public:
  ZDOSXProjectSidebarDocumentStructureCellData(std::shared_ptr<zd::Marker> marker, hxc::String kind, uint64_t index);
  [[nodiscard]] std::shared_ptr<zd::Marker> const& marker() const { return _marker; }
  [[nodiscard]] hxc::String kind() const { return _kind; }
  [[nodiscard]] uint64_t index() const { return _index; }
  // "<kind> row: <title>".
  [[nodiscard]] QString rowDescription() const;
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarDocumentStructureCellData"); }

private:
  std::shared_ptr<zd::Marker> _marker;
  hxc::String _kind;
  uint64_t _index;
};

// The structure icon as a selected row shows it: white where the icon is dark, clear where it is
// light (a badge keeps its letter).
[[nodiscard]] QImage zdosxStructureSelectedIcon(QImage const& icon);

class ZDOSXProjectSidebarDocumentStructureCellView : public ZDOSXTableCellView {
public:
  using CopyBlock = std::function<void(std::shared_ptr<ZDOSXProjectSidebarDocumentStructureCellData> const&)>;

  // With a tracker, the cell lights its indicator while the caret lies inside its marker.
  ZDOSXProjectSidebarDocumentStructureCellView(hxc::Rect const& frame,
                                              std::shared_ptr<ZDOSXProjectSidebarDocumentStructureCellData> data,
                                              std::weak_ptr<ZDProjectSidebarCursorTracker> tracker = {});
  ~ZDOSXProjectSidebarDocumentStructureCellView() override;

  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] std::shared_ptr<ZDOSXProjectSidebarDocumentStructureCellData> const& entryData() const { return _data; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override;
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXImageView* iconImageView() const { return _iconImageView; }
  [[nodiscard]] ZDOSXTilePtr const& currentCursorOccupancyIndicatorTile() const { return _indicatorTile; }
  void setCellAccessibilityLabel(QString const& label);
  [[nodiscard]] CopyBlock const& copyToClipboardPressed() const { return _copyToClipboardPressed; }
  void setCopyToClipboardPressed(CopyBlock block) { _copyToClipboardPressed = std::move(block); }
  void copyToClipboard();
  void setupContextMenu();
  // What the tracker reports.
  void cursorOccupancyChanged(bool inside);

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;
  // The icon is drawn white on a selected row.
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;

private:
  void installCursorHandler();
  void removeCursorHandler();

  std::shared_ptr<ZDOSXProjectSidebarDocumentStructureCellData> _data;
  std::weak_ptr<ZDProjectSidebarCursorTracker> _tracker;
  ZDProjectSidebarCursorTracker::HandlerId _handlerId = 0;
  zd::Marker const* _handlerMarker = nullptr;
  ZDOSXLabel* _titleField;
  ZDOSXImageView* _iconImageView = nullptr;
  ZDOSXView* _indicator;
  ZDOSXTilePtr _iconTile;
  ZDOSXTilePtr _titleTile;
  ZDOSXTilePtr _indicatorTile;
  CopyBlock _copyToClipboardPressed;
  bool _iconWhite = false;
};

class ZDOSXProjectSidebarStructureUtilityBar : public ZDOSXUtilityBar {
public:
  explicit ZDOSXProjectSidebarStructureUtilityBar(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 29));
  ~ZDOSXProjectSidebarStructureUtilityBar() override;
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }
  [[nodiscard]] QPushButton* settingsButton() const { return _settingsButton; }
  // Made on the first call, then the same menu.
  [[nodiscard]] QMenu* settingsMenu();
  [[nodiscard]] bool hasSettingsMenu() const { return _settingsMenu != nullptr; }
  // Pops the menu up at the pointer (nothing before the menu exists); `popUp` false only
  // reports whether it would.
  bool settingsButtonPressed(bool popUp = true);

private:
  ZDOSXFilterField* _filterField;
  QPushButton* _settingsButton;
  std::unique_ptr<QMenu> _settingsMenu;
};
