/*
 * Keeps a tree of table rows whose cell and child lists hold no nulls, so the filter walk can
 * dereference entries unchecked. Setters store first and notify afterwards, so observers read the
 * new state. Filtering changes nothing in the tree: it answers from the current cells and children
 * at each call. The display parameters at the end are plain settings without observers.
 */
#include "ui/kit/tables/ZDOSXTableRowData.h"

#include "common/system/Log.h"
#include "ui/kit/appearance/KitAppearance.h"

ZDOSXTableRowData::ZDOSXTableRowData(bool isGroup)
    : _isGroup(isGroup), _cells{std::make_shared<ZDOSXTableCellData>()},
      _observable(std::make_shared<hxc::BaseObservable<>>()) {}

ZDOSXTableRowData::ZDOSXTableRowData(bool isGroup, std::vector<ZDOSXTableCellDataPtr> cells)
    : _isGroup(isGroup), _cells(std::move(cells)), _observable(std::make_shared<hxc::BaseObservable<>>()) {
  std::erase(_cells, nullptr);
  // Runs after the nulls are gone, since primaryCell() takes front() of this list.
  if (_cells.empty()) _cells.push_back(std::make_shared<ZDOSXTableCellData>());
}

ZDOSXTableRowData::~ZDOSXTableRowData() = default;

QString ZDOSXTableRowData::description() const {
  return QString::asprintf("{%p} A %lu-cell row with %lu children", static_cast<void const*>(this),
                           static_cast<unsigned long>(_cells.size()), static_cast<unsigned long>(_childRows.size()));
}

void ZDOSXTableRowData::setChildRows(std::vector<ZDOSXTableRowDataPtr> rows) {
  std::erase(rows, nullptr);
  _childRows = std::move(rows);
  notifyObservers();
}

void ZDOSXTableRowData::setCells(std::vector<ZDOSXTableCellDataPtr> cells) {
  std::erase(cells, nullptr);
  // Tested after the erase, so a list of nulls alone is refused too and the old cells stay.
  if (cells.empty()) {
    ZDErr("Setting an empty array of cells for a data row");
  } else {
    _cells = std::move(cells);
  }
  notifyObservers();
}

void ZDOSXTableRowData::setRowHeight(std::pair<bool, double> height) {
  _rowHeight = height;
  notifyObservers();
}

void ZDOSXTableRowData::setIndentLevel(int64_t level) {
  // An unchanged level notifies nobody, unlike an unchanged height.
  if (level == _indentLevel) {
    return;
  }
  _indentLevel = level;
  notifyObservers();
}

bool ZDOSXTableRowData::survivesFilter(QString const& filter) const {
  if (filter.isEmpty()) {
    return true;
  }
  for (auto const& cell : _cells) {
    if (cell->survivesFilter(filter)) {
      return true;
    }
  }
  // A row also survives through a descendant: if only a grandchild's cell matches, child and row
  // both answer true, keeping the path to the match.
  for (auto const& child : _childRows) {
    if (child->survivesFilter(filter)) {
      return true;
    }
  }
  return false;
}

std::vector<ZDOSXTableRowDataPtr> ZDOSXTableRowData::childRowsSurvivingFilter(QString const& filter) const {
  if (filter.isEmpty()) {
    return _childRows;
  }
  std::vector<ZDOSXTableRowDataPtr> surviving;
  for (auto const& child : _childRows) {
    // Filters one level only; a surviving child is the same shared row, its own childRows() still
    // unfiltered.
    if (child->survivesFilter(filter)) {
      surviving.push_back(child);
    }
  }
  return surviving;
}

ZDOSXTableDisplayParameters::ZDOSXTableDisplayParameters()
    : _dragDropPasteboardTypes{QString::fromLatin1(kZDPasteboardTypeString), QString::fromLatin1(kZDPasteboardTypeFileNames),
                               QString::fromLatin1(kZDPasteboardTypeFilesPromise)} {}

void ZDOSXTableDisplayParameters::setTransparent() {
  _isTransparent = true;
  // Leaves backgroundColour() null while transparent.
  _backgroundColour = nullptr;
}

void ZDOSXTableDisplayParameters::setNonTransparentWithBackgroundColour(zd::ui::ColourPtr colour) {
  _isTransparent = false;
  _backgroundColour = colour ? std::move(colour) : zd::ui::AppAppearance::defaultAppearance().lightBackgroundColour();
}
