// The sync-content manager and its storage mediators against the collaboration fake: fetching
// (a refused handshake or an early drop is a failure; offline, the stored text comes back
// marked stale), writing (diffed into small commits; an unchanged text writes nothing), text
// written offline uploaded once the file gets its firm id, the controllers' bookkeeping, and
// background pulls of the files without local storage, last listed first.
#include <gtest/gtest.h>

#include <future>

#include "collab/SyncContentManager.h"
#include "collab/VanethStorageMediator.h"
#include "tests/collab/CollabFakeServer.h"
#include "tests/collab/CollabSessionHarness.h"

namespace zdw {
namespace {

// Runs the sync-content manager, and once a bare storage mediator, against a fake server on the
// loopback, switching connectivity on and off to see what is stored, sent or refused. The fixture
// gives each test a fresh folder, server and manager, while the provider factory and session
// timing it installs are process-wide and have to be put back afterwards. Fetches and writes are
// checked as soon as the call returns; uploads and background pulls go on by themselves and are
// awaited by polling through the server's waitUntil. This struct carries what one fetch callback
// reported.
struct FetchOutcome {
  std::shared_ptr<hxc::BaseError<SyncContentManager::EFetchResult>> error;
  std::string text;
  bool stale = false;
};

class SyncContentManagerThreads : public ::testing::Test {
protected:
  void SetUp() override {
    _folder = hxc::getTemporaryFile("sync-content");
    ASSERT_EQ(hxc::ensureFolderExists(_folder->path()), nullptr);
    auto identity = hxc::test::makeSelfSignedCertificate(_folder->path().getStdString(), "server", "IP:127.0.0.1");
    ASSERT_TRUE(identity);
    _identity = *identity;
    std::string const pinned = zdc::test::collabReadTextFile(identity->certificateFile);
    // The factory outlives this function, so the lambda takes the certificate text by value.
    // Connections made through it accept the fake server because both sides come from the same
    // identity.
    zdc::ConnectorProvider::setProviderFactoryForTesting(
        [pinned] { return std::make_shared<zdc::test::CollabLoopbackProvider>(pinned); });
    zdc::ClientSessionImpl::Timing timing;
    // Short delays let a session retry many times within the 20 that the tests allow waitUntil.
    // They are set before the manager is made, so its sessions start out with them.
    timing.initialRetryDelay = 0.02;
    timing.maximumRetryDelay = 0.2;
    timing.handshakeDeadline = 2;
    zdc::ClientSessionImpl::setTimingForTesting(timing);
    _server = std::make_unique<zdc::test::CollabFakeServer>(_identity);
    _connectivity = std::make_shared<hxc::ConnectivityProxy>();
    (void)_connectivity->init();
    _connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
    // Comes last because _makeManager reads the server's port and hands over the connectivity
    // proxy, so both must exist by then.
    _manager = _makeManager("store");
  }
  void TearDown() override {
    // The manager goes before the server, so that its sessions do not outlive the peer they talk
    // to. The factory and the timing are then reset, or later tests in the same process would
    // inherit them.
    _manager.reset();
    _server.reset();
    zdc::ConnectorProvider::setProviderFactoryForTesting(nullptr);
    zdc::ClientSessionImpl::setTimingForTesting(zdc::ClientSessionImpl::Timing());
  }

  // The name picks the folder: a second call with the same name opens the documents that an
  // earlier manager left there, which is how a relaunch is played. The checks are EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  std::shared_ptr<SyncContentManager> _makeManager(std::string const& name) {
    auto store = std::make_shared<zdc::DocumentStore>();
    EXPECT_EQ(store->init(_folder->path().stringByAppendingPathComponent(name), zdc::DocumentStore::kFlat), nullptr);
    auto pool = std::make_shared<zdc::ClientSessionPool>();
    EXPECT_EQ(pool->init(store), nullptr);
    auto manager = std::make_shared<SyncContentManager>();
    EXPECT_EQ(manager->init(store->root(), 9, _connectivity, pool), nullptr);
    manager->setServerPort(_server->port());
    manager->setSessionQueue(hxc::QueueManager::createQueue());
    return manager;
  }

