/*
 * Stores what a cell shows and tests it against the filter text. Each setter here writes the new
 * value before it fires the observable, so an observer that reads the data back gets the new
 * value. The detail classes widen the base filter test: the title is tried first, then the detail.
 */
#include "ui/kit/tables/ZDOSXTableCellData.h"

ZDOSXTableCellData::ZDOSXTableCellData() : _observable(std::make_shared<hxc::BaseObservable<>>()) {}

// Delegates so that the observable exists, then writes the fields directly: nobody can be
// observing yet, so nothing is fired.
ZDOSXTableCellData::ZDOSXTableCellData(QString const& title, QImage const& icon) : ZDOSXTableCellData() {
  _title = title;
  _icon = icon;
}

ZDOSXTableCellData::~ZDOSXTableCellData() = default;

void ZDOSXTableCellData::fireContentsChanged() { _observable->notify(); }

void ZDOSXTableCellData::setTitle(QString const& title) {
  _title = title;
  fireContentsChanged();
}

void ZDOSXTableCellData::setIcon(QImage const& icon) {
  _icon = icon;
  fireContentsChanged();
}

void ZDOSXTableCellData::setForegroundColour(ZDOptionalColour colour) {
  _foregroundColour = std::move(colour);
  fireContentsChanged();
}

void ZDOSXTableCellData::setForegroundColourComplement(ZDOptionalColour colour) {
  _foregroundColourComplement = std::move(colour);
  fireContentsChanged();
}

void ZDOSXTableCellData::setBackgroundColour(ZDOptionalColour colour) {
  _backgroundColour = std::move(colour);
  fireContentsChanged();
}

// Both sides are composed and lower-cased first, so a case-sensitive search is enough: a filter of
// E followed by U+0301 becomes the single letter é and is found in "Café".
bool ZDOSXTableCellData::textContainsFilter(QString const& text, QString const& filter) {
  QString const haystack = text.normalized(QString::NormalizationForm_C).toLower();
  QString const needle = filter.normalized(QString::NormalizationForm_C).toLower();
  return haystack.contains(needle, Qt::CaseSensitive);
}

bool ZDOSXTableCellData::survivesFilter(QString const& filter) const {
  if (filter.isEmpty()) {
    return true;
  }
  return textContainsFilter(_title, filter);
}

QString ZDOSXTableCellData::cellType() const { return QStringLiteral("com.zendri.macos.tables.") + className(); }

QString ZDOSXTableCellData::description() const {
  // The two-argument arg() fills both places in one pass, so a title that itself contains %1 stays
  // as it is.
  return QStringLiteral("{%1} %2").arg(QString::asprintf("%p", static_cast<void const*>(this)), _title);
}

void ZDOSXTableDetailCellData::setDetail(QString const& detail) {
  _detail = detail;
  fireContentsChanged();
}

bool ZDOSXTableDetailCellData::survivesFilter(QString const& filter) const {
  if (ZDOSXTableCellData::survivesFilter(filter)) {
    return true;
  }
  return !_detail.isNull() && textContainsFilter(_detail, filter);
}

bool ZDOSXTableCellDataWithSecondaryIcon::survivesFilter(QString const& filter) const {
  if (ZDOSXTableCellData::survivesFilter(filter)) {
    return true;
  }
  return !_detail.isNull() && textContainsFilter(_detail, filter);
}
