/*
 * Shows a block of titled counts, one per line, that follows its data. Setting a new value on an
 * entry notifies two observers: the line's view, which rewrites its labels, and the block, which
 * shows or hides lines by each entry's minimum and then announces that its height may have
 * changed. Whoever places the block is expected to read height() after that notification.
 */
#include "ui/sidebar/ZDOSXProjectSidebarStats.h"

#include <QPointer>

#include "ui/kit/labels/ZDOSXLabel.h"

ZDOSXProjectSidebarStatsDataEntry::ZDOSXProjectSidebarStatsDataEntry(QString title, QString titlePluralisation,
                                                                     int64_t value, QString accessibilityTitle)
    : _value(value),
      _observable(std::make_shared<hxc::BaseObservable<>>()),
      _title(std::move(title)),
      _titlePluralisation(std::move(titlePluralisation)),
      _accessibilityTitle(std::move(accessibilityTitle)) {}

// Setting the value it already has notifies nobody, which spares a needless layout. The value is
// stored before the notification because observers read it back through value().
void ZDOSXProjectSidebarStatsDataEntry::setValue(int64_t value) {
  if (value == _value) return;
  _value = value;
  if (_observable) _observable->notify();
}

// ---- One line ----

ZDOSXProjectSidebarStatsDataEntryView::ZDOSXProjectSidebarStatsDataEntryView(
    hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry> entry)
    : ZDOSXTessellation(frame, ZDOSXTessellationOrientationHorizontal), _entry(std::move(entry)) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto makeLabel = [&](int32_t alignment) {
    auto* label = new ZDOSXLabel(hxc::Rect(0, 0, 100, 100));
    label->setFont(appearance.smallFont());
    label->setTextColour(appearance.heavyForegroundColour());
    label->setMultiline(false);
    label->setTruncateWithEllipsis(true);
    label->setVerticalAlignment(1);
    label->setHorizontalAlignment(alignment);
    return label;
  };
  _titleLabel = makeLabel(1);
  _valueLabel = makeLabel(0);
  // Guards the observer block: if a value changes after this view is destroyed, the pointer is
  // null and nothing is touched.
  QPointer<ZDOSXProjectSidebarStatsDataEntryView> weakSelf(this);
  if (_entry && _entry->observable()) {
    _valueObserverToken = _entry->observable()->addObserverBlock([weakSelf] {
      if (weakSelf) weakSelf->updateLabels();
    });
  }
  _titleLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{0, padding(), 0, 0}, _titleLabel);
  _valueLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(padding(), 0), ZDEdgeInsets{0, 0, 0, padding()}, _valueLabel);
  setHeadTiles({_titleLabelTile});
  setTailTiles({_valueLabelTile});
  designateTileAsMainTile(_titleLabelTile, _titleLabelTile->size());
  // Comes after the tiles are made, since updateLabels() resizes _valueLabelTile through
  // retileLine().
  updateLabels();
}

// The title is fetched again with each value because its wording can depend on the number. Both
// texts are set before retileLine(), which measures the value label's current text.
void ZDOSXProjectSidebarStatsDataEntryView::updateLabels() {
  if (!_entry) return;
  QString const value = QString::number(_entry->value());
  _valueLabel->setText(value);
  _titleLabel->setText(_entry->titleForValue());
  retileLine();
  _titleLabel->setAccessibilityLabel(QStringLiteral("%1 Label").arg(_entry->accessibilityTitle()));
  _valueLabel->setAccessibilityLabel(_entry->accessibilityTitle());
  _valueLabel->setAccessibleDescription(value);
}

// Fits the value's tile to its digits. The padding is added because the tile's inset takes the
// same amount away: digits 18 wide with a padding of 8 need a tile of 26. Without a font the width
// counts as 0.
void ZDOSXProjectSidebarStatsDataEntryView::retileLine() {
  double const width = _valueLabel->font() ? _valueLabel->font()->widthOfText(_valueLabel->text()) : 0;
  _valueLabelTile->setSize(hxc::Size(width + padding(), 0));
  retile();
}

// ---- The block ----

ZDOSXProjectSidebarStatsView::ZDOSXProjectSidebarStatsView(
    hxc::Rect const& frame, std::vector<std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry>> data)
    : ZDOSXView(frame), _heightObservable(std::make_shared<hxc::BaseObservable<>>()) {
  _contentView = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _contentView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_contentView);
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  setBorderComponents(hxc::EBorderComponents::MinYEdge);
  setBorderColour(appearance.borderColour());
  setBorderWidth(appearance.standardBorderWidth());
  QPointer<ZDOSXProjectSidebarStatsView> weakSelf(this);
  std::vector<ZDOSXTilePtr> tiles;
  for (auto& entry : data) {
    auto* view = new ZDOSXProjectSidebarStatsDataEntryView(hxc::Rect(0, 0, 10, 10), entry);
    auto tile = std::make_shared<ZDOSXTile>(hxc::Size(0, kEntryLineHeight), ZDEdgeInsets{}, view);
    std::shared_ptr<hxc::Deferred> token;
    if (entry->observable()) {
      // The line's view already observes this entry for its text; this second observer handles
      // whether the line is shown at all.
      token = entry->observable()->addObserverBlock([weakSelf] {
        if (weakSelf) weakSelf->handleChangeInEntryValue();
      });
    }
    tiles.push_back(tile);
    _entries.push_back(Entry{entry, tile, token});
  }
  _contentView->setHeadTiles(tiles);
  // Applies the minimums to the starting values, so it needs _entries and the head tiles to be
  // complete.
  handleChangeInEntryValue();
}

// Adds up only the active lines, so with three entries of which one is hidden the result is two
// line heights, and with none shown it is 0.
double ZDOSXProjectSidebarStatsView::height() const {
  double total = 0;
  for (auto const& entry : _entries) {
    if (entry.tile->active()) total += entry.tile->size().height;
  }
  return total;
}

// A value equal to the minimum is shown: with a minimum of 1, 0 hides the line and 1 shows it. All
// tiles are updated before the notification, so an observer that calls height() gets the new
// total. It notifies on every value change, even when the height stays the same.
void ZDOSXProjectSidebarStatsView::handleChangeInEntryValue() {
  for (auto const& entry : _entries) {
    entry.tile->setActive(entry.entry->value() >= entry.entry->minimumDisplayValue());
  }
  _contentView->retile();
  if (_heightObservable) _heightObservable->notify();
}

void ZDOSXProjectSidebarStatsView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  _contentView->retile();
}
