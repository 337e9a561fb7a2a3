// The table kit's outline against Qt's delegate-painted tree view on the same data: building a
// list of 10,000 rows and showing it, then 20 scrolls of a page each. The kit's outline builds
// and places only the rows on screen (reusing row and cell views); the tree view is the yardstick.
#include <benchmark/benchmark.h>

#include <QStandardItemModel>
#include <QTreeView>

#include "ui/kit/tables/ZDOSXTableView.h"

namespace {

ZDOSXTableRowDataPtr tableKitBenchTree() {
  std::vector<ZDOSXTableRowDataPtr> rows;
  rows.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    auto row = std::make_shared<ZDOSXTableRowData>();
    row->setCells({std::make_shared<ZDOSXTableDetailCellData>(QStringLiteral("Section %1").arg(i), QStringLiteral("chapter-%1.tex").arg(i / 50), QImage())});
    rows.push_back(row);
  }
  auto root = std::make_shared<ZDOSXTableRowData>();
  root->setChildRows(std::move(rows));
  return root;
}

void BM_TableKitOutlineTenThousandRowsTwentyScrolls(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto root = tableKitBenchTree();
    state.ResumeTiming();
    ZDOSXTableView table(hxc::Rect(0, 0, 320, 600));
    table.show();
    table.setRootRow(root);
    auto* outline = table.underlyingOutlineView();
    for (int scroll = 1; scroll <= 20; ++scroll) {
      outline->setScrollOffset(scroll * 600.0);
      table.repaint();
    }
    benchmark::DoNotOptimize(outline->visibleRowViews().size());
  }
}
BENCHMARK(BM_TableKitOutlineTenThousandRowsTwentyScrolls)->Unit(benchmark::kMillisecond);

void BM_TableKitQtTreeViewTenThousandRowsTwentyScrolls(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* model = new QStandardItemModel();
    for (int i = 0; i < 10000; ++i) {
      auto* item = new QStandardItem(QStringLiteral("Section %1").arg(i));
      item->setToolTip(QStringLiteral("chapter-%1.tex").arg(i / 50));
      model->appendRow(item);
    }
    state.ResumeTiming();
    QTreeView view;
    view.resize(320, 600);
    view.setUniformRowHeights(true);
    view.setModel(model);
    view.show();
    for (int scroll = 1; scroll <= 20; ++scroll) {
      view.scrollTo(model->index(scroll * 25, 0), QAbstractItemView::PositionAtTop);
      view.repaint();
    }
    state.PauseTiming();
    view.setModel(nullptr);
    delete model;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TableKitQtTreeViewTenThousandRowsTwentyScrolls)->Unit(benchmark::kMillisecond);

} // namespace
