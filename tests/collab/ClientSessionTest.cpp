// Client sessions against the collaboration fake over loopback TLS: the handshake, commits
// confirmed and replayed, the checks on firm commits, two clients converging on seeded scripts
// (astral characters, overlapping replacements), reconnects after drops, stalls and ReconnectTo,
// stale frames, a refused handshake and a wrong certificate.
#include <gtest/gtest.h>

#include <random>

#include "tests/collab/CollabFakeServer.h"
#include "tests/collab/CollabSessionHarness.h"

namespace zdc {
namespace {

using test::CollabClient;
using test::CollabFakeServer;
using test::collabMakeCommit;
using test::collabStringFromCodepoints;

class ClientSessionThreads : public ::testing::Test {
protected:
  void SetUp() override {
    _folder = hxc::getTemporaryFile("session");
    ASSERT_EQ(hxc::ensureFolderExists(_folder->path()), nullptr);
    // The certificate names localhost as well as the address because one test sends the session to
    // "localhost" by ReconnectTo.
    auto server = hxc::test::makeSelfSignedCertificate(_folder->path().getStdString(), "server", "IP:127.0.0.1,DNS:localhost");
    // This certificate is never served. It is pinned in place of the real one to provoke a
    // mismatch.
    auto other = hxc::test::makeSelfSignedCertificate(_folder->path().getStdString(), "other", "IP:127.0.0.1");
    ASSERT_TRUE(server && other);
    _identity = *server;
    _pinned = test::collabReadTextFile(server->certificateFile);
    _otherPinned = test::collabReadTextFile(other->certificateFile);
    // Short delays keep the retries and the handshake timeout within the waits of these tests.
    ClientSessionImpl::Timing timing;
    timing.initialRetryDelay = 0.02;
    timing.maximumRetryDelay = 0.2;
    timing.handshakeDeadline = 0.5;
    ClientSessionImpl::setTimingForTesting(timing);
  }
  // The timing is set through a static call, so without this reset it would carry over into later
  // tests.
  void TearDown() override { ClientSessionImpl::setTimingForTesting(ClientSessionImpl::Timing()); }

  hxc::String _root(std::string const& name) { return _folder->path().stringByAppendingPathComponent(name); }

  // A separate storage folder per name keeps two clients in one test from sharing a history. A
  // failed setup is only recorded here, since a fatal assertion cannot be used in a function that
  // returns a value.
  std::unique_ptr<CollabClient> _client(CollabFakeServer& server, std::string const& name, uint32_t clientId,
                                        int64_t documentId = 7) {
    auto client = std::make_unique<CollabClient>(_root(name), server.port(), clientId, documentId, _pinned);
    EXPECT_TRUE(client->ready);
    return client;
  }

  // Both clients hold the server's text, with its hash, and nothing unconfirmed.
  static bool converged(CollabFakeServer& server, std::vector<CollabClient*> const& clients, int64_t id = 7) {
    // Text and head are read under two separate locks. A commit landing between them makes the
    // hash check below fail, so the answer is false and waitUntil simply asks again.
    hxc::String const text = server.documentText(id);
    CommitNumber const head = server.documentHead(id);
    for (auto* client : clients) {
      auto const shot = client->snapshot();
      if (shot.provisionalCount != 0 || !(shot.text == text) || !(shot.firmHead == head) ||
          documentHash(shot.text) != head.docHash) {
        return false;
      }
    }
    return true;
  }

