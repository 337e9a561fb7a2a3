// Benchmark of the project cache's persisted mutation queue against the loopback web service:
// N changes queued while offline (each checked against the optimistic view and persisted before
// it returns), then drained one request at a time once online.
// Reported: the time per queued change, the index file's and the journal's sizes with N changes
// queued, and the time per drained change (one HTTPS request with its own connection and TLS
// handshake, the answer's project list absorbed and stored) over what drains in a 200 s window:
// the loopback service stops accepting five minutes after it starts, and a queue of 10,000 takes
// far longer than that to drain.
// A queued change is one line appended to the cache's journal beside the index and flushed; an
// answer is one line too (the mutation it resolved, its echo and the answer's objects) while
// changes wait. The index is written whole only when the journal outgrows it, when the queue has
// drained, or at the next start after a journal was left.
// Typical figures (8-core Debian 12 machine under a load of 15 to 17 from other builds; the two
// versions run side by side):
//   every answer writing the whole index: 1,000 changes: 0.83 ms per queued change, 132 ms per
//     drained change; 10,000 changes: 2.7 ms per queued change, index 4.9 MB and journal 0.42 MB
//     queued, 591 ms per drained change (339 drained in the window);
//   answers journalled: 1,000 changes: 0.90 ms per queued change, 72 ms per drained change;
//     10,000 changes: 3.3 ms per queued change, the same sizes, 132 ms per drained change (1,520
//     drained in the window). What is left per answer is mostly the answer itself: the service
//     sends the whole project list, which is parsed, reconciled and written to the journal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/system/ConnectivityProvider.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/web/LoopbackWebService.h"
#include "web/APIClient.h"
#include "web/Credentials.h"
#include "web/ProjectCache.h"
#include "web/Records.h"

namespace {

struct QueueBenchEnvironment {
  QueueBenchEnvironment() {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (auto made =
            hxc::test::makeSelfSignedCertificate(home.root(), "queuebench", "IP:127.0.0.1")) {
      identity = *made;
    }
  }
  hxc::test::TestHomeFolder home;
  hxc::test::TLSIdentity identity;
};

QueueBenchEnvironment& queueBenchEnvironment() {
  static QueueBenchEnvironment made;
  return made;
}
[[maybe_unused]] QueueBenchEnvironment const& kQueueBenchMadeAtLoad = queueBenchEnvironment();

// Inside the loopback service's life, after a set-up and queueing of up to a minute.
constexpr int kQueueBenchDrainWindowSeconds = 200;

bool queueBenchWait(std::function<bool()> const& done, std::chrono::seconds limit) {
  auto const deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void QueuedMutationsPersistedAndDrained(benchmark::State& state) {
  int const count = static_cast<int>(state.range(0));
  zdw::test::LoopbackWebService service(queueBenchEnvironment().identity);
  auto const account = service.account();
  std::string const project = service.projectStore().addProject("Bench");
  auto connectivity = std::make_shared<hxc::ConnectivityProxy>();
  (void)connectivity->init();
  connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  auto client = std::make_shared<zdw::APIClient>();
  (void)client->init(connectivity, hxc::String(service.baseURL()));
  (void)client->setTestCertificateAuthorityFile(
      hxc::String(queueBenchEnvironment().identity.certificateFile));
  auto credentials = std::make_shared<zdw::Credentials>();
  (void)credentials->init(hxc::String(account.username), hxc::String(account.email),
                          hxc::String(account.pubId), hxc::String(account.password),
                          account.sessionId, hxc::String(account.sessionKey));
  (void)client->updateCredentials(credentials);
  auto user = std::make_shared<zdw::User>();
  user->id = account.id;
  user->pubId = hxc::String(account.pubId);
  double addSeconds = 0;
  double drainSeconds = 0;
  double indexBytes = 0;
  double journalBytes = 0;
  double drained = 0;
  int round = 0;
  for (auto _ : state) {
    std::string const root =
        queueBenchEnvironment().home.root() + "/bench-" + std::to_string(round++);
    auto cache = std::make_shared<zdw::ProjectCache>();
    if (cache->init(hxc::String(root), hxc::Serialiser::MayCreateMissingFile, user, 1, client)) {
      state.SkipWithError("set-up failed");
      break;
    }
    uint64_t const before = cache->handledAnswerCount();
    cache->syncProjectList();
    if (!queueBenchWait([&] { return cache->handledAnswerCount() > before; },
                        std::chrono::seconds(30))) {
      state.SkipWithError("no project list");
      break;
    }
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
    hxc::String const pid(project);
    hxc::String folder;
    auto const addStart = std::chrono::steady_clock::now();
    for (int index = 0; index < count; ++index) {
      hxc::String const name = hxc::String("n") + hxc::String(static_cast<int64_t>(index));
      bool accepted = false;
      if (index % 10 == 0) {
        folder = name;
        accepted = cache->createFolderAtPath(pid, folder) == nullptr;
      } else {
        accepted = cache->createSyncFileAtPath(pid, folder + "/" + name + ".tex") == nullptr;
      }
      if (!accepted) {
        state.SkipWithError("a change was refused");
        return;
      }
    }
    addSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - addStart).count();
    indexBytes = static_cast<double>(std::filesystem::file_size(cache->cachePath().getStdString()));
    std::error_code noJournal;
    auto const journalSize =
        std::filesystem::file_size(cache->journalPath().getStdString(), noJournal);
    journalBytes = noJournal ? 0.0 : static_cast<double>(journalSize);
    // Printed at once as well: draining a long queue takes far longer than filling it.
    std::fprintf(stderr, "%d changes queued: %.1f us per change, index %.0f bytes, journal %.0f bytes\n",
                 count, addSeconds * 1e6 / count, indexBytes, journalBytes);
    auto const drainStart = std::chrono::steady_clock::now();
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
    // The loopback service stops accepting five minutes after it started; a long queue is timed
    // over what drains in a window inside that life.
    bool const all = queueBenchWait(
        [&] { return cache->unsyncedMutations() == 0 && !cache->requestInFlight(); },
        std::chrono::seconds(kQueueBenchDrainWindowSeconds));
    drainSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - drainStart).count();
    drained += static_cast<double>(count) - static_cast<double>(cache->unsyncedMutations());
    std::fprintf(stderr, "%d changes queued: %.0f drained in %.1f s%s\n", count, drained,
                 drainSeconds, all ? "" : " (window over)");
  }
  double const changes = static_cast<double>(state.iterations()) * count;
  state.counters["add_us_per_change"] = addSeconds * 1e6 / changes;
  state.counters["drain_ms_per_change"] = drained > 0 ? drainSeconds * 1e3 / drained : 0.0;
  state.counters["drained_changes"] = drained;
  state.counters["index_bytes_queued"] = indexBytes;
  state.counters["journal_bytes_queued"] = journalBytes;
  state.SetItemsProcessed(static_cast<int64_t>(changes));
}
BENCHMARK(QueuedMutationsPersistedAndDrained)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
