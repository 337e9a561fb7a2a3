// The document sync controller: diffs for the merge sheet and for a forced local text, edits
// from one editor reaching another through the fake, a panic from the server settled through
// the merger, and the storage moved when a document made offline gets its firm id.
#include <gtest/gtest.h>

#include <future>

#include "collab/DocumentSyncController.h"
#include "tests/collab/CollabFakeServer.h"
#include "tests/collab/CollabSessionHarness.h"

namespace zdc {
namespace {

TEST(DocumentSyncController, ComputeDiffReportsKindsInOrder) {
  std::vector<std::pair<int, std::string>> calls;
  DocumentSyncController::computeDiff("abc", "abxc", [&](EClientSessionDiffResult kind, hxc::String const& text) {
    calls.emplace_back(kind, text.getStdString());
  });
  // Kind 1 marks text found in both strings and kind 2 text found only in the second. Between
  // "abc" and "abxc" that gives the shared "ab", the added "x" and the shared "c".
  std::vector<std::pair<int, std::string>> const expected{{1, "ab"}, {2, "x"}, {1, "c"}};
  EXPECT_EQ(calls, expected);
  calls.clear();
  DocumentSyncController::computeDiff("", "", [&](EClientSessionDiffResult kind, hxc::String const& text) {
    calls.emplace_back(kind, text.getStdString());
  });
  // Two empty texts give no call at all, not one call with an empty piece.
  EXPECT_TRUE(calls.empty());
}

TEST(DocumentSyncController, CommitsTurningOneTextIntoAnotherCountCodePoints) {
  struct Case {
    // With char32_t each escape is one element, so the cases are written in the unit that the
    // commits count in.
    std::u32string from, to;
  };
  Case const cases[] = {
      {U"hello world", U"hello brave world"},
      {U"h\u00e9llo w\U0001F600rld", U"h\u00e9llo brave w\U0001F600rld!"},
      {U"abc", U""},
      {U"", U"\U0001D11E"},
      {U"same", U"same"},
  };
  for (auto const& c : cases) {
    hxc::String const from = test::collabStringFromCodepoints(c.from);
    hxc::String const to = test::collabStringFromCodepoints(c.to);
    auto const commits = DocumentSyncController::commitsTurning(from, to);
    hxc::String text = from;
    for (auto const& commit : commits) {
      // Commits are applied in order, each to the text left by the one before, so their indexes
      // refer to that running text and not to the original.
      commit.applyToString(text);
    }
    EXPECT_TRUE(text == to);
    // Equal texts may give no commits, so the last one is looked at only if there is one. Its hash
    // has to be that of the whole target text.
    if (!commits.empty()) {
      EXPECT_EQ(commits.back().provisionalRevision.docHash, documentHash(to));
    }
  }
  auto const one = DocumentSyncController::commitsTurning("hello world", "hello brave world");
  ASSERT_EQ(one.size(), 1u);
  // The shared start "hello " is six characters long, so "brave " goes in at 6. Inserting " brave"
  // at 5 would give the same text, but the shared start is taken as long as possible.
  EXPECT_EQ(one[0].replacementIndex, 6);
  EXPECT_EQ(one[0].replacedString.getStdString(), "");
  EXPECT_EQ(one[0].replacementString.getStdString(), "brave ");
  auto const accented = DocumentSyncController::commitsTurning(test::collabStringFromCodepoints(U"\u00e9t\u00e9"),
                                                               test::collabStringFromCodepoints(U"\u00e9t\u00e9!"));
  ASSERT_EQ(accented.size(), 1u);
  // The word has three code points but five bytes in UTF-8, so the added "!" belongs at 3, not 5.
  EXPECT_EQ(accented[0].replacementIndex, 3);
}

// The document side: a text changed through the mediator's blocks, on the session queue.
struct SyncTestDocument {
  std::shared_ptr<DocumentSyncController::Mediator> mediator = std::make_shared<DocumentSyncController::Mediator>();
  hxc::String text;
  bool running = false;
  std::vector<EClientSessionEvent> events;

