// The Organiser: the first paint of the recent-documents tab over 0, 100 and 2,000 recent items
// (building the view and painting it once), sorting 1,000 cloud projects and making their rows in
// each of the four orders, and a burst of 50 project-cache notifications, which makes one refresh.
// Runs under the Qt application that the main of the zdui benchmarks makes offscreen.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include "core/app/AppState.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "ui/organiser/ZDOSXRecentDocumentsView.h"
#include "ui/organiser/ZDOSXVanethProjectsView.h"
#include "web/Project.h"

namespace {

void BM_OrganiserRecentDocumentsFirstPaint(benchmark::State& state) {
  QTemporaryDir folder;
  ZDOSXOrganiserContext context;
  context.appState = std::make_shared<zd::AppState>();
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto item = std::make_shared<zd::FileSystemItem>();
    item->safeInit(hxc::String(folder.filePath(QStringLiteral("project-%1/main.tex").arg(i)).toStdString()), zd::FileSystem::kIdentifierLocal);
    context.appState->promoteRecentItem(item);
  }
  for (auto _ : state) {
    ZDOSXRecentDocumentsView view(hxc::Rect(0, 0, 400, 440), context);
    QPixmap const picture = view.grab();
    benchmark::DoNotOptimize(picture.width());
  }
  QCoreApplication::processEvents();
}
BENCHMARK(BM_OrganiserRecentDocumentsFirstPaint)->Arg(0)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_OrganiserSortThousandCloudProjects(benchmark::State& state) {
  std::vector<std::shared_ptr<zdw::Project>> projects;
  for (int i = 0; i < 1000; ++i) {
    auto project = std::make_shared<zdw::Project>();
    project->pub_id = hxc::String("p" + std::to_string(i));
    project->title = hxc::String("Project " + std::to_string((i * 7919) % 1000));
    project->date_created = 1700000000 + (i * 104729) % 5000;
    projects.push_back(project);
  }
  for (auto _ : state) {
    for (int32_t criterion = 0; criterion < 4; ++criterion) {
      auto rows = ZDOSXVanethProjectsView::sortedRowsForProjects(projects, criterion);
      benchmark::DoNotOptimize(rows.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_OrganiserSortThousandCloudProjects)->Unit(benchmark::kMillisecond);

void BM_OrganiserFiftyCacheNotificationsCoalesced(benchmark::State& state) {
  ZDOSXOrganiserContext context;
  ZDOSXVanethProjectsView view(hxc::Rect(0, 0, 400, 400), context);
  uint64_t const before = view.scheduledRefreshesRun();
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) view.scheduleRefresh();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  state.counters["refreshes_per_burst"] =
      static_cast<double>(view.scheduledRefreshesRun() - before) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_OrganiserFiftyCacheNotificationsCoalesced)->Unit(benchmark::kMicrosecond);

} // namespace
