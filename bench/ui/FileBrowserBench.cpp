// Benchmarks of the sidebar's file browser over a temporary project on the local disk:
//   - expanding a folder of 2,000 files (listing, rows and cells; target 100 ms);
//   - reloading a tree of 300 shown rows, as an outside change does (target 30 ms);
//   - dropping 1,000 files: the time of the call is the longest stall of the main thread the
//     drop causes (the copies run on a worker).
//
// Runs on the process's first thread, with the Qt application made offscreen by the main of
// the interface benchmarks.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include "tests/ui/sidebar/FileBrowserTestSupport.h"

namespace {

void fileBrowserBenchFill(FileBrowserProject& project, std::string const& folder, int count) {
  QDir(project.dir.path()).mkpath(QString::fromStdString(folder));
  for (int i = 0; i < count; ++i) project.write(folder + "/file-" + std::to_string(i) + ".tex", "x");
}

void BM_FileBrowserExpandFolder(benchmark::State& state) {
  FileBrowserProject project;
  fileBrowserBenchFill(project, "many", static_cast<int>(state.range(0)));
  project.browser->reloadTable();
  auto const row = project.row("many");
  auto* outline = project.browser->table()->underlyingOutlineView();
  for (auto _ : state) {
    outline->collapseItem(row, false);
    project.browser->table()->expandRow(row, false);
    benchmark::DoNotOptimize(outline->numberOfRows());
  }
}
BENCHMARK(BM_FileBrowserExpandFolder)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_FileBrowserReloadTable(benchmark::State& state) {
  FileBrowserProject project;
  for (int f = 0; f < 10; ++f) {
    std::string const folder = "part-" + std::to_string(f);
    fileBrowserBenchFill(project, folder, 29);
    project.browser->reloadTable();
    auto const row = project.row(folder);
    project.browser->recordExpansionOfRow(row);
  }
  project.browser->reloadTable();
  state.counters["rows"] = static_cast<double>(project.browser->table()->underlyingOutlineView()->numberOfRows());
  for (auto _ : state) {
    project.browser->reloadTable();
  }
}
BENCHMARK(BM_FileBrowserReloadTable)->Unit(benchmark::kMillisecond);

void BM_FileBrowserImportDrop(benchmark::State& state) {
  QTemporaryDir outside;
  int const count = static_cast<int>(state.range(0));
  std::vector<ZDTableIncomingDraggedPath> paths;
  for (int i = 0; i < count; ++i) {
    QString const name = QStringLiteral("in-%1.dat").arg(i);
    QFile file(outside.filePath(name));
    (void)file.open(QIODevice::WriteOnly);
    file.write(QByteArray(2048, 'x'));
    paths.push_back(ZDTableIncomingDraggedPath::originalPathImportPath(file.fileName(), name));
  }
  FileBrowserProject project;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string const folder = "round-" + std::to_string(round++);
    QDir(project.dir.path()).mkpath(QString::fromStdString(folder));
    auto const target = project.item(folder);
    state.ResumeTiming();
    // Only the call stalls the main thread; the copies finish on a worker.
    auto const error = project.browser->importDraggedFileSystemPaths(paths, target);
    benchmark::DoNotOptimize(error);
    state.PauseTiming();
    while (project.browser->importsInProgress() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FileBrowserImportDrop)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
