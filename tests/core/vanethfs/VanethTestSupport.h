// The cloud-project file system's tests run against the loopback web service (projects and
// mutations), the loopback asset server and the collaboration server's stand-in (the text of
// sync files): VanethTestAccount is a signed-in account over them, whose project manager,
// asset manager and live-document store the file system uses as it would the application's.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "collab/ClientSessionImpl.h"
#include "collab/ClientSessionPool.h"
#include "collab/DocumentStore.h"
#include "collab/SecureTransportConnector.h"
#include "collab/SyncContentManager.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "common/system/QueueManager.h"
#include "core/vanethfs/VanethAccount.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "tests/collab/CollabFakeServer.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/web/LoopbackWebService.h"
#include "web/APIClient.h"
#include "web/AssetManager.h"
#include "web/Credentials.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"
#include "web/Records.h"

namespace zd::test {

// Builds, for each test, a cloud-project file system from the real client classes, with the
// services they talk to running on this machine. SetUp goes in order of dependence: certificate,
// servers, connectivity, web client, project manager, asset manager, live-document store, and last
// the file system with its controller. Tests act through the controller or the file system and
// look at the effect through cache() or the web service's own project store. One connectivity
// object is shared by the web client, the asset manager and the document store, so goOffline and
// goOnline switch the three together. Replies may come on other threads, so the helpers poll for
// them with a time limit.
inline constexpr std::chrono::seconds kVanethPatience{20};

// Waits until the predicate holds; false when the time passed first.
inline bool vanethWaitUntil(std::function<bool()> const& predicate,
                            std::chrono::milliseconds timeout = kVanethPatience) {
  auto const deadline = std::chrono::steady_clock::now() + timeout;
  // The predicate is tried before the clock is read, so even a timeout of 0 tests it once. It runs
  // on the calling thread, which does not run the main loop meanwhile; a condition that depends on
  // that loop needs runMainLoopUntil.
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The TLS provider of the live-collaboration sessions, aimed at 127.0.0.1.
class VanethLoopbackConnectorProvider : public zdc::ConnectorProvider {
public:
  explicit VanethLoopbackConnectorProvider(std::string pinned) : _inner(std::move(pinned)) {}
  std::shared_ptr<zdc::Connector> getConnector(hxc::String const&, int port) override {
    return _inner.getConnector("127.0.0.1", port);
  }

private:
  zdc::SecureTransportConnectorProvider _inner;
};

// Clearing signedInFlag makes the getters answer with null or an empty id at once, while the
// objects behind them live on, so a test can sign out and in again without building the services
// anew.
class VanethTestAccount : public VanethAccount {
public:
  bool signedIn() const override { return signedInFlag; }
  hxc::String userPubId() const override { return signedInFlag ? pubId : hxc::String(); }
  std::shared_ptr<zdw::ProjectManager> projectManager() const override {
    return signedInFlag ? manager : nullptr;
  }
  // The project manager's, as the application's account gives it (set up to be `assets`).
  std::shared_ptr<zdw::AssetManager> assetManager() const override {
    // Asks the base class instead of returning assets, so a test that compares the two checks the
    // way the application takes through the project manager.
    return signedInFlag ? VanethAccount::assetManager() : nullptr;
  }
  std::shared_ptr<zdw::SyncContentManager> syncContentManager() const override {
    return signedInFlag ? store : nullptr;
  }

  bool signedInFlag = true;
  hxc::String pubId;
  std::shared_ptr<zdw::ProjectManager> manager;
  std::shared_ptr<zdw::AssetManager> assets;
  std::shared_ptr<zdw::SyncContentManager> store;
};

// The services, an account signed in to them, and its cloud-project file system. The loopback
// web service starts with one project ("p1000", root file "main.tex" of id 1002).
class VanethFixture : public ::testing::Test {
protected:
  // A failed ASSERT here skips the test's body, but gtest still calls TearDown, which must
  // therefore cope with members that were never set.
  void SetUp() override {
    auto identity = hxc::test::makeSelfSignedCertificate(scratch.root(), "vaneth", "IP:127.0.0.1");
    ASSERT_TRUE(identity);
    _identity = *identity;
    web = std::make_unique<zdw::test::LoopbackWebService>(_identity);
    ASSERT_TRUE(web->started());
    projectPubId = hxc::String(web->projectStore().addProject("Thesis"));
    collab = std::make_unique<zdc::test::CollabFakeServer>(_identity);
    std::string const pinned = readFile(_identity.certificateFile);
    // The factory and the timing below apply to the whole process. They must be in place before a
    // session is made, and TearDown puts them back for the tests that follow. The certificate text
    // is captured by value, because the factory outlives this function.
    zdc::ConnectorProvider::setProviderFactoryForTesting(
        [pinned] { return std::make_shared<VanethLoopbackConnectorProvider>(pinned); });
    zdc::ClientSessionImpl::Timing timing;
    // Short delays, so that a session which has to reconnect does so well within kVanethPatience.
    timing.initialRetryDelay = 0.02;
    timing.maximumRetryDelay = 0.2;
    timing.handshakeDeadline = 2;
    zdc::ClientSessionImpl::setTimingForTesting(timing);

    connectivity = std::make_shared<hxc::ConnectivityProxy>();
    ASSERT_EQ(connectivity->init(), nullptr);
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
    auto client = std::make_shared<zdw::APIClient>();
    ASSERT_EQ(client->init(connectivity, hxc::String(web->baseURL())), nullptr);
    ASSERT_EQ(client->setTestCertificateAuthorityFile(hxc::String(_identity.certificateFile)), nullptr);

    auto const& serviceAccount = web->account();
    auto credentials = std::make_shared<zdw::Credentials>();
    ASSERT_EQ(credentials->init(hxc::String(serviceAccount.username), hxc::String(serviceAccount.email),
                                hxc::String(serviceAccount.pubId), hxc::String(serviceAccount.password),
                                serviceAccount.sessionId, hxc::String(serviceAccount.sessionKey)),
              nullptr);
    ASSERT_EQ(client->updateCredentials(credentials), nullptr);
    auto user = std::make_shared<zdw::User>();
    // The user and the credentials come from the same service account, so the manager acts for the
    // very user the web service knows.
    user->id = serviceAccount.id;
    user->pubId = hxc::String(serviceAccount.pubId);
    user->username = hxc::String(serviceAccount.username);
    user->email = hxc::String(serviceAccount.email);

    account = std::make_shared<VanethTestAccount>();
    account->pubId = user->pubId;
    account->manager = std::make_shared<zdw::ProjectManager>();
    ASSERT_EQ(account->manager->init(user, 9, client, hxc::String(scratch.path("projects")),
                                     hxc::Serialiser::MayCreateMissingFile),
              nullptr);
    // Set once the manager is initialised, since cache() goes through it. Waits of at most 0.1 let
    // a change that failed offline be tried again soon after goOnline.
    zdw::Cache::RetryPolicy policy;
    policy.initialDelay = 0.02;
    policy.maximumDelay = 0.1;
    policy.failuresBeforeParking = 4;
    cache()->setRetryPolicy(policy);
    // The project list arrives in the background; without this wait a test could use projectPubId
    // before the cache knows the project.
    ASSERT_TRUE(vanethWaitUntil([&] { return account->manager->projectByPubId(projectPubId) != nullptr; }));

    account->assets = std::make_shared<zdw::AssetManager>();
    ASSERT_EQ(account->assets->init(hxc::String(assetService.baseURL()), hxc::String(scratch.path("assets")),
                                    connectivity),
              nullptr);
    // One asset manager, on the loopback asset service, for the edit sessions and the imports.
    ASSERT_EQ(cache()->setAssetManager(account->assets), nullptr);

    auto documents = std::make_shared<zdc::DocumentStore>();
    ASSERT_EQ(documents->init(hxc::String(scratch.path("sync")), zdc::DocumentStore::kFlat), nullptr);
    auto pool = std::make_shared<zdc::ClientSessionPool>();
    ASSERT_EQ(pool->init(documents), nullptr);
    account->store = std::make_shared<zdw::SyncContentManager>();
    // Given the root of the DocumentStore that the pool uses, so both work on the same folder of
    // documents.
    ASSERT_EQ(account->store->init(documents->root(), 9, connectivity, pool), nullptr);
    // The port is known just once the fake server runs, and it has to be set before the first
    // document is opened.
    account->store->setServerPort(collab->port());
    account->store->setSessionQueue(hxc::QueueManager::createQueue());

    fileSystem = std::make_shared<VanethFileSystem>();
    ASSERT_EQ(fileSystem->init(account), nullptr);
    controller = fileSystem->syncController();
  }

  // Users go before what they use: the file system and controller first, then the account with its
  // stores, and the collaboration server after its clients. The result of the wait is dropped, as
  // it just gives late work time to finish.
  void TearDown() override {
    if (controller) {
      (void)controller->waitUntilIdleFor(5);
    }
    fileSystem.reset();
    controller.reset();
    account.reset();
    collab.reset();
    zdc::ConnectorProvider::setProviderFactoryForTesting(nullptr);
    zdc::ClientSessionImpl::setTimingForTesting(zdc::ClientSessionImpl::Timing());
  }

  // Valid from the manager's initialisation in SetUp until TearDown resets the account; it does
  // not check for null.
  [[nodiscard]] std::shared_ptr<zdw::ProjectCache> cache() const { return account->manager->projectCache(); }

  // The project as the cache shows it (queued changes applied).
  [[nodiscard]] std::shared_ptr<zdw::Project> project() const {
    return account->manager->projectByPubId(projectPubId);
  }

  // Waits until every queued change has reached the service.
  bool drained() {
    // An empty queue alone is not enough: a request still under way counts as unfinished too.
    return vanethWaitUntil([&] { return cache()->unsyncedMutations() == 0 && !cache()->requestInFlight(); });
  }

  void goOffline() {
    // The service is cut off first, so a request made before the client hears of it fails instead
    // of slipping through.
    web->setOffline(true);
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  }
  void goOnline() {
    // The service comes back before the client is told, so a retry set off by the change of status
    // finds it answering.
    web->setOffline(false);
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  }

  // The names of a listing, folders marked with a trailing "/".
  std::string listing(hxc::String const& path) {
    // An error becomes part of the text, so a failed comparison shows the reason. An empty folder
    // gives an empty string. Names keep the controller's order, as in "figures/ chapters/
    // main.tex", and are not sorted.
    auto [error, entries] = controller->listFolder(path);
    if (error) {
      return "error " + std::to_string(static_cast<int>(error->code)) + ": " + error->message.getStdString();
    }
    std::string text;
    for (auto const& entry : entries) {
      text += (text.empty() ? "" : " ") + entry.name.getStdString() +
              (entry.kind == VirtualisedFileSystemController::folder ? "/" : "");
    }
    return text;
  }

  // Opens through the controller and waits for the completion.
  std::pair<std::shared_ptr<VirtualisedFileSystemEditSession>, std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>>>
  open(hxc::String const& path) {
    struct Outcome {
      std::mutex mutex;
      bool done = false;
      std::shared_ptr<VirtualisedFileSystemEditSession> session;
      std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> error;
    };
    // Held by the completion as well, so a reply that comes after the time limit does not write to
    // a stack frame that is gone.
    auto outcome = std::make_shared<Outcome>();
    controller->openFile(path, [](VirtualisedFileSystemEditSession::EventType) {},
                         [outcome](auto session, auto error) {
                           std::lock_guard<std::mutex> lock(outcome->mutex);
                           outcome->session = session;
                           outcome->error = error;
                           outcome->done = true;
                         });
    // Running out of time fails the test but still returns, with both pointers null; callers must
    // check the session before use and not count on an error being there. A session they do get is
    // theirs to close with closeFile.
    EXPECT_TRUE(vanethWaitUntil([&] {
      std::lock_guard<std::mutex> lock(outcome->mutex);
      return outcome->done;
    }));
    std::lock_guard<std::mutex> lock(outcome->mutex);
    return {outcome->session, outcome->error};
  }

  // Declared first and so destroyed last: the folder outlives the services and stores below that
  // keep their files in it.
  ScratchFolder scratch;
  hxc::test::TLSIdentity _identity;
  std::unique_ptr<zdw::test::LoopbackWebService> web;
  zdw::test::LoopbackAssetService assetService;
  std::unique_ptr<zdc::test::CollabFakeServer> collab;
  std::shared_ptr<hxc::ConnectivityProxy> connectivity;
  std::shared_ptr<VanethTestAccount> account;
  std::shared_ptr<VanethFileSystem> fileSystem;
  std::shared_ptr<VanethFileSystemSyncController> controller;
  hxc::String projectPubId;
};

// The size is passed along, so zero bytes within the text do not cut it short.
inline std::shared_ptr<hxc::Data> vanethBytes(std::string const& text) {
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

// Missing data reads as "(null)", which keeps a failed read apart from an empty file in
// comparisons.
inline std::string vanethText(std::shared_ptr<hxc::Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : std::string("(null)");
}

} // namespace zd::test