  FetchOutcome _fetch(int64_t id) {
    FetchOutcome outcome;
    // The callback writes into a local by reference, and that local is returned straight after, so
    // fetchSyncString has to call back before it returns.
    _manager->fetchSyncString(id, "key", [&](auto error, hxc::String const& text, bool stale) {
      outcome.error = error;
      outcome.text = text.getStdString();
      outcome.stale = stale;
    });
    return outcome;
  }

  std::shared_ptr<hxc::BaseError<SyncContentManager::EWriteResult>> _write(int64_t id, std::string const& text) {
    std::shared_ptr<hxc::BaseError<SyncContentManager::EWriteResult>> result;
    // A successful write reports a null error, which is also what result starts with. The flag
    // tells a success from a callback that never came.
    bool called = false;
    _manager->writeSyncString(id, "key", hxc::String(text), [&](auto error) {
      result = error;
      called = true;
    });
    EXPECT_TRUE(called);
    return result;
  }

  std::shared_ptr<hxc::TemporaryFileSystemItem> _folder;
  hxc::test::TLSIdentity _identity;
  std::unique_ptr<zdc::test::CollabFakeServer> _server;
  std::shared_ptr<hxc::ConnectivityProxy> _connectivity;
  std::shared_ptr<SyncContentManager> _manager;
};

TEST_F(SyncContentManagerThreads, FetchesAndWritesInSmallCommits) {
  _server->setDocumentText(7, "line one\nline two\nline three\n");
  auto fetched = _fetch(7);
  EXPECT_EQ(fetched.error, nullptr);
  EXPECT_EQ(fetched.text, "line one\nline two\nline three\n");
  EXPECT_FALSE(fetched.stale);

  EXPECT_EQ(_write(7, "line one\nline 2\nline three\n"), nullptr);
  EXPECT_EQ(_server->documentText(7).getStdString(), "line one\nline 2\nline three\n");
  auto const history = _server->documentHistory(7);
  // The first entry is the text the server was seeded with, so the loop starts at 1; without a
  // second entry it would check nothing and still pass.
  ASSERT_GE(history.size(), 2u);
  for (size_t i = 1; i < history.size(); ++i) {
    // Turning "two" into "2" removes 3 characters and adds 1, which makes 4. Replacing the whole
    // text would count 29 + 27 = 56.
    EXPECT_LE(history[i].replacedString.length() + history[i].replacementString.length(), 4u);
  }

  // The same text again: nothing to write, and no error.
  size_t const commitsBefore = _server->documentHistory(7).size();
  EXPECT_EQ(_write(7, "line one\nline 2\nline three\n"), nullptr);
  EXPECT_EQ(_server->documentHistory(7).size(), commitsBefore);
}

TEST_F(SyncContentManagerThreads, AWriteToAHistoryTheServerLostSettlesTheConflictWithTheWrittenText) {
  _server->setDocumentText(7, "kept locally");
  ASSERT_EQ(_fetch(7).text, "kept locally");
  // Another server, whose document is empty: the stored history is ahead of it.
  auto fresh = std::make_unique<zdc::test::CollabFakeServer>(_identity);
  fresh->createDocument(7);
  _manager->setServerPort(fresh->port());
  EXPECT_EQ(_write(7, "written anew"), nullptr);
  // The text just written wins whole: nothing of "kept locally" is merged into it or sent beside
  // it.
  EXPECT_EQ(fresh->documentText(7).getStdString(), "written anew");
}

TEST_F(SyncContentManagerThreads, RefusedOrDroppedBeforeTheHeadIsAFailedFetch) {
  _server->setDocumentText(7, "text");
  _server->refuseHandshakes = true;
  auto refused = _fetch(7);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->message.getStdString(), "Failed to fetch the document (1).");
  EXPECT_EQ(refused.text, "");
  // Has to be cleared before the next case: a refusal gives the same message as an early drop, so
  // the drop would otherwise go untested.
  _server->refuseHandshakes = false;

  // The connection ends right after the handshake frame, before any answer.
  _server->setDropPolicy([](uint64_t) { return 1; });
  auto dropped = _fetch(7);
  ASSERT_TRUE(dropped.error);
  EXPECT_EQ(dropped.error->message.getStdString(), "Failed to fetch the document (1).");
  _server->setDropPolicy(nullptr);
}