  // The blocks capture this, so the object must not be copied or moved, and it must outlive any
  // callback still running on the session queue.
  SyncTestDocument() {
    // Runs the block at once on the calling thread, so changes made within it are complete when
    // the call returns.
    mediator->runBlock = [this](std::function<void()> const& block) {
      running = true;
      block();
      running = false;
    };
    mediator->replaceCharactersBlock = [this](hxc::Range range, hxc::String const& replacement) {
      text.replace(static_cast<uint64_t>(range.location), range.length, replacement);
    };
    mediator->setEditorStringBlock = [this](hxc::String const& value) { text = value; };
    mediator->sessionEventBlock = [this](EClientSessionEvent event) { events.push_back(event); };
  }
};

// Only keeps the merges and never answers them, so the session stays in conflict until the test
// calls a completion itself.
class RecordingMerger : public DocumentMerger {
public:
  void presentMerge(std::shared_ptr<Merge> const& merge) override { merges.push_back(merge); }
  std::vector<std::shared_ptr<Merge>> merges;
};

class DocumentSyncControllerThreads : public ::testing::Test {
protected:
  void SetUp() override {
    _folder = hxc::getTemporaryFile("sync-controller");
    ASSERT_EQ(hxc::ensureFolderExists(_folder->path()), nullptr);
    auto identity = hxc::test::makeSelfSignedCertificate(_folder->path().getStdString(), "server", "IP:127.0.0.1");
    ASSERT_TRUE(identity);
    _identity = *identity;
    std::string const pinned = test::collabReadTextFile(identity->certificateFile);
    // The certificate text is captured by value because the factory is called long after SetUp has
    // returned.
    ConnectorProvider::setProviderFactoryForTesting([pinned] {
      return std::make_shared<test::CollabLoopbackProvider>(pinned);
    });
    // Short retry delays let the sessions reconnect many times within the bounded waits of the
    // tests.
    ClientSessionImpl::Timing timing;
    timing.initialRetryDelay = 0.02;
    timing.maximumRetryDelay = 0.2;
    timing.handshakeDeadline = 2;
    ClientSessionImpl::setTimingForTesting(timing);
  }
  // The factory and the timing are set through static functions, so both are put back for the
  // tests that follow.
  void TearDown() override {
    ConnectorProvider::setProviderFactoryForTesting(nullptr);
    ClientSessionImpl::setTimingForTesting(ClientSessionImpl::Timing());
  }

  // Each name gets its own folder and store, so two pools in one test share nothing locally and
  // can exchange text only through the server.
  std::shared_ptr<ClientSessionPool> _pool(std::string const& name) {
    auto store = std::make_shared<DocumentStore>();
    EXPECT_EQ(store->init(_folder->path().stringByAppendingPathComponent(name), DocumentStore::kFlat), nullptr);
    auto pool = std::make_shared<ClientSessionPool>();
    EXPECT_EQ(pool->init(store), nullptr);
    return pool;
  }

  // Runs fn on the queue and waits (bounded).
  static bool onQueue(std::shared_ptr<hxc::Queue> const& queue, std::function<void()> const& fn) {
    // The promise is shared with the queued block, so a block that runs after the wait has timed
    // out still has a live promise to set. Whatever fn captures by reference must live that long
    // too.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    queue->dispatch([fn, done] {
      fn();
      done->set_value();
    });
    return future.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }

  std::shared_ptr<hxc::TemporaryFileSystemItem> _folder;
  hxc::test::TLSIdentity _identity;
};

