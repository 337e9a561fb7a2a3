// Tests of zdw::AccountManager against the loopback web service and notification server: sign-in
// with the right and a wrong password, sign-out, the restore at start-up from the pseudo
// credentials with the API client's gate opening once the keychain answers (and a restore that
// cannot be made), and the clean-up of stale and orphaned stores.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>

#include "common/platform/MemorySecretStore.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "tests/common/TestSupport.h"
#include "tests/web/LoopbackNotificationServer.h"
#include "tests/web/LoopbackWebService.h"
#include "tests/web/WebTestSupport.h"
#include "web/APIRequest.h"
#include "web/APIResponse.h"
#include "web/AccountCache.h"
#include "web/AccountManager.h"
#include "web/Authenticator.h"
#include "web/Credentials.h"
#include "web/NotificationClient.h"
#include "web/ProjectManager.h"
#include "web/Records.h"

namespace zdw {
namespace {

// The requests of the account itself, without the project list that sign-in fetches besides.
std::vector<hxc::test::RecordedRequest> accountRequests(test::LoopbackWebService& service) {
  std::vector<hxc::test::RecordedRequest> requests;
  for (auto const& request : service.requests()) {
    // The project list is fetched independently, so its place among the requests is not fixed.
    // Leaving it out lets the tests count requests and take the last one; the others keep their
    // order.
    if (test::pathOf(request) != "/api/3/index") {
      requests.push_back(request);
    }
  }
  return requests;
}

using test::LoopbackWebService;
using test::ServiceKnobs;
using namespace std::chrono_literals;

// A secret store whose reads wait until the test lets them through: a keychain that is slow to
// answer at start-up.
class GatedSecretStore : public hxc::MemorySecretStore {
public:
  std::pair<hxc::String, int32_t> retrieveSecret(hxc::String const& service, hxc::String const& key) override {
    {
      // The lock covers the wait alone and is released before the base class reads, so open() and
      // close() are not held up by a read. The wait is bounded: after kPatience the read goes on
      // even with the gate closed, so a test that forgets open() does not hang here. If the gate
      // is open already, the predicate lets the read pass at once.
      std::unique_lock<std::mutex> lock(_mutex);
      _opened.wait_for(lock, test::kPatience, [this] { return _open; });
    }
    return hxc::MemorySecretStore::retrieveSecret(service, key);
  }
  void close() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Affects reads that have yet to reach the wait; one that has passed it is not called back.
    _open = false;
  }
  void open() {
    std::lock_guard<std::mutex> lock(_mutex);
    _open = true;
    // More than one read may be waiting, so they are woken together.
    _opened.notify_all();
  }

private:
  std::mutex _mutex;
  std::condition_variable _opened;
  // Open from the start, so tests that do not call close() see an ordinary store.
  bool _open = true;
};

std::string accountMessageOf(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : std::string();
}

// Managers made in one test share the service, the secret store and the cache root, so a second
// makeManager() acts as a restart of the program on the same account.
class AccountManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(service.started());
    // The root has to lie inside the standard cache directory, since init refuses one outside it.
    // It is named after the test and cleared of what an earlier run may have left.
    cacheRoot = hxc::baseWebappCacheDirectory().stringByAppendingPathComponent(
        hxc::String(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    (void)hxc::deletePath(cacheRoot);
  }
  void TearDown() override {
    // Listening ends here, before the members are destroyed and the notification server with them.
    // A signed-out manager has no client, hence the check.
    for (auto const& manager : managers) {
      if (auto client = manager->notificationClient()) {
        client->stopListening();
      }
    }
    (void)hxc::deletePath(cacheRoot);
  }

  // With an error pointer the result of init is handed over unjudged; without one a failed init
  // fails the test. The manager is returned in both cases.
  std::shared_ptr<AccountManager> makeManager(std::shared_ptr<hxc::BaseError<>>* error = nullptr) {
    auto manager = std::make_shared<AccountManager>();
    AccountManager::Options options;
    options.secretStore = store;
    options.notificationHost = hxc::String("127.0.0.1");
    options.notificationPort = notifications.port();
    // This call also restores a stored account, so a test must have its files, credentials and
    // gate in place before making the manager.
    auto const result =
        manager->init(test::makeAPIClient(service.baseURL(), connectivity), Authenticator::defaultServiceName(),
                      cacheRoot, options);
    if (error) {
      *error = result;
    } else {
      EXPECT_EQ(result, nullptr) << accountMessageOf(result);
    }
    // Keeps the manager alive until the fixture goes, even after a test's inner block has ended.
    // Tests that imitate a restart therefore stop the first manager's notification client by hand.
    managers.push_back(manager);
    return manager;
  }

  // Runs signin or signout and waits for its completion (or its immediate error).
  std::string complete(std::function<std::shared_ptr<hxc::BaseError<>>(AccountManager::Completion)> const& start) {
    // Owned jointly with the completion, which may still be called after this function has given
    // up waiting and returned.
    auto promise = std::make_shared<std::promise<std::string>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto const immediate = start([promise, calls](std::shared_ptr<hxc::BaseError<>> error) {
      // Setting the value of a promise twice throws, so a second call of the completion is counted
      // and otherwise ignored.
      if (calls->fetch_add(1) == 0) {
        promise->set_value(accountMessageOf(error));
      }
    });
    auto future = promise->get_future();
    // A returned error counts as immediate if the completion has not run by now, and the prefix
    // lets tests tell the two ways apart. Otherwise the completion's message is the result, with
    // an empty string for success.
    if (immediate && future.wait_for(0ms) != std::future_status::ready) {
      return "immediately: " + accountMessageOf(immediate);
    }
    if (future.wait_for(test::kPatience) != std::future_status::ready) {
      return "no completion";
    }
    return future.get();
  }

  std::string signin(std::shared_ptr<AccountManager> const& manager, std::string const& password) {
    return complete([&](AccountManager::Completion completion) {
      // Signs in by user name; the empty second argument is the place of the e-mail address.
      return manager->signin(hxc::String(service.account().username), hxc::String(), hxc::String(password), completion);
    });
  }

  // Members are destroyed in reverse order of declaration, so the service and the notification
  // server go after the managers that use them.
  LoopbackWebService service{test::WebTestEnvironment::identity()};
  test::LoopbackNotificationServer notifications;
  std::shared_ptr<hxc::ConnectivityProxy> connectivity = test::onlineConnectivity();
  std::shared_ptr<GatedSecretStore> store = std::make_shared<GatedSecretStore>();
  hxc::String cacheRoot;
  std::vector<std::shared_ptr<AccountManager>> managers;
};

TEST_F(AccountManagerTest, SignInWithTheRightAndAWrongPassword) {
  auto manager = makeManager();
  // Counts changes of the sign-in state: a refused attempt must leave it at 0, and the successful
  // one must bring it to exactly 1.
  std::atomic<int> firings{0};
  auto token = manager->signinStateObservable->addObserverBlock([&] { firings.fetch_add(1); });
  EXPECT_FALSE(manager->signedIn());

  // The text has no "immediately" prefix, so the refusal arrived through the completion, after the
  // service had answered.
  EXPECT_EQ(signin(manager, "wrong"), "The user name or password is wrong. (Code bad_authentication)");
  EXPECT_FALSE(manager->signedIn());
  EXPECT_EQ(firings.load(), 0);
  EXPECT_EQ(accountMessageOf(manager->userDataDirectory().second), "User not signed in.");

  EXPECT_EQ(signin(manager, service.account().password), "");
  EXPECT_TRUE(manager->signedIn());
  EXPECT_EQ(firings.load(), 1);
  ASSERT_NE(manager->user(), nullptr);
  EXPECT_EQ(manager->user()->pubId.getStdString(), service.account().pubId);
  EXPECT_EQ(manager->plan()->title.getStdString(), "Free");
  EXPECT_NE(manager->subscription(), nullptr);
  auto [cachePath, cacheError] = manager->cachePath();
  ASSERT_EQ(cacheError, nullptr);
  EXPECT_EQ(cachePath.getStdString(),
            cacheRoot.getStdString() + "/" + service.account().pubId + "/account.json");
  EXPECT_TRUE(hxc::fileExistsAtPath(cachePath));
  EXPECT_EQ(manager->projectManagerSnapshot()->clientId(), 2); // the session id's low 32 bits
  auto [stored, storedError] = manager->authenticator()->currentCredentials();
  ASSERT_EQ(storedError, nullptr);
  EXPECT_EQ(stored->sessionKey.getStdString(), service.account().sessionKey);
  EXPECT_TRUE(hxc::fileExistsAtPath(manager->authenticator()->pseudoJSONCachePath()));

  auto const requests = accountRequests(service);
  // One request for the refused attempt and one for the successful one, so index 1 is the latter.
  ASSERT_EQ(requests.size(), 2u);
  auto const query = test::queryOf(requests[1]);
  EXPECT_EQ(query.at("username"), service.account().username);
  // The identifier that was not given is left out of the query altogether instead of being sent
  // empty.
  EXPECT_EQ(query.count("email"), 0u);
  // The subscription travels over another connection than the sign-in reply and may arrive after
  // the sign-in has completed, so lines()[0] must not be read before this wait.
  ASSERT_TRUE(notifications.waitForLines(1));
  EXPECT_EQ(notifications.lines()[0], "subscribe zdc.v1.user." + std::to_string(service.account().id));
}

TEST_F(AccountManagerTest, SignInByEmailAndRepliesLackingRecords) {
  auto manager = makeManager();
  // Without a user name the account is named by its e-mail address.
  EXPECT_EQ(complete([&](AccountManager::Completion completion) {
              return manager->signin(hxc::String(), hxc::String(service.account().email),
                                     hxc::String(service.account().password), completion);
            }),
            "");
  auto const byEmail = test::queryOf(accountRequests(service).back());
  EXPECT_EQ(byEmail.at("email"), service.account().email);
  EXPECT_EQ(byEmail.count("username"), 0u);
  // Signs out so that the next attempt starts without an account and the checks after it see what
  // that attempt alone leaves behind.
  EXPECT_EQ(complete([&](AccountManager::Completion completion) { return manager->signout(completion); }), "");

  ServiceKnobs noPlan;
  // A reply without a plan is refused as a whole: the manager stays signed out and no pseudo
  // credentials remain on disk.
  noPlan.omitPlan = true;
  service.setKnobs(noPlan);
  EXPECT_EQ(signin(manager, service.account().password), "No user, plan or session key in the data object.");
  EXPECT_FALSE(manager->signedIn());
  EXPECT_FALSE(hxc::fileExistsAtPath(manager->authenticator()->pseudoJSONCachePath()));

  ServiceKnobs noSubscription;
  // Unlike user and plan, the subscription may be missing. The fresh knobs replace the previous
  // set, so the plan is sent again.
  noSubscription.omitSubscription = true;
  service.setKnobs(noSubscription);
  EXPECT_EQ(signin(manager, service.account().password), "");
  EXPECT_TRUE(manager->signedIn());
  EXPECT_EQ(manager->subscription(), nullptr);

  ServiceKnobs down;
  // The manager is still signed in from the attempt before, and the new attempt is made
  // nevertheless. The HTTP failure is reported by its status code.
  down.httpStatus = 502;
  service.setKnobs(down);
  EXPECT_EQ(signin(manager, service.account().password), "Sign in request failed (HTTP status code 502)");
}

TEST_F(AccountManagerTest, SignOutRemovesTheAccountsStores) {
  auto manager = makeManager();
  ASSERT_EQ(signin(manager, service.account().password), "");
  // Read before the sign-out, since userDataDirectory() gives an error and no path once nobody is
  // signed in.
  hxc::String const userFolder = manager->userDataDirectory().first;
  ASSERT_TRUE(hxc::folderExistsAtPath(userFolder));
  std::atomic<int> firings{0};
  // Added after the sign-in, so the one firing expected below belongs to the sign-out.
  auto token = manager->signinStateObservable->addObserverBlock([&] { firings.fetch_add(1); });

  EXPECT_EQ(complete([&](AccountManager::Completion completion) { return manager->signout(completion); }), "");
  EXPECT_FALSE(manager->signedIn());
  EXPECT_EQ(firings.load(), 1);
  EXPECT_FALSE(hxc::folderExistsAtPath(userFolder));
  EXPECT_EQ(manager->user(), nullptr);
  EXPECT_EQ(manager->plan(), nullptr);
  EXPECT_EQ(manager->projectManagerSnapshot(), nullptr);
  EXPECT_EQ(manager->notificationClient(), nullptr);
  EXPECT_FALSE(hxc::fileExistsAtPath(manager->authenticator()->pseudoJSONCachePath()));
  auto const requests = accountRequests(service);
  EXPECT_EQ(test::pathOf(requests.back()), "/api/3/signout");
  // The request needs the session key, so it has to be taken before the local credentials are
  // erased.
  EXPECT_EQ(test::queryOf(requests.back()).at("session_key"), service.account().sessionKey);

  // The second sign-out is refused through the completion, as the missing prefix shows.
  EXPECT_EQ(complete([&](AccountManager::Completion completion) { return manager->signout(completion); }),
            "You're not currently logged in.");
}

// Makes a file impossible to delete for the life of the object: its folder closed to writing,
// or, for the superuser (whom permissions do not stop), the file marked immutable. Whether it
// took is for the test to ask.
class ScopedUndeletableFile {
public:
  // The file is written before the folder is closed, because nothing can be created in it
  // afterwards. Deleting a file takes write permission on its folder, and mode 0500 leaves the
  // owner just reading and entering.
  explicit ScopedUndeletableFile(std::string folder) : _folder(std::move(folder)), _file(_folder + "/kept") {
    std::filesystem::create_directories(_folder);
    std::ofstream(_file) << "kept\n";
    if (::geteuid() == 0) {
      _immutable = setImmutable(true);
    } else {
      ::chmod(_folder.c_str(), 0500);
    }
  }
  ~ScopedUndeletableFile() {
    // Undone here so that the cache root can be deleted in TearDown. The flag is cleared only if
    // this object managed to set it.
    if (_immutable) {
      (void)setImmutable(false);
    }
    ::chmod(_folder.c_str(), 0700);
  }
  // A copy would lift the protection when it is destroyed, while the original still counts on it.
  ScopedUndeletableFile(ScopedUndeletableFile const&) = delete;
  ScopedUndeletableFile& operator=(ScopedUndeletableFile const&) = delete;