TEST_F(SyncContentManagerThreads, OfflineTheStoredTextIsServedMarkedStale) {
  _connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  // Document 7 has not been fetched in this test, so there is no stored copy to fall back on and
  // being offline is an error. Document 8 below is fetched online first, and that fetch is what
  // stores it.
  auto nothing = _fetch(7);
  ASSERT_TRUE(nothing.error);
  _connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);

  _server->setDocumentText(8, "kept here");
  auto online = _fetch(8);
  ASSERT_EQ(online.error, nullptr);
  EXPECT_FALSE(online.stale);
  _connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  auto offline = _fetch(8);
  EXPECT_EQ(offline.error, nullptr);
  EXPECT_EQ(offline.text, "kept here");
  EXPECT_TRUE(offline.stale);
}

TEST_F(SyncContentManagerThreads, TextWrittenOfflineIsUploadedUnderTheFirmId) {
  // An id above kUnsyncedIdFloor stands for a file the server does not know yet. It serves as the
  // storage key until the firm id 70 takes its place.
  int64_t const offlineId = File::kUnsyncedIdFloor + 5;
  bool written = false;
  // The last four bytes are one character outside the 16-bit range in UTF-8, so the text would
  // come back changed if storing, moving or uploading it split or miscounted such characters.
  _manager->writeOfflineContentsForFile(offlineId, "made offline \xF0\x9F\x98\x80", [&](auto error) {
    EXPECT_EQ(error, nullptr);
    written = true;
  });
  ASSERT_TRUE(written);
  // The document must exist on the server before the firm id is announced, since the upload starts
  // from that announcement.
  _server->createDocument(70);
  std::mutex lock;
  std::vector<int64_t> fired;
  auto token = _manager->firmIdObservable()->addObserverBlock([&](hxc::String, int64_t id, hxc::String) {
    // The observer may be called on another thread, so the list is written and read under the
    // lock.
    std::lock_guard guard(lock);
    fired.push_back(id);
  });
  EXPECT_EQ(_manager->offlineFileDidGainFirmId("pub", offlineId, 70, "key", "main.tex"), nullptr);
  EXPECT_TRUE(_server->waitUntil([&] { return _server->documentText(70).getStdString() == "made offline \xF0\x9F\x98\x80"; }, 20));
  // The upload holds a controller for document 70 while it runs. It must give it back, or no
  // editor could obtain the document afterwards.
  EXPECT_TRUE(_server->waitUntil([&] { return !_manager->hasController(70); }, 20));
  std::lock_guard guard(lock);
  EXPECT_EQ(fired, std::vector<int64_t>{70});

  // Nothing stored under an id: no move, no controller.
  EXPECT_EQ(_manager->offlineFileDidGainFirmId("pub", offlineId + 1, 71, "key", "other.tex"), nullptr);
  EXPECT_FALSE(_manager->hasController(71));
}

