// Tests of hxc::DownloadManager over a fake transport and a clock the test moves by hand (no
// sleeps), plus two exchanges end to end through the HTTP client and a loopback server.
#include "common/system/DownloadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/Creation.h"
#include "common/core/Data.h"
#include "common/platform/MainLoop.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/DownloadTransport.h"
#include "common/system/HTTPError.h"
#include "common/system/Queue.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::Download;
using hxc::DownloadManager;
using hxc::String;
using hxc::testing::kPatience;
using hxc::testing::waitUntil;
using Status = DownloadManager::Status;
using ConnectionStatus = DownloadManager::ConnectionStatus;

constexpr int64_t kStart = 1'700'000'000;

std::shared_ptr<hxc::Data> bytes(std::string const& text) {
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

std::string text(hxc::Data const& data) {
  return std::string(reinterpret_cast<char const*>(data.ptr()), data.size());
}

// Time stands still until the test moves it; timers fire, on the test's thread, only then.
class FakeClock : public DownloadManager::Clock {
public:
  int64_t now() override {
    std::lock_guard<std::mutex> lock(_mutex);
    return _now;
  }
  void dispatchAfter(std::shared_ptr<hxc::Queue> const& queue, double seconds,
                     std::function<void()> task) override {
    std::lock_guard<std::mutex> lock(_mutex);
    _timers.push_back({_now + seconds, queue, std::move(task)});
  }
  // Moves the clock to t and runs every timer due by then.
  void advanceTo(int64_t t) {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _now = t;
      for (auto it = _timers.begin(); it != _timers.end();) {
        if (it->due <= static_cast<double>(t)) {
          due.push_back(std::move(it->task));
          it = _timers.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& task : due) {
      task();
    }
  }
  std::vector<double> pendingDueTimes() {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<double> times;
    for (auto const& timer : _timers) {
      times.push_back(timer.due);
    }
    return times;
  }
  std::shared_ptr<hxc::Queue> queueOfLastTimer() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _timers.empty() ? nullptr : _timers.back().queue;
  }
  void dropTimers() {
    std::lock_guard<std::mutex> lock(_mutex);
    _timers.clear();
  }

private:
  struct Timer {
    double due;
    std::shared_ptr<hxc::Queue> queue;
    std::function<void()> task;
  };
  std::mutex _mutex;
  int64_t _now = kStart;
  std::vector<Timer> _timers;
};

// Records each fetch; the test answers it. Refuses an empty URL as the HTTP client does.
class FakeTransport : public hxc::DownloadTransport {
public:
  std::shared_ptr<hxc::BaseError<>> fetch(String const& url, Completion completion) override {
    if (url.getStdString().empty()) {
      return hxc::makeError("Base URL may not be blank.");
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _fetches.push_back({url.getStdString(), std::move(completion)});
    return nullptr;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _fetches.size();
  }
  std::string url(size_t index) {
    std::lock_guard<std::mutex> lock(_mutex);
    return _fetches.at(index).url;
  }
  // Answers fetch number index as the HTTP layer would, on the calling thread.
  void answer(size_t index, std::shared_ptr<hxc::BaseError<>> error,
              std::shared_ptr<hxc::Data> body) {
    Completion completion;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      completion = _fetches.at(index).completion;
    }
    completion(std::move(error), std::move(body));
  }

private:
  struct Fetch {
    std::string url;
    Completion completion;
  };
  std::mutex _mutex;
  std::vector<Fetch> _fetches;
};

class FakeClient : public hxc::DownloadClient {
public:
  // Fresh download objects on every call, as a client that builds its list each time would.
  bool freshObjects = false;

  void want(std::vector<std::string> const& urls) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto const& url : urls) {
      _wanted.emplace_back(String(url));
    }
  }
  std::vector<Download> getDownloads() override {
    std::lock_guard<std::mutex> lock(_mutex);
    ++_asked;
    if (!freshObjects) {
      return _wanted;
    }
    std::vector<Download> fresh;
    for (auto const& download : _wanted) {
      fresh.emplace_back(download.url());
    }
    return fresh;
  }
  void notifyNotDownloading() override { ++notDownloading; }
  void handleCompletedDownload(Download const& download,
                               std::shared_ptr<hxc::Data> const& data) override {
    std::lock_guard<std::mutex> lock(_mutex);
    _completed.push_back(download.url().getStdString() + "=" + text(*data));
    std::erase_if(_wanted, [&](Download const& d) { return d.url() == download.url(); });
  }
  void notifyFailedDownload(Download const&) override { ++failed; }

  int asked() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _asked;
  }
  std::vector<std::string> completed() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _completed;
  }

  std::atomic<int> notDownloading{0};
  std::atomic<int> failed{0};