TEST_F(DocumentSyncControllerThreads, EditsTravelBetweenTwoEditorsAndAPanicEndsInAMerge) {
  test::CollabFakeServer server(_identity);
  server.setDocumentText(7, "shared text\n");
  // Both clients use document 7 and the same key and differ only in their client id, which is how
  // the server tells them apart.
  auto credentials = [&](uint32_t clientId) {
    auto made = std::make_shared<ClientSessionCredentials>();
    made->safeInit(server.port(), clientId, 7, "key");
    return made;
  };
  auto queueA = hxc::QueueManager::createQueue();
  auto queueB = hxc::QueueManager::createQueue();
  SyncTestDocument documentA, documentB;
  auto a = std::make_shared<DocumentSyncController>();
  auto b = std::make_shared<DocumentSyncController>();
  ASSERT_EQ(a->init(_pool("a"), credentials(1), documentA.mediator, queueA), nullptr);
  ASSERT_EQ(b->init(_pool("b"), credentials(2), documentB.mediator, queueB), nullptr);
  ASSERT_TRUE(a->session() && b->session());

  // The mediator changes the text on the session queue, so it is read there as well; reading it
  // from the test thread would be a data race.
  auto textOf = [&](std::shared_ptr<hxc::Queue> const& queue, SyncTestDocument& document) {
    std::string text;
    onQueue(queue, [&] { text = document.text.getStdString(); });
    return text;
  };
  ASSERT_TRUE(server.waitUntil([&] { return textOf(queueA, documentA) == "shared text\n"; }, 20));
  ASSERT_TRUE(server.waitUntil([&] { return textOf(queueB, documentB) == "shared text\n"; }, 20));

  // A types; the server knows both users, so the change goes out at once.
  ASSERT_TRUE(server.waitUntil([&] {
    bool others = false;
    onQueue(queueA, [&] { others = a->session()->otherUsersConnected(); });
    return others;
  }, 20));
  onQueue(queueA, [&] {
    hxc::String after = documentA.text;
    after.replace(0, 6, "common");
    // The hash passed is that of the text after the edit, so it is worked out on a copy first. The
    // document takes the new text after the call, as an editor does with its own typing.
    EXPECT_EQ(a->replaceCharacters("shared", 0, "common", documentHash(after)), EClientSessionCommitResult::Accepted);
    documentA.text = after;
    // The hash does not fit the text this edit would give, so the edit is refused. The document is
    // left alone, and B below receives only "common".
    EXPECT_EQ(a->replaceCharacters("x", 0, "y", 12345), EClientSessionCommitResult::HashMismatch);
  });
  ASSERT_TRUE(server.waitUntil([&] { return textOf(queueB, documentB) == "common text\n"; }, 20));

  // A panic from the server: B's history turns provisional and, caught up, asks for a merge.
  auto merger = std::make_shared<RecordingMerger>();
  // The merger is set before the panic is sent, so it is in place when the merge is asked for.
  onQueue(queueB, [&] { b->setMerger(merger); });
  Message panic;
  panic._type = EMessageType::Panic;
  // The panic names the server's current head as the last commit.
  panic._lastCommitNumber = server.documentHead(7);
  server.sendToClient(7, 2, panic);
  ASSERT_TRUE(server.waitUntil([&] {
    size_t count = 0;
    onQueue(queueB, [&] { count = merger->merges.size(); });
    return count == 1;
  }, 20));
  onQueue(queueB, [&] {
    EXPECT_TRUE(b->session()->conflicted());
    // The answer takes effect within the call: the conflict is over and the editor has the merged
    // text by the next lines, which run in the same queue block.
    merger->merges[0]->completion(true, "merged text\n");
    EXPECT_FALSE(b->session()->conflicted());
    EXPECT_EQ(documentB.text.getStdString(), "merged text\n");
  });
  // The merged text must also go out as ordinary edits, so it has to reach the server and then A,
  // which took no part in the merge.
  EXPECT_TRUE(server.waitUntil([&] { return server.documentText(7).getStdString() == "merged text\n"; }, 20));
  EXPECT_TRUE(server.waitUntil([&] { return textOf(queueA, documentA) == "merged text\n"; }, 20));

  onQueue(queueA, [&] { EXPECT_EQ(a->surrenderSession(), nullptr); });
  onQueue(queueB, [&] { EXPECT_EQ(b->surrenderSession(), nullptr); });
  EXPECT_FALSE(a->metadata());
  // The sessions report the end of their connections later, on their queues: the controllers go
  // first, and a turn of each queue lets a report already under way finish before the documents
  // it writes into go.
  a.reset();
  b.reset();
  onQueue(queueA, [] {});
  onQueue(queueB, [] {});
}

