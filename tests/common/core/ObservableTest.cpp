// Tests of hxc::BaseObservable: registration by token, order, re-entrancy and threads.
#include "common/core/Observable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/core/Creation.h"
#include "common/core/String.h"

namespace {

using Observable = hxc::BaseObservable<>;
using Token = std::shared_ptr<hxc::Deferred>;

std::shared_ptr<Observable> makeObservable() { return hxc::make<Observable>(); }

TEST(BaseObservable, GivesIdsFromOneWithoutReuseWhenObserversComeAndGo) {
  auto observable = makeObservable();
  EXPECT_EQ(observable->lastObserverId(), 0u);
  Token first = observable->addObserverBlock([]() {});
  EXPECT_EQ(observable->lastObserverId(), 1u);
  Token second = observable->addObserverBlock([]() {});
  EXPECT_EQ(observable->lastObserverId(), 2u);
  second.reset();
  Token third = observable->addObserverBlock([]() {});
  EXPECT_EQ(observable->lastObserverId(), 3u);
  EXPECT_EQ(observable->observerCount(), 2u);
}

TEST(BaseObservable, CallsInRegistrationOrderWhenEarlierObserversLeave) {
  auto observable = makeObservable();
  std::vector<int> calls;
  observable->notify(); // nobody to call
  Token a = observable->addObserverBlock([&calls]() { calls.push_back(1); });
  Token b = observable->addObserverBlock([&calls]() { calls.push_back(2); });
  Token c = observable->addObserverBlock([&calls]() { calls.push_back(3); });
  observable->notify();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  calls.clear();
  a.reset();
  observable->notify();
  EXPECT_EQ(calls, (std::vector<int>{2, 3}));
}

TEST(BaseObservable, KeepsObserverWhileAnyCopyOfItsTokenIsHeld) {
  auto observable = makeObservable();
  int calls = 0;
  Token token = observable->addObserverBlock([&calls]() { ++calls; });
  Token sharedCopy = token;
  auto coreCopy = std::make_unique<hxc::Deferred>(*token);
  token.reset();
  sharedCopy.reset();
  observable->notify();
  EXPECT_EQ(calls, 1);
  coreCopy.reset();
  observable->notify();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(observable->observerCount(), 0u);
}

TEST(BaseObservable, IgnoresTokenReleaseWhenObservableIsGone) {
  auto observable = makeObservable();
  Token token = observable->addObserverBlock([]() {});
  observable.reset();
  token.reset(); // must not touch the destroyed state
  SUCCEED();
}

TEST(BaseObservable, StoresNothingWhenBlockIsEmpty) {
  // An empty block stored would throw std::bad_function_call at the next notify.
  auto observable = makeObservable();
  Token token = observable->addObserverBlock(Observable::Block());
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(observable->observerCount(), 0u);
  observable->notify();
}

TEST(BaseObservable, StopsCallingObserverWhenItDropsItsOwnTokenInsideItsBlock) {
  auto observable = makeObservable();
  int calls = 0;
  Token token;
  token = observable->addObserverBlock([&]() {
    ++calls;
    token.reset(); // locks the observable's mutex: would deadlock if held during the call
  });
  observable->notify();
  observable->notify();
  EXPECT_EQ(calls, 1);
}

TEST(BaseObservable, DefersObserverAddedDuringNotificationToTheNextOne) {
  auto observable = makeObservable();
  int lateCalls = 0;
  std::vector<Token> tokens;
  tokens.push_back(observable->addObserverBlock([&]() {
    if (tokens.size() == 1) {
      tokens.push_back(observable->addObserverBlock([&lateCalls]() { ++lateCalls; }));
      observable->notify(); // re-entrant notify reaches the new observer once
    }
  }));
  observable->notify();
  EXPECT_EQ(lateCalls, 1);
  observable->notify();
  EXPECT_EQ(lateCalls, 2);
}

TEST(BaseObservable, SkipsObserverThatAnEarlierOneRemovedDuringTheSameNotification) {
  // Guards against calling a block whose owner an earlier observer has just destroyed: the
  // copied list must not revive a removed observer (use after free of the owner).
  auto observable = makeObservable();
  struct Owner {
    int calls = 0;
    Token token;
  };
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  Token killer = observable->addObserverBlock([&owner]() { owner.reset(); });
  raw->token = observable->addObserverBlock([raw]() { ++raw->calls; });
  observable->notify();
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(observable->observerCount(), 1u);
}

TEST(BaseObservable, ReleasesNestedTokenWithoutDeadlockWhenARemovedBlockIsDestroyed) {
  // Guards against destroying a removed block under the mutex: its captures release another
  // token of the same observable, whose removal takes the mutex again.
  auto observable = makeObservable();
  Token inner = observable->addObserverBlock([]() {});
  Token outer = observable->addObserverBlock([inner]() {});
  inner.reset();
  EXPECT_EQ(observable->observerCount(), 2u);
  outer.reset();
  EXPECT_EQ(observable->observerCount(), 0u);
}

TEST(BaseObservable, FinishesNotificationWhenAnObserverDestroysTheObservable) {
  // Guards against notify touching its members after the calls: the owner may go away inside.
  auto observable = makeObservable();
  int laterCalls = 0;
  Token first = observable->addObserverBlock([&observable]() { observable.reset(); });
  Token second = observable->addObserverBlock([&laterCalls]() { ++laterCalls; });
  Observable* raw = observable.get();
  raw->notify();
  EXPECT_EQ(observable, nullptr);
  EXPECT_EQ(laterCalls, 1);
}

TEST(BaseObservable, PassesOwnArgumentCopiesWhenObservableCarriesValues) {
  auto observable = hxc::make<hxc::BaseObservable<hxc::String, long long, hxc::String>>();
  std::vector<std::string> seen;
  auto record = [&seen](hxc::String a, long long n, hxc::String b) {
    seen.push_back(a.getStdString() + std::to_string(n) + b.getStdString());
    a.appendCharacter(U'!'); // must not reach the next observer
  };
  Token t1 = observable->addObserverBlock(record);
  Token t2 = observable->addObserverBlock(record);
  observable->notify(hxc::String("x"), 42, hxc::String("y"));
  EXPECT_EQ(seen, (std::vector<std::string>{"x42y", "x42y"}));
}

TEST(BaseObservable, CallsEachObserverOncePerNotificationWhenThreadsNotifyAndChurn) {
  auto observable = makeObservable();
  constexpr int kStable = 4;
  constexpr int kNotifiers = 6;
  constexpr int kRounds = 2000;
  std::atomic<long> stableCalls[kStable] = {};
  std::vector<Token> tokens;
  for (int i = 0; i < kStable; ++i) {
    tokens.push_back(observable->addObserverBlock([&stableCalls, i]() { ++stableCalls[i]; }));
  }
  // An observer that registers and drops other observers from inside its own calls.
  tokens.push_back(observable->addObserverBlock([&observable]() {
    Token passing = observable->addObserverBlock([]() {});
  }));
  std::atomic<bool> done{false};
  std::thread churner([&]() {
    while (!done.load()) {
      Token a = observable->addObserverBlock([]() {});
      Token b = observable->addObserverBlock([]() {});
      a.reset();
    }
  });
  std::vector<std::thread> notifiers;
  for (int n = 0; n < kNotifiers; ++n) {
    notifiers.emplace_back([&]() {
      for (int r = 0; r < kRounds; ++r) {
        observable->notify();
      }
    });
  }
  for (auto& thread : notifiers) {
    thread.join();
  }
  done.store(true);
  churner.join();
  for (int i = 0; i < kStable; ++i) {
    EXPECT_EQ(stableCalls[i].load(), long{kNotifiers} * kRounds) << "observer " << i;
  }
  EXPECT_EQ(observable->observerCount(), size_t{kStable} + 1);
}

} // namespace
