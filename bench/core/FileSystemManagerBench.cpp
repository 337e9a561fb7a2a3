// The file-system manager's lookup of the file system that holds a local path: 10,000 paths over
// five registered file systems (the local disk, the shared locations with 100 granted folders
// in a bookmark cache of their own, a cloud-project mirror and two further mounts), inside the
// sandbox so that every lookup asks the grants. The yardstick is a plain map from the 100 grants
// and 3 mount locations to their file systems, searched for the longest prefix by whole
// components (the path, then each parent in turn), which knows nothing of locks, "." and "..",
// or grants that come and go.
//
// Typical figures (8-core machine shared with other builds, timed on core 2; medians of three):
// 4.6 ms for the 10,000 lookups against 1.5 ms for the map (3 times slower). Most of it is the
// grant check: each lookup asks the shared-location file system, whose bookmark cache cleans
// the path, looks up each of its leading runs of components in its index of the grants' paths
// and makes the URL of the item. (Comparing the path with every grant as code-point strings
// took 168 ms.) Without the grant check (outside the sandbox) the manager's own share is
// 1.2 ms, 0.8 times the map's time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/InMemoryFileSystem.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "core/filesystems/LocalSharedLocationServices.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGrants = 100;
constexpr int kLookups = 10000;

// Outside the sandbox the grants are not asked: what is left is the manager's own share.
std::atomic<bool> sandboxed{true};

class MountedFileSystem : public zd::InMemoryFileSystem {
public:
  zd::FileSystem::Error init(std::string const& identifier, std::string const& mount) {
    return zd::FileSystem::init(identifier, titleFromIdentifier(identifier), mount);
  }
};

struct Fixture {
  std::string root;
  std::shared_ptr<zd::FileSystemManager> manager;
  std::vector<hxc::String> paths;
  std::vector<std::string> plainPaths;
  std::map<std::string, zd::FileSystem*> prefixMap;
  zd::FileSystem* local = nullptr;
};

Fixture& fixture() {
  static Fixture* const made = [] {
    auto* f = new Fixture();
    std::string pattern = (fs::temp_directory_path() / "zd-fsm-bench-XXXXXX").string();
    f->root = ::mkdtemp(pattern.data()) ? pattern : std::string();
    for (int n = 0; n < kGrants; ++n) {
      fs::create_directories(f->root + "/granted/g" + std::to_string(n) + "/chapters");
    }
    auto cache = std::make_shared<zd::LocalSharedFileSystemCache>();
    (void)cache->init(hxc::String(f->root + "/cache/LocalSharedFileSystemCache.json"));
    zd::FileSystemManager::Services services;
    services.sharedLocations = std::make_shared<zd::LocalSharedLocationServices>(cache);
    services.sandboxEnabled = [] { return sandboxed.load(); };
    f->manager = std::make_shared<zd::FileSystemManager>();
    (void)f->manager->init(services);
    for (int n = 0; n < kGrants; ++n) {
      std::string const folder = f->root + "/granted/g" + std::to_string(n);
      auto [data, error] = zd::LocalSharedFileSystem::createBookmarkDataForURL(
          zd::sandbox::URL::fileURLWithPath(hxc::String(folder)));
      if (!error) {
        (void)f->manager->registerSecurityScopedURLData(data);
      }
    }
    auto shared = f->manager->nonICloudFileSystem();
    // The cloud-project mirror and two further mounts.
    std::vector<std::pair<std::string, std::string>> const mounts = {
        {"user_1", f->root + "/mirror/user_1"},
        {"dropbox", f->root + "/dropbox"},
        {"icloud", f->root + "/icloud"}};
    for (auto const& [identifier, mount] : mounts) {
      auto mounted = std::make_shared<MountedFileSystem>();
      (void)mounted->init(identifier, mount);
      (void)f->manager->registerFileSystem(mounted);
      f->prefixMap[mount] = mounted.get();
    }
    f->local = f->manager->localFileSystem().get();
    for (int n = 0; n < kGrants; ++n) {
      f->prefixMap[f->root + "/granted/g" + std::to_string(n)] = shared.get();
    }
    // Six in ten paths lie in grants, three in ten under the mounts, one in ten nowhere.
    for (int n = 0; n < kLookups; ++n) {
      std::string path;
      int const kind = n % 10;
      if (kind < 6) {
        path = f->root + "/granted/g" + std::to_string((n * 7) % kGrants) + "/chapters/c" +
               std::to_string(n) + ".tex";
      } else if (kind < 9) {
        path = mounts[kind - 6].second + "/project" + std::to_string(n % 13) + "/main.tex";
      } else {
        path = f->root + "/elsewhere/d" + std::to_string(n % 17) + "/notes.tex";
      }
      f->plainPaths.push_back(path);
      f->paths.emplace_back(path);
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fixture().root, ignored);
    });
    return f;
  }();
  return *made;
}

zd::FileSystem* longestPrefix(std::map<std::string, zd::FileSystem*> const& map,
                              std::string const& path, zd::FileSystem* fallback);

void BM_ManagerFileSystemByLocalPath(benchmark::State& state) {
  Fixture& f = fixture();
  // Both ways must agree before either is timed.
  for (size_t n = 0; n < f.paths.size(); ++n) {
    if (f.manager->fileSystemByLocalPath(f.paths[n]).first.get() !=
        longestPrefix(f.prefixMap, f.plainPaths[n], f.local)) {
      state.SkipWithError(("the manager and the map disagree on " + f.plainPaths[n]).c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (auto const& path : f.paths) {
      auto result = f.manager->fileSystemByLocalPath(path);
      benchmark::DoNotOptimize(result.first.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_ManagerFileSystemByLocalPath)->Unit(benchmark::kMillisecond);

void BM_ManagerFileSystemByLocalPathWithoutGrants(benchmark::State& state) {
  Fixture& f = fixture();
  sandboxed = false;
  for (auto _ : state) {
    for (auto const& path : f.paths) {
      auto result = f.manager->fileSystemByLocalPath(path);
      benchmark::DoNotOptimize(result.first.get());
    }
  }
  sandboxed = true;
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_ManagerFileSystemByLocalPathWithoutGrants)->Unit(benchmark::kMillisecond);

zd::FileSystem* longestPrefix(std::map<std::string, zd::FileSystem*> const& map,
                              std::string const& path, zd::FileSystem* fallback) {
  std::string candidate = path;
  while (!candidate.empty()) {
    auto it = map.find(candidate);
    if (it != map.end()) {
      return it->second;
    }
    size_t const slash = candidate.rfind('/');
    if (slash == std::string::npos || slash == 0) {
      break;
    }
    candidate.resize(slash);
  }
  return fallback;
}

void BM_PrefixMapLongestPrefix(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    for (auto const& path : f.plainPaths) {
      benchmark::DoNotOptimize(longestPrefix(f.prefixMap, path, f.local));
    }
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_PrefixMapLongestPrefix)->Unit(benchmark::kMillisecond);

} // namespace
