// Tests of hxc::Connectivity (over a fake reachability source), hxc::ConnectivityProxy and the
// process-wide provider.
#include "common/system/ConnectivityProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/platform/NetworkReachability.h"
#include "tests/common/TestSupport.h"

namespace {

using hxc::Connectivity;
using hxc::ConnectivityProvider;
using hxc::ConnectivityProxy;
using namespace hxc::reachability;

// A reachability source whose flags and calls the test sets; it records the provider's status
// at the moment it is started.
class FakeSource : public hxc::ReachabilitySource {
public:
  // Kept apart from the source because the source is handed over to the Connectivity; the test
  // keeps its own reference and can still read stopped after the source is destroyed. The mutex
  // guards the fields except atStart, which is set before the start.
  struct Shared {
    std::mutex mutex;
    std::function<void()> onChange;
    uint32_t flags = 0;
    bool readable = true;
    bool startSucceeds = true;
    bool stopped = false;
    std::function<void()> atStart;
  };

  explicit FakeSource(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}

  // atStart runs before the lock is taken, so it may query the provider or this state without
  // deadlock. A refused start leaves onChange empty, as a source that never began would.
  bool start(std::function<void()> onChange) override {
    if (_shared->atStart) {
      _shared->atStart();
    }
    std::lock_guard<std::mutex> lock(_shared->mutex);
    if (!_shared->startSucceeds) {
      return false;
    }
    _shared->onChange = std::move(onChange);
    return true;
  }
  void stop() override {
    std::lock_guard<std::mutex> lock(_shared->mutex);
    _shared->stopped = true;
    // With the callback gone, a later Harness::change fails its assertion instead of reaching a
    // provider that has let go of this source.
    _shared->onChange = nullptr;
  }
  // The flags are filled in even when the answer is false, so a caller that ignored the result
  // would take them for real.
  bool readFlags(uint32_t& flags) const override {
    std::lock_guard<std::mutex> lock(_shared->mutex);
    flags = _shared->flags;
    return _shared->readable;
  }

private:
  std::shared_ptr<Shared> _shared;
};

// Registers its observer before monitoring starts, so the change made by the start itself is
// counted too. Set the shared fields before calling start, which reads them.
struct Harness {
  Harness() {
    EXPECT_TRUE(connectivity->init());
    token = connectivity->connectivityObservable()->addObserverBlock([this] { ++notifications; });
  }
  void start() { connectivity->startMonitoring(std::make_unique<FakeSource>(shared)); }
  // Sets the flags and calls the callback as the source would after a change.
  void change(uint32_t flags, bool readable = true) {
    // Copied under the lock but called after it is released: the callback makes the provider read
    // the flags through readFlags, which takes the same non-recursive mutex.
    std::function<void()> callback;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->flags = flags;
      shared->readable = readable;
      callback = shared->onChange;
    }
    // Empty when the source was not started, refused to start or has been stopped.
    ASSERT_TRUE(callback);
    callback();
  }

  std::shared_ptr<FakeSource::Shared> shared = std::make_shared<FakeSource::Shared>();
  std::shared_ptr<Connectivity> connectivity = std::make_shared<Connectivity>();
  // Atomic because updates, and so notifications, may come from several threads.
  std::atomic<int> notifications{0};
  // Declared last and so destroyed first, while the counter its block writes to still exists.
  std::shared_ptr<hxc::Deferred> token;
};

// Online is 2 and offline is 0. Without kReachable nothing else counts. A required connection is
// acceptable only if it comes up on demand or on traffic and needs no intervention, while
// intervention without a required connection does not matter. Each row is checked on the pure
// function and again through a started provider.
TEST(Connectivity, StatusFollowsTheReachabilityFlags) {
  struct Case {
    uint32_t flags;
    int32_t status;
  };
  Case const cases[] = {
      {kReachable, 2},
      {kReachable | kConnectionRequired, 0},
      {kReachable | kConnectionRequired | kConnectionOnDemand, 2},
      {kReachable | kConnectionRequired | kConnectionOnDemand | kInterventionRequired, 0},
      {kReachable | kConnectionRequired | kConnectionOnTraffic, 2},
      {kReachable | kInterventionRequired, 2},
      {0, 0},
      {kConnectionOnDemand | kConnectionOnTraffic, 0},
      {0xFFFFFFFFu & ~kReachable, 0},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(Connectivity::statusForFlags(c.flags), c.status) << c.flags;
    Harness harness;
    harness.shared->flags = c.flags;
    harness.start();
    EXPECT_EQ(harness.connectivity->connectionStatus(), c.status) << c.flags;
  }
}

TEST(Connectivity, StartsAtZeroIsOnlineWhileSettingUpAndNotifiesTheFirstChange) {
  Harness harness;
  EXPECT_EQ(harness.connectivity->connectionStatus(), 0);
  std::atomic<int32_t> statusAtStart{-1};
  // Reads the status from inside the source's start, before any flags have been read: set-up must
  // already answer online, so early callers are not refused.
  harness.shared->atStart = [&] { statusAtStart = harness.connectivity->connectionStatus(); };
  harness.shared->flags = kReachable;
  harness.start();
  EXPECT_EQ(statusAtStart.load(), 2);
  EXPECT_EQ(harness.connectivity->connectionStatus(), 2);
  // The step from 0 to 2 counts once, although the status was already 2 during set-up.
  EXPECT_EQ(harness.notifications.load(), 1);
}

