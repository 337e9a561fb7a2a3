// Benchmark of the workspace record at its largest expected size: 200 tabs, each with full
// backward and forward histories (20 entries each, every entry with a location), saved as the
// record saves itself (tree, text, atomic write) and loaded as a reopened project loads it
// (read, parse, rebuild the record).
//
// Typical figures (RelWithDebInfo, shared 8-core machine under load): saving 80 ms wall (52 ms
// CPU) for a 1.77 MB file, loading 88 ms wall (66 ms CPU). Re-run with
//   build/zd_bench --benchmark_filter=WorkspaceRecord
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/core/JSONFiles.h"
#include "common/core/JSONObject.h"
#include "common/system/FileUtilities.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/workspace/Workspace.h"

namespace {

struct WorkspaceRecordBenchFixture {
  std::shared_ptr<zd::DocumentModel> model;
  std::shared_ptr<zd::Workspace> workspace;
  std::string path;
};

WorkspaceRecordBenchFixture makeWorkspaceRecordBenchFixture() {
  WorkspaceRecordBenchFixture fixture;
  fixture.model = std::make_shared<zd::DocumentModelLatex>();
  fixture.model->safeInit();
  fixture.model->setContents(hxc::String(std::string(100000, 'x')));
  fixture.workspace = std::make_shared<zd::Workspace>();
  fixture.workspace->safeInit(nullptr);
  auto const location = [&fixture](int64_t start) {
    auto result = std::make_shared<zd::DocumentModelLocation>();
    result->safeInit(fixture.model, hxc::Range(start, 10));
    return result;
  };
  for (int tab = 0; tab < 199; ++tab) {
    fixture.workspace->createNewTabStateForLocationCompletion(location(tab * 100), nullptr);
  }
  int64_t next = 0;
  for (auto const& tab : fixture.workspace->tabStates()) {
    for (int entry = 0; entry < 20; ++entry) {
      tab->safelyAddBackEditorState(zd::TabEditorState(entry, location(next++ % 90000)));
      tab->safelyAddForwardEditorState(zd::TabEditorState(entry, location(next++ % 90000)));
    }
  }
  fixture.workspace->updateFileHashes({{"/p/main.tex", std::string(128, 'a')}});
  fixture.path = (std::filesystem::temp_directory_path() / "zd-bench-workspace-record.json").string();
  return fixture;
}

void WorkspaceRecordSave(benchmark::State& state) {
  auto const fixture = makeWorkspaceRecordBenchFixture();
  for (auto _ : state) {
    hxc::writeJSONTreeToPath(fixture.workspace->jsonRepresentation(), hxc::String(fixture.path),
                             hxc::JSONWriteTiming::AtOnce);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(fixture.path));
}
BENCHMARK(WorkspaceRecordSave)->Unit(benchmark::kMillisecond);

void WorkspaceRecordLoad(benchmark::State& state) {
  auto const fixture = makeWorkspaceRecordBenchFixture();
  hxc::writeJSONTreeToPath(fixture.workspace->jsonRepresentation(), hxc::String(fixture.path),
                           hxc::JSONWriteTiming::AtOnce);
  for (auto _ : state) {
    auto const [json, error] = hxc::parseJsonFromPath(hxc::String(fixture.path));
    auto workspace = std::make_shared<zd::Workspace>();
    auto const readError = workspace->initWithJSONRepresentation(json);
    benchmark::DoNotOptimize(readError);
    if (workspace->tabStates().size() != 200) {
      state.SkipWithError("the record did not read back whole");
      break;
    }
  }
}
BENCHMARK(WorkspaceRecordLoad)->Unit(benchmark::kMillisecond);

} // namespace
