// Listing a cloud project of 500 files (50 folders of 10 files, under the project's root folder)
// through the cloud-project controller, against the loopback web service: cold (a project
// manager that has just read the saved project list from disk, its first listing of the root
// folder) and warm (the same listing again).
//
// Typical figures (8-core machine shared with other builds, load average near 16; one run, 51
// listings of 551 entries in all): cold 377 ms, warm 377 ms, about 7 ms per listing, nearly all
// of it the project cache's copy of the 500-file project (made through its JSON form) that each
// lookup hands out. Before a listing looked its project up once instead of three times: cold
// 957 ms, warm 872 ms. Cold and warm cost the same because the cache copies on every lookup
// either way; a cheaper copy (or a shared read-only view) in the cache is where the time is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/system/ConnectivityProvider.h"
#include "core/vanethfs/VanethAccount.h"
#include "core/vanethfs/VanethFileSystemSyncController.h"
#include "tests/web/LoopbackWebService.h"
#include "web/APIClient.h"
#include "web/Credentials.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"
#include "web/Records.h"

namespace {

namespace fs = std::filesystem;

// The loopback service's certificate is trusted only in the test build mode, decided once: ask
// for it before anything reads it.
[[maybe_unused]] int const kVanethBenchTestMode = setenv("HXTEST_ENVIRONMENT", "BASTEL", 0);

class VanethBenchAccount : public zd::VanethAccount {
public:
  bool signedIn() const override { return true; }
  hxc::String userPubId() const override { return hxc::String("user_ada"); }
  std::shared_ptr<zdw::ProjectManager> projectManager() const override { return manager; }
  std::shared_ptr<zdw::SyncContentManager> syncContentManager() const override { return nullptr; }
  std::shared_ptr<zdw::ProjectManager> manager;
};

struct VanethBenchWorld {
  std::string root;
  std::unique_ptr<zdw::test::LoopbackWebService> web;
  std::shared_ptr<zdw::APIClient> client;
  std::shared_ptr<zdw::User> user;
  std::shared_ptr<hxc::ConnectivityProxy> connectivity;
  hxc::String pubId;
  bool ready = false;
};

bool vanethBenchWait(std::function<bool()> const& predicate) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::shared_ptr<zdw::ProjectManager> vanethBenchManager(VanethBenchWorld& world) {
  auto manager = std::make_shared<zdw::ProjectManager>();
  if (manager->init(world.user, 9, world.client, hxc::String(world.root + "/projects"),
                    hxc::Serialiser::MayCreateMissingFile)) {
    return nullptr;
  }
  return manager;
}

// The service with one project of 500 files, and its list saved on disk; made once.
VanethBenchWorld& vanethBenchWorld() {
  static VanethBenchWorld world = [] {
    VanethBenchWorld made;
    std::string pattern = (fs::temp_directory_path() / "zd-vaneth-bench-XXXXXX").string();
    made.root = ::mkdtemp(pattern.data()) ? pattern : std::string();
    auto identity = hxc::test::makeSelfSignedCertificate(made.root, "vaneth", "IP:127.0.0.1");
    if (!identity) {
      return made;
    }
    made.web = std::make_unique<zdw::test::LoopbackWebService>(*identity);
    made.pubId = hxc::String(made.web->projectStore().addProject("Bench"));
    made.connectivity = std::make_shared<hxc::ConnectivityProxy>();
    (void)made.connectivity->init();
    made.connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
    made.client = std::make_shared<zdw::APIClient>();
    (void)made.client->init(made.connectivity, hxc::String(made.web->baseURL()));
    (void)made.client->setTestCertificateAuthorityFile(hxc::String(identity->certificateFile));
    auto const& account = made.web->account();
    auto credentials = std::make_shared<zdw::Credentials>();
    (void)credentials->init(hxc::String(account.username), hxc::String(account.email), hxc::String(account.pubId),
                            hxc::String(account.password), account.sessionId, hxc::String(account.sessionKey));
    (void)made.client->updateCredentials(credentials);
    made.user = std::make_shared<zdw::User>();
    made.user->id = account.id;
    made.user->pubId = hxc::String(account.pubId);
    auto manager = vanethBenchManager(made);
    if (!manager || !vanethBenchWait([&] { return manager->projectByPubId(made.pubId) != nullptr; })) {
      return made;
    }
    for (int folder = 0; folder < 50; ++folder) {
      hxc::String const folderPath("chapter" + std::to_string(folder));
      (void)manager->createFolderAtPath(made.pubId, folderPath);
      for (int file = 0; file < 10; ++file) {
        (void)manager->createSyncFileAtPath(made.pubId,
                                            folderPath + "/section" + hxc::String(std::to_string(file)) + ".tex");
      }
    }
    auto const cache = manager->projectCache();
    made.ready = vanethBenchWait([&] { return cache->unsyncedMutations() == 0 && !cache->requestInFlight(); });
    // Later managers read the list from disk and do not ask the service.
    made.connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
    return made;
  }();
  return world;
}

std::shared_ptr<zd::VanethFileSystemSyncController> vanethBenchController(VanethBenchWorld& world) {
  auto account = std::make_shared<VanethBenchAccount>();
  account->manager = vanethBenchManager(world);
  auto controller = std::make_shared<zd::VanethFileSystemSyncController>();
  if (!account->manager || controller->init(account)) {
    return nullptr;
  }
  return controller;
}

void BM_VanethListingCold(benchmark::State& state) {
  auto& world = vanethBenchWorld();
  if (!world.ready) {
    state.SkipWithError("the loopback service could not be prepared");
    return;
  }
  size_t entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto controller = vanethBenchController(world);
    state.ResumeTiming();
    // Every folder of the project, as a file browser opening it would list them.
    auto [error, top] = controller->listFolder(world.pubId);
    entries = top.size();
    for (auto const& entry : top) {
      if (entry.kind == zd::VirtualisedFileSystemController::folder) {
        entries += controller->listFolder(world.pubId + "/" + entry.name).second.size();
      }
    }
    state.PauseTiming();
    controller.reset();
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_VanethListingCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VanethListingWarm(benchmark::State& state) {
  auto& world = vanethBenchWorld();
  if (!world.ready) {
    state.SkipWithError("the loopback service could not be prepared");
    return;
  }
  auto controller = vanethBenchController(world);
  (void)controller->listFolder(world.pubId);
  size_t entries = 0;
  for (auto _ : state) {
    auto [error, top] = controller->listFolder(world.pubId);
    entries = top.size();
    for (auto const& entry : top) {
      if (entry.kind == zd::VirtualisedFileSystemController::folder) {
        entries += controller->listFolder(world.pubId + "/" + entry.name).second.size();
      }
    }
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_VanethListingWarm)->Unit(benchmark::kMillisecond);

} // namespace
