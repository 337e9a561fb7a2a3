// Bundles: filing a 50 MB bundle stream into the SQLite blob store (splitting it into blobs and
// storing them), against storing the same blobs already split (the raw blob store) as the
// yardstick; and resolving 10,000 names of the installed LaTeX tree through the packfile,
// against one kpsewhich run over the same names.
//
// Typical figures (RelWithDebInfo, cores 2-7 of a shared 8-core machine, load average 10-12):
// filing the 50 MB stream (2,134 blobs of 24 KiB) 1,012 ms against 1,001 ms for the raw store
// (splitting adds about 1%; both near 50 MB/s, the store's compression and SQLite dominate);
// resolving 10,000 names 191-209 ms through the packfile against 735 ms for kpsewhich (3.5 to
// 3.8 times faster). Re-run with
//   build/zd_bench --benchmark_filter=Bundle
// (xargs hands kpsewhich the names in as few runs as the argument limit allows.)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/system/FSBlobDB.h"
#include "common/system/SqliteBlobDB.h"
#include "core/libraries/BundleManager.h"
#include "tex/files/BlobbedPackfile.h"
#include "tex/files/BlobbedPackfileIndex.h"
#include "tex/files/PackTreeBuilder.h"

namespace {

constexpr std::size_t kStreamBytes = std::size_t(50) << 20;
constexpr std::size_t kBlobBytes = 24 * 1024; // a typical style file
constexpr std::size_t kNames = 10000;
char const kTexmf[] = "/usr/share/texlive/texmf-dist";

std::string scratchFolder(char const* name) {
  auto const path = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

// Distinct pseudo-random blobs of about 50 MB in all, and their bundle stream.
struct Stream {
  std::vector<std::shared_ptr<hxc::Data>> blobs;
  std::shared_ptr<hxc::Data> bytes = std::make_shared<hxc::Data>();
  Stream() {
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::size_t made = 0; made < kStreamBytes; made += kBlobBytes) {
      auto blob = std::make_shared<hxc::Data>();
      for (std::size_t i = 0; i < kBlobBytes; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        blob->append(static_cast<uint8_t>('a' + (state >> 59))); // text-like, compresses a little
      }
      char header[16];
      std::snprintf(header, sizeof header, "%09zu\n", kBlobBytes);
      bytes->appendBytes(header, 10);
      bytes->appendBytes(blob->ptr(), blob->size());
      bytes->append('\n');
      blobs.push_back(blob);
    }
  }
};

Stream const& stream() {
  static Stream const made;
  return made;
}

std::shared_ptr<hxc::SqliteBlobDB> freshStore(std::string const& folder) {
  std::filesystem::remove(folder + "/blobs.db");
  auto store = std::make_shared<hxc::SqliteBlobDB>();
  return store->init(folder + "/blobs.db") ? nullptr : store;
}

void BM_BundleStreamIntoSqliteStore(benchmark::State& state) {
  std::string const folder = scratchFolder("zd-bench-bundle-stream");
  Stream const& input = stream();
  for (auto _ : state) {
    state.PauseTiming();
    auto store = freshStore(folder);
    state.ResumeTiming();
    auto reader = std::make_shared<hxc::DataReader>();
    reader->initWithData(input.bytes);
    auto blobs = zd::BundleManager::splitIntoBlobs(reader);
    std::set<hxc::String> stored;
    store->insertBlobs(blobs, stored);
    benchmark::DoNotOptimize(stored.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.bytes->size()));
}
BENCHMARK(BM_BundleStreamIntoSqliteStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BundleRawSqliteStore(benchmark::State& state) {
  std::string const folder = scratchFolder("zd-bench-bundle-raw");
  Stream const& input = stream();
  for (auto _ : state) {
    state.PauseTiming();
    auto store = freshStore(folder);
    state.ResumeTiming();
    std::set<hxc::String> stored;
    store->insertBlobs(input.blobs, stored);
    benchmark::DoNotOptimize(stored.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.bytes->size()));
}
BENCHMARK(BM_BundleRawSqliteStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A packfile over the LaTeX tree below tex/latex, packed once; the names repeat when the tree
// holds fewer than 10,000 files.
struct Tree {
  std::shared_ptr<hxt::BlobbedPackfile> packfile;
  std::vector<hxc::String> paths;
  std::vector<std::string> names;
  Tree() {
    std::string const folder = scratchFolder("zd-bench-bundle-tree");
    hxt::PackTreeBuilder builder;
    auto store = std::make_shared<hxc::FSBlobDB>();
    hxt::PackTreeBuilder::Summary summary;
    if (builder.safeInit(kTexmf) || builder.addItem("tex/latex") || store->init(folder + "/Blobs") ||
        builder.build(folder + "/" + "index.db", *store, summary)) {
      return;
    }
    auto index = std::make_shared<hxt::BlobbedPackfileIndex>();
    packfile = std::make_shared<hxt::BlobbedPackfile>();
    if (index->init(folder + "/index.db") || packfile->init(store, nullptr, index, "/hxtpackfile/")) {
      packfile.reset();
      return;
    }
    auto const& entries = builder.entries();
    for (std::size_t i = 0; i < kNames && !entries.empty(); ++i) {
      auto const& entry = entries[i % entries.size()];
      paths.push_back(hxc::String("/hxtpackfile/") + entry.packedPath);
      names.push_back(entry.packedPath.lastPathComponent().getStdString());
    }
  }
};

Tree const& tree() {
  static Tree const made;
  return made;
}

void BM_BundlePackfileResolve(benchmark::State& state) {
  Tree const& input = tree();
  if (!input.packfile) {
    state.SkipWithError("the LaTeX tree could not be packed");
    return;
  }
  for (auto _ : state) {
    std::size_t found = 0;
    for (auto const& path : input.paths) {
      found += input.packfile->metadataAtPath(path) != nullptr;
    }
    if (found != input.paths.size()) {
      state.SkipWithError("a name did not resolve");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.paths.size()));
}
BENCHMARK(BM_BundlePackfileResolve)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BundleKpsewhichResolve(benchmark::State& state) {
  Tree const& input = tree();
  // The names go through a file and xargs: one shell argument cannot hold them all.
  std::string const list = scratchFolder("zd-bench-bundle-names") + "/names";
  {
    FILE* file = std::fopen(list.c_str(), "w");
    if (!file) {
      state.SkipWithError("the name list could not be written");
      return;
    }
    for (auto const& name : input.names) {
      std::fprintf(file, "%s\n", name.c_str());
    }
    std::fclose(file);
  }
  std::string const command = "xargs -d '\\n' kpsewhich < '" + list + "' 2>/dev/null";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("kpsewhich could not be run");
      return;
    }
    char buffer[65536];
    std::size_t lines = 0;
    while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe)) {
      for (std::size_t i = 0; i < count; ++i) {
        lines += buffer[i] == '\n';
      }
    }
    pclose(pipe);
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.names.size()));
}
BENCHMARK(BM_BundleKpsewhichResolve)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