  std::shared_ptr<hxc::TemporaryFileSystemItem> _folder;
  hxc::test::TLSIdentity _identity;
  std::string _pinned;
  std::string _otherPinned;
};

TEST_F(ClientSessionThreads, ConnectsCatchesUpAndHasEditsConfirmed) {
  CollabFakeServer server(_identity);
  // The emoji lies outside the basic plane, so it takes four bytes in UTF-8 and two units in
  // UTF-16 but counts as one position in the edits below.
  server.setDocumentText(7, collabStringFromCodepoints(U"Hello \U0001F600 world"));
  auto client = _client(server, "a", 11);
  client->onQueue([&] { client->session->setConnected(true); });
  ASSERT_TRUE(client->editor->waitForEvent(EClientSessionEvent::Connected));
  ASSERT_TRUE(client->editor->waitForEvent(EClientSessionEvent::CaughtUp));
  ASSERT_TRUE(server.waitUntil([&] { return converged(server, {client.get()}); }, 20));

  // Three quick edits, one sync: the server confirms them and the editor keeps its text.
  EXPECT_EQ(client->edit(6, 2, "\xF0\x9F\x98\x80!", false), EClientSessionCommitResult::Accepted);
  EXPECT_EQ(client->edit(0, 0, ">> ", false), EClientSessionCommitResult::Accepted);
  EXPECT_EQ(client->edit(3, 5, "", true), EClientSessionCommitResult::Accepted);
  ASSERT_TRUE(client->editor->waitForEvent(EClientSessionEvent::AllCommitsConfirmed, 2));
  EXPECT_TRUE(server.waitUntil([&] { return converged(server, {client.get()}); }, 20));
  // Positions count code points. Replacing 2 at index 6 takes the emoji and the space after it,
  // giving "Hello ", emoji, "!world"; ">> " goes in front; then 5 removed at index 3 is the word
  // "Hello", which leaves two spaces after ">>".
  EXPECT_EQ(server.documentText(7).getStdString(), ">>  \xF0\x9F\x98\x80!world");
  // Only a lower bound, as the test does not fix how many commits the three edits are sent as.
  EXPECT_GE(server.acceptedCommits(11), 1u);

  // The first frame of the connection was the handshake.
  auto const types = server.firstFrameTypes();
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0], EMessageType::ClientHandshake);
}

TEST_F(ClientSessionThreads, RefusesCommitsWhoseHashDoesNotMatchAndKeepsNullCommits) {
  CollabFakeServer server(_identity);
  auto client = _client(server, "a", 11);
  client->onQueue([&] {
    // A commit that replaces nothing with nothing is accepted, yet must leave no trace in the
    // buffer or the queue.
    Commit null = collabMakeCommit(0, "", "");
    EXPECT_EQ(client->session->commit(null), EClientSessionCommitResult::Accepted);
    Commit wrong = collabMakeCommit(0, "", "abc");
    // The commit inserts "abc" but claims the hash of "abd", so the text it yields contradicts its
    // own number.
    wrong.provisionalRevision.docHash = documentHash(hxc::String("abd"));
    EXPECT_EQ(client->session->commit(wrong), EClientSessionCommitResult::HashMismatch);
    EXPECT_EQ(client->session->implementation()->commitBuffer()->size(), 0u);
    EXPECT_EQ(client->session->implementation()->provisionalQueue()->size(), 0u);
  });
  // The refused commit must not have touched the provisional text: an insert at 0 now gives
  // exactly "abc".
  EXPECT_EQ(client->edit(0, 0, "abc", false), EClientSessionCommitResult::Accepted);
  client->onQueue([&] { EXPECT_EQ(client->session->currentProvisionalString().getStdString(), "abc"); });
}