private:
  std::mutex _mutex;
  std::vector<Download> _wanted;
  std::vector<std::string> _completed;
  int _asked = 0;
};

class DownloadManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    provider = std::make_shared<hxc::ConnectivityProxy>();
    ASSERT_EQ(provider->init(), nullptr);
    provider->setConnectionStatus(2);
    std::shared_ptr<hxc::BaseError<>> error;
    manager = hxc::makeShared<DownloadManager>(provider, transport, clock, error);
    ASSERT_NE(manager, nullptr) << error;
    // A scheduled update's timer names the manager's queue: blocks put there run after every
    // task the manager has queued before them.
    manager->scheduleUpdate(static_cast<uint64_t>(kStart) + 1'000'000);
    managerQueue = clock->queueOfLastTimer();
    ASSERT_NE(managerQueue, nullptr);
    clock->dropTimers();
    settle(); // the pass that init asked for has run: counts below start from a quiet manager
  }

  // Waits until the update tasks queued so far have run.
  void settle() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    managerQueue->dispatch([done] { *done = true; });
    ASSERT_TRUE(waitUntil([&] { return done->load(); }));
  }
  bool statusBecomes(Status wanted) {
    return hxc::MainLoop::shared().runUntil([&] { return manager->status()->value() == wanted; },
                                            kPatience);
  }
  std::shared_ptr<FakeClient> addClient(std::vector<std::string> const& urls) {
    auto client = std::make_shared<FakeClient>();
    client->want(urls);
    manager->addClient(client);
    return client;
  }

  std::shared_ptr<hxc::ConnectivityProxy> provider;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<DownloadManager> manager;
  std::shared_ptr<hxc::Queue> managerQueue;
};

TEST(DownloadManagerConnection, StatusFollowsProviderAndCellularPolicy) {
  struct Case {
    int32_t provider;
    int32_t policy;
    ConnectionStatus expected;
  };
  Case const cases[] = {
      {2, 0, ConnectionStatus::Available},      {2, 7, ConnectionStatus::Available},
      {1, 0, ConnectionStatus::CellularPaused}, {1, 1, ConnectionStatus::Available},
      {1, 2, ConnectionStatus::Unavailable},    {1, -1, ConnectionStatus::Unavailable},
      {0, 1, ConnectionStatus::Unavailable},    {5, 1, ConnectionStatus::Unavailable},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(DownloadManager::connectionStatusFor(
                  c.provider, static_cast<hxc::EDownloadManager3GPolicy>(c.policy)),
              c.expected)
        << c.provider << " " << c.policy;
  }
}