TEST_F(SyncContentManagerThreads, ControllersAreHandedOutOncePerDocument) {
  _server->setDocumentText(7, "text");
  auto mediator = std::make_shared<zdc::DocumentSyncController::Mediator>();
  // The document id 0 is refused with a valid mediator, and a null mediator is refused with a
  // valid id, so each of the two conditions is tested alone.
  auto [bad, badError] = _manager->obtainSyncController(0, "key", mediator);
  ASSERT_TRUE(badError);
  EXPECT_EQ(badError->message.getStdString(), "Document sync controller cannot be created for bad document id or mediator.");
  auto [noMediator, noMediatorError] = _manager->obtainSyncController(7, "key", nullptr);
  EXPECT_TRUE(noMediatorError);

  auto [controller, error] = _manager->obtainSyncController(7, "key", mediator);
  ASSERT_EQ(error, nullptr);
  // While the first controller is out, a second request fails rather than sharing it. The document
  // is free again after surrenderSyncController, as the end of this test shows.
  auto [second, secondError] = _manager->obtainSyncController(7, "key", mediator);
  ASSERT_TRUE(secondError);
  EXPECT_EQ(secondError->message.getStdString(), "A document sync controller already in circulation for document 7");

  // This controller is built by hand on its own pool and store, for document 12, which the manager
  // never handed out. The manager must refuse to take it back, and the test then ends its session
  // directly.
  auto stranger = std::make_shared<zdc::DocumentSyncController>();
  auto pool = std::make_shared<zdc::ClientSessionPool>();
  auto otherStore = std::make_shared<zdc::DocumentStore>();
  ASSERT_EQ(otherStore->init(_folder->path().stringByAppendingPathComponent("other"), zdc::DocumentStore::kFlat), nullptr);
  ASSERT_EQ(pool->init(otherStore), nullptr);
  auto credentials = std::make_shared<zdc::ClientSessionCredentials>();
  credentials->safeInit(_server->port(), 9, 12, "key");
  ASSERT_EQ(stranger->init(pool, credentials, mediator, hxc::QueueManager::createQueue()), nullptr);
  auto strangerError = _manager->surrenderSyncController(stranger);
  ASSERT_TRUE(strangerError);
  EXPECT_EQ(strangerError->message.getStdString(), "No document sync controller exists for document 12");
  EXPECT_EQ(stranger->surrenderSession(), nullptr);

  // Remote path changes and deletions reach the controller's blocks.
  std::vector<std::string> calls;
  // The blocks are filled in after the controller was obtained. That works because the mediator is
  // shared by pointer, so the controller sees the later assignment.
  mediator->filePathChangedBlock = [&](hxc::String const& from, hxc::String const& to) {
    calls.push_back(from.getStdString() + ">" + to.getStdString());
    return std::shared_ptr<hxc::BaseError<>>();
  };
  mediator->fileDeletedBlock = [&] {
    calls.push_back("deleted");
    // The block's error must reach the caller of handleRemotelyDeletedFiles, which is why deleted
    // is expected to be set below.
    return hxc::makeError("kept open");
  };
  // Document 5 has no controller, so its update is passed over without an error; only the move of
  // document 7 shows up in calls.
  EXPECT_EQ(_manager->handleRemoteFilePathUpdates({{5, "a", "b"}, {7, "old", "new"}}), nullptr);
  auto deleted = _manager->handleRemotelyDeletedFiles({7});
  ASSERT_TRUE(deleted);
  EXPECT_EQ(calls, (std::vector<std::string>{"old>new", "deleted"}));

  EXPECT_EQ(_manager->surrenderSyncController(controller), nullptr);
  EXPECT_FALSE(_manager->hasController(7));
}

TEST_F(SyncContentManagerThreads, BackgroundSyncPullsFilesWithoutStorageLastFirst) {
  for (int64_t id : {21, 22, 23, 24}) {
    _server->setDocumentText(id, hxc::String("file " + std::to_string(id)));
  }
  auto file = [](int64_t id, std::string const& asset = "") {
    auto made = std::make_shared<File>();
    made->id = id;
    made->access_key = "key";
    made->asset = asset;
    return made;
  };
  // 24 already has storage; 25 is an asset.
  _fetch(24);
  auto observable = std::make_shared<SyncContentManager::FileListObservable>();
  _manager->registerForFileListChanges(observable);
  // Of the five files, 24 is skipped for its storage and 25 for its asset. That leaves 21, 22 and
  // 23, taken from the end of the list: 23, 22, 21.
  observable->notify({file(21), file(22), file(23), file(24), file(25, "asset-key")});
  EXPECT_TRUE(_server->waitUntil([&] { return _manager->pendingFiles().empty(); }, 25));
  auto const order = _server->handshakeDocuments();
  // Four handshakes are the one fetch of 24 and three pulls. A fifth would mean that 24 was pulled
  // again or that the asset was treated as a document.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], 24);
  EXPECT_EQ((std::vector<int64_t>(order.begin() + 1, order.end())), (std::vector<int64_t>{23, 22, 21}));
  // Reading 22 while offline shows that the pull stored the text and did not merely contact the
  // server.
  _connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  auto offline = _fetch(22);
  EXPECT_EQ(offline.text, "file 22");
  EXPECT_TRUE(offline.stale);
}

