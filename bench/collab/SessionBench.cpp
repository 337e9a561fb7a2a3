// Benchmarks of live-collaboration sessions over loopback TLS:
//   CommitsBetweenTwoClients: two clients of one document on the collaboration fake; each
//     iteration makes 100 one-character edits (the two clients taking turns, each edit synced
//     at once as an editor with company does) and waits until both clients hold the server's
//     text with nothing unconfirmed. Items are confirmed commits: items per second is commits
//     per second end to end.
// Typical figure (8-core Debian machine shared with other builds, load average 14): 1.0 s per
// 100 commits, 97 commits per second.
#include <benchmark/benchmark.h>

#include <random>

#include "tests/collab/CollabFakeServer.h"
#include "tests/collab/CollabSessionHarness.h"

namespace {

void CommitsBetweenTwoClients(benchmark::State& state) {
  auto folder = hxc::getTemporaryFile("session-bench");
  (void)hxc::ensureFolderExists(folder->path());
  auto identity = hxc::test::makeSelfSignedCertificate(folder->path().getStdString(), "server", "IP:127.0.0.1");
  if (!identity) {
    state.SkipWithError("no certificate");
    return;
  }
  std::string const pinned = zdc::test::collabReadTextFile(identity->certificateFile);
  zdc::test::CollabFakeServer server(*identity);
  server.setDocumentText(1, "benchmark\n");
  zdc::test::CollabClient a(folder->path().stringByAppendingPathComponent("a"), server.port(), 1, 1, pinned);
  zdc::test::CollabClient b(folder->path().stringByAppendingPathComponent("b"), server.port(), 2, 1, pinned);
  a.onQueue([&] { a.session->setConnected(true); });
  b.onQueue([&] { b.session->setConnected(true); });
  auto converged = [&] {
    hxc::String const text = server.documentText(1);
    for (auto* client : {&a, &b}) {
      auto const shot = client->snapshot();
      if (shot.provisionalCount != 0 || !(shot.text == text)) {
        return false;
      }
    }
    return true;
  };
  if (!server.waitUntil(converged, 20)) {
    state.SkipWithError("clients did not connect");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      auto& client = i % 2 ? a : b;
      client.onQueue([&] {
        hxc::String after = client.editor->text;
        zdc::Commit commit = zdc::test::collabMakeCommit(static_cast<int64_t>(after.length()), "", "x");
        commit.applyToString(after);
        commit.provisionalRevision.docHash = zdc::documentHash(after);
        if (client.session->commit(commit) == zdc::EClientSessionCommitResult::Accepted) {
          client.editor->text = after;
          client.session->syncQueue();
        }
      });
    }
    if (!server.waitUntil(converged, 60)) {
      state.SkipWithError("clients did not converge");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

} // namespace

BENCHMARK(CommitsBetweenTwoClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
