// Benchmarks of name resolution through hxt::SearchPaths against kpsewhich: 10,000 TeX input
// names (the distinct .tex/.sty/.cls/.fd/.def/.clo/.ldf/.cfg names of the installed
// distribution's tex tree, repeated in order until there are 10,000) resolved in set 1 over
//   - the local TeX distribution provider (TexMFProxyProvider over the disk provider, then the
//     disk provider): kpsewhich's own job, a name-to-path table filled once, then one status
//     query of the file found;
//   - the packed TeX tree (BlobbedPackfile over an SQLite blob store and index built from the
//     same tex tree with PackTreeBuilder), where every existence test fetches and inflates the
//     blob;
//   - kpsewhich: one process given all 10,000 names as arguments (start-up and its ls-R
//     databases included, as every run of it pays them).
// Debian marks its whole tree "!!" (ls-R only), which the provider skips; the benchmark drops
// the marks so that the provider scans the same folders kpsewhich finds files in. Setup (the
// scan, the build of the packed tree) is not timed; all three report wall time. Counters: names
// found, and of the distinct names those the provider maps to the very file kpsewhich prints
// (a name held by two folders may differ: the provider keeps the last folder's file, kpsewhich
// the first).
// Run `hxt_bench --benchmark_filter=SearchPaths` from a Release build. Typical medians for the
// 10,000 names on a heavily loaded 8-core VM (load average near 30; Debian TeX Live 2022, 1,276
// distinct names, 1,275 mapped to kpsewhich's own file): provider 139 ms (about 14 us a name:
// two candidates' metadata queries through the proxy, three status calls of the disk
// provider), packed tree 931 ms (an inflated blob per name), kpsewhich 1.2 s.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/system/FileUtilities.h"
#include "common/system/SqliteBlobDB.h"
#include "tex/files/BlobbedPackfile.h"
#include "tex/files/BlobbedPackfileIndex.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/PackTreeBuilder.h"
#include "tex/files/SearchPaths.h"
#include "tex/files/TexMFCacheManager.h"
#include "tex/files/TexMFProxyProvider.h"
#include "tex/host/Tex.h"
#include "tests/common/TestSupport.h"

extern char** environ;