// The start passes through the set-up's online status and settles on offline, yet nothing is sent,
// so the comparison is with the status before the start and not with the temporary one.
TEST(Connectivity, NotifiesOnlyWhenTheStatusChanges) {
  Harness harness;
  harness.start(); // flags 0: offline, as before: no notification
  EXPECT_EQ(harness.notifications.load(), 0);
  harness.change(kReachable);
  harness.change(kReachable);
  EXPECT_EQ(harness.notifications.load(), 1);
  // Different flags giving the same status change nothing either.
  harness.change(kReachable | kConnectionRequired | kConnectionOnDemand);
  EXPECT_EQ(harness.notifications.load(), 1);
  harness.change(kReachable, false); // unreadable flags read as offline
  EXPECT_EQ(harness.connectivity->connectionStatus(), 0);
  EXPECT_EQ(harness.notifications.load(), 2);
}

// The status moves from 0 to 2 here without a notification, unlike a successful start with
// reachable flags.
TEST(Connectivity, AFailedSetUpStaysOnlineAndNeverNotifies) {
  hxc::test::CerrCapture capture;
  Harness harness;
  harness.shared->startSucceeds = false;
  harness.start();
  EXPECT_EQ(harness.connectivity->connectionStatus(), 2);
  EXPECT_EQ(capture.text(), "Failed to set the reachability callback\n");
  // The source's flags are 0, so reading them now would turn the status to offline; after a failed
  // set-up an update must leave it alone.
  harness.connectivity->updateConnectivity();
  EXPECT_EQ(harness.connectivity->connectionStatus(), 2);
  EXPECT_EQ(harness.notifications.load(), 0);
}

TEST(Connectivity, RestartingStopsTheOldSourceAndDestructionStopsTheLast) {
  Harness harness;
  harness.start();
  // A separate state for the second source, so that each stopped flag tells which source was
  // stopped.
  auto second = std::make_shared<FakeSource::Shared>();
  second->flags = kReachable;
  harness.connectivity->startMonitoring(std::make_unique<FakeSource>(second));
  EXPECT_TRUE(harness.shared->stopped);
  EXPECT_EQ(harness.connectivity->connectionStatus(), 2);
  // The harness holds the only owning reference, so this runs the destructor at once.
  harness.connectivity.reset();
  EXPECT_TRUE(second->stopped);
}

// Updates from the main thread and the starting thread at once must notify once per change.
TEST(Connectivity, ConcurrentUpdatesNotifyOncePerChange) {
  Harness harness;
  harness.start();
  {
    std::lock_guard<std::mutex> lock(harness.shared->mutex);
    // Set directly and not through change(), which would update the provider before the threads
    // get to race.
    harness.shared->flags = kReachable;
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] { harness.connectivity->updateConnectivity(); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // All eight updates may see the step from 0 to 2, but only one may report it; comparing and
  // storing the status as separate steps would let several through.
  EXPECT_EQ(harness.notifications.load(), 1);
}

// No source is involved: the status is whatever was last set. Setting 1, 1 and 2 from 0 makes two
// changes, as the repeated 1 is not one.
TEST(ConnectivityProxy, StatusIsSetByItsCreatorAndNotifiesOnChange) {
  auto proxy = std::make_shared<ConnectivityProxy>();
  ASSERT_EQ(proxy->init(), nullptr);
  EXPECT_EQ(proxy->connectionStatus(), 0);
  int notifications = 0;
  auto token = proxy->connectivityObservable()->addObserverBlock([&] { ++notifications; });
  proxy->setConnectionStatus(1);
  proxy->setConnectionStatus(1);
  proxy->setConnectionStatus(2);
  EXPECT_EQ(proxy->connectionStatus(), 2);
  EXPECT_EQ(notifications, 2);
}

TEST(ConnectivityProvider, GlobalProviderIsMadeOnceAndFollowsTheMachine) {
  // One slot per thread, sized up front, so the four threads can race for the first call without
  // sharing an element.
  std::vector<std::shared_ptr<ConnectivityProvider>> seen(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = ConnectivityProvider::globalConnectivity(); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  ASSERT_NE(seen[0], nullptr);
  for (auto const& provider : seen) {
    EXPECT_EQ(provider, ConnectivityProvider::globalConnectivity());
  }
  hxc::InterfaceTable table;
  // The expected status comes from the kernel's own tables, so the test holds on a machine with or
  // without a network.
  if (hxc::NetworkReachability::readKernelState(table)) {
    EXPECT_EQ(seen[0]->connectionStatus(), table.isReachable() ? 2 : 0);
  } else {
    EXPECT_EQ(seen[0]->connectionStatus(), 2); // no rtnetlink here: fixed online
  }
}

} // namespace