TEST_F(ClientSessionThreads, FirmCommitsThatDoNotFitAreRefusedAndHistoryIsAskedFor) {
  CollabFakeServer server(_identity);
  server.setDocumentText(7, "firm text");
  auto client = _client(server, "a", 11);
  client->onQueue([&] { client->session->setConnected(true); });
  ASSERT_TRUE(server.waitUntil([&] { return converged(server, {client.get()}); }, 20));
  // Taken once for the four cases, because none of them may move the head.
  CommitNumber const head = server.documentHead(7);

  // A revisionStep of 1 is the direct successor of the head; 3 leaves two revisions out.
  struct Case {
    char const* name;
    int64_t index;
    char const* replaced;
    bool rightHash;
    uint64_t revisionStep;
  };
  Case const cases[] = {
      {"replaced text not there", 0, "nope", true, 1},
      {"index past the end", 40, "", true, 1},
      {"hash of another text", 0, "firm", false, 1},
      {"a gap in the history", 0, "firm", true, 3},
  };
  uint64_t const framesBefore = server.framesReceived();
  for (auto const& c : cases) {
    Commit bad = collabMakeCommit(c.index, c.replaced, "X");
    hxc::String after("firm text");
    // The hash is taken from the text after the edit, so in the gap case the commit is right in
    // everything but its revision.
    bad.applyToString(after);
    bad.firmParentRevision = head;
    bad.firmRevision = CommitNumber(head.revision + c.revisionStep,
                                    c.rightHash ? documentHash(after) : documentHash(hxc::String("other")), 99, false);
    Message message;
    message._type = EMessageType::Commits;
    message._commits.push_back(bad);
    server.sendToDocument(7, message);
    // Frames to one connection leave in the order they were queued. Once the marker has reached
    // the editor, the bad commit before it has been dealt with and the unchanged text means
    // something; without it the check could run too early.
    Message marker;
    marker._type = EMessageType::UIMessage;
    marker._text = c.name;
    server.sendToDocument(7, marker);
    ASSERT_TRUE(client->editor->waitForUIMessage(c.name)) << c.name;
    auto const shot = client->snapshot();
    EXPECT_EQ(shot.text.getStdString(), "firm text") << c.name;
    EXPECT_EQ(shot.firmHead, head) << c.name;
  }
  // The gap asked the server for the missing history.
  EXPECT_TRUE(server.waitUntil([&] { return server.framesReceived() > framesBefore; }, 20));

  // Heads, conflicts and panics naming no revision are ignored: no loop, no conflict.
  for (auto type : {EMessageType::DocumentHead, EMessageType::Conflict, EMessageType::Panic}) {
    // The message carries no commit number, which the session has to tell apart from a real head
    // or conflict.
    Message empty;
    empty._type = type;
    server.sendToDocument(7, empty);
  }
  Message marker;
  marker._type = EMessageType::UIMessage;
  marker._text = "after empty numbers";
  server.sendToDocument(7, marker);
  ASSERT_TRUE(client->editor->waitForUIMessage("after empty numbers"));
  client->onQueue([&] {
    EXPECT_FALSE(client->session->conflicted());
    // The one firm commit is the initial text, so none of the four bad commits got in.
    EXPECT_EQ(client->session->implementation()->firmQueue()->size(), 1u);
  });
}

TEST_F(ClientSessionThreads, TwoClientsConvergeOnSeededScripts) {
  for (unsigned seed : {1u, 2u, 3u}) {
    // Adds the seed to a failure message, which is what is needed to run the same script again.
    SCOPED_TRACE(seed);
    CollabFakeServer server(_identity);
    server.setDocumentText(7, collabStringFromCodepoints(U"abc \U0001F600\U0001D11E def\nghi\n"));
    // The seed is part of the folder name, so a round does not start from the storage of the round
    // before.
    auto a = _client(server, "a" + std::to_string(seed), 1);
    auto b = _client(server, "b" + std::to_string(seed), 2);
    a->onQueue([&] { a->session->setConnected(true); });
    b->onQueue([&] { b->session->setConnected(true); });
    ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::Connected));
    ASSERT_TRUE(b->editor->waitForEvent(EClientSessionEvent::Connected));
    // One generator picks both the client and its edit, so a seed fixes the random choices. How
    // the two clients' commits interleave at the server still varies from run to run, and
    // convergence must hold regardless.
    std::mt19937 random(seed);
    for (int step = 0; step < 60; ++step) {
      (random() % 2 ? a : b)->randomEdit(random);
    }
    EXPECT_TRUE(server.waitUntil([&] { return converged(server, {a.get(), b.get()}); }, 25));
    EXPECT_EQ(a->mismatches + b->mismatches, 0);
    EXPECT_EQ(a->snapshot().provisional.getStdString(), server.documentText(7).getStdString());
  }
}