// An editor-less controller's edit of document 7, made while offline and given back.
static void syncContentEditOfflineAndGiveBack(SyncContentManager& manager, hxc::ConnectivityProxy& connectivity) {
  connectivity.setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  auto mediator = std::make_shared<zdc::DocumentSyncController::Mediator>();
  auto [controller, error] = manager.obtainSyncController(7, "key", mediator);
  ASSERT_EQ(error, nullptr);
  std::promise<zdc::EClientSessionCommitResult> done;
  // The edit runs on the controller's own queue, and the promise carries its result back. The
  // controller is captured by an explicit copy because a C++17 lambda cannot capture a structured
  // binding by name; the copy also keeps it alive until the block has run.
  controller->queue()->dispatch([&done, controller = controller] {
    (void)controller->session()->currentProvisionalString();
    // Replaces nothing at position 4, the end of "text", with "!". The hash is that of the whole
    // text after the edit, "text!".
    done.set_value(controller->replaceCharacters("", 4, "!", zdc::documentHash(hxc::String("text!"))));
  });
  // Waiting here makes sure the edit is in before the controller is given back, and it keeps the
  // promise alive for the block that refers to it.
  ASSERT_EQ(done.get_future().get(), zdc::EClientSessionCommitResult::Accepted);
  ASSERT_EQ(manager.surrenderSyncController(controller), nullptr);
}

// Fault guarded: an edit whose editor was given back while the server could not be reached
// stayed in the local storage: nothing sent it once the server answered.
TEST_F(SyncContentManagerThreads, AnEditLeftUnsentByItsEditorIsSentWithoutOneOnceTheServerAnswers) {
  _server->setDocumentText(7, "text");
  ASSERT_EQ(_fetch(7).text, "text");
  // The helper's ASSERTs only leave the helper. This wrapper stops the test too, so it does not go
  // on to wait for an edit that was never made.
  ASSERT_NO_FATAL_FAILURE(syncContentEditOfflineAndGiveBack(*_manager, *_connectivity));
  // The edit must not have reached the server yet, or the wait below would prove nothing about
  // sending it later.
  EXPECT_EQ(_server->documentText(7).getStdString(), "text");

  _connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  EXPECT_TRUE(_server->waitUntil([&] { return _server->documentText(7).getStdString() == "text!"; }, 20));
  // Once confirmed, the upload gives its controller back: an editor can have the document.
  EXPECT_TRUE(_server->waitUntil([&] { return !_manager->hasController(7); }, 20));
  auto mediator = std::make_shared<zdc::DocumentSyncController::Mediator>();
  auto [editor, error] = _manager->obtainSyncController(7, "key", mediator);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(_manager->surrenderSyncController(editor), nullptr);
}

// Fault guarded: after a relaunch the stored, unsent edit of a document that no window opens
// was never sent; and a new manager for the same account deleted the stored documents.
TEST_F(SyncContentManagerThreads, TheNextManagerOfTheAccountSendsWhatTheLastOneLeftUnsent) {
  _server->setDocumentText(7, "text");
  ASSERT_EQ(_fetch(7).text, "text");
  ASSERT_NO_FATAL_FAILURE(syncContentEditOfflineAndGiveBack(*_manager, *_connectivity));
  // Given back, the edit is stored (the session stores what it still held as it goes).
  ASSERT_TRUE(_server->waitUntil([&] { return _manager->hasUnsentCommits(7); }, 20));
  _manager->retire();
  // The old manager has to be gone before connectivity returns. Were it still there, it could send
  // the edit itself and the test would pass without the new manager's help.
  _manager.reset();
  _connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  EXPECT_EQ(_server->documentText(7).getStdString(), "text");

  // The next launch's manager on the same folder, once the project file list arrives.
  _manager = _makeManager("store");
  auto observable = std::make_shared<SyncContentManager::FileListObservable>();
  _manager->registerForFileListChanges(observable);
  auto file = std::make_shared<File>();
  file->id = 7;
  file->access_key = "key";
  // The file entry brings the id and access key of document 7. No window or editor opens it, so
  // the upload has to start from this list alone.
  observable->notify({file});
  EXPECT_TRUE(_server->waitUntil([&] { return _server->documentText(7).getStdString() == "text!"; }, 20));
  EXPECT_TRUE(_server->waitUntil([&] { return !_manager->hasController(7); }, 20));
}