  [[nodiscard]] bool holds() const {
    std::error_code error;
    std::filesystem::path const probe = _folder + "/probe";
    // If a directory can be made in the folder, its permissions hold nothing back and the
    // immutable flag alone decides. The probe is removed again so that it does not stay beside the
    // kept file.
    bool const made = std::filesystem::create_directory(probe, error);
    if (made) {
      std::filesystem::remove(probe, error);
    }
    return _immutable || !made;
  }

private:
  bool setImmutable(bool on) const {
    // A descriptor opened for reading is enough for the two ioctl calls. If the file cannot be
    // opened or the file system does not know these flags, the result is false, and holds() then
    // tells the test whether to go on.
    int const fd = ::open(_file.c_str(), O_RDONLY);
    if (fd < 0) {
      return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      // FS_IOC_SETFLAGS writes the whole set, so the current flags are read first and a single bit
      // is changed; the others stay as they were.
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::string _folder;
  std::string _file;
  // Remembers whether the flag was really set, for holds() and for the destructor.
  bool _immutable = false;
};

// A user data folder that cannot be deleted does not pass for a clean sign-out: the account is
// signed out all the same, and the caller hears which folder was left behind.
TEST_F(AccountManagerTest, SignOutReportsAUserFolderItCouldNotDelete) {
  auto manager = makeManager();
  ASSERT_EQ(signin(manager, service.account().password), "");
  hxc::String const userFolder = manager->userDataDirectory().first;
  std::string message;
  {
    // Lives in an inner block so that the folder is released before TearDown, also when the test
    // is skipped. Deleting the user folder must fail at this locked folder inside it.
    ScopedUndeletableFile kept(userFolder.getStdString() + "/locked");
    if (!kept.holds()) {
      GTEST_SKIP() << "this file system lets every file be deleted";
    }
    // The test must not return between here and GetCapturedStderr(), or the capture would stay
    // open; the decision to skip is therefore made before it.
    testing::internal::CaptureStderr();
    message = complete([&](AccountManager::Completion completion) { return manager->signout(completion); });
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Failed to delete the root data directory when no user is signed in.\n"),
              std::string::npos);
  }
  EXPECT_EQ(message, "Signed out, but failed to delete the account's local data folder " + userFolder.getStdString() + ".");
  EXPECT_FALSE(manager->signedIn());
  EXPECT_EQ(manager->projectManagerSnapshot(), nullptr);
  EXPECT_TRUE(hxc::folderExistsAtPath(userFolder));
}

TEST_F(AccountManagerTest, SignOutOfflineOrFailingStillSignsOutLocally) {
  struct Case {
    char const* name;
    bool offline;
    bool dropped;
  };
  for (Case const& c : {Case{"offline", true, false}, Case{"dropped", false, true}}) {
    SCOPED_TRACE(c.name);
    // The first round leaves the connection offline, so the normal state is set again before
    // signing in.
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
    service.setKnobs(ServiceKnobs());
    auto manager = makeManager();
    ASSERT_EQ(signin(manager, service.account().password), "");
    // Taken after the sign-in, so the difference checked below is the sign-out alone.
    size_t const sent = accountRequests(service).size();
    ServiceKnobs knobs;
    knobs.dropConnections = c.dropped;
    service.setKnobs(knobs);
    connectivity->setConnectionStatus(c.offline ? hxc::ConnectivityProvider::kOffline
                                                : hxc::ConnectivityProvider::kOnline);
    hxc::test::CerrCapture cerr;
    EXPECT_EQ(complete([&](AccountManager::Completion completion) { return manager->signout(completion); }), "");
    EXPECT_FALSE(manager->signedIn());
    // Offline, the request is not sent at all, so the count stays the same. With a dropped
    // connection the service records one more request but gives no usable answer. The completion's
    // message is empty in both rounds, so a sign-out that the service did not confirm is not
    // reported as an error.
    EXPECT_EQ(accountRequests(service).size(), sent + (c.offline ? 0 : 1));
  }
  // Signing in while offline is refused at once, without a completion.
  connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
  // Making the manager works offline; it is the sign-in that returns the error.
  EXPECT_EQ(signin(makeManager(), service.account().password),
            "immediately: You're currently offline. Please connect to the Internet and try again.");
}

// Start-up knows the account from the pseudo file at once; requests wait until the keychain
// has answered and then carry the real session key.
TEST_F(AccountManagerTest, StartUpRestoresFromPseudoCredentialsAndTheGateOpensWithTheKeychain) {
  {
    auto first = makeManager();
    ASSERT_EQ(signin(first, service.account().password), "");
    // The first manager lives on in managers, so its client would otherwise keep listening beside
    // the restored one.
    first->notificationClient()->stopListening();
  }
  // Has to come before the second manager is made, because its start-up reads the keychain.
  store->close();
  auto restored = makeManager();
  EXPECT_TRUE(restored->signedIn());
  ASSERT_NE(restored->user(), nullptr);
  EXPECT_EQ(restored->user()->username.getStdString(), service.account().username);
  // At this stage the client id is 0, whereas the sign-in test gets 2 from the session id.
  EXPECT_EQ(restored->projectManagerSnapshot()->clientId(), 0);
  auto const apiClient = restored->apiClient();
  EXPECT_FALSE(apiClient->credentialsGateIsOpen());
  EXPECT_TRUE(apiClient->credentials()->arePseudo());

  size_t const sent = accountRequests(service).size();
  // Owned jointly with the callback, which may run after a failed assertion has ended the test
  // body.
  auto answered = std::make_shared<std::promise<bool>>();
  auto request = apiClient->createRequest(hxc::HTTPMethodGET, kAPIVerbAccount);
  ASSERT_EQ(request->registerVanethCallback([answered](std::shared_ptr<APIResponse> reply, std::shared_ptr<hxc::HTTPError>) {
    answered->set_value(reply && reply->error() == nullptr);
  }),
            nullptr);
  // Submitting succeeds while the gate is closed: the request is held back, not refused.
  ASSERT_EQ(apiClient->submit(request), nullptr);
  auto future = answered->get_future();
  // The timeout is the expected result. The unchanged request count after it shows that the
  // request was not sent, as opposed to sent and left unanswered.
  EXPECT_EQ(future.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(accountRequests(service).size(), sent);

  store->open();
  ASSERT_EQ(future.wait_for(test::kPatience), std::future_status::ready);
  EXPECT_TRUE(future.get());
  EXPECT_TRUE(apiClient->credentialsGateIsOpen());
  // The request was created and submitted while the client held pseudo credentials, so the session
  // key has to be put in when the request is sent and not when it is made.
  EXPECT_EQ(test::queryOf(accountRequests(service).back()).at("session_key"), service.account().sessionKey);
}

TEST_F(AccountManagerTest, StartUpErasesOrphanedCredentialsAndStaleFolders) {
  {
    auto first = makeManager();
    ASSERT_EQ(signin(first, service.account().password), "");
    first->notificationClient()->stopListening();
    // The project list fetched at sign-in is written into the folder: let it land first.
    auto const cache = first->projectManagerSnapshot()->projectCache();
    // A write that came after the deletion below could bring the folder back, and the credentials
    // would no longer be orphaned.
    ASSERT_TRUE(test::waitUntil([&] { return cache->handledAnswerCount() > 0; }));
    // Removes the account's folder while its credentials stay, which is what orphans them.
    ASSERT_TRUE(hxc::deletePath(first->userDataDirectory().first));
  }
  // A folder that belongs to no stored account, as an earlier user would leave it.
  ASSERT_EQ(hxc::ensureFolderExists(cacheRoot.stringByAppendingPathComponent(hxc::String("user_old"))), nullptr);
  {
    hxc::test::CerrCapture cerr;
    // This start finds credentials without their folder, erases them and comes up signed out.
    auto orphaned = makeManager();
    EXPECT_FALSE(orphaned->signedIn());
    EXPECT_NE(cerr.text().find("local cache has been deleted. Erasing credentials."), std::string::npos);
    EXPECT_FALSE(hxc::fileExistsAtPath(orphaned->authenticator()->pseudoJSONCachePath()));
    // Stale folders are left for the next start.
    EXPECT_EQ(orphaned->currentLocalCacheFolders().size(), 1u);
  }
  hxc::test::CerrCapture cerr;
  // With the credentials gone there is no account to keep, so this start deletes user_old. It is
  // the one folder counted in the log text.
  auto clean = makeManager();
  EXPECT_NE(cerr.text().find(" account. Deleting stale 1 caches."), std::string::npos);
  EXPECT_NE(cerr.text().find("A stale user cache directory found at '"), std::string::npos);
  EXPECT_TRUE(clean->currentLocalCacheFolders().empty());
}

// Regression: a restore whose "account.json" was gone or unreadable failed the manager's
// creation, so no account could be signed in to for the rest of the run, nor at any later start.
TEST_F(AccountManagerTest, ARestoreThatCannotBeMadeStartsSignedOutAndKeepsTheAccountsFiles) {
  // The first entry stands for a missing file. "{" is not JSON, "[]" is JSON but not a dictionary,
  // and the last is a dictionary whose user is not a record.
  for (char const* account : {"", "{", "[]", "{\"user\": 7}"}) {
    SCOPED_TRACE(std::string("account.json: ") + (*account ? account : "(missing)"));
    hxc::String projects;
    {
      auto first = makeManager();
      ASSERT_EQ(signin(first, service.account().password), "");
      first->notificationClient()->stopListening();
      auto const cache = first->projectManagerSnapshot()->projectCache();
      // Once the answer has been handled, the projects folder is there, and the check that it
      // survives the restart has something to look at.
      ASSERT_TRUE(test::waitUntil([&] { return cache->handledAnswerCount() > 0; }));
      hxc::String const folder = first->userDataDirectory().first;
      projects = folder.stringByAppendingPathComponent(hxc::String("projects"));
      hxc::String const path = folder.stringByAppendingPathComponent(hxc::String("account.json"));
      ASSERT_TRUE(hxc::deletePath(path));
      if (*account) {
        ASSERT_TRUE(hxc::String(account).writeToPath(path));
      }
    }
    std::shared_ptr<hxc::BaseError<>> error;
    // Passing the pointer lets the check below be fatal, so the round does not go on with a
    // manager that failed to start.
    auto restarted = makeManager(&error);
    ASSERT_EQ(error, nullptr) << accountMessageOf(error);
    EXPECT_FALSE(restarted->signedIn());
    EXPECT_EQ(restarted->user(), nullptr);
    EXPECT_EQ(restarted->projectManagerSnapshot(), nullptr);
    EXPECT_TRUE(hxc::folderExistsAtPath(projects)) << "the project cache is kept";
    // The credentials are kept as well, unlike at the orphaned start, where the account's folder
    // was gone.
    EXPECT_TRUE(hxc::fileExistsAtPath(restarted->authenticator()->pseudoJSONCachePath()));
    // Signing in again rebuilds the account over its folder.
    ASSERT_EQ(signin(restarted, service.account().password), "");
    ASSERT_NE(restarted->user(), nullptr);
    EXPECT_EQ(restarted->user()->username.getStdString(), service.account().username);
    restarted->notificationClient()->stopListening();
    // A file the cache could not take is kept beside the new one.
    auto const [entries, listError] = hxc::contentsOfDirectoryAtPath(restarted->userDataDirectory().first);
    bool const keptAside = std::any_of(entries.begin(), entries.end(), [](hxc::String const& entry) {
      return entry.lastPathComponent().hasPrefix(hxc::String("account.json.rejected-"));
    });
    // The two texts that are valid JSON but do not describe an account are set aside under a new
    // name. A missing file leaves nothing to keep, and "{" is expected to leave no such copy.
    EXPECT_EQ(keptAside, std::string(account) == "[]" || std::string(account) == "{\"user\": 7}");
    (void)hxc::deletePath(cacheRoot);
  }
}

TEST_F(AccountManagerTest, InitRefusesARootOutsideTheWebCache) {
  auto manager = std::make_shared<AccountManager>();
  auto const error = manager->init(test::makeAPIClient(service.baseURL(), connectivity),
                                   Authenticator::defaultServiceName(), hxc::String("/tmp/elsewhere"));
  EXPECT_EQ(accountMessageOf(error), "Base directory for webapp cache '/tmp/elsewhere' must be inside the standard cache "
                              "directory '" + hxc::baseWebappCacheDirectory().getStdString() + "'.");
  // The client is checked before the root: the root given here is empty too, yet the error is
  // about the client.
  EXPECT_EQ(accountMessageOf(std::make_shared<AccountManager>()->init(nullptr, hxc::String(), hxc::String())),
            "Webapp API client is nil.");
}

} // namespace
} // namespace zdw