TEST_F(ClientSessionThreads, ReconnectsAfterDropsWithoutApplyingAnythingTwice) {
  CollabFakeServer server(_identity);
  server.setDocumentText(7, "start\n");
  std::mt19937 dropRandom(42);
  std::vector<int64_t> drops;
  for (int i = 0; i < 8; ++i) {
    // From 1 to 5 frames. A value of 1 cuts the connection right after its handshake frame, before
    // the answer is sent.
    drops.push_back(1 + static_cast<int64_t>(dropRandom() % 5));
  }
  // Connections are numbered from 0, so the first eight are dropped and later ones get 0, which
  // means no drop. Without that end the clients might never settle.
  server.setDropPolicy([drops](uint64_t connection) { return connection < drops.size() ? drops[connection] : 0; });
  auto a = _client(server, "a", 1);
  auto b = _client(server, "b", 2);
  a->onQueue([&] { a->session->setConnected(true); });
  b->onQueue([&] { b->session->setConnected(true); });
  std::mt19937 random(7);
  for (int step = 0; step < 40; ++step) {
    (random() % 2 ? a : b)->randomEdit(random);
  }
  EXPECT_TRUE(server.waitUntil([&] { return converged(server, {a.get(), b.get()}); }, 25));
  // Two clients need two connections; more than that proves that reconnects really happened.
  EXPECT_GT(server.connectionsAccepted(), 2u);
  for (auto type : server.firstFrameTypes()) {
    EXPECT_EQ(type, EMessageType::ClientHandshake);
  }

  // One writer appending numbered tokens through more drops: each token exactly once.
  uint64_t const accepted = server.connectionsAccepted();
  // The next six connections are cut after 2 to 4 frames and later ones are kept. If 10 were
  // accepted so far, number 10 is cut after 2 + 10 % 3 = 3 frames and number 16 is not cut.
  server.setDropPolicy([accepted](uint64_t connection) {
    return connection < accepted + 6 ? static_cast<int64_t>(2 + connection % 3) : 0;
  });
  // With the second client gone nobody else writes, so the final text must be the current one
  // followed by the tokens in order.
  b->onQueue([&] { b->session->setConnected(false); });
  std::string expected = a->snapshot().text.getStdString();
  for (int token = 0; token < 20; ++token) {
    std::string const piece = "<" + std::to_string(token) + ">";
    a->onQueue([&] {
      hxc::String after = a->editor->text;
      Commit commit = collabMakeCommit(static_cast<int64_t>(after.length()), "", hxc::String(piece));
      commit.applyToString(after);
      // The hash has to describe the text after the commit, otherwise the session answers
      // HashMismatch.
      commit.provisionalRevision.docHash = documentHash(after);
      // A failed assertion here leaves only the lambda. The loop goes on and the token stays in
      // the expected text, so the final comparison fails too.
      ASSERT_EQ(a->session->commit(commit), EClientSessionCommitResult::Accepted);
      // Updated only after the commit was accepted, because the next token takes its position from
      // this text.
      a->editor->text = after;
      a->session->syncQueue();
    });
    expected += piece;
  }
  EXPECT_TRUE(server.waitUntil([&] { return converged(server, {a.get()}); }, 25));
  EXPECT_EQ(server.documentText(7).getStdString(), expected);
}

