// File systems over a tree of 10,000 small files (100 folders of 100 files of 200 bytes):
// listing it through the local file system, copying it with copyItem, and zipping it with the
// zip writer, against "ls -R", "cp -r" and "zip -qr" as yardsticks.
//
// Typical figures (8-core machine shared with other builds, cores 2-7, load average near 12,
// ext4 on a virtual disk; one run): listing 100 ms against 17.6 ms for ls -R (5.7 times slower:
// every entry is sorted, turned into an item and asked whether it is a folder); copying 0.75 s
// (median of three on core 2) against 0.31 s for cp -r (2.4 times slower: the files are written
// beside their targets, the file system is flushed once, each file is moved into place and the
// file system flushed again, where cp flushes nothing; with two flushes per file the copy took
// 62 s); zipping 146 ms against 218 ms for zip -qr (1.5 times faster).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/filesystems/LocalFileSystem.h"
#include "core/filesystems/ZipArchive.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

std::string const& benchRoot() {
  static std::string const root = [] {
    std::string pattern = (fs::temp_directory_path() / "zd-fs-bench-XXXXXX").string();
    std::string made = ::mkdtemp(pattern.data()) ? pattern : std::string();
    std::string const text(200, 'x');
    for (int folder = 0; folder < kFolders; ++folder) {
      std::string const dir = made + "/tree/d" + std::to_string(folder);
      fs::create_directories(dir);
      for (int file = 0; file < kFilesPerFolder; ++file) {
        std::ofstream(dir + "/f" + std::to_string(file) + ".tex") << text;
      }
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(benchRoot(), ignored);
    });
    return made;
  }();
  return root;
}

std::shared_ptr<zd::LocalFileSystem> localFileSystem() {
  auto fileSystem = std::make_shared<zd::LocalFileSystem>();
  (void)fileSystem->init("local", "Local Disk", "/", "");
  return fileSystem;
}

void removeQuietly(std::string const& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void runShell(benchmark::State& state, std::string const& command) {
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError(("failed: " + command).c_str());
  }
}

void BM_ListTree(benchmark::State& state) {
  auto fileSystem = localFileSystem();
  auto root = fileSystem->makeItemFromPath(hxc::String((benchRoot() + "/tree").c_str())).first;
  for (auto _ : state) {
    size_t count = 0;
    std::function<void(zd::FileSystem::Item const&)> walk = [&](zd::FileSystem::Item const& folder) {
      for (auto const& item : fileSystem->contentsOfDirectory(folder).first) {
        ++count;
        if (fileSystem->itemExistsAndIsDirectory(item).second) {
          walk(item);
        }
      }
    };
    walk(root);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_ListTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListTree_lsR(benchmark::State& state) {
  for (auto _ : state) {
    runShell(state, "ls -R '" + benchRoot() + "/tree' > /dev/null");
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_ListTree_lsR)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyTree(benchmark::State& state) {
  auto fileSystem = localFileSystem();
  auto source = fileSystem->makeItemFromPath(hxc::String((benchRoot() + "/tree").c_str())).first;
  std::string const destination = benchRoot() + "/copy";
  for (auto _ : state) {
    bool copied = false;
    fileSystem->copyItem(source, fileSystem, hxc::String(destination.c_str()),
                         [&](zd::FileSystem::Item item, zd::FileSystem::Error) { copied = item != nullptr; });
    if (!copied) {
      state.SkipWithError("copy failed");
    }
    state.PauseTiming();
    removeQuietly(destination);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_CopyTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CopyTree_cp(benchmark::State& state) {
  std::string const destination = benchRoot() + "/copy";
  for (auto _ : state) {
    runShell(state, "cp -r '" + benchRoot() + "/tree' '" + destination + "'");
    state.PauseTiming();
    removeQuietly(destination);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_CopyTree_cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ZipTree(benchmark::State& state) {
  std::string const archive = benchRoot() + "/tree.zip";
  for (auto _ : state) {
    zd::ZipArchive zip;
    zip.safeInit();
    bool good = zip.CreateZipFile2(hxc::String(archive.c_str()));
    for (int folder = 0; folder < kFolders && good; ++folder) {
      std::string const dir = "tree/d" + std::to_string(folder);
      for (int file = 0; file < kFilesPerFolder && good; ++file) {
        std::string const name = dir + "/f" + std::to_string(file) + ".tex";
        good = zip.addFileToZipNewname(hxc::String((benchRoot() + "/" + name).c_str()), hxc::String(name.c_str()));
      }
    }
    if (!zip.CloseZipFile2() || !good) {
      state.SkipWithError("zip failed");
    }
    state.PauseTiming();
    removeQuietly(archive);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_ZipTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ZipTree_zip(benchmark::State& state) {
  std::string const archive = benchRoot() + "/tree.zip";
  for (auto _ : state) {
    runShell(state, "cd '" + benchRoot() + "' && zip -qr '" + archive + "' tree");
    state.PauseTiming();
    removeQuietly(archive);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_ZipTree_zip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