TEST_F(SyncContentManagerThreads, AMediatorReportsOnceAndLetsGoOfItselfAfterItsLastReport) {
  _server->setDocumentText(7, "mediated");
  auto store = std::make_shared<zdc::DocumentStore>();
  ASSERT_EQ(store->init(_folder->path().stringByAppendingPathComponent("mediator"), zdc::DocumentStore::kFlat), nullptr);
  auto pool = std::make_shared<zdc::ClientSessionPool>();
  ASSERT_EQ(pool->init(store), nullptr);
  auto credentials = std::make_shared<zdc::ClientSessionCredentials>();
  credentials->safeInit(_server->port(), 9, 7, "key");
  std::mutex lock;
  std::vector<EDocumentManipulationStatus> reports;
  std::string text;
  auto mediator = std::make_shared<VanethStorageMediator>();
  ASSERT_EQ(mediator->init(
                VanethStorageMediator::Fetch, credentials, false,
                [&](EDocumentManipulationStatus status, zdc::ClientSession* session) {
                  std::lock_guard guard(lock);
                  reports.push_back(status);
                  // Not every report has to come with a session, so the text is read only when one
                  // is passed.
                  if (session) {
                    text = session->currentProvisionalString().getStdString();
                  }
                },
                _connectivity, pool),
            nullptr);
  mediator->start();
  ASSERT_TRUE(_server->waitUntil([&] {
    std::lock_guard guard(lock);
    return reports.size() == 2;
  }, 20));
  // Events after the last report change nothing.
  std::promise<void> done;
  // The calls are made on the mediator's own queue, where it expects its events. The block uses
  // mediator and done by reference, so the test waits for it before letting go of either.
  mediator->queue()->dispatch([&] {
    mediator->handleEvent(zdc::EClientSessionEvent::CaughtUp);
    mediator->handleEvent(zdc::EClientSessionEvent::Disconnected);
    mediator->handleUIMessage(3, "note");
    EXPECT_EQ(mediator->surrenderSession(), nullptr);
    done.set_value();
  });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  {
    std::lock_guard guard(lock);
    // Still the same two entries: the late events and the message added no third report and did
    // not repeat Finished.
    EXPECT_EQ(reports, (std::vector<EDocumentManipulationStatus>{EDocumentManipulationStatus::Ready,
                                                                 EDocumentManipulationStatus::Finished}));
    EXPECT_EQ(text, "mediated");
  }
  // The weak pointer shows whether something still owns the mediator once the test drops its own
  // reference; a mediator that kept hold of itself would never expire. The wait polls because a
  // queue may release its last reference a little later.
  std::weak_ptr<VanethStorageMediator> weak = mediator;
  mediator.reset();
  EXPECT_TRUE(_server->waitUntil([&] { return weak.expired(); }, 20));
}

TEST_F(SyncContentManagerThreads, SignOutDeletesTheStorageRoot) {
  _server->setDocumentText(7, "text");
  ASSERT_EQ(_fetch(7).error, nullptr);
  auto manager = std::make_shared<SyncContentManager>();
  hxc::String const root = _folder->path().stringByAppendingPathComponent("signout");
  ASSERT_EQ(manager->init(root, 9, _connectivity), nullptr);
  // Gives the root a document folder to delete. It holds no unsent commits, so nothing stands in
  // the way of the sign-out.
  ASSERT_EQ(hxc::ensureFolderExists(root.stringByAppendingPathComponent("7")), nullptr);
  EXPECT_EQ(manager->handleUserSignout(), nullptr);
  EXPECT_FALSE(hxc::itemExistsAtPath(root));
  // Signing out again with the root already gone is not an error, so the call may be repeated.
  EXPECT_EQ(manager->handleUserSignout(), nullptr);
  auto missing = std::make_shared<SyncContentManager>();
  EXPECT_EQ(missing->init(root, 9, nullptr)->message.getStdString(),
            "Vaneth file manager must be inited with a non-nil connectivity provider.");
}