TEST_F(DownloadManagerTest, CellularDataOffShowsTheIssueUntilThePolicyAllowsDownloads) {
  int issueNotifications = 0;
  auto issuesToken = manager->issuesObservable()->addObserverBlock([&] { ++issueNotifications; });
  auto client = addClient({"https://bundles.zendri.example/a"});
  ASSERT_EQ(transport->count(), 1u);
  transport->answer(0, nullptr, bytes("A"));

  provider->setConnectionStatus(1); // cellular, policy 0: paused
  EXPECT_EQ(manager->connectionStatus()->value(), ConnectionStatus::CellularPaused);
  std::vector<std::shared_ptr<hxc::Issue>> issues;
  manager->calculateIssues(issues);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0]->severity(), hxc::Issue::Severity::Warning);
  EXPECT_EQ(issues[0]->title().getStdString(), "Cellular Data Disabled");
  EXPECT_EQ(issues[0]->detail().getStdString(),
            "Downloads are paused because cellular data is disabled");
  EXPECT_EQ(issueNotifications, 1);
  settle();
  EXPECT_GE(client->notDownloading.load(), 1);

  client->want({"https://bundles.zendri.example/b"});
  manager->set3GPolicy(hxc::DownloadManager3GPolicyAllow);
  EXPECT_EQ(manager->connectionStatus()->value(), ConnectionStatus::Available);
  issues.clear();
  manager->calculateIssues(issues);
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(issueNotifications, 2);
  ASSERT_TRUE(waitUntil([&] { return transport->count() == 2; })); // the policy change ran a pass
  transport->answer(1, nullptr, bytes("B"));

  manager->set3GPolicy(static_cast<hxc::EDownloadManager3GPolicy>(2));
  EXPECT_EQ(manager->connectionStatus()->value(), ConnectionStatus::Unavailable);
  issues.clear();
  manager->calculateIssues(issues);
  EXPECT_TRUE(issues.empty());
}

TEST_F(DownloadManagerTest, WithoutConnectionClientsAreToldAndAReturnGivesFailuresAFreshStart) {
  provider->setConnectionStatus(0);
  auto first = addClient({"https://bundles.zendri.example/a"});
  auto second = addClient({"https://bundles.zendri.example/b"});
  EXPECT_EQ(transport->count(), 0u);
  EXPECT_GE(first->notDownloading.load(), 1);
  EXPECT_GE(second->notDownloading.load(), 1);
  Download const failedBefore("https://bundles.zendri.example/a");
  first->registerDownloadFailure(failedBefore, kStart);
  EXPECT_EQ(first->timeUntilCanTryDownload(failedBefore, kStart), 60);

  provider->setConnectionStatus(2);
  EXPECT_EQ(first->timeUntilCanTryDownload(failedBefore, kStart), 0);
  ASSERT_TRUE(waitUntil([&] { return transport->count() == 1; }));
  EXPECT_EQ(transport->url(0), "https://bundles.zendri.example/a");
}

TEST_F(DownloadManagerTest, ServesTheFirstClientWithReadyDownloadsThenTheNext) {
  auto first =
      addClient({"https://bundles.zendri.example/a1", "https://bundles.zendri.example/a2"});
  auto second = addClient({"https://bundles.zendri.example/b"});
  ASSERT_EQ(transport->count(), 2u); // both of the first client's, in one pass
  EXPECT_EQ(second->asked(), 0);
  EXPECT_TRUE(statusBecomes(Status::Downloading));

  // update while downloads are in flight changes nothing.
  manager->update();
  settle();
  EXPECT_EQ(transport->count(), 2u);

  transport->answer(0, nullptr, bytes("one"));
  EXPECT_EQ(second->asked(), 0); // the first client still has a download in flight
  transport->answer(1, nullptr, bytes("two"));
  ASSERT_EQ(transport->count(), 3u);
  EXPECT_EQ(transport->url(2), "https://bundles.zendri.example/b");
  EXPECT_EQ(first->completed(),
            (std::vector<std::string>{"https://bundles.zendri.example/a1=one",
                                      "https://bundles.zendri.example/a2=two"}));
  transport->answer(2, nullptr, bytes(""));
  EXPECT_EQ(second->completed(), std::vector<std::string>{"https://bundles.zendri.example/b="});
  EXPECT_TRUE(statusBecomes(Status::Idle));
}

// Guards against fetching a download again while it is in flight: the pass after one result
// would restart every other download its client still lists, and the second answer of each
// was then logged as unknown and dropped.
TEST_F(DownloadManagerTest, ADownloadInFlightIsNeverStartedTwice) {
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh);
    size_t const before = transport->count();
    auto client = std::make_shared<FakeClient>();
    client->freshObjects = fresh;
    client->want({"https://bundles.zendri.example/x", "https://bundles.zendri.example/y"});
    hxc::test::CerrCapture capture;
    manager->addClient(client);
    ASSERT_EQ(transport->count(), before + 2);
    transport->answer(before, nullptr, bytes("x"));
    EXPECT_EQ(transport->count(), before + 2);
    transport->answer(before + 1, nullptr, bytes("y"));
    EXPECT_EQ(transport->count(), before + 2);
    EXPECT_EQ(client->completed().size(), 2u);
    EXPECT_EQ(capture.text(), "");
    manager->removeClient(client);
  }
}