namespace {

constexpr std::size_t kNameCount = 10000;

std::string commandOutput(std::string const& command) {
  return hxc::test::commandOutput(command, true);
}

// Runs kpsewhich with the names as arguments (no shell) and answers its output lines.
std::vector<std::string> runKpsewhich(std::vector<std::string> const& names) {
  std::vector<char*> argv;
  std::string program = "kpsewhich";
  argv.push_back(program.data());
  for (auto const& name : names) {
    argv.push_back(const_cast<char*>(name.c_str()));
  }
  argv.push_back(nullptr);
  int fds[2];
  std::vector<std::string> lines;
  if (pipe(fds) != 0) {
    return lines;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int const spawned = posix_spawnp(&pid, "kpsewhich", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string output;
  char buffer[65536];
  ssize_t count = 0;
  while (spawned == 0 && (count = read(fds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(count));
  }
  close(fds[0]);
  if (spawned == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) {
      end = output.size();
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct Setup {
  std::string error;
  std::string texmfDist;
  std::vector<std::string> names; // kNameCount of them
  std::map<std::string, std::string> kpsewhichPaths; // name -> path kpsewhich prints
  std::shared_ptr<hxt::SearchPaths> texmfPaths;
  std::shared_ptr<hxt::TexMFCacheStateSet> texmfStates;
  std::shared_ptr<hxt::SearchPaths> packedPaths;
  std::string packedFolder;

  ~Setup() {
    if (!packedFolder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(packedFolder, ignored);
    }
  }
};

std::vector<std::string> distinctTexNames(std::string const& treeRoot) {
  static std::set<std::string> const suffixes = {".tex", ".sty", ".cls", ".fd", ".def", ".clo", ".ldf", ".cfg"};
  std::set<std::string> names;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(treeRoot, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error) && suffixes.count(it->path().extension().string())) {
      names.insert(it->path().filename().string());
    }
  }
  return {names.begin(), names.end()};
}

std::shared_ptr<hxt::SearchPaths> searchPathsOver(hxt::FileSystemProxy::Providers providers) {
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  if (proxy->init(std::move(providers))) {
    return nullptr;
  }
  auto paths = std::make_shared<hxt::SearchPaths>();
  if (paths->safeInit(proxy, nullptr, hxt::SearchPaths::fontFolders(), hxt::SearchPaths::texInputFolders("", ""),
                      hxt::SearchPaths::bibInputFolders("", ""), {})) {
    return nullptr;
  }
  return paths;
}

void setUpTexMF(Setup& setup) {
  std::string searchPath = commandOutput("kpsewhich -show-path=tex 2>/dev/null");
  for (std::size_t at = searchPath.find("!!"); at != std::string::npos; at = searchPath.find("!!", at)) {
    searchPath.erase(at, 2);
  }
  static hxt::TexMFCacheManager manager;
  (void)manager.safeInit();
  manager.setKpseWhichString(hxc::String(searchPath));
  auto disk = std::make_shared<hxt::FileSystemFSProxy>();
  (void)disk->safeInit("");
  auto texmf = std::make_shared<hxt::TexMFProxyProvider>();
  (void)texmf->safeInit(disk, manager.stateSet());
  setup.texmfPaths = searchPathsOver({texmf, disk});
  setup.texmfStates = manager.stateSet();
}

void setUpPackedTree(Setup& setup) {
  char folder[] = "/tmp/hxt-searchpaths-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    return;
  }
  setup.packedFolder = folder;
  hxt::PackTreeBuilder builder;
  hxt::PackTreeBuilder::Summary summary;
  if (builder.safeInit(hxc::String(setup.texmfDist)) || builder.addItem("tex") ||
      builder.buildBuiltIn(hxc::String(setup.packedFolder), summary)) {
    return;
  }
  auto store = std::make_shared<hxc::SqliteBlobDB>();
  auto index = std::make_shared<hxt::BlobbedPackfileIndex>();
  auto packfile = std::make_shared<hxt::BlobbedPackfile>();
  if (store->init(setup.packedFolder + "/" + hxt::PackTreeBuilder::kBuiltInBlobName) ||
      index->init(hxc::String(setup.packedFolder + "/" + hxt::PackTreeBuilder::kBuiltInIndexName)) ||
      packfile->init(nullptr, store, index, hxt::Tex::packfilePath)) {
    return;
  }
  setup.packedPaths = searchPathsOver({packfile});
}

Setup const& setup() {
  // Destroyed at exit, which removes the packed tree's temporary folder.
  static std::unique_ptr<Setup> const made = [] {
    auto s = std::make_unique<Setup>();
    s->texmfDist = commandOutput("kpsewhich -var-value TEXMFDIST 2>/dev/null");
    if (s->texmfDist.empty() || !hxc::folderExistsAtPath(hxc::String(s->texmfDist + "/tex"))) {
      s->error = "no installed TeX distribution (kpsewhich)";
      return s;
    }
    std::vector<std::string> const distinct = distinctTexNames(s->texmfDist + "/tex");
    for (std::size_t i = 0; i < kNameCount && !distinct.empty(); ++i) {
      s->names.push_back(distinct[i % distinct.size()]);
    }
    std::vector<std::string> const peerLines = runKpsewhich(distinct);
    for (auto const& line : peerLines) {
      s->kpsewhichPaths[std::filesystem::path(line).filename().string()] = line;
    }
    setUpTexMF(*s);
    setUpPackedTree(*s);
    return s;
  }();
  return *made;
}

// How many names the provider maps to the very file kpsewhich prints (the search paths answer
// the candidate "./name"; the provider turns it into the full path).
uint64_t namesAgreeingWithKpsewhich(Setup const& s) {
  uint64_t agreeing = 0;
  auto const state = s.texmfStates ? s.texmfStates->currentState() : nullptr;
  for (auto const& [name, peerPath] : s.kpsewhichPaths) {
    agreeing += state && state->lookupPath(hxc::String(name)).first.getStdString() == peerPath ? 1 : 0;
  }
  return agreeing;
}

void resolveAll(benchmark::State& state, hxt::SearchPaths const* paths, bool compareWithPeer) {
  Setup const& s = setup();
  if (!s.error.empty() || paths == nullptr) {
    state.SkipWithError(s.error.empty() ? "setup failed" : s.error.c_str());
    return;
  }
  std::vector<hxc::String> names(s.names.begin(), s.names.end());
  uint64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (auto const& name : names) {
      auto const [path, ok] = paths->resolvePath(name, hxt::ESearchPathSet::TexInputs);
      benchmark::DoNotOptimize(path);
      found += ok ? 1 : 0;
    }
  }
  state.counters["found"] = static_cast<double>(found);
  if (compareWithPeer) {
    state.counters["distinct"] = static_cast<double>(s.kpsewhichPaths.size());
    state.counters["sameFileAsKpsewhich"] = static_cast<double>(namesAgreeingWithKpsewhich(s));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void BM_SearchPathsTexMFProvider(benchmark::State& state) {
  resolveAll(state, setup().texmfPaths.get(), true);
}
BENCHMARK(BM_SearchPathsTexMFProvider)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchPathsPackedTree(benchmark::State& state) {
  resolveAll(state, setup().packedPaths.get(), false);
}
BENCHMARK(BM_SearchPathsPackedTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchPathsKpsewhichPeer(benchmark::State& state) {
  Setup const& s = setup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  std::size_t found = 0;
  for (auto _ : state) {
    auto const lines = runKpsewhich(s.names);
    found = lines.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.names.size()));
}
// Wall time: the work happens in the child process, whose CPU time is not this thread's.
BENCHMARK(BM_SearchPathsKpsewhichPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