TEST_F(ClientSessionThreads, StallsAndAnUnansweredHandshakeAreOutlived) {
  CollabFakeServer server(_identity);
  server.setDocumentText(7, "stalled\n");
  // The server still completes TLS and reads the frame but sends no answer, so the session's own
  // handshake deadline has to end the wait.
  server.ignoreHandshakes = true;
  auto a = _client(server, "a", 1);
  a->onQueue([&] { a->session->setConnected(true); });
  // The handshake deadline passes, the connection is dropped and tried again.
  ASSERT_TRUE(server.waitUntil([&] { return server.connectionsAccepted() >= 2; }, 20));
  server.ignoreHandshakes = false;
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::Connected));
  ASSERT_TRUE(server.waitUntil([&] { return converged(server, {a.get()}); }, 20));

  // A stalled server keeps the socket open but neither reads nor answers, so both edits are made
  // while nothing can be confirmed.
  server.setStalled(true);
  a->edit(0, 0, "x");
  a->edit(1, 0, "y");
  server.setStalled(false);
  EXPECT_TRUE(server.waitUntil([&] { return converged(server, {a.get()}); }, 20));
  EXPECT_EQ(server.documentText(7).getStdString(), "xystalled\n");
}

// Fault guarded: a server that stopped answering (hung, every socket to it still open and its
// kernel still acknowledging) was never left: the session stayed connected, its edits unsent.
TEST_F(ClientSessionThreads, AServerThatStopsAnsweringIsLeftAndRejoinedOnceItAnswers) {
  // Starts from the short delays of the fixture and changes just the two values that matter here;
  // TearDown restores the defaults.
  ClientSessionImpl::Timing timing = ClientSessionImpl::timing();
  timing.idleProbeDelay = 0.2;
  timing.answerDeadline = 0.3;
  ClientSessionImpl::setTimingForTesting(timing);
  CollabFakeServer server(_identity);
  server.setDocumentText(7, "hung\n");
  auto a = _client(server, "a", 1);
  a->onQueue([&] { a->session->setConnected(true); });
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::Connected));
  ASSERT_TRUE(server.waitUntil([&] { return converged(server, {a.get()}); }, 20));
  // Idle but answering: the session asks now and then and stays.
  ASSERT_TRUE(server.waitUntil([&] { return server.framesReceived() >= 3; }, 20));
  EXPECT_EQ(a->editor->eventCount(EClientSessionEvent::Disconnected), 0u);

  server.setStalled(true);
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::Disconnected, 1, 10));
  // Made after the session has given up the connection, so this edit has to wait locally and be
  // sent after the rejoin.
  a->edit(0, 0, "still ");
  server.setStalled(false);
  // Waits for the second Connected, because the first one is already in the editor's count.
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::Connected, 2, 30));
  EXPECT_TRUE(server.waitUntil([&] { return converged(server, {a.get()}); }, 20));
  EXPECT_EQ(server.documentText(7).getStdString(), "still hung\n");
}

TEST_F(ClientSessionThreads, ReconnectToMovesTheSessionAndStaleFramesChangeNothing) {
  CollabFakeServer server(_identity);
  server.setDocumentText(7, "moving\n");
  auto a = _client(server, "a", 1);
  a->onQueue([&] { a->session->setConnected(true); });
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::Connected));
  ASSERT_TRUE(server.waitUntil([&] { return converged(server, {a.get()}); }, 20));
  // Gives the document a second commit, so the stale frames below hold two commits in reverse
  // order, followed by the older one again.
  a->edit(0, 0, "1");
  ASSERT_TRUE(server.waitUntil([&] { return converged(server, {a.get()}); }, 20));

  server.sendReconnectTo("localhost");
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::Connected, 2));
  hxc::String host;
  a->onQueue([&] { host = a->session->implementation()->serverHost(); });
  EXPECT_EQ(host.getStdString(), "localhost");
  // One connection before the move and one after: the session went straight over without extra
  // attempts.
  EXPECT_EQ(server.connectionsAccepted(), 2u);

  int applyCalls = 0;
  // Read on the session's queue, where the session is driven in these tests, and compared after
  // the marker has arrived. An equal count shows that the repeated commits never reached the
  // editor as a change.
  a->onQueue([&] { applyCalls = a->editor->applyCalls; });
  server.sendStaleFrames(7);
  Message marker;
  marker._type = EMessageType::UIMessage;
  marker._text = "after stale frames";
  server.sendToDocument(7, marker);
  ASSERT_TRUE(a->editor->waitForUIMessage("after stale frames"));
  a->onQueue([&] { EXPECT_EQ(a->editor->applyCalls, applyCalls); });
  EXPECT_TRUE(converged(server, {a.get()}));
  EXPECT_EQ(a->snapshot().text.getStdString(), "1moving\n");
}