// Guards against storing an error page as content: an answer with an error status is a
// failure even when it brought a body.
TEST_F(DownloadManagerTest, AnErrorStatusIsAFailureWhateverBodyItBrought) {
  struct Case {
    std::shared_ptr<hxc::BaseError<>> error;
    std::shared_ptr<hxc::Data> body;
    std::string reason;
  };
  std::vector<Case> const cases = {
      {hxc::makeHTTPError(404, "Bad status code 404 returned ('Not Found')."),
       bytes("<html>missing</html>"), "Bad status code 404 returned ('Not Found')."},
      {hxc::makeHTTPError(204, "Bad status code 204 returned ('No Content')."), bytes(""),
       "Bad status code 204 returned ('No Content')."},
      {hxc::makeHTTPError(0, "HTTP response failure: connection refused"), nullptr,
       "HTTP response failure: connection refused"},
      {nullptr, nullptr, "No body received"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string const url = "https://bundles.zendri.example/f" + std::to_string(i);
    auto client = std::make_shared<FakeClient>();
    client->want({url});
    manager->addClient(client);
    ASSERT_EQ(transport->count(), i + 1);
    hxc::test::CerrCapture capture;
    transport->answer(i, cases[i].error, cases[i].body);
    EXPECT_TRUE(client->completed().empty()) << i;
    EXPECT_EQ(client->failed.load(), 1) << i;
    EXPECT_EQ(client->timeUntilCanTryDownload(Download(String(url)), kStart), 60) << i;
    EXPECT_EQ(capture.text(), "Failed download: " + url + ", reason = '" + cases[i].reason + "'\n");
    manager->removeClient(client);
  }
}

TEST_F(DownloadManagerTest, FailedDownloadsWaitOutEachBackOffStepOnTheClock) {
  std::string const url = "https://bundles.zendri.example/flaky";
  auto client = addClient({url});
  hxc::test::CerrCapture capture;
  int64_t failedAt = kStart;
  int64_t const waits[] = {60, 300, 900, 900};
  for (size_t attempt = 0; attempt < 4; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_EQ(transport->count(), attempt + 1);
    transport->answer(attempt, hxc::makeHTTPError(0, "HTTP response failure: timed out"), nullptr);
    // The pass after the failure found the URL waiting and set one timer for the end of it.
    EXPECT_EQ(clock->pendingDueTimes(),
              std::vector<double>{static_cast<double>(failedAt + waits[attempt])});

    // A pass before the end starts nothing and sets no second timer for the same moment.
    clock->advanceTo(failedAt + waits[attempt] - 1);
    manager->update();
    settle();
    EXPECT_EQ(transport->count(), attempt + 1);
    EXPECT_EQ(clock->pendingDueTimes().size(), 1u);

    failedAt += waits[attempt];
    clock->advanceTo(failedAt); // the timer asks for a pass, which starts the download again
    ASSERT_TRUE(waitUntil([&] { return transport->count() == attempt + 2; }));
  }
  transport->answer(4, nullptr, bytes("at last"));
  EXPECT_EQ(client->completed(), std::vector<std::string>{url + "=at last"});
  EXPECT_EQ(client->failed.load(), 4);
}

TEST_F(DownloadManagerTest, ScheduledUpdatesRunOncePerTimeOrAtOnceWhenDue) {
  auto client = addClient({});
  int const asked = client->asked();
  manager->scheduleUpdate(static_cast<uint64_t>(kStart) + 100);
  manager->scheduleUpdate(static_cast<uint64_t>(kStart) + 100);
  EXPECT_EQ(clock->pendingDueTimes(), std::vector<double>{static_cast<double>(kStart + 100)});
  EXPECT_EQ(client->asked(), asked);

  manager->scheduleUpdate(static_cast<uint64_t>(kStart)); // not in the future: a pass at once
  EXPECT_EQ(client->asked(), asked + 1);

  clock->advanceTo(kStart + 100);
  EXPECT_EQ(client->asked(), asked + 2);
  // Serviced times leave the set, so the same time may be scheduled again later.
  clock->advanceTo(kStart + 50); // (the clock going back, as after a correction)
  manager->scheduleUpdate(static_cast<uint64_t>(kStart) + 100);
  EXPECT_EQ(clock->pendingDueTimes().size(), 1u);
}

TEST_F(DownloadManagerTest, AResultForAnUnknownOrGoneManagerIsDropped) {
  auto client = addClient({"https://bundles.zendri.example/a"});
  ASSERT_EQ(transport->count(), 1u);
  manager.reset();
  transport->answer(0, nullptr, bytes("late")); // must neither crash nor deliver
  EXPECT_TRUE(client->completed().empty());
}

TEST(DownloadManager, AnEmptyURLFailsAtOnceWithTheHTTPClientsReason) {
  auto provider = std::make_shared<hxc::ConnectivityProxy>();
  ASSERT_EQ(provider->init(), nullptr);
  provider->setConnectionStatus(2);
  auto clock = std::make_shared<FakeClock>();
  std::shared_ptr<hxc::BaseError<>> error;
  auto manager = hxc::makeShared<DownloadManager>(
      provider, std::make_shared<hxc::HTTPDownloadTransport>(), clock, error);
  ASSERT_NE(manager, nullptr);
  auto client = std::make_shared<FakeClient>();
  client->want({""});
  hxc::test::CerrCapture capture;
  manager->addClient(client);
  EXPECT_EQ(client->failed.load(), 1);
  EXPECT_EQ(
      capture.text(),
      "Failed download: , reason = 'Failed to create http client: Base URL may not be blank.'\n");
  EXPECT_EQ(client->timeUntilCanTryDownload(Download(String("")), kStart), 60);
  EXPECT_EQ(clock->pendingDueTimes(), std::vector<double>{static_cast<double>(kStart + 60)});
}

// End to end through the HTTP client: a 200 delivers its bytes, a 404 page is a failure.
TEST(DownloadManager, FetchesThroughTheHTTPClientFromALoopbackServer) {
  hxc::test::LoopbackHTTPServer server([](hxc::test::RecordedRequest const& request) {
    hxc::test::LoopbackReply reply;
    if (request.target == "/missing") {
      reply.status = 404;
      reply.reason = "Not Found";
      reply.body = "<html>no such bundle</html>";
    } else {
      reply.body = "bundle bytes";
    }
    return reply;
  });
  ASSERT_TRUE(server.started());
  auto provider = std::make_shared<hxc::ConnectivityProxy>();
  ASSERT_EQ(provider->init(), nullptr);
  provider->setConnectionStatus(2);
  auto clock = std::make_shared<FakeClock>();
  std::shared_ptr<hxc::BaseError<>> error;
  auto manager = hxc::makeShared<DownloadManager>(provider, nullptr, clock, error);
  ASSERT_NE(manager, nullptr);
  auto client = std::make_shared<FakeClient>();
  client->want({server.baseURL() + "/bundle", server.baseURL() + "/missing"});
  hxc::test::CerrCapture capture;
  manager->addClient(client);
  // The retry timer is set by the pass after the failure, so after its log line.
  ASSERT_TRUE(waitUntil(
      [&] { return client->completed().size() == 1 && !clock->pendingDueTimes().empty(); }));
  EXPECT_EQ(client->failed.load(), 1);
  EXPECT_EQ(client->completed(),
            std::vector<std::string>{server.baseURL() + "/bundle=bundle bytes"});
  auto const requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (auto const& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.body, "");
  }
  EXPECT_NE(capture.text().find("Failed download: " + server.baseURL() +
                                "/missing, reason = 'Bad status code 404"),
            std::string::npos);
}

TEST(DownloadManager, SharedManagerIsMadeOnce) {
  auto const manager = DownloadManager::sharedManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, DownloadManager::sharedManager());
}

} // namespace
