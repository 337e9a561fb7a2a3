// The small views of the typeset configuration sheet:
//   ZDOSXTypesetConfigItemView: one option laid out as an explanation text on the left, set flush
//     right, and a column at the right end (2/5 of the item's width) with an optional bold title
//     over the control; it reports the height it needs for its explanation at its full width.
//   ZDOSXTypesetConfigSummaryRowData, ZDOSXTypesetConfigSummaryCellData and
//     ZDOSXTypesetConfigSummaryCellView: one line of the configuration summary per table row;
//     the rows cannot be selected.
//
// Threads: the main thread.
#pragma once

#include <QString>

#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

class ZDOSXTypesetConfigItemView : public ZDOSXView {
public:
  // The item is totalWidth wide and 10 high until a tile sizes it; the control is narrowed to the
  // column's width less 10, keeping its origin and height.
  ZDOSXTypesetConfigItemView(QString const& title, QString const& explanation, zdui::appkit::View* control,
                             double totalWidth);

  [[nodiscard]] static double titleHeight() { return 20; }
  [[nodiscard]] static double controlHeight() { return 20; }
  // The title and control heights (also without a title), or the explanation's height wrapped to
  // the item's full width when that is larger.
  [[nodiscard]] double requiredHeight() const;

  [[nodiscard]] ZDOSXTessellation* tessellation() const { return _tessellation; }
  // Null when the title (explanation) is empty.
  [[nodiscard]] ZDOSXLabel* titleLabel() const { return _titleLabel; }
  [[nodiscard]] ZDOSXLabel* explanationLabel() const { return _explanationLabel; }

private:
  ZDOSXTessellation* _tessellation;
  ZDOSXLabel* _titleLabel = nullptr;
  ZDOSXLabel* _explanationLabel = nullptr;
};

class ZDOSXTypesetConfigSummaryRowData : public ZDOSXTableRowData {
public:
  using ZDOSXTableRowData::ZDOSXTableRowData;
  [[nodiscard]] bool selectable() const override { return false; }
};

class ZDOSXTypesetConfigSummaryCellData : public ZDOSXTableCellData {
public:
  // The line's text as the title, no icon.
  explicit ZDOSXTypesetConfigSummaryCellData(QString const& text) : ZDOSXTableCellData(text, QImage()) {}
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXTypesetConfigSummaryCellData"); }
};

class ZDOSXTypesetConfigSummaryCellView : public ZDOSXTableCellView {
public:
  ZDOSXTypesetConfigSummaryCellView(hxc::Rect const& frame, std::shared_ptr<ZDOSXTypesetConfigSummaryCellData> data);

  [[nodiscard]] static double defaultHeight() { return 30; }
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override { return {_titleField}; }

protected:
  // Summary cell data only; the new data is kept, then shown.
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  std::shared_ptr<ZDOSXTypesetConfigSummaryCellData> _data;
  // Summary lines carry no icon, so the cell has no image view.
  ZDOSXLabel* _titleField;
};