// Fault guarded: a sign-out deleted the default store's folder of the moment, which a manager
// set up later (another account) had moved elsewhere, and deleted commits the server had not
// confirmed along with the copies.
TEST_F(SyncContentManagerThreads, SignOutErasesOnlyItsOwnCopiesAndKeepsUnsentCommits) {
  hxc::String const first = _folder->path().stringByAppendingPathComponent("first-account");
  hxc::String const second = _folder->path().stringByAppendingPathComponent("second-account");
  auto earlier = std::make_shared<SyncContentManager>();
  ASSERT_EQ(earlier->init(first, 9, _connectivity), nullptr);
  // The second manager is set up before the first signs out. The sign-out must go by the root its
  // own manager was given, not by the one set up last.
  auto later = std::make_shared<SyncContentManager>();
  ASSERT_EQ(later->init(second, 9, _connectivity), nullptr);
  ASSERT_EQ(hxc::ensureFolderExists(first.stringByAppendingPathComponent("7")), nullptr);
  ASSERT_TRUE(hxc::String("{}").writeToPath(first.stringByAppendingPathComponent("7/_meta.json")));
  // A commit file in a document's "unsynced" folder is what marks the document as unsent. The body
  // is just "{}", so the count below does not depend on a complete commit inside.
  hxc::String const unsent = second.stringByAppendingPathComponent("8/unsynced/commit-3-7-9p.json");
  ASSERT_EQ(hxc::ensureFolderExists(unsent.stringByDeletingLastPathComponent()), nullptr);
  ASSERT_TRUE(hxc::String("{}").writeToPath(unsent));

  EXPECT_EQ(earlier->handleUserSignout(), nullptr);
  EXPECT_FALSE(hxc::itemExistsAtPath(first));
  EXPECT_TRUE(hxc::fileExistsAtPath(unsent)) << "another manager's copies were erased";

  auto const kept = later->handleUserSignout();
  // Keeping the documents is reported as an error, so a caller can tell a sign-out that left files
  // behind from one that erased them.
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->message.getStdString(),
            "The live documents are kept: 1 of them hold commits the server has not confirmed.");
  EXPECT_TRUE(hxc::fileExistsAtPath(unsent));
  EXPECT_EQ(SyncContentManager::documentsWithUnsentCommits(second), 1u);
  // The first root no longer exists after its sign-out; a missing folder counts as zero documents.
  EXPECT_EQ(SyncContentManager::documentsWithUnsentCommits(first), 0u);
}

// Fault guarded: the process-wide session pool kept the document store of the first account
// signed in, so that a later account's live documents were written into the earlier account's
// folder, where its sign-out neither counted nor erased them.
TEST_F(SyncContentManagerThreads, ALaterAccountKeepsItsDocumentsInItsOwnFolder) {
  hxc::String const first = _folder->path().stringByAppendingPathComponent("account-one");
  hxc::String const second = _folder->path().stringByAppendingPathComponent("account-two");
  for (hxc::String const& root : {first, second}) {
    SCOPED_TRACE(root.getStdString());
    auto manager = std::make_shared<SyncContentManager>();
    // No pool is passed here, unlike in _makeManager, so both rounds go through the shared one
    // that this test is about.
    ASSERT_EQ(manager->init(root, 9, _connectivity), nullptr);
    // Each account writes a different id, so a document that lands in the wrong folder can be
    // recognised by its name.
    int64_t const id = root == first ? 71 : 72;
    std::shared_ptr<hxc::BaseError<SyncContentManager::EWriteResult>> error;
    bool called = false;
    manager->writeOfflineContentsForFile(id, "written offline", [&](auto result) {
      error = result;
      called = true;
    });
    ASSERT_TRUE(called);
    // The message is evaluated only when the check fails, and then error is not null; on success
    // the null pointer is never followed.
    EXPECT_EQ(error, nullptr) << error->message.getStdString();
    EXPECT_TRUE(manager->hasUnsentCommits(id));
    // Counts one document under each root. If the second account's text went into the first
    // folder, its own root would count zero.
    EXPECT_EQ(SyncContentManager::documentsWithUnsentCommits(root), 1u);
  }
  EXPECT_FALSE(hxc::itemExistsAtPath(first.stringByAppendingPathComponent("72")));
}

} // namespace
} // namespace zdw