TEST_F(DocumentSyncControllerThreads, FirmIdMovesTheStorageAndRekeysThePool) {
  test::CollabFakeServer server(_identity);
  // The server accepts only documents it has been told about. Document 200 exists and 100 does
  // not, so what is typed under the temporary id cannot reach the server before the move.
  server.knownDocumentsOnly = true;
  server.createDocument(200);
  auto pool = _pool("firm");
  auto queue = hxc::QueueManager::createQueue();
  SyncTestDocument document;
  auto controller = std::make_shared<DocumentSyncController>();
  auto offline = std::make_shared<ClientSessionCredentials>();
  offline->safeInit(server.port(), 1, 100, "temporary");
  ASSERT_EQ(controller->init(pool, offline, document.mediator, queue), nullptr);
  onQueue(queue, [&] {
    hxc::String after("typed offline");
    EXPECT_EQ(controller->replaceCharacters("", 0, "typed offline", documentHash(after)),
              EClientSessionCommitResult::Accepted);
    controller->manualSync();
  });

  // Something already at the firm location: refused, nothing moved.
  auto [blockedPath, blockedError] = pool->documentStore()->pathOfLiveDocumentWithId(300);
  // An existing folder at the live path of document 300 is enough to block the move.
  ASSERT_EQ(hxc::ensureFolderExists(blockedPath), nullptr);
  auto blocked = std::make_shared<ClientSessionCredentials>();
  blocked->safeInit(server.port(), 1, 300, "firm-key");
  // The move runs on the session's queue and answers through its completion; false when it never
  // answers (the test then ends rather than waiting for good).
  auto moveTo = [&](std::shared_ptr<ClientSessionCredentials> const& credentials,
                    std::shared_ptr<hxc::BaseError<>>& result) {
    // The promise is shared with the completion, so an answer that comes after the wait has ended
    // still has somewhere to go.
    auto answer = std::make_shared<std::promise<std::shared_ptr<hxc::BaseError<>>>>();
    auto future = answer->get_future();
    controller->liveCredentialsDidBecomeAvailable(credentials, [answer](auto const& error) { answer->set_value(error); });
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      return false;
    }
    result = future.get();
    return true;
  };
  std::shared_ptr<hxc::BaseError<>> error;
  ASSERT_TRUE(moveTo(blocked, error)) << "the move answers";
  ASSERT_TRUE(error);
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // cause after it open. The pool must still list the document under 100, as the refused move may
  // change nothing.
  EXPECT_EQ(error->message.getStdString().rfind("Failed to move document storage to firm location (1): ", 0), 0u);
  EXPECT_TRUE(pool->isActive(100));

  auto firm = std::make_shared<ClientSessionCredentials>();
  firm->safeInit(server.port(), 1, 200, "firm-key");
  std::shared_ptr<hxc::BaseError<>> firmError;
  // The same controller tries again with a free location, so a failed move must leave it usable.
  ASSERT_TRUE(moveTo(firm, firmError)) << "the move answers";
  EXPECT_EQ(firmError, nullptr);
  EXPECT_EQ(controller->metadata()->Id(), 200);
  EXPECT_TRUE(pool->isActive(200));
  EXPECT_FALSE(pool->isActive(100));
  // The text was typed under id 100 and arrives under 200, so the unsent commits moved along with
  // the storage.
  EXPECT_TRUE(server.waitUntil([&] { return server.documentText(200).getStdString() == "typed offline"; }, 20));
  onQueue(queue, [&] { EXPECT_EQ(controller->surrenderSession(), nullptr); });
  controller.reset();
  onQueue(queue, [] {});
  EXPECT_FALSE(pool->isActive(200));
}

TEST(DocumentSyncController, InitNeedsAMediator) {
  auto controller = std::make_shared<DocumentSyncController>();
  auto credentials = std::make_shared<ClientSessionCredentials>();
  auto error = controller->init(nullptr, credentials, nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message.getStdString(), "Editor mediator must not be nil.");
  // Even after a failed init the controller answers this call with an error instead of using the
  // mediator it never got.
  EXPECT_EQ(controller->fileRemotelyDeleted()->message.getStdString(), "UI mediator not set to run for deleting open files.");
}

} // namespace
} // namespace zdc
