// The statistics block at the top of the Contents pane: a vertical stack of one-line entries
// (title at the left, value at the right), each shown only while its value reaches the entry's
// minimum. ZDOSXProjectSidebarStatsDataEntry holds one statistic and fires its observable when
// the value changes; ZDOSXProjectSidebarStatsDataEntryView draws one line; the block re-decides
// which lines show on every change and announces its height, which the pane follows.
//
// Threads: the main thread.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "common/core/Observable.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/tiles/ZDOSXTile.h"

class ZDOSXLabel;

class ZDOSXProjectSidebarStatsDataEntry {
public:
  ZDOSXProjectSidebarStatsDataEntry(QString title, QString titlePluralisation, int64_t value,
                                    QString accessibilityTitle);
  [[nodiscard]] int64_t value() const { return _value; }
  // Nothing for the current value; otherwise stores it and notifies.
  void setValue(int64_t value);
  [[nodiscard]] QString const& title() const { return _title; }
  void setTitle(QString title) { _title = std::move(title); }
  [[nodiscard]] QString const& titlePluralisation() const { return _titlePluralisation; }
  void setTitlePluralisation(QString title) { _titlePluralisation = std::move(title); }
  [[nodiscard]] QString const& accessibilityTitle() const { return _accessibilityTitle; }
  void setAccessibilityTitle(QString title) { _accessibilityTitle = std::move(title); }
  [[nodiscard]] int64_t minimumDisplayValue() const { return _minimumDisplayValue; }
  void setMinimumDisplayValue(int64_t value) { _minimumDisplayValue = value; }
  // Null when it could not be made (reported on the error stream).
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& observable() const { return _observable; }
  // The title for the value: singular for exactly 1.
  [[nodiscard]] QString titleForValue() const { return _value == 1 ? _title : _titlePluralisation; }

private:
  int64_t _value;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
  QString _title;
  QString _titlePluralisation;
  QString _accessibilityTitle;
  int64_t _minimumDisplayValue = 0;
};

class ZDOSXProjectSidebarStatsDataEntryView : public ZDOSXTessellation {
public:
  ZDOSXProjectSidebarStatsDataEntryView(hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry> entry);
  [[nodiscard]] static constexpr double padding() { return 10; }
  void updateLabels();
  // Sizes the value tile to its text, then lays the line out.
  void retileLine();
  [[nodiscard]] ZDOSXLabel* titleLabel() const { return _titleLabel; }
  [[nodiscard]] ZDOSXLabel* valueLabel() const { return _valueLabel; }
  [[nodiscard]] ZDOSXTilePtr const& valueLabelTile() const { return _valueLabelTile; }

private:
  std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry> _entry;
  ZDOSXLabel* _titleLabel;
  ZDOSXLabel* _valueLabel;
  ZDOSXTilePtr _titleLabelTile;
  ZDOSXTilePtr _valueLabelTile;
  std::shared_ptr<hxc::Deferred> _valueObserverToken;
};

class ZDOSXProjectSidebarStatsView : public ZDOSXView {
public:
  static constexpr double kEntryLineHeight = 20;

  ZDOSXProjectSidebarStatsView(hxc::Rect const& frame, std::vector<std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry>> data);
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& heightObservable() const { return _heightObservable; }
  // The sum of the heights of the lines shown.
  [[nodiscard]] double height() const;
  void handleChangeInEntryValue();
  [[nodiscard]] ZDOSXTessellation* contentView() const { return _contentView; }
  [[nodiscard]] ZDOSXTilePtr tileOfEntry(size_t index) const { return index < _entries.size() ? _entries[index].tile : nullptr; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  struct Entry {
    std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry> entry;
    ZDOSXTilePtr tile;
    std::shared_ptr<hxc::Deferred> token;
  };
  ZDOSXTessellation* _contentView;
  std::vector<Entry> _entries;
  std::shared_ptr<hxc::BaseObservable<>> _heightObservable;
};
