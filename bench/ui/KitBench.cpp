// Benchmarks of the interface kit: laying out a bar of 30 tiles (with a main tile and hiding by
// priority) 1,000 times, and truncating 10,000 file paths to a width, both in the font of the
// appearance and through a label. Runs under the Qt application that the main of the zdui
// benchmarks makes offscreen.
#include <benchmark/benchmark.h>

#include <QString>
#include <vector>

#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

namespace {

// 1,000 passes over a bar of 30 tiles whose width alternates so every pass hides and shows tiles.
void BM_KitTessellationThirtyTilesThousandPasses(benchmark::State& state) {
  ZDOSXTessellation bar(hxc::Rect(0, 0, 900, 29), ZDOSXTessellationOrientationHorizontal);
  std::vector<ZDOSXTilePtr> head, tail;
  for (int i = 0; i < 30; ++i) {
    auto tile = std::make_shared<ZDOSXTile>(hxc::Size(20 + i % 7, 0), ZDEdgeInsets{2, 2, 2, 2}, new ZDOSXView());
    tile->setPriority(i == 0 ? 100 : i % 5);
    (i < 20 ? head : tail).push_back(tile);
  }
  bar.setHeadTiles(head);
  bar.setTailTiles(tail);
  bar.designateTileAsMainTile(head[3], hxc::Size(60, 0));
  for (auto _ : state) {
    for (int pass = 0; pass < 1000; ++pass) {
      bar.setFrameSize(hxc::Size(pass % 2 == 0 ? 900 : 420, 29));
    }
    benchmark::DoNotOptimize(bar.completedPasses());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_KitTessellationThirtyTilesThousandPasses)->Unit(benchmark::kMillisecond);

std::vector<QString> kitBenchPaths() {
  std::vector<QString> paths;
  paths.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    paths.push_back(QStringLiteral("/home/someone/Documents/Projects/thesis-%1/chapters/part-%2/section-%3-with-a-long-name.tex")
                        .arg(i % 37)
                        .arg(i % 11)
                        .arg(i));
  }
  return paths;
}

// 10,000 paths cut to 180 points in the appearance's normal font.
void BM_KitFontTruncateTenThousandPaths(benchmark::State& state) {
  auto const font = zd::ui::AppAppearance::defaultAppearance().normalFont();
  auto const paths = kitBenchPaths();
  for (auto _ : state) {
    qsizetype total = 0;
    for (auto const& path : paths) {
      total += font->truncateAlignmentForWidth(path, zd::ui::kAlignLeft, 180).size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_KitFontTruncateTenThousandPaths)->Unit(benchmark::kMillisecond);

// The same paths through a truncating single-line label 180 points wide (full text layout).
void BM_KitLabelTruncateTenThousandPaths(benchmark::State& state) {
  auto const paths = kitBenchPaths();
  ZDOSXLabel label(hxc::Rect(0, 0, 180, 16));
  label.setMultiline(false);
  label.setTruncateWithEllipsis(true);
  for (auto _ : state) {
    qsizetype total = 0;
    for (auto const& path : paths) {
      label.setText(path);
      total += label.shownText().size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_KitLabelTruncateTenThousandPaths)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

QString kitBenchLongPath(int length) {
  QString path;
  while (path.size() < length) {
    path += QStringLiteral("/folder%1").arg(path.size());
  }
  path.truncate(length);
  return path;
}

// One path of N characters cut to 200 points by the binary search over graphemes.
void BM_KitTruncateOneLongPath(benchmark::State& state) {
  auto const font = zd::ui::AppAppearance::defaultAppearance().normalFont();
  QString const path = kitBenchLongPath(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(font->truncateAlignmentForWidth(path, zd::ui::kAlignLeft, 200));
  }
}
BENCHMARK(BM_KitTruncateOneLongPath)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Yardstick: the same cut found by removing one character per measurement, as a layout pass per
// character does; its cost grows with the square of the length.
void BM_KitTruncateOneLongPathCharacterByCharacter(benchmark::State& state) {
  auto const font = zd::ui::AppAppearance::defaultAppearance().normalFont();
  QString const path = kitBenchLongPath(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QString rest = path;
    QString candidate = rest + QStringLiteral("...");
    while (!rest.isEmpty() && font->widthOfText(candidate) > 200) {
      rest.chop(1);
      candidate = rest + QStringLiteral("...");
    }
    benchmark::DoNotOptimize(candidate);
  }
}
BENCHMARK(BM_KitTruncateOneLongPathCharacterByCharacter)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