TEST_F(ClientSessionThreads, RefusedHandshakeLeavesTheSessionIdle) {
  CollabFakeServer server(_identity);
  server.refuseHandshakes = true;
  auto a = _client(server, "a", 1);
  a->onQueue([&] { a->session->setConnected(true); });
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::HandshakeRefused));
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::Disconnected));
  // A change of the network does not bring it back.
  a->connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  a->connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  // An empty block passed through the session's queue gives work already waiting there its turn
  // before the connections are counted.
  a->onQueue([] {});
  EXPECT_EQ(server.connectionsAccepted(), 1u);
  EXPECT_EQ(a->editor->eventCount(EClientSessionEvent::Connected), 0u);
}

TEST_F(ClientSessionThreads, WrongCertificateLetsNoByteThrough) {
  CollabFakeServer server(_identity);
  // Built directly, since _client() would pin the certificate the server really uses.
  auto a = std::make_unique<CollabClient>(_root("a"), server.port(), 1, 7, _otherPinned);
  ASSERT_TRUE(a->ready);
  a->onQueue([&] { a->session->setConnected(true); });
  // The second such event is awaited, so the zero counts below cover a repeated attempt and not
  // just the first.
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::ConnectionUnavailable, 2));
  // The server counts a handshake only once SSL_accept has succeeded, so zero means the client
  // broke off before TLS was complete.
  EXPECT_EQ(server.tlsHandshakes(), 0u);
  EXPECT_EQ(server.framesReceived(), 0u);
  EXPECT_EQ(a->editor->eventCount(EClientSessionEvent::Connected), 0u);
}

TEST_F(ClientSessionThreads, OfflineRaisesConnectionUnavailableAndTheNetworkBringsTheAttempt) {
  CollabFakeServer server(_identity);
  auto a = _client(server, "a", 1);
  // Set before the session is told to connect, so that not even a first attempt may reach the
  // server.
  a->connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  a->onQueue([&] { a->session->setConnected(true); });
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::ConnectionUnavailable));
  EXPECT_EQ(server.connectionsAccepted(), 0u);
  // There is no second setConnected call: the earlier wish to be connected must be remembered and
  // acted on when the network returns.
  a->connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  ASSERT_TRUE(a->editor->waitForEvent(EClientSessionEvent::Connected));
}

TEST(ClientSession, InitNeedsAConnectivityProvider) {
  auto folder = hxc::getTemporaryFile("session-init");
  auto store = std::make_shared<DocumentStore>();
  ASSERT_EQ(store->init(folder->path(), DocumentStore::kFlat), nullptr);
  auto [container, error] = store->createDocumentStorageContainer(3, "k");
  ASSERT_TRUE(container);
  auto credentials = std::make_shared<ClientSessionCredentials>();
  credentials->safeInit(1, 2, 3, "k");
  ClientSession session;
  // The arguments are complete except for the last, so the error can only be about the missing
  // connectivity provider.
  auto failure = session.init(credentials, container, nullptr, hxc::QueueManager::createQueue(),
                              ConnectorProvider::createProvider(), nullptr);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message.getStdString(), "Client session must be inited with a non-nil connectivity provider.");
  // A failed init must leave the session as empty as a new one.
  EXPECT_FALSE(session.implementation());
  EXPECT_FALSE(session.metadata());
}

} // namespace
} // namespace zdc
