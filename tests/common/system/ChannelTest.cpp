// Tests of hxc::Channel: order, close, blocking receive and the empty blocks.
#include "common/system/Channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::testing::completesWithin;

// Drives the channel through send, receive, close and callBlockWhenEmpty, first on one thread and
// then with blocked receivers. Values leave in the order they were sent, close refuses new ones
// but lets the held ones drain, and a false from receive means closed and empty. An empty block
// runs on the thread that finds or makes the channel empty, outside the channel's lock.
TEST(Channel, HandsOutValuesInOrderAndRefusesSendsAfterClose) {
  auto channel = std::make_shared<hxc::Channel<std::string>>();
  EXPECT_TRUE(channel->send("one"));
  EXPECT_TRUE(channel->send("two"));
  channel->close();
  EXPECT_FALSE(channel->send("lost"));
  // A closed channel still hands out what it holds, then answers false at once.
  std::string value;
  ASSERT_TRUE(channel->receive(value));
  EXPECT_EQ(value, "one");
  ASSERT_TRUE(channel->receive(value));
  EXPECT_EQ(value, "two");
  // A marker value, to show that a refused receive leaves its output argument alone.
  value = "untouched";
  EXPECT_FALSE(channel->receive(value));
  EXPECT_EQ(value, "untouched");
}

// Three receivers compete for one value: one takes 42, and the other two must stay blocked until
// the close turns them away.
TEST(Channel, ReceiveBlocksUntilSendAndCloseWakesEveryReceiver) {
  auto channel = std::make_shared<hxc::Channel<int>>();
  std::atomic<int> received{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> receivers;
  for (int i = 0; i < 3; ++i) {
    receivers.emplace_back([&] {
      int value = 0;
      if (channel->receive(value)) {
        EXPECT_EQ(value, 42);
        ++received;
      } else {
        ++refused;
      }
    });
  }
  EXPECT_TRUE(channel->send(42));
  // Waits for the delivery before closing, so that the zero refusals checked next mean the others
  // are still held by an open channel.
  ASSERT_TRUE(hxc::testing::waitUntil([&] { return received.load() == 1; }));
  EXPECT_EQ(refused.load(), 0);
  channel->close();
  for (auto& receiver : receivers) {
    receiver.join();
  }
  EXPECT_EQ(received.load(), 1);
  EXPECT_EQ(refused.load(), 2);
}

TEST(Channel, EmptyBlockRunsAtOnceWhenChannelIsEmpty) {
  auto channel = std::make_shared<hxc::Channel<int>>();
  std::thread::id ranOn;
  // A default-constructed id matches no running thread, so the check below also fails if the block
  // never ran or was put off.
  channel->callBlockWhenEmpty([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The block is registered while two values are queued, so it has to wait for the second receive.
TEST(Channel, EmptyBlockRunsOnReceiverOfLastValueWithMutexReleased) {
  auto channel = std::make_shared<hxc::Channel<int>>();
  ASSERT_TRUE(channel->send(1));
  ASSERT_TRUE(channel->send(2));
  std::atomic<int> calls{0};
  std::thread::id ranOn;
  // Sending from the block proves the mutex is free; under it this would deadlock.
  channel->callBlockWhenEmpty([&] {
    ranOn = std::this_thread::get_id();
    ++calls;
    EXPECT_TRUE(channel->send(3));
  });
  std::thread::id receiverId;
  ASSERT_TRUE(completesWithin([&] {
    receiverId = std::this_thread::get_id();
    int value = 0;
    ASSERT_TRUE(channel->receive(value));
    EXPECT_EQ(calls.load(), 0) << "ran before the last value was taken";
    ASSERT_TRUE(channel->receive(value));
  }));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(ranOn, receiverId);
  int value = 0;
  // Takes the value the block sent, which shows that the send took effect; it is already queued,
  // so this cannot block.
  ASSERT_TRUE(channel->receive(value));
  EXPECT_EQ(value, 3);
}

// A unique_ptr cannot be copied, so this compiles only while send and receive move their values.
TEST(Channel, MoveOnlyValuesPassThrough) {
  auto channel = std::make_shared<hxc::Channel<std::unique_ptr<int>>>();
  ASSERT_TRUE(channel->send(std::make_unique<int>(7)));
  std::unique_ptr<int> value;
  ASSERT_TRUE(channel->receive(value));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, 7);
}

} // namespace
